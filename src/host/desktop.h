#pragma once
// The host desktop without a window system: the input lock is counted (observable by tests),
// the formatting object has the German defaults, the pop-up menu answers from a policy and
// centring a form does nothing. The Qt host replaces the window handle and the pieces that show.

#include <memory>

#include "host/popup_menu.h"
#include "host/translate.h"
#include "session/host_api.h"

namespace velmora::host {

class Desktop : public hostapi::Desktop {
public:
    void DisableUserInput() override;
    void EnableUserInput() override;
    hostapi::Translate& QBX_Translate1() override { return m_translate; }
    hostapi::DesktopHelper& QBX_Desktop1() override { return m_helper; }
    hostapi::PopupMenu& inPOPUPMenu1() override { return m_popup; }
    hostapi::WindowRef hWnd() override { return m_window; }

    // True between a DisableUserInput and the next EnableUserInput.
    bool userInputDisabled() const { return m_inputDisabled; }
    int disableCount() const { return m_disableCount; }
    int enableCount() const { return m_enableCount; }

    Translate& translate() { return m_translate; }
    PopupMenu& popupMenu() { return m_popup; }
    void setWindow(hostapi::WindowRef window) { m_window = window; }

private:
    class Helper : public hostapi::DesktopHelper {
    public:
        void CenterForm(hostapi::WindowRef form) override {}
    };

    Translate m_translate;
    PopupMenu m_popup;
    Helper m_helper;
    hostapi::WindowRef m_window;
    bool m_inputDisabled = false;
    int m_disableCount = 0;
    int m_enableCount = 0;
};

}  // namespace velmora::host

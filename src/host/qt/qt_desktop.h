#pragma once
// The host's desktop in the window: the input lock disables the main window's menu, toolbar
// and work area (the plug-in's dialogs stay usable), CenterForm centres a dialog over the
// main window, and the pop-up menu is a QMenu at the mouse position.

#include <QPointer>

#include "host/desktop.h"
#include "host/qt/qt_popup_menu.h"

class QMainWindow;

namespace velmora::host::qt {

class QtDesktop : public host::Desktop {
public:
    QtDesktop();

    void DisableUserInput() override;
    void EnableUserInput() override;
    hostapi::DesktopHelper& QBX_Desktop1() override { return m_helper; }
    hostapi::PopupMenu& inPOPUPMenu1() override { return m_menu; }

    void setMainWindow(QMainWindow* window);
    QMainWindow* mainWindow() const { return m_window; }
    QtPopupMenu& qtPopupMenu() { return m_menu; }

private:
    class Helper : public hostapi::DesktopHelper {
    public:
        explicit Helper(QtDesktop& desktop) : m_desktop(desktop) {}
        void CenterForm(hostapi::WindowRef form) override;

    private:
        QtDesktop& m_desktop;
    };

    void setInputEnabled(bool enabled);

    QPointer<QMainWindow> m_window;
    Helper m_helper;
    QtPopupMenu m_menu;
};

}  // namespace velmora::host::qt

#pragma once
// The host's error dialog in the window: ShowErrorBox shows the fields the plug-in filled
// (number, text, program, module, procedure, source) in a critical message box and writes
// them to standard error as the window-less one does. Without a widget application only the
// text is written.

#include <functional>

#include "host/error_box.h"

class QMessageBox;

namespace velmora::host::qt {

class QtErrorBox : public host::ErrorBox {
public:
    void ShowErrorBox() override;

    // The text the dialog shows for the current fields.
    std::string dialogText() const;

    // Called with the open box instead of waiting for the person at the screen (tests).
    void setResponder(std::function<void(QMessageBox&)> responder) {
        m_responder = std::move(responder);
    }

private:
    std::function<void(QMessageBox&)> m_responder;
};

}  // namespace velmora::host::qt

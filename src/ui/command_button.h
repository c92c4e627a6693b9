#pragma once
// A command button: caption, tool tip and a Click handler.

#include <functional>
#include <string>

#include "ui/control.h"

namespace velmora::ui {

class CommandButton : public Control {
public:
    std::function<void()> onClick;

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);

    // The user pressed the button: runs Click when the button is enabled and visible, and does
    // nothing otherwise (a disabled button cannot be pressed). Returns whether Click ran.
    bool userClick();

private:
    std::string m_caption;
};

}  // namespace velmora::ui

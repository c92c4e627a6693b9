#pragma once
// An option button of an OptionGroup. Selecting it (by the user or the program) clears the
// other buttons of the group and runs Click, also when it was selected already; the buttons
// that lose their selection run nothing. Clearing a button by the program runs nothing.

#include <functional>
#include <string>

#include "ui/control.h"

namespace velmora::ui {

class OptionGroup;

class OptionButton : public Control {
public:
    std::function<void()> onClick;

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);

    bool value() const { return m_value; }
    // true selects (see above); false clears this button alone.
    void setValue(bool value);

    // The user chose the button; ignored when it is disabled or hidden.
    void userClick();

private:
    friend class OptionGroup;
    std::string m_caption;
    bool m_value = false;
    OptionGroup* m_group = nullptr;
};

}  // namespace velmora::ui

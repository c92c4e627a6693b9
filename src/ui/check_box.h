#pragma once
// A check box: value 0 (unchecked), 1 (checked) or 2 (grey). Every change of the value runs
// Click, whether the user or the program made it, as the forms expect; setting the value it
// already has runs nothing.

#include <cstdint>
#include <functional>
#include <string>

#include "ui/control.h"

namespace velmora::ui {

inline constexpr int16_t kUnchecked = 0;
inline constexpr int16_t kChecked = 1;
inline constexpr int16_t kGrayed = 2;

class CheckBox : public Control {
public:
    std::function<void()> onClick;

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);

    int16_t value() const { return m_value; }
    bool checked() const { return m_value != kUnchecked; }
    // Sets 0, 1 or 2 (anything else throws Failure); a change notifies and runs Click.
    void setValue(int16_t value);

    // The user clicked the box: checked becomes unchecked, anything else checked. Ignored when
    // the box is disabled or hidden.
    void userClick();

private:
    std::string m_caption;
    int16_t m_value = kUnchecked;
};

}  // namespace velmora::ui

/*
 * Reports caption and value changes to the observers. User clicks go through setValue as program
 * changes do, so observers hear of a new value before Click runs.
 */
#include "ui/check_box.h"

#include "session/failure.h"

namespace velmora::ui {

void CheckBox::setCaption(std::string caption) {
    if (m_caption == caption) return;
    m_caption = std::move(caption);
    notify(Change::Caption);
}

void CheckBox::setValue(int16_t value) {
    if (value < kUnchecked || value > kGrayed) {
        throw Failure(FailureCategory::Input, 380, "Ungültiger Eigenschaftswert");
    }
    // Also ends the recursion when a Click handler sets the same value again.
    if (m_value == value) return;
    m_value = value;
    notify(Change::Value);
    if (onClick) onClick();
}

void CheckBox::userClick() {
    if (!interactive()) return;
    setValue(m_value == kChecked ? kUnchecked : kChecked);
}

}  // namespace velmora::ui

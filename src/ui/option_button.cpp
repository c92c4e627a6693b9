/*
 * Selects or clears one button, leaving the rest of its group to OptionGroup.
 */
#include "ui/option_button.h"

#include "ui/option_group.h"

namespace velmora::ui {

void OptionButton::setCaption(std::string caption) {
    if (m_caption == caption) return;
    m_caption = std::move(caption);
    notify(Change::Caption);
}

void OptionButton::setValue(bool value) {
    if (!value) {
        if (!m_value) return;
        m_value = false;
        notify(Change::Value);
        return;
    }
    // The others are cleared first, so their observers never find two buttons selected. A button
    // without a group just selects itself.
    if (m_group) m_group->clearAllBut(*this);
    if (!m_value) {
        m_value = true;
        notify(Change::Value);
    }
    if (onClick) onClick();
}

void OptionButton::userClick() {
    if (!interactive()) return;
    setValue(true);
}

}  // namespace velmora::ui

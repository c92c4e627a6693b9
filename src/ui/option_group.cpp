/*
 * Links buttons to their group and clears the others when one is selected. The group does not own
 * the buttons, so they must outlive its use of them.
 */
#include "ui/option_group.h"

#include "ui/option_button.h"

namespace velmora::ui {

void OptionGroup::add(OptionButton& button) {
    m_buttons.push_back(&button);
    button.m_group = this;
}

OptionButton* OptionGroup::selected() const {
    for (OptionButton* button : m_buttons) {
        if (button->value()) return button;
    }
    return nullptr;
}

void OptionGroup::clearAllBut(const OptionButton& keep) {
    for (OptionButton* button : m_buttons) {
        // Only a button that loses its selection notifies.
        if (button != &keep && button->m_value) {
            button->m_value = false;
            button->notify(Change::Value);
        }
    }
}

}  // namespace velmora::ui

/*
 * Reports caption changes to the observers and runs the handler for accepted presses.
 */
#include "ui/command_button.h"

namespace velmora::ui {

void CommandButton::setCaption(std::string caption) {
    if (m_caption == caption) return;
    m_caption = std::move(caption);
    notify(Change::Caption);
}

bool CommandButton::userClick() {
    if (!interactive()) return false;
    if (onClick) onClick();
    // Also true when no handler is set.
    return true;
}

}  // namespace velmora::ui

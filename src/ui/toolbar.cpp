/*
 * Keeps the buttons in the order they were added and translates their numbers, which start at 1,
 * into vector positions. Reads and changes by number pass through button(), which throws for a
 * number outside the range; the setters notify the view only on a real change, and a click reaches
 * onButtonClick without one.
 */
#include "ui/toolbar.h"

#include "session/failure.h"

namespace velmora::ui {

int32_t Toolbar::addButton(ToolbarButton button) {
    m_buttons.push_back(std::move(button));
    notify(Change::Items);
    return buttonCount();
}

const ToolbarButton& Toolbar::button(int32_t number) const {
    if (number < 1 || number > buttonCount()) {
        throw Failure(FailureCategory::Input, 35600, "Index außerhalb des gültigen Bereichs");
    }
    return m_buttons[static_cast<std::size_t>(number - 1)];
}

ToolbarButton& Toolbar::buttonRef(int32_t number) {
    return const_cast<ToolbarButton&>(button(number));
}

void Toolbar::setButtonCaption(int32_t number, std::string caption) {
    ToolbarButton& b = buttonRef(number);
    if (b.caption == caption) return;
    b.caption = std::move(caption);
    notify(Change::Items);
}

void Toolbar::setButtonEnabled(int32_t number, bool enabled) {
    ToolbarButton& b = buttonRef(number);
    if (b.enabled == enabled) return;
    b.enabled = enabled;
    notify(Change::Items);
}

// With duplicate keys the first button wins; 0 is free to mean "not found" since numbers start at
// 1.
int32_t Toolbar::buttonNumber(const std::string& key) const {
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i].key == key) return static_cast<int32_t>(i + 1);
    }
    return 0;
}

void Toolbar::userClickButton(int32_t number) {
    const ToolbarButton& b = button(number);
    if (!interactive() || !b.enabled || !b.visible) return;
    if (onButtonClick) onButtonClick(b);
}

}  // namespace velmora::ui

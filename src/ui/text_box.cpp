/*
 * Stores the text and sorts changes by their source: both setters return early on an equal value
 * and notify the view, while the user entries first require an interactive box and run the form's
 * handlers.
 */
#include "ui/text_box.h"

namespace velmora::ui {

void TextBox::setText(std::string text) {
    if (m_text == text) return;
    m_text = std::move(text);
    notify(Change::Value);
}

void TextBox::setReadOnly(bool readOnly) {
    if (m_readOnly == readOnly) return;
    m_readOnly = readOnly;
    notify(Change::ReadOnly);
}

int16_t TextBox::userKeyPress(int16_t keyAscii) {
    if (!interactive()) return 0;
    // The handler gets the local copy by reference, so what it writes there is what the caller
    // receives.
    if (onKeyPress) onKeyPress(keyAscii);
    return keyAscii;
}

void TextBox::userSetText(std::string text) {
    if (!interactive() || m_readOnly || m_text == text) return;
    m_text = std::move(text);
    notify(Change::Value);
    if (onChange) onChange();
}

void TextBox::userMouseDown(int16_t button, int16_t shift, float x, float y) {
    if (!interactive()) return;
    if (onMouseDown) onMouseDown(button, shift, x, y);
}

}  // namespace velmora::ui

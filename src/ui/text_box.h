#pragma once
// A text box: its text, a read-only flag, and the key-press and mouse-down events.
// A program change of the text notifies the view only; a change typed by the user runs Change.

#include <cstdint>
#include <functional>
#include <string>

#include "ui/control.h"

namespace velmora::ui {

// Mouse buttons and shift state as the forms' handlers receive them.
inline constexpr int16_t kLeftButton = 1;
inline constexpr int16_t kRightButton = 2;
inline constexpr int16_t kMiddleButton = 4;
inline constexpr int16_t kShiftMask = 1;
inline constexpr int16_t kCtrlMask = 2;
inline constexpr int16_t kAltMask = 4;

class TextBox : public Control {
public:
    // KeyPress: the character code of a typed key, by reference; the handler may replace it,
    // or set it to 0 to swallow the key.
    std::function<void(int16_t& keyAscii)> onKeyPress;
    // MouseDown: button, shift state and position in twips.
    std::function<void(int16_t button, int16_t shift, float x, float y)> onMouseDown;
    // Change: the user changed the text.
    std::function<void()> onChange;

    const std::string& text() const { return m_text; }
    void setText(std::string text);

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // A key typed by the user: runs KeyPress and returns the key to insert (0: none).
    // A disabled box takes no keys and returns 0.
    int16_t userKeyPress(int16_t keyAscii);
    // The text after the user's editing: stores it and runs Change. Ignored when the box is
    // disabled or read-only.
    void userSetText(std::string text);
    // A mouse button pressed over the box: runs MouseDown when the box is enabled and visible.
    void userMouseDown(int16_t button, int16_t shift = 0, float x = 0, float y = 0);

private:
    std::string m_text;
    bool m_readOnly = false;
};

}  // namespace velmora::ui

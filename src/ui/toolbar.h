#pragma once
// A toolbar: buttons with a key, a caption and a picture index, numbered from 1 as the forms
// number them. ButtonClick receives the pressed button.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/control.h"

namespace velmora::ui {

struct ToolbarButton {
    ToolbarButton() = default;
    ToolbarButton(std::string key_, std::string caption_)
        : key(std::move(key_)), caption(std::move(caption_)) {}

    std::string key;
    std::string caption;
    std::string toolTip;
    int32_t image = 0;  // picture index in the form's image list; 0 none
    bool enabled = true;
    bool visible = true;
};

class Toolbar : public Control {
public:
    std::function<void(const ToolbarButton& button)> onButtonClick;

    int32_t buttonCount() const { return static_cast<int32_t>(m_buttons.size()); }
    // Appends a button; returns its number (from 1).
    int32_t addButton(ToolbarButton button);
    // Button by its number (from 1); throws Failure outside 1..buttonCount().
    const ToolbarButton& button(int32_t number) const;
    void setButtonCaption(int32_t number, std::string caption);
    void setButtonEnabled(int32_t number, bool enabled);
    // Number of the button with `key`, 0 when there is none.
    int32_t buttonNumber(const std::string& key) const;

    // The user pressed a button: runs ButtonClick when the toolbar and the button are usable.
    void userClickButton(int32_t number);

private:
    ToolbarButton& buttonRef(int32_t number);
    std::vector<ToolbarButton> m_buttons;
};

}  // namespace velmora::ui

#pragma once
// The option buttons of one container: at most one of them is selected. Selecting one clears
// the others.

#include <vector>

namespace velmora::ui {

class OptionButton;

class OptionGroup {
public:
    OptionGroup() = default;
    OptionGroup(const OptionGroup&) = delete;
    OptionGroup& operator=(const OptionGroup&) = delete;

    void add(OptionButton& button);
    // The selected button, or null.
    OptionButton* selected() const;

private:
    friend class OptionButton;
    void clearAllBut(const OptionButton& keep);
    std::vector<OptionButton*> m_buttons;
};

}  // namespace velmora::ui

#pragma once
// Toolkit-neutral controls: the state a form's control holds (value, caption, enabled, visible,
// tool tip) without any window behind it. A view binds to a control in both directions: it
// observes the control's changes and calls the control's user* members when the person at the
// screen acts, which in turn run the form's handlers. Program changes notify the observers;
// whether they also run a handler follows the toolkit the forms were designed for (a check box
// or option button runs Click whatever changed it, a text box's program change runs nothing).
//
// Controls are owned by their form as members; they are neither copied nor moved, since
// handlers and views refer to them by address.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::ui {

// What changed on a control; one notification per change.
enum class Change {
    Value,    // value, text or selection state
    Caption,  // caption or text of a label-like control
    Enabled,
    Visible,
    ToolTip,
    ReadOnly,
    Items,      // list entries, grid rows or toolbar buttons added or removed
    Selection,  // selected entry, tab or current row
    Pages,      // caption, visibility or enabling of a tab page
    Columns,    // grid columns
    Cells,      // cell values of rows already shown
    Look,       // house style applied
    Repaint,    // paint now: the program waits for the screen to show the change
    Typing,     // the text being typed into a box changed; nothing is entered yet
};

class Control {
public:
    using Observer = std::function<void(Change)>;
    using ObserverId = int;

    Control() = default;
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Name as the form names the control ("txtPLZ") and its index in a control array (-1 alone).
    const std::string& name() const { return m_name; }
    int index() const { return m_index; }
    void setIdentity(std::string name, int index = -1);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    const std::string& toolTip() const { return m_toolTip; }
    void setToolTip(std::string toolTip);

    // Usable by the person at the screen: enabled and visible.
    bool interactive() const { return m_enabled && m_visible; }

    // Observers are called in the order they were added, after the change is made.
    ObserverId observe(Observer observer);
    void unobserve(ObserverId id);

protected:
    void notify(Change change);

private:
    std::string m_name;
    int m_index = -1;
    bool m_enabled = true;
    bool m_visible = true;
    std::string m_toolTip;
    ObserverId m_nextId = 1;
    std::vector<std::pair<ObserverId, Observer>> m_observers;
};

}  // namespace velmora::ui

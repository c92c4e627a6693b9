/*
 * Holds the state shared by the controls and tells observers about changes. Each setter that
 * notifies first compares with the stored value, so setting the same value again stays silent and
 * views and program cannot echo each other endlessly.
 */
#include "ui/control.h"

#include <algorithm>

namespace velmora::ui {

Control::~Control() = default;

void Control::setIdentity(std::string name, int index) {
    m_name = std::move(name);
    m_index = index;
}

void Control::setEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    notify(Change::Enabled);
}

void Control::setVisible(bool visible) {
    if (m_visible == visible) return;
    m_visible = visible;
    notify(Change::Visible);
}

void Control::setToolTip(std::string toolTip) {
    if (m_toolTip == toolTip) return;
    m_toolTip = std::move(toolTip);
    notify(Change::ToolTip);
}

Control::ObserverId Control::observe(Observer observer) {
    const ObserverId id = m_nextId++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

// Ids are handed out counting up, so an id already removed matches nothing here.
void Control::unobserve(ObserverId id) {
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

// An observer removed during the round is still called from the copy; one added waits for the next
// change.
void Control::notify(Change change) {
    // A copy, so that an observer may add or remove observers while it is called.
    const auto observers = m_observers;
    for (const auto& [id, observer] : observers) {
        if (observer) observer(change);
    }
}

}  // namespace velmora::ui

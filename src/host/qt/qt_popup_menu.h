#pragma once
// The host's pop-up menu as a QMenu at the mouse position. Show returns the key of the chosen
// entry, "0" when the menu was dismissed. A test may set a chooser that answers in place of
// the person at the screen (it gets the open menu).

#include <functional>
#include <string>
#include <vector>

#include "session/host_api.h"

class QMenu;

namespace velmora::host::qt {

class QtPopupMenu : public hostapi::PopupMenu {
public:
    void Clear() override { m_entries.clear(); }
    void Add(const std::string& caption, const std::string& key) override {
        m_entries.push_back({caption, key});
    }
    std::string Show() override;

    // Called with the open menu instead of waiting for the mouse (tests).
    void setChooser(std::function<void(QMenu&)> chooser) { m_chooser = std::move(chooser); }
    int shownCount() const { return m_shown; }

private:
    struct Entry {
        std::string caption;
        std::string key;
    };
    std::vector<Entry> m_entries;
    std::function<void(QMenu&)> m_chooser;
    int m_shown = 0;
};

}  // namespace velmora::host::qt

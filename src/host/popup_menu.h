#pragma once
// A pop-up menu without a window: it records its entries and answers Show from a policy that
// tests and the command line set (without one every menu is dismissed: "0").

#include <functional>
#include <string>
#include <vector>

#include "session/host_api.h"

namespace velmora::host {

class PopupMenu : public hostapi::PopupMenu {
public:
    struct Entry {
        std::string caption;
        std::string key;
    };
    // Gets the entries shown, returns the key chosen ("0" to dismiss).
    using Policy = std::function<std::string(const std::vector<Entry>&)>;

    void Clear() override { m_entries.clear(); }
    void Add(const std::string& caption, const std::string& key) override {
        m_entries.push_back({caption, key});
    }
    std::string Show() override;

    void setPolicy(Policy policy) { m_policy = std::move(policy); }
    const std::vector<Entry>& entries() const { return m_entries; }
    int shownCount() const { return m_shown; }

private:
    std::vector<Entry> m_entries;
    Policy m_policy;
    int m_shown = 0;
};

}  // namespace velmora::host

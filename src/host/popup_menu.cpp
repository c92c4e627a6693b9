/*
 * Show counts the call even without a policy, and turns an empty answer into "0".
 */
#include "host/popup_menu.h"

namespace velmora::host {

std::string PopupMenu::Show() {
    ++m_shown;
    if (!m_policy) return "0";
    std::string key = m_policy(m_entries);
    return key.empty() ? "0" : key;
}

}  // namespace velmora::host

#include "sheet/string_pool.h"

namespace velmora::sheet {

uint32_t StringPool::intern(std::string_view text) {
    if (auto it = m_index.find(text); it != m_index.end()) return it->second;
    const auto index = static_cast<uint32_t>(m_texts.size());
    const std::string& stored = m_texts.emplace_back(text);
    m_index.emplace(std::string_view(stored), index);
    return index;
}

void StringPool::clear() {
    m_index.clear();
    m_texts.clear();
}

}  // namespace velmora::sheet

#include "host/db/find_index.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string_view>

namespace velmora::host {
namespace {

size_t hashOf(const std::string& key) { return std::hash<std::string_view>{}(key); }

}  // namespace

void FindIndex::rowKey(const RecordTable& table, size_t row, std::string& key) const {
    key.clear();
    for (size_t c : m_columns) table.appendKey(c, row, key);
}

FindIndex::FindIndex(const RecordTable& table, std::vector<size_t> columns) : m_columns(std::move(columns)) {
    const size_t rows = table.rowCount();
    m_slots.assign(std::bit_ceil(std::max<size_t>(rows * 2, 2)), kEmpty);
    m_mask = m_slots.size() - 1;
    std::string key, previous, other;
    for (size_t row = 0; row < rows; ++row) {
        rowKey(table, row, key);
        // Rows of one key mostly follow each other (the class rows of one order): a row with the
        // key of the row before it has nothing to add.
        if (row > 0 && key == previous) continue;
        std::swap(key, previous);
        const std::string& k = previous;
        for (size_t i = hashOf(k) & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i] == kEmpty) {
                m_slots[i] = static_cast<uint32_t>(row);
                break;
            }
            rowKey(table, m_slots[i], other);
            if (other == k) break;  // an earlier row has this key: it stays the first
        }
    }
}

size_t FindIndex::find(const RecordTable& table, const std::string& key) const {
    thread_local std::string other;  // keys of two fields are longer than a short string holds
    for (size_t i = hashOf(key) & m_mask;; i = (i + 1) & m_mask) {
        if (m_slots[i] == kEmpty) return table.rowCount();
        rowKey(table, m_slots[i], other);
        if (other == key) return m_slots[i];
    }
}

}  // namespace velmora::host

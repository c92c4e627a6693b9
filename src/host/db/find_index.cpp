#include "host/db/find_index.h"

#include <algorithm>
#include <bit>

namespace velmora::host {
namespace {

uint64_t combined(uint64_t h, uint64_t cellHash) {
    return (h ^ cellHash) * 0x9e3779b97f4a7c15ULL + (h >> 29);
}

}  // namespace

FindIndex::FindIndex(const RecordTable& table, std::vector<size_t> columns)
    : m_columns(std::move(columns)) {
    const size_t rows = table.rowCount();
    m_slots.assign(std::bit_ceil(std::max<size_t>(rows * 2, 2)), kEmpty);
    m_mask = m_slots.size() - 1;
    auto sameKey = [&](size_t a, size_t b) {
        for (size_t c : m_columns) {
            if (!table.keysEqual(c, a, b)) return false;
        }
        return true;
    };
    for (size_t row = 0; row < rows; ++row) {
        // Rows of one key mostly follow each other (the class rows of one order): a row with the
        // key of the row before it has nothing to add.
        if (row > 0 && sameKey(row, row - 1)) continue;
        uint64_t h = 0;
        for (size_t c : m_columns) h = combined(h, table.keyHash(c, row));
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            if (m_slots[i] == kEmpty) {
                m_slots[i] = static_cast<uint32_t>(row);
                break;
            }
            if (sameKey(m_slots[i], row)) break;  // an earlier row has this key: it stays the first
        }
    }
}

size_t FindIndex::find(const RecordTable& table,
                       const std::vector<RecordTable::CellKey>& cells) const {
    if (cells.size() != m_columns.size()) return table.rowCount();
    uint64_t h = 0;
    for (const RecordTable::CellKey& cell : cells) h = combined(h, RecordTable::keyHash(cell));
    for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
        if (m_slots[i] == kEmpty) return table.rowCount();
        bool equal = true;
        for (size_t k = 0; k < m_columns.size() && equal; ++k)
            equal = table.cellKey(m_columns[k], m_slots[i]) == cells[k];
        if (equal) return m_slots[i];
    }
}

}  // namespace velmora::host

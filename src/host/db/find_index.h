#pragma once
// The hash index a record set builds for FindFirst criteria of one shape ("field = literal" /
// "field IS NULL" over a fixed set of fields): for each distinct combination of those fields'
// values, the first row that has it. Open addressing with linear probing over 4-byte row numbers,
// at most half full: 8 to 16 bytes a distinct key, nothing per key but its slot. The keys
// themselves are not stored: a slot's cells are read from its row (RecordTable::cellKey) when a
// probe meets it, so equality is exactly the dialect's "=" that the keys encode.

#include <cstdint>
#include <vector>

#include "host/db/record_table.h"

namespace velmora::host {

class FindIndex {
public:
    FindIndex(const RecordTable& table, std::vector<size_t> columns);

    // First row whose fields have the keys `cells` (one for each column of the index, in their
    // order), or rowCount() when there is none.
    size_t find(const RecordTable& table, const std::vector<RecordTable::CellKey>& cells) const;

    size_t memoryBytes() const {
        return sizeof *this + m_slots.capacity() * sizeof(uint32_t) +
               m_columns.capacity() * sizeof(size_t);
    }

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;

    std::vector<size_t> m_columns;
    std::vector<uint32_t> m_slots;
    size_t m_mask = 0;
};

}  // namespace velmora::host

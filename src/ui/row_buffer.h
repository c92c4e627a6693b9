#pragma once
// The row buffer of the unbound grid's read and write events. On a read the grid creates it
// with the number of rows it wants (requestedRowCount); the form's handler fills cells and
// bookmarks of rows 0.. and sets rowCount to the number it delivered. rowCount starts equal to
// the request, as the grid hands it over. On a write the buffer holds the one changed row.
//
// A bookmark is the grid's handle of a row: the form chooses it (the export dialog uses the
// 0-based row number of its table) and gets it back in later reads and writes.

#include <cstdint>
#include <optional>
#include <vector>

#include "session/value.h"

namespace velmora::ui {

class RowBuffer {
public:
    RowBuffer(int32_t requestedRows, int32_t columns);

    int32_t requestedRowCount() const { return m_requested; }
    int32_t columnCount() const { return m_columns; }

    // Rows delivered; starts at the request. Throws Failure outside 0..requestedRowCount().
    int32_t rowCount() const { return m_rowCount; }
    void setRowCount(int32_t rows);

    // Cells and bookmarks of rows 0..requestedRowCount()-1; throw Failure outside.
    const Value& value(int32_t row, int32_t column) const;
    void setValue(int32_t row, int32_t column, Value value);
    std::optional<int32_t> bookmark(int32_t row) const;
    void setBookmark(int32_t row, int32_t bookmark);

private:
    void check(int32_t row, int32_t column) const;
    int32_t m_requested;
    int32_t m_columns;
    int32_t m_rowCount;
    std::vector<Value> m_cells;
    std::vector<std::optional<int32_t>> m_bookmarks;
};

}  // namespace velmora::ui

/*
 * Holds the cells of a block of rows in one flat vector, row after row, with an optional bookmark
 * for each row. The size is fixed at construction; access outside it throws the same Failure.
 */
#include "ui/row_buffer.h"

#include "session/failure.h"

namespace velmora::ui {
namespace {

[[noreturn]] void outOfRange() {
    throw Failure(FailureCategory::Input, 9, "Index außerhalb des gültigen Bereichs");
}

}  // namespace

// Negative sizes become 0. The later members are computed from m_requested and m_columns, so those
// must stay declared first.
RowBuffer::RowBuffer(int32_t requestedRows, int32_t columns)
    : m_requested(requestedRows < 0 ? 0 : requestedRows),
      m_columns(columns < 0 ? 0 : columns),
      m_rowCount(m_requested),
      m_cells(static_cast<std::size_t>(m_requested) * static_cast<std::size_t>(m_columns)),
      m_bookmarks(static_cast<std::size_t>(m_requested)) {}

// Moves only the count: after a request of 10 and setRowCount(3), row 7 can still be read and
// written.
void RowBuffer::setRowCount(int32_t rows) {
    if (rows < 0 || rows > m_requested) outOfRange();
    m_rowCount = rows;
}

void RowBuffer::check(int32_t row, int32_t column) const {
    // The column needs its own test, or column 4 of a 4-column buffer would land in the next row.
    if (row < 0 || row >= m_requested || column < 0 || column >= m_columns) outOfRange();
}

const Value& RowBuffer::value(int32_t row, int32_t column) const {
    check(row, column);
    // With 4 columns, row 2, column 1 is cell 2 * 4 + 1 = 9.
    return m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
                   static_cast<std::size_t>(column)];
}

void RowBuffer::setValue(int32_t row, int32_t column, Value value) {
    check(row, column);
    m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
            static_cast<std::size_t>(column)] = std::move(value);
}

std::optional<int32_t> RowBuffer::bookmark(int32_t row) const {
    // check() would not do here: it refuses any column when the buffer has none.
    if (row < 0 || row >= m_requested) outOfRange();
    return m_bookmarks[static_cast<std::size_t>(row)];
}

void RowBuffer::setBookmark(int32_t row, int32_t bookmark) {
    if (row < 0 || row >= m_requested) outOfRange();
    m_bookmarks[static_cast<std::size_t>(row)] = bookmark;
}

}  // namespace velmora::ui

/*
 * Keeps the table as one flat vector of texts, row after row, so the row count follows from the
 * vector's size. Reads and writes of a cell go through one bounds check.
 */
#include "export/selection_table.h"

#include "session/failure.h"
#include "session/value.h"

namespace velmora::exporter {

// At least one column is forced, because lastRow() divides by the column count.
SelectionTable::SelectionTable(int32_t columns) : m_columns(columns < 1 ? 1 : columns) { reset(); }

void SelectionTable::reset() { m_cells.assign(static_cast<std::size_t>(m_columns), std::string()); }

int32_t SelectionTable::appendRow() {
    // Growing may move the cells, so references obtained from cell() must not be kept across this
    // call.
    m_cells.resize(m_cells.size() + static_cast<std::size_t>(m_columns));
    return lastRow();
}

std::size_t SelectionTable::offset(int32_t row, int32_t column) const {
    if (row < 0 || row > lastRow() || column < 0 || column >= m_columns) {
        throw Failure(FailureCategory::Internal, 9, "Index außerhalb des gültigen Bereichs");
    }
    // With 3 columns, row 2, column 1 is at 2 * 3 + 1 = 7.
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(m_columns) +
           static_cast<std::size_t>(column);
}

const std::string& SelectionTable::cell(int32_t row, int32_t column) const {
    return m_cells[offset(row, column)];
}

void SelectionTable::setCell(int32_t row, int32_t column, std::string text) {
    m_cells[offset(row, column)] = std::move(text);
}

bool SelectionTable::anySelected() const {
    for (int32_t row = 1; row <= lastRow(); ++row) {
        if (isSelected(row)) return true;
    }
    return false;
}

bool SelectionTable::flagSelected(const std::string& flagText) {
    return leadingNumber(flagText) != 0;
}

}  // namespace velmora::exporter

/*
 * Keeps a grid's rows in memory as a list of cells plus a bookmark each, and passes edits back to
 * the form one row at a time. In unbound mode rows come in pages through onUnboundReadData, each
 * page continuing after the bookmark of the last loaded row; rows can also be appended as text
 * with addItem. An edit changes the loaded row at once and marks it as pending; update hands the
 * whole row to onUnboundWriteData when the user moves to another row or leaves it. Reloading or
 * clearing drops a pending edit without writing it.
 */
#include "ui/data_grid.h"

#include <utility>

#include "session/failure.h"

namespace velmora::ui {
namespace {

[[noreturn]] void outOfRange() {
    throw Failure(FailureCategory::Input, 9, "Index außerhalb des gültigen Bereichs");
}

}  // namespace

void DataGrid::setCaption(std::string caption) {
    if (m_caption == caption) return;
    m_caption = std::move(caption);
    notify(Change::Caption);
}

void DataGrid::setDataMode(GridDataMode mode) {
    if (m_mode == mode) return;
    m_mode = mode;
    removeAll();
}

// Loaded rows are cut or padded to the new column count, because cell() checks an index against
// the columns only and then reads the row's cells directly.
void DataGrid::setColumns(std::vector<GridColumn> columns) {
    m_columns = std::move(columns);
    for (LoadedRow& row : m_loaded) row.cells.resize(m_columns.size());
    notify(Change::Columns);
}

const GridColumn& DataGrid::column(int32_t index) const {
    checkColumn(index);
    return m_columns[static_cast<std::size_t>(index)];
}

void DataGrid::setRows(int32_t rows) {
    if (m_rowsTotal == rows) return;
    m_rowsTotal = rows;
    notify(Change::Items);
}

// At least 1: with a page of 0, fetchAll would compare 0 delivered rows with 0 and never end.
void DataGrid::setPageRows(int32_t rows) { m_pageRows = rows < 1 ? 1 : rows; }

RowBuffer DataGrid::readRows(std::optional<int32_t> startLocation, bool readPriorRows,
                             int32_t count) {
    RowBuffer buffer(count, columnCount());
    if (onUnboundReadData) {
        onUnboundReadData(buffer, startLocation, readPriorRows);
    } else {
        buffer.setRowCount(0);
    }
    return buffer;
}

// Observers first see the grid empty, then a second Items change if the first page delivers rows.
// Outside unbound mode the grid stays empty.
void DataGrid::reBind() {
    m_loaded.clear();
    m_currentRow.reset();
    m_editRow.reset();
    m_dirty = false;
    notify(Change::Items);
    if (m_mode == GridDataMode::Unbound) fetchMore(m_pageRows);
}

int32_t DataGrid::fetchMore(int32_t count) {
    if (m_mode != GridDataMode::Unbound) return 0;
    if (count <= 0) count = m_pageRows;
    std::optional<int32_t> start;
    // With nothing loaded, start stays empty, which asks the form for rows without a starting
    // bookmark.
    if (!m_loaded.empty()) start = m_loaded.back().bookmark;
    RowBuffer buffer = readRows(start, false, count);
    int32_t delivered = 0;
    for (int32_t i = 0; i < buffer.rowCount(); ++i) {
        // A row the form gave no bookmark cannot be addressed again: delivery ends there.
        const std::optional<int32_t> mark = buffer.bookmark(i);
        if (!mark) break;
        LoadedRow row;
        row.bookmark = *mark;
        row.cells.reserve(m_columns.size());
        for (int32_t c = 0; c < columnCount(); ++c) row.cells.push_back(buffer.value(i, c));
        m_loaded.push_back(std::move(row));
        ++delivered;
    }
    if (delivered > 0) notify(Change::Items);
    return delivered;
}

// A short page ends the loop: with pages of 10, 25 rows arrive as 10, 10 and 5, while 20 rows take
// a third, empty read.
void DataGrid::fetchAll() {
    while (fetchMore(m_pageRows) == m_pageRows) {}
}

void DataGrid::checkRow(int32_t row) const {
    if (row < 0 || row >= loadedRowCount()) outOfRange();
}

void DataGrid::checkColumn(int32_t column) const {
    if (column < 0 || column >= columnCount()) outOfRange();
}

int32_t DataGrid::bookmark(int32_t row) const {
    checkRow(row);
    return m_loaded[static_cast<std::size_t>(row)].bookmark;
}

const Value& DataGrid::cell(int32_t row, int32_t column) const {
    checkRow(row);
    checkColumn(column);
    return m_loaded[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

bool DataGrid::cellChecked(int32_t row, int32_t column) const {
    return cell(row, column).toDouble() != 0;
}

void DataGrid::userMoveToRow(int32_t row) {
    checkRow(row);
    // The pending row is written before the selection changes, so its handlers still see the old
    // current row.
    if (m_editRow && *m_editRow != row) update();
    if (m_currentRow != row) {
        m_currentRow = row;
        notify(Change::Selection);
    }
}

void DataGrid::userSetCell(int32_t row, int32_t column, Value value) {
    checkRow(row);
    checkColumn(column);
    if (!interactive() || m_columns[static_cast<std::size_t>(column)].locked) return;
    // A check-box cell holds -1 (ticked) or 0, also when a view hands over a Boolean.
    if (m_columns[static_cast<std::size_t>(column)].style == ColumnStyle::CheckBox &&
        value.kind() == Value::Kind::Boolean) {
        value = Value(value.boolean() ? -1 : 0);
    }
    // Must come before the cell is stored: with row 2 pending and a cell of row 5 set, row 2 is
    // written here, and only then does row 5 become the pending row.
    userMoveToRow(row);
    m_loaded[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] =
        std::move(value);
    m_editRow = row;
    m_dirty = true;
    notify(Change::Cells);
    if (onChange) onChange();
}

// Any nonzero number counts as ticked and becomes 0; 0 becomes -1. Going through userSetCell keeps
// locked columns and disabled grids unchanged.
void DataGrid::userTickCell(int32_t row, int32_t column) {
    const bool ticked = cellChecked(row, column);
    userSetCell(row, column, Value(ticked ? 0 : -1));
}

void DataGrid::userLeaveRow() { update(); }

void DataGrid::userDoubleClick() {
    if (!interactive()) return;
    if (onDblClick) onDblClick();
}

void DataGrid::update() {
    if (!m_dirty || !m_editRow) return;
    const LoadedRow& row = m_loaded[static_cast<std::size_t>(*m_editRow)];
    const int32_t mark = row.bookmark;
    // Cleared before the handlers run, so that an update() called from within them returns at once
    // instead of writing the row twice.
    m_dirty = false;
    m_editRow.reset();
    if (m_mode == GridDataMode::Unbound && onUnboundWriteData) {
        RowBuffer buffer(1, columnCount());
        for (int32_t c = 0; c < columnCount(); ++c)
            buffer.setValue(0, c, row.cells[static_cast<std::size_t>(c)]);
        buffer.setBookmark(0, mark);
        onUnboundWriteData(buffer, mark);
    }
    int16_t status = 0;
    if (onAfterUpdate) onAfterUpdate(status);
}

void DataGrid::setFieldSeparator(std::string separator) { m_separator = std::move(separator); }

// Splits the text at the separator, one field per column. With ";" and two columns, "a;b;c" gives
// "a" and "b" and drops the rest; "a" alone leaves the second cell as a default Value. An empty
// separator puts the whole text into the first column. The bookmark is the row's position, counted
// from 0.
void DataGrid::addItem(const std::string& rowText) {
    LoadedRow row;
    row.bookmark = loadedRowCount();
    row.cells.resize(m_columns.size());
    std::size_t start = 0;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const std::size_t end =
            m_separator.empty() ? std::string::npos : rowText.find(m_separator, start);
        row.cells[c] = Value(
            rowText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + m_separator.size();
    }
    m_loaded.push_back(std::move(row));
    notify(Change::Items);
}

void DataGrid::removeAll() {
    m_loaded.clear();
    m_currentRow.reset();
    m_editRow.reset();
    m_dirty = false;
    notify(Change::Items);
}

// Counts and notifies on every call, even when the look is the same as before.
void DataGrid::applyLook(const support::GridLookSettings& look) {
    m_look = look;
    ++m_lookApplied;
    notify(Change::Look);
}

}  // namespace velmora::ui

/*
 * Keeps a table of text rows and the chosen text as separate state. Rows come in through
 * addItem(), which cuts them to the columns set at that time, and a choice by the user copies one
 * cell into the text. Removing the rows therefore leaves the text as it was.
 */
#include "ui/drop_down.h"

#include "session/failure.h"

namespace velmora::ui {
namespace {

[[noreturn]] void outOfRange() {
    throw Failure(FailureCategory::Input, 9, "Index außerhalb des gültigen Bereichs");
}

}  // namespace

void DropDown::setColumns(std::vector<std::string> captions) {
    m_captions = std::move(captions);
    // Rows already added follow the new column count: missing cells become empty, surplus ones are
    // lost.
    for (auto& row : m_rows) row.resize(m_captions.size());
    notify(Change::Columns);
}

const std::string& DropDown::columnCaption(int32_t column) const {
    if (column < 0 || column >= columnCount()) outOfRange();
    return m_captions[static_cast<std::size_t>(column)];
}

void DropDown::setDataFieldColumn(int32_t column) {
    if (column < 0 || column >= columnCount()) outOfRange();
    m_dataField = column;
}

void DropDown::addItem(const std::string& rowText) {
    // Without columns the row still gets one cell, which takes the text up to the first separator.
    std::vector<std::string> row(m_captions.empty() ? 1 : m_captions.size());
    std::size_t start = 0;
    // The column count bounds the split: with three columns and the separator ";", "a;b;c;d" gives
    // a, b, c and drops d, while "a" leaves the last two cells empty.
    for (std::size_t c = 0; c < row.size(); ++c) {
        const std::size_t end =
            m_separator.empty() ? std::string::npos : rowText.find(m_separator, start);
        row[c] = rowText.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) break;
        start = end + m_separator.size();
    }
    m_rows.push_back(std::move(row));
    notify(Change::Items);
}

void DropDown::removeAll() {
    m_rows.clear();
    notify(Change::Items);
}

const std::string& DropDown::cell(int32_t row, int32_t column) const {
    if (row < 0 || row >= rowCount()) outOfRange();
    const auto& cells = m_rows[static_cast<std::size_t>(row)];
    if (column < 0 || column >= static_cast<int32_t>(cells.size())) outOfRange();
    return cells[static_cast<std::size_t>(column)];
}

void DropDown::setText(std::string text) {
    if (m_text == text) return;
    m_text = std::move(text);
    notify(Change::Value);
}

void DropDown::userChoose(int32_t row) {
    if (!interactive()) return;
    // A bad row throws here, before Click. Choosing the same text again sends no Value change, yet
    // Click still runs.
    setText(cell(row, m_dataField));
    if (onClick) onClick();
}

void DropDown::applyLook(const support::GridLookSettings& look) {
    ++m_lookApplied;
    notify(Change::Look);
}

}  // namespace velmora::ui

#pragma once
// A drop-down list with columns: rows are added as texts split at the field separator; the
// text of the control is the data-field column of the chosen row (column 0 unless set).
// The list takes no free input: the user can only choose one of its rows.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/support_services.h"
#include "ui/control.h"

namespace velmora::ui {

class DropDown : public Control, public support::GridLookTarget {
public:
    std::function<void()> onClick;

    void setColumns(std::vector<std::string> captions);
    int32_t columnCount() const { return static_cast<int32_t>(m_captions.size()); }
    const std::string& columnCaption(int32_t column) const;

    int32_t dataFieldColumn() const { return m_dataField; }
    void setDataFieldColumn(int32_t column);

    const std::string& fieldSeparator() const { return m_separator; }
    void setFieldSeparator(std::string separator) { m_separator = std::move(separator); }
    void addItem(const std::string& rowText);
    void removeAll();
    int32_t rowCount() const { return static_cast<int32_t>(m_rows.size()); }
    const std::string& cell(int32_t row, int32_t column) const;

    const std::string& text() const { return m_text; }
    void setText(std::string text);

    // The user chose a row: text = its data-field column, then Click. Ignored when disabled.
    void userChoose(int32_t row);

    void applyLook(const support::GridLookSettings& look) override;
    int32_t lookApplied() const { return m_lookApplied; }

private:
    std::vector<std::string> m_captions;
    std::vector<std::vector<std::string>> m_rows;
    int32_t m_dataField = 0;
    std::string m_separator = "\t";
    std::string m_text;
    int32_t m_lookApplied = 0;
};

}  // namespace velmora::ui

#pragma once
// A selection table of the export dialog: a fixed number of text columns and rows numbered from
// 0, where row 0 is a placeholder whose texts stay empty and the data rows start at 1. A table
// holding only row 0 has no data (lastRow() == 0). Tables only grow by one row at their end or
// go back to row 0 alone; the grids address data row r by bookmark r - 1.
//
// Column 0 of the group and product-class tables is the selection flag text: "0" not selected,
// "-1" selected; a row counts as selected when the number its flag text starts with is not 0
// (an empty text or one without a leading number counts as 0).

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::exporter {

class SelectionTable {
public:
    explicit SelectionTable(int32_t columns);

    int32_t columns() const { return m_columns; }
    int32_t lastRow() const {
        return static_cast<int32_t>(m_cells.size() / static_cast<std::size_t>(m_columns)) - 1;
    }
    bool hasData() const { return lastRow() > 0; }

    // Back to the placeholder row alone.
    void reset();
    // Appends an empty row and returns its number.
    int32_t appendRow();

    // Throws Failure for a row or column outside the table.
    const std::string& cell(int32_t row, int32_t column) const;
    void setCell(int32_t row, int32_t column, std::string text);

    // The selection rule applied to column 0 of `row`.
    bool isSelected(int32_t row) const { return flagSelected(cell(row, 0)); }
    // True when any data row is selected.
    bool anySelected() const;

    static bool flagSelected(const std::string& flagText);
    static inline const std::string kSelected = "-1";
    static inline const std::string kNotSelected = "0";

private:
    std::size_t offset(int32_t row, int32_t column) const;
    int32_t m_columns;
    std::vector<std::string> m_cells;
};

// Columns of the customer-group table.
namespace group_column {
inline constexpr int32_t kFlag = 0;
inline constexpr int32_t kShortName = 1;
inline constexpr int32_t kLongName = 2;
inline constexpr int32_t kGroupName = 3;
inline constexpr int32_t kGroupId = 4;
inline constexpr int32_t kCount = 5;
}  // namespace group_column

// Columns of the product-class table.
namespace class_column {
inline constexpr int32_t kFlag = 0;
inline constexpr int32_t kDescription = 1;
inline constexpr int32_t kCode = 2;
inline constexpr int32_t kCount = 3;
}  // namespace class_column

// Columns of the table of product classes of one run.
namespace run_class_column {
inline constexpr int32_t kCode = 0;
inline constexpr int32_t kDescription = 1;
inline constexpr int32_t kCount = 2;
}  // namespace run_class_column

}  // namespace velmora::exporter

#pragma once
// The spreadsheet component: an in-memory sheet that the export fills cell by cell, measures
// and saves as an Excel 97-2003 workbook (.xls).
//
// Addressing is 1-based by column and row, as the export sees the sheet; column 0 and row 0
// are the sheet's own header column and header row, which can hold texts but are never
// measured or written to a workbook. The extent (maxCols x maxRows) bounds the selection.
//
// Work is selection-based: select a cell (setCol/setRow or selectCell) or a block
// (selectBlock), then set font, type, alignment, number and currency settings and the value;
// every setter acts on the selection. Formatting is gathered for the selected cell and
// interned into the format table when the selection moves on, so a cell costs one table
// look-up however many settings it receives. Representation: see DESIGN.md in this folder.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "sheet/cell_format.h"
#include "sheet/format_table.h"
#include "sheet/string_pool.h"

namespace velmora::sheet {

class TextMeasure;

// One stored cell. A cell exists once it got a format or a value; Empty cells are written as
// formatted blanks.
struct Cell {
    enum class Kind : uint8_t { Empty, Number, Text };
    union {
        double number;
        uint32_t text;  // StringPool index
    };
    uint16_t col;
    uint16_t format;  // FormatTable index
    Kind kind;
};

// A cell spanning ncols x nrows cells from (col, row).
struct CellSpan {
    int32_t col;
    int32_t row;
    int32_t ncols;
    int32_t nrows;
};

// What saveAsExcel reports: the workbook is written when it returns at all (a refusal or a
// write error throws). Problems that do not stop the save are in the log and here.
struct SaveResult {
    int32_t rows = 0;      // used rows written (1 .. last used row)
    int32_t cols = 0;      // used columns written
    uint32_t cells = 0;
    uint32_t strings = 0;  // distinct texts in the workbook
    std::string sheetName;
    bool sheetNameChanged = false;
    bool logWritten = false;
};

using PropertyValue = std::variant<bool, int32_t, double, std::string>;

class Sheet {
public:
    static constexpr int32_t kMaxExtent = 0xFFFF;  // columns and rows the sheet can address

    Sheet();
    ~Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // Empties the sheet: cells, texts, formats, sizes, spans, properties and the sheet name;
    // the extent becomes 500 x 500 and the selection cell (1, 1).
    void reset();

    void setMaxCols(int32_t cols);  // throws velmora::Failure outside 1 .. kMaxExtent
    void setMaxRows(int32_t rows);  // throws velmora::Failure outside 1 .. 2^31 - 1
    int32_t maxCols() const { return m_maxCols; }
    int32_t maxRows() const { return m_maxRows; }

    // Selection. A cell beyond the extent throws velmora::Failure.
    void setCol(int32_t col);
    void setRow(int32_t row);
    void selectCell(int32_t col, int32_t row);
    void selectBlock(int32_t col, int32_t row, int32_t col2, int32_t row2);

    // Settings of the selected cell or every cell of the selected block.
    void setFontName(std::string_view name);
    void setFontSize(double points);
    void setFontBold(bool bold);
    void setFontItalic(bool italic);
    void setCellType(CellType type);
    void setHAlign(HAlign align);
    void setNumberDecimals(int decimals);
    void setNumberMax(double maximum);
    void setCurrencyDecimals(int decimals);
    void setCurrencyDecimalChar(std::string_view text);
    void setCurrencySymbol(std::string_view text);
    void setCurrencyThousandsChar(std::string_view text);
    void setCurrencyShowSymbol(bool shown);
    void setCurrencyShowSeparator(bool shown);

    // Value of the selection. An empty text leaves the cell without value (a blank).
    void setValue(std::string_view text);
    void setValue(double number);
    // Fills the selected block from text: fields separated by tabs go to consecutive columns,
    // lines (separated by "\n" or "\r\n") to consecutive rows, from the block's first cell;
    // fields beyond the block are dropped.
    void fillBlock(std::string_view text);

    // Sizes. Widths in character units (the advance of "0" in Arial 10 = 1), heights in points.
    // Throw velmora::Failure when a font cannot be found.
    double widestTextWidth(int32_t col);   // rows 1 .. ; 0 when the column holds no text
    double tallestTextHeight(int32_t row); // columns 1 .. ; 0 when the row holds no text
    void setColWidth(int32_t col, double width);
    void setRowHeight(int32_t row, double height);
    double colWidth(int32_t col) const;    // -1 when not set
    double rowHeight(int32_t row) const;   // -1 when not set

    // Joins ncols x nrows cells from (col, row) into one; a span it overlaps is removed.
    void addCellSpan(int32_t col, int32_t row, int32_t ncols, int32_t nrows);

    // Component settings that carry no layout of their own are kept by name.
    void setProperty(std::string_view name, PropertyValue value);
    const PropertyValue* property(std::string_view name) const;
    // Name of the worksheet in a saved workbook ("Tabelle1" when unset or empty); a name the
    // format does not allow is adjusted when saving and the change logged.
    void setSheetName(std::string_view name);
    const std::string& sheetName() const { return m_sheetName; }

    // Writes the used area as an .xls workbook to path (through a temporary file beside it)
    // and appends a report to logPath. Throws velmora::Failure, leaving any existing file at
    // path untouched and no temporary file behind, when the sheet exceeds the format's limits
    // or the file cannot be written.
    SaveResult saveAsExcel(const std::string& path, const std::string& logPath);

    // Reading back.
    const Cell* cell(int32_t col, int32_t row) const;
    std::string displayText(int32_t col, int32_t row) const;  // "" for a missing cell
    CellFormat cellFormat(int32_t col, int32_t row) const;     // the default for a missing cell

    // Storage, for the workbook writer.
    const std::vector<std::vector<Cell>>& rows() const { return m_rows; }
    const FormatTable& formats() const { return m_formats; }
    const StringPool& strings() const { return m_strings; }
    const std::map<int32_t, double>& colWidths() const { return m_colWidths; }
    const std::map<int32_t, double>& rowHeights() const { return m_rowHeights; }
    const std::vector<CellSpan>& spans() const { return m_spans; }
    // Brings pending settings of the selected cell into the storage (done by every reader).
    void flush();

private:
    Cell& cellAt(int32_t col, int32_t row);
    void select(int32_t col, int32_t row, int32_t col2, int32_t row2);
    template <typename Change>
    void change(Change&& apply);
    void appendDisplayText(std::string& out, const Cell& cell) const;
    TextMeasure& measure();

    std::vector<std::vector<Cell>> m_rows;  // index = row; cells sorted by column
    FormatTable m_formats;
    StringPool m_strings;
    std::map<int32_t, double> m_colWidths;
    std::map<int32_t, double> m_rowHeights;
    std::vector<CellSpan> m_spans;
    std::map<std::string, PropertyValue, std::less<>> m_properties;
    std::string m_sheetName;
    int32_t m_maxCols = 500;
    int32_t m_maxRows = 500;

    // Selection: a block (col..col2, row..row2); a single cell when both ranges are one wide.
    int32_t m_col = 1, m_row = 1, m_col2 = 1, m_row2 = 1;
    CellFormat m_pending;      // format of the selected cell with the settings given so far
    bool m_pendingDirty = false;

    void measureColumns();

    std::unique_ptr<TextMeasure> m_measure;
    // Widest text per column, kept until a cell of the column changes; the columns that need
    // it are measured together in one pass over the rows.
    std::vector<double> m_widest;
    std::vector<uint8_t> m_widestValid;
    std::vector<const void*> m_faceOfFormat;  // format index -> resolved face, filled lazily
    std::string m_scratch;
};

}  // namespace velmora::sheet

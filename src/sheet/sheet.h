#pragma once
// The spreadsheet component: an in-memory sheet that the export fills cell by cell, measures
// and saves as an Excel 97-2003 workbook (.xls) or an Excel workbook (.xlsx).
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
#include <future>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "session/temporary_file.h"
#include "sheet/cell_format.h"
#include "sheet/evaluation.h"
#include "sheet/format_table.h"
#include "sheet/string_pool.h"
#include "sheet/workbook_format.h"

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

// A cell at column col with neither value nor a format of its own.
inline Cell emptyCell(uint16_t col) {
    Cell c;
    c.number = 0;
    c.col = col;
    c.format = 0;
    c.kind = Cell::Kind::Empty;
    return c;
}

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
    int32_t rows = 0;  // used rows written (1 .. last used row)
    int32_t cols = 0;  // used columns written
    uint32_t cells = 0;
    uint32_t strings = 0;  // distinct texts in the workbook
    std::string sheetName;
    bool sheetNameChanged = false;
    bool logWritten = false;
    std::string logProblem;  // why the log was not written (German, naming the log), "" when it was
    std::string path;        // the name the workbook took (see NameClaim)
};

using PropertyValue = std::variant<bool, int32_t, double, std::string>;

// How the worksheet is printed and shown in a window, beyond its cells. Rows and columns are
// 1-based like the cells; 0 means "none". A reset sheet has all of it off: portrait, printed
// at full size, no title rows, nothing frozen.
struct PageLayout {
    bool landscape = false;
    // With fitPagesWide > 0 the print is scaled so that the columns fit on that many pages
    // side by side, and the rows on fitPagesTall pages (0: as many pages as the rows need).
    int32_t fitPagesWide = 0;
    int32_t fitPagesTall = 0;
    // Rows titleRowFirst .. titleRowLast are printed atop every page, columns titleColFirst ..
    // titleColLast left of every page.
    int32_t titleRowFirst = 0;
    int32_t titleRowLast = 0;
    int32_t titleColFirst = 0;
    int32_t titleColLast = 0;
    // The page footer in the workbooks' code ("&P" page number, "&N" pages, "&C" centred part);
    // empty: none.
    std::string footer = {};
    // Rows 1 .. frozenRows and columns 1 .. frozenCols stay in view while the window scrolls.
    int32_t frozenRows = 0;
    int32_t frozenCols = 0;
    bool operator==(const PageLayout&) const = default;
};

// A4 landscape between the margins both workbooks leave at the sides (0.75 in each), in points.
inline constexpr double kA4LandscapePrintWidth = 841.89 - 2 * 54.0;

// How wide a column of `width` character units prints, in points: the readers lay a column out
// as 7 pixels a character plus 5 pixels of padding, at 96 pixels an inch.
constexpr double printedColumnWidth(double width) { return (width * 7.0 + 5.0) * 0.75; }

class Sheet {
public:
    static constexpr int32_t kMaxExtent = 0xFFFF;   // columns and rows the sheet can address
    static constexpr size_t kMaxFooterBytes = 255;  // what the workbooks hold of a footer

    Sheet();
    ~Sheet();
    Sheet(const Sheet&) = delete;
    Sheet& operator=(const Sheet&) = delete;

    // Empties the sheet: cells, texts, formats, sizes, spans, properties, the page layout and
    // the sheet name;
    // the extent becomes 500 x 500 and the selection cell (1, 1). The first reset also starts
    // making the fonts ready for measuring, on a thread of its own.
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
    double widestTextWidth(int32_t col);    // rows 1 .. ; 0 when the column holds no text
    double tallestTextHeight(int32_t row);  // columns 1 .. ; 0 when the row holds no text
    void setColWidth(int32_t col, double width);
    void setRowHeight(int32_t row, double height);
    double colWidth(int32_t col) const;   // -1 when not set
    double rowHeight(int32_t row) const;  // -1 when not set

    // Joins ncols x nrows cells from (col, row) into one; a span it overlaps is removed.
    void addCellSpan(int32_t col, int32_t row, int32_t ncols, int32_t nrows);

    // Print and window settings of the worksheet. Throws velmora::Failure for a negative
    // value, title rows out of order, or rows or columns beyond kMaxExtent.
    void setPageLayout(const PageLayout& layout);
    const PageLayout& pageLayout() const { return m_pageLayout; }
    // The evaluation an .xlsx carries on a second worksheet (see evaluation.h); its formats must
    // be formats of this sheet. Cleared by reset().
    void setEvaluation(Evaluation evaluation);
    const Evaluation& evaluation() const { return m_evaluation; }

    // Component settings that carry no layout of their own are kept by name.
    void setProperty(std::string_view name, PropertyValue value);
    const PropertyValue* property(std::string_view name) const;
    // Name of the worksheet in a saved workbook ("Tabelle1" when unset or empty); a name the
    // format does not allow is adjusted when saving and the change logged.
    void setSheetName(std::string_view name);
    const std::string& sheetName() const { return m_sheetName; }

    // Writes the used area as an .xls workbook to path (through a temporary file beside it,
    // which takes the name as claim says: replacing what is there, only a free name, or only
    // the file found) and appends a report to logPath. Throws velmora::Failure, leaving any
    // existing file at path untouched and no temporary file behind, when the sheet exceeds the
    // format's limits, the file cannot be written or the claim refuses the name.
    SaveResult saveAsExcel(const std::string& path, const std::string& logPath,
                           const NameClaim& claim = NameClaim::replace());
    // The same in either format: saveAsExcel for .xls, the Office Open XML workbook for .xlsx.
    SaveResult save(WorkbookFormat format, const std::string& path, const std::string& logPath,
                    const NameClaim& claim = NameClaim::replace());

    // Reading back.
    const Cell* cell(int32_t col, int32_t row) const;
    std::string displayText(int32_t col, int32_t row) const;  // "" for a missing cell
    CellFormat cellFormat(int32_t col, int32_t row) const;    // the default for a missing cell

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
    Cell& cellAtElsewhere(int32_t col, int32_t row);  // cellAt() but for its two usual cases
    void setBlockValue(double number);                // setValue() of a selected block
    void select(int32_t col, int32_t row, int32_t col2, int32_t row2);
    // The pending format starts as the selected cell's own (the default for a missing cell).
    void loadPending() {
        const Cell* existing = cell(m_col, m_row);
        m_pending = existing != nullptr ? m_formats.at(existing->format) : CellFormat{};
    }
    bool singleCell() const { return m_single; }
    // Applies a setting to the pending format of the selected cell, or to every cell of a block.
    template <typename Change>
    void change(Change&& apply) {
        if (singleCell()) {  // the usual case: a field write
            apply(m_pending);
            m_pendingDirty = true;
            return;
        }
        for (int32_t r = m_row; r <= m_row2; ++r) {
            for (int32_t c = m_col; c <= m_col2; ++c) {
                Cell& target = cellAt(c, r);
                CellFormat format = m_formats.at(target.format);
                apply(format);
                target.format = m_formats.intern(format);
            }
        }
    }
    // Index of a short format text; the text the pending format already has (a cell given the
    // same settings as its neighbour) is recognised by one comparison.
    uint16_t nameIndex(uint16_t current, std::string_view text) {
        return m_formats.nameIs(current, text) ? current : m_formats.internName(text);
    }
    static uint16_t fontTwips(double points);
    static uint8_t clampedDecimals(int decimals) {
        return static_cast<uint8_t>(decimals < 0 ? 0 : decimals > 15 ? 15 : decimals);
    }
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
    PageLayout m_pageLayout;
    Evaluation m_evaluation;
    int32_t m_maxCols = 500;
    int32_t m_maxRows = 500;

    // Selection: a block (col..col2, row..row2); a single cell when both ranges are one wide.
    int32_t m_col = 1, m_row = 1, m_col2 = 1, m_row2 = 1;
    bool m_single = true;  // m_col == m_col2 && m_row == m_row2, asked by every setting
    CellFormat m_pending;  // format of the selected cell with the settings given so far
    bool m_pendingDirty = false;
    double m_lastFontPoints = 10.0;  // the font size given last and its twips
    uint16_t m_lastFontTwips = 200;

    void measureColumns();

    void clear();  // reset() without making the fonts ready
    std::unique_ptr<TextMeasure> m_measure;
    std::future<std::unique_ptr<TextMeasure>> m_measureReady;  // made by reset() beside the filling
    // Widest text per column, kept until a cell of the column changes; the columns that need
    // it are measured together in one pass over the rows.
    std::vector<double> m_widest;
    std::vector<uint8_t> m_widestValid;
    std::vector<const void*> m_faceOfFormat;  // format index -> resolved face, filled lazily
};

// The cell at (col, row), added when missing. The two usual cases of a list filled line by line
// are settled here: the row's last cell again, or a new cell right of it in room the row has.
inline Cell& Sheet::cellAt(int32_t col, int32_t row) {
    const auto r = static_cast<size_t>(row);
    if (r < m_rows.size() && static_cast<size_t>(col) >= m_widestValid.size()) {
        std::vector<Cell>& cells = m_rows[r];
        const auto column = static_cast<uint16_t>(col);
        if (!cells.empty() && cells.back().col == column) return cells.back();
        if (!cells.empty() && cells.back().col < column && cells.size() < cells.capacity()) {
            return cells.emplace_back(emptyCell(column));
        }
    }
    return cellAtElsewhere(col, row);
}

// Every amount of a list: the value and the pending settings reach the cell with one look-up.
inline void Sheet::setValue(double number) {
    if (!singleCell()) {
        setBlockValue(number);
        return;
    }
    Cell& target = cellAt(m_col, m_row);
    if (m_pendingDirty) {
        m_pendingDirty = false;
        target.format = m_formats.intern(m_pending);
    }
    target.kind = Cell::Kind::Number;
    target.number = number;
}

// A list moves along its row one cell at a time: the move to another column of the selected
// cell's row, with nothing pending for the cell left, takes neither a call nor the checks of a
// block.
inline void Sheet::setCol(int32_t col) {
    if (singleCell() && !m_pendingDirty && col >= 0 && col <= m_maxCols && m_row <= m_maxRows) {
        m_col = m_col2 = col;
        loadPending();
        return;
    }
    select(col, m_row, col, m_row);
}

// The settings are called about ten times for every cell a list fills; inline, a setting on the
// selected cell is a field write.
inline void Sheet::setFontName(std::string_view name) {
    const uint16_t index = nameIndex(m_pending.fontName, name);
    change([index](CellFormat& f) { f.fontName = index; });
}

inline void Sheet::setFontSize(double points) {
    if (!(points == m_lastFontPoints)) {
        m_lastFontTwips = fontTwips(points);
        m_lastFontPoints = points;
    }
    const uint16_t twips = m_lastFontTwips;
    change([twips](CellFormat& f) { f.fontSizeTwips = twips; });
}

inline void Sheet::setFontBold(bool bold) {
    change([bold](CellFormat& f) { f.bold = bold; });
}
inline void Sheet::setFontItalic(bool italic) {
    change([italic](CellFormat& f) { f.italic = italic; });
}
inline void Sheet::setCellType(CellType type) {
    change([type](CellFormat& f) { f.type = type; });
}
inline void Sheet::setHAlign(HAlign align) {
    change([align](CellFormat& f) { f.align = align; });
}

inline void Sheet::setNumberDecimals(int decimals) {
    const uint8_t d = clampedDecimals(decimals);
    change([d](CellFormat& f) { f.decimals = d; });
}

inline void Sheet::setNumberMax(double maximum) {
    change([maximum](CellFormat& f) { f.numberMax = maximum; });
}

inline void Sheet::setCurrencyDecimals(int decimals) {
    const uint8_t d = clampedDecimals(decimals);
    change([d](CellFormat& f) { f.currencyDecimals = d; });
}

inline void Sheet::setCurrencyDecimalChar(std::string_view text) {
    const uint16_t index = nameIndex(m_pending.decimalChar, text);
    change([index](CellFormat& f) { f.decimalChar = index; });
}

inline void Sheet::setCurrencySymbol(std::string_view text) {
    const uint16_t index = nameIndex(m_pending.currencySymbol, text);
    change([index](CellFormat& f) { f.currencySymbol = index; });
}

inline void Sheet::setCurrencyThousandsChar(std::string_view text) {
    const uint16_t index = nameIndex(m_pending.thousandChar, text);
    change([index](CellFormat& f) { f.thousandChar = index; });
}

inline void Sheet::setCurrencyShowSymbol(bool shown) {
    change([shown](CellFormat& f) { f.currencyShowSymbol = shown; });
}

inline void Sheet::setCurrencyShowSeparator(bool shown) {
    change([shown](CellFormat& f) { f.currencyShowSeparator = shown; });
}

}  // namespace velmora::sheet

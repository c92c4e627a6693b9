/*
 * Writes a sheet as an .xls workbook in two steps, planning and encoding. save() first lets plan()
 * fix the used area, the shared strings, the fonts, number formats and cell formats, and refuse
 * what does not fit, all before a file is opened. globals() then encodes the workbook-wide records
 * and writeWorksheet() the sheet's records, both reading the same Plan so that the indexes in the
 * cells match the order of the tables. The bytes go through the compound file into a temporary
 * file, which is committed at the end.
 */
#include "sheet/xls_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

#include "session/failure.h"
#include "session/stop_request.h"
#include "session/temporary_file.h"
#include "sheet/biff_buffer.h"
#include "sheet/compound_file_writer.h"
#include "sheet/utf.h"
#include "sheet/workbook_save.h"

namespace velmora::sheet {

namespace {

// Marks a pool text that no written cell has used so far; such texts stay out of the shared
// strings.
constexpr uint32_t kNotInSst = 0xFFFFFFFF;
constexpr size_t kChunk = 1 << 19;  // worksheet bytes collected before they go to the file
// The first index after the sixteen XFs that globals() writes itself. Since it is above 0,
// Plan::xfOf can use 0 for "not assigned".
constexpr uint16_t kFirstCellXf = 16;
constexpr uint16_t kFirstCustomFormat = 164;
// Widths and heights beyond these two bounds are reduced and mentioned in the log; they do not
// refuse the workbook.
constexpr double kMaxColWidth = 255.0;   // characters
constexpr double kMaxRowHeight = 409.0;  // points
constexpr auto kMaxRows = static_cast<int32_t>(xls::kMaxRows);
constexpr auto kMaxCols = static_cast<int32_t>(xls::kMaxCols);
constexpr auto kMaxCellChars = static_cast<size_t>(xls::kMaxCellChars);

// Identifies a font by value, so formats that differ in other respects share one font record. The
// name is an index into the format table's names, the size is in twentieths of a point.
struct FontKey {
    uint16_t name;
    uint16_t twips;
    bool bold;
    bool italic;
    auto tie() const { return std::tie(name, twips, bold, italic); }
    bool operator<(const FontKey& o) const { return tie() < o.tie(); }
    bool operator==(const FontKey& o) const { return tie() == o.tie(); }
};

// Holds workbook indexes that are already merged, not format table entries: two entries with the
// same font, number format and alignment end up on one XF.
struct XfKey {
    uint16_t font;
    uint16_t format;
    uint8_t align;
    auto tie() const { return std::tie(font, format, align); }
    bool operator<(const XfKey& o) const { return tie() < o.tie(); }
};

std::u16string utf16(std::string_view text) {
    std::u16string out;
    utf8ToUtf16(text, out);
    return out;
}

}  // namespace

// Everything the encoders need to know in advance. Positions in these vectors become indexes in
// the file, so their order must not change once plan() has handed out the numbers.
struct XlsWriter::Plan {
    int32_t minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;  // the used area, 1-based; 0 = empty
    uint32_t cells = 0;
    uint32_t textCells = 0;
    std::vector<uint32_t> sstOf;             // string pool index -> shared string index
    std::vector<uint32_t> sstOrder;          // shared string index -> string pool index
    std::vector<uint16_t> xfOf;              // format table index -> XF index (0 = not used)
    std::vector<FontKey> fonts;              // fonts beyond the default, workbook font index 5 + i
    std::vector<std::string> customFormats;  // format codes from 164 on
    std::vector<XfKey> cellXfs;              // XFs from 16 on
    std::string sheetName;
    // Rows that spans cover, with a blank for every cell of a span the sheet does not hold,
    // formatted as the span's first cell: a reader that prints or lays out only the cells it
    // finds then shows the whole span.
    std::map<int32_t, std::vector<Cell>> spanRows;

    // The cells of sheet row `row` as written; rows from 1 to rowEnd() - 1 may hold cells.
    const std::vector<Cell>* cellsOf(const std::vector<std::vector<Cell>>& rows,
                                     int32_t row) const {
        // An entry here replaces the sheet's row completely, as it holds the row's own cells as
        // well as the blanks.
        if (!spanRows.empty()) {
            if (auto it = spanRows.find(row); it != spanRows.end()) return &it->second;
        }
        return static_cast<size_t>(row) < rows.size() ? &rows[static_cast<size_t>(row)] : &kNoCells;
    }
    int32_t rowEnd(const std::vector<std::vector<Cell>>& rows) const {
        const auto sheetEnd = static_cast<int32_t>(rows.size());
        // A span can end below the last stored row: with rows 1 to 4 stored and a span down to row
        // 8 the result is 9.
        return spanRows.empty() ? sheetEnd : std::max(sheetEnd, spanRows.rbegin()->first + 1);
    }
    static inline const std::vector<Cell> kNoCells;
};

// Builds the name code point by code point, replacing control characters by spaces and forbidden
// characters by underscores, and stops at the length limit.
std::string XlsWriter::validSheetName(std::string_view wanted) {
    std::string name;
    size_t units = 0;
    size_t pos = 0;
    while (pos < wanted.size()) {
        char32_t cp = decodeUtf8(wanted, pos);
        if (cp < 0x20 || cp == 0x7F) cp = ' ';
        if (std::u32string_view(U"[]:*?/\\").find(cp) != std::u32string_view::npos) cp = '_';
        const size_t need = cp >= 0x10000 ? 2 : 1;
        // The limit counts UTF-16 units; a character that needs two is dropped whole when just one
        // is left, so no pair is split.
        if (units + need > kMaxSheetName) break;
        units += need;
        appendUtf8(name, cp);
    }
    // Excel accepts no apostrophe at either end of a name. The test follows the cut, which can
    // itself leave one at the end.
    if (!name.empty() && name.front() == '\'') name.front() = '_';
    if (!name.empty() && name.back() == '\'') name.back() = '_';
    // This catches the empty name as well as one made up of spaces.
    if (name.find_first_not_of(' ') == std::string::npos) return "Tabelle1";
    return name;
}

// Translates a cell format into an Excel number format code. Since plan() merges custom formats by
// this string, equal results share one format record.
std::string XlsWriter::formatCode(const CellFormat& format, const FormatTable& table) {
    std::string code;
    switch (format.type) {
        case CellType::Text:
            return "General";
        case CellType::Number:
            code = "0";
            // Three decimals give "0.000"; with none the point is left out too.
            if (format.decimals > 0) code.append(".").append(format.decimals, '0');
            return code;
        case CellType::Currency:
            // With separator, two decimals and the symbol EUR the code becomes #,##0.00 "EUR".
            code = format.currencyShowSeparator ? "#,##0" : "0";
            if (format.currencyDecimals > 0) code.append(".").append(format.currencyDecimals, '0');
            if (format.currencyShowSymbol && !table.name(format.currencySymbol).empty()) {
                const std::string& symbol = table.name(format.currencySymbol);
                if (symbol.find('"') == std::string::npos) {
                    code += " \"" + symbol + "\"";
                } else {
                    // A quoted literal cannot contain a quote, so here each character is escaped
                    // by itself. Going by code points keeps a backslash from landing inside a
                    // multi-byte character.
                    code += "\\ ";
                    size_t pos = 0;
                    while (pos < symbol.size()) {
                        code += '\\';
                        appendUtf8(code, decodeUtf8(symbol, pos));
                    }
                }
            }
            return code;
    }
    return "General";
}

// Fills Plan::spanRows with complete copies of the rows that spans touch, leaving the sheet itself
// unchanged.
void XlsWriter::addSpanBlanks(Plan& plan) const {
    const auto& rows = m_sheet.rows();
    for (const CellSpan& span : m_sheet.spans()) {
        if (span.col > kMaxCols || span.row > kMaxRows) continue;  // refused with the used area
        const Cell* first = m_sheet.cell(span.col, span.row);
        const uint16_t format = first != nullptr ? first->format : 0;
        // The ends are cut to the format's size to bound the loops and keep columns within 16
        // bits. plan() measures the spans uncut, so an oversized one is still refused.
        const int32_t lastCol = std::min(span.col + span.ncols - 1, kMaxCols);
        const int32_t lastRow = std::min(span.row + span.nrows - 1, kMaxRows);
        for (int32_t row = span.row; row <= lastRow; ++row) {
            // Several spans can touch the same row; its cells are copied the first time, and later
            // spans add to that copy.
            auto [it, added] = plan.spanRows.try_emplace(row);
            std::vector<Cell>& cells = it->second;
            if (added && static_cast<size_t>(row) < rows.size())
                cells = rows[static_cast<size_t>(row)];
            // Just the cells present before this span are in column order, so the search stops
            // there. The new blanks behind them have distinct columns and need no search.
            const size_t before = cells.size();
            for (int32_t col = span.col; col <= lastCol; ++col) {
                const auto column = static_cast<uint16_t>(col);
                const auto at = std::lower_bound(
                    cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(before), column,
                    [](const Cell& c, uint16_t k) { return c.col < k; });
                if (at != cells.begin() + static_cast<std::ptrdiff_t>(before) && at->col == column)
                    continue;
                Cell blank = emptyCell(column);
                blank.format = format;
                cells.push_back(blank);
            }
            // The order is needed by the next span's binary search, by the first and last cell
            // taken as the row's bounds, and by the runs of neighbouring numbers.
            std::sort(cells.begin(), cells.end(),
                      [](const Cell& a, const Cell& b) { return a.col < b.col; });
        }
    }
}

// Works from cheap to costly: the extent is checked before strings and formats are numbered, and
// the number of formats comes last because it is known just then.
XlsWriter::Plan XlsWriter::plan() const {
    const auto& rows = m_sheet.rows();
    const FormatTable& formats = m_sheet.formats();
    const StringPool& strings = m_sheet.strings();
    Plan plan;

    // The used area: cells from column 1 and row 1 on, and the spans.
    int32_t& minRow = plan.minRow;
    int32_t& maxRow = plan.maxRow;
    int32_t& minCol = plan.minCol;
    int32_t& maxCol = plan.maxCol;
    auto use = [&](int32_t col, int32_t row) {
        if (maxRow == 0) {
            minRow = maxRow = row;
            minCol = maxCol = col;
            return;
        }
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
        minCol = std::min(minCol, col);
        maxCol = std::max(maxCol, col);
    };
    // The blanks have to exist before the passes below, which count them, include them in the area
    // and give them an XF.
    addSpanBlanks(plan);
    uint32_t& cellCount = plan.cells;
    for (int32_t r = 1; r < plan.rowEnd(rows); ++r) {
        const auto& cells = *plan.cellsOf(rows, r);
        auto first =
            std::find_if(cells.begin(), cells.end(), [](const Cell& c) { return c.col >= 1; });
        if (first == cells.end()) continue;
        use(first->col, r);
        use(cells.back().col, r);
        cellCount += static_cast<uint32_t>(cells.end() - first);
    }
    // The blanks were cut at the format's edge, so the full extent comes from the spans: one at
    // column 250 with 10 columns ends at 259 and is refused.
    for (const CellSpan& s : m_sheet.spans()) {
        use(s.col, s.row);
        use(s.col + s.ncols - 1, s.row + s.nrows - 1);
    }

    // The longest text is still 0 here, so the first check concerns rows and columns alone.
    // Passing it also means that zero-based rows and columns fit 16 bits, up to 65535 and 255.
    SheetUse limits;
    limits.rows = maxRow;
    limits.cols = maxCol;
    checkLimits(WorkbookFormat::Xls, limits, m_path, m_logPath);

    // Shared strings in order of first use; the length check comes with it.
    auto& sstOf = plan.sstOf;
    sstOf.assign(strings.size(), kNotInSst);
    auto& sstOrder = plan.sstOrder;
    uint32_t& totalRefs = plan.textCells;
    // Cell XFs: the format table's entries map onto unique (font, number format, alignment).
    auto& xfOf = plan.xfOf;
    xfOf.assign(formats.size(), 0);
    auto& fonts = plan.fonts;
    std::map<FontKey, uint16_t> fontIndex;
    auto& customFormats = plan.customFormats;
    std::map<std::string, uint16_t> formatIndex;
    auto& cellXfs = plan.cellXfs;
    std::map<XfKey, uint16_t> xfIndex;
    // A cell font equal to this key gets workbook font 0, which globals() writes as Arial with 200
    // twips, or 10 pt.
    const FontKey defaultFont{0, 200, false, false};

    // Returns the XF index for a format table entry, merging fonts, then number formats, then
    // whole XFs. The result is remembered in xfOf, so each entry is worked out once.
    auto xfFor = [&](uint16_t formatIdx) -> uint16_t {
        if (xfOf[formatIdx] != 0) return xfOf[formatIdx];
        const CellFormat& f = formats.at(formatIdx);
        const FontKey fk{f.fontName, f.fontSizeTwips, f.bold, f.italic};
        uint16_t font = 0;
        if (!(fk == defaultFont)) {
            // BIFF leaves out font index 4: the four default fonts are 0 to 3, and the next record
            // in the file counts as 5.
            auto [it, added] = fontIndex.emplace(fk, static_cast<uint16_t>(5 + fonts.size()));
            if (added) fonts.push_back(fk);
            font = it->second;
        }
        uint16_t ifmt = 0;
        // Numbers with no or two decimals use the built-in formats 1 ("0") and 2 ("0.00"). Text
        // keeps 0, General; the rest get a custom code from 164 on.
        if (f.type == CellType::Number && f.decimals == 0) {
            ifmt = 1;
        } else if (f.type == CellType::Number && f.decimals == 2) {
            ifmt = 2;
        } else if (f.type != CellType::Text) {
            const std::string code = formatCode(f, formats);
            auto [it, added] = formatIndex.emplace(
                code, static_cast<uint16_t>(kFirstCustomFormat + customFormats.size()));
            if (added) customFormats.push_back(code);
            ifmt = it->second;
        }
        const XfKey key{font, ifmt, static_cast<uint8_t>(f.align)};
        auto [it, added] =
            xfIndex.emplace(key, static_cast<uint16_t>(kFirstCellXf + cellXfs.size()));
        if (added) cellXfs.push_back(key);
        return xfOf[formatIdx] = it->second;
    };

    for (int32_t r = 1; r < plan.rowEnd(rows); ++r) {
        for (const Cell& c : *plan.cellsOf(rows, r)) {
            if (c.col == 0) continue;
            // Numbers and blanks need an XF as well, so this comes before the test for text.
            xfFor(c.format);
            if (c.kind != Cell::Kind::Text) continue;
            ++totalRefs;
            // A repeated text passed the length check at its first cell and already has its
            // number.
            if (sstOf[c.text] != kNotInSst) continue;
            const std::string_view text = strings.at(c.text);
            // The byte count is an upper bound for the UTF-16 units, so the exact count is made
            // for long texts alone.
            if (text.size() > kMaxCellChars) {
                if (const size_t units = utf16Length(text); units > kMaxCellChars) {
                    // Rows and columns in limits have passed already, so the refusal will be about
                    // this cell's text.
                    limits.longestText = static_cast<int64_t>(units);
                    limits.longestTextCol = c.col;
                    limits.longestTextRow = r;
                    checkLimits(WorkbookFormat::Xls, limits, m_path, m_logPath);
                }
            }
            sstOf[c.text] = static_cast<uint32_t>(sstOrder.size());
            sstOrder.push_back(c.text);
        }
    }
    // This leaves room for 4000 - 16 = 3984 cell XFs and for 382 - 164 + 1 = 219 custom formats.
    if (cellXfs.size() + kFirstCellXf > 4000 ||
        customFormats.size() > 382 - kFirstCustomFormat + 1) {
        refuseWorkbook(m_logPath, m_path,
                       "Die Tabelle hat zu viele verschiedene Zellformate für eine "
                       "Excel-Arbeitsmappe (.xls). Es wurde keine Datei geschrieben.");
    }

    plan.sheetName = validSheetName(m_sheet.sheetName());
    return plan;
}

// Encodes the workbook-wide records into one buffer. It is kept in memory as a whole because the
// sheet's offset near the start is known only once the last record is in place.
BiffBuffer XlsWriter::globals(const Plan& plan) const {
    const FormatTable& formats = m_sheet.formats();
    const StringPool& strings = m_sheet.strings();
    BiffBuffer g;
    g.bof(0x0005);
    size_t r = g.beginRecord(biff::kCodepage);
    g.put16(1200);
    g.endRecord(r);
    r = g.beginRecord(biff::kWindow1);
    for (uint16_t v : {0, 0, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 600}) g.put16(v);
    g.endRecord(r);
    // These take font indexes 0 to 3; the planned fonts follow in the order in which plan()
    // numbered them from 5.
    for (int i = 0; i < 4; ++i) g.font(u"Arial", 200, false, false);
    for (const FontKey& f : plan.fonts)
        g.font(utf16(formats.name(f.name)), f.twips, f.bold, f.italic);
    for (size_t i = 0; i < plan.customFormats.size(); ++i) {
        r = g.beginRecord(biff::kFormat);
        g.put16(static_cast<uint16_t>(kFirstCustomFormat + i));
        std::u16string code = utf16(plan.customFormats[i]);
        if (code.size() > 255) code.resize(255);
        g.putString(code);
        g.endRecord(r);
    }
    // XF 0 is the Normal style, 1-14 the outline styles, 15 the default cell XF; the cells'
    // own XFs follow, each with all attribute groups its own.
    g.xf(0, 0, 0xFFF5, 0x20, 0x00);
    for (int i = 1; i < 15; ++i) g.xf(0, 0, 0xFFF5, 0x20, 0xF4);
    // The sixteenth XF record, index 15, so that the cells' own start at kFirstCellXf.
    g.xf(0, 0, 0x0001, 0x20, 0x00);
    for (const XfKey& x : plan.cellXfs) {
        g.xf(x.font, x.format, 0x0001, static_cast<uint8_t>(0x20 | x.align),
             0xFC);  // bottom-aligned
    }
    r = g.beginRecord(biff::kStyle);  // the built-in Normal style on XF 0
    g.put16(0x8000);
    g.put8(0);
    g.put8(0xFF);
    g.endRecord(r);
    r = g.beginRecord(biff::kBoundSheet);  // the sheet's BOF offset is patched in at the end
    // Remembers where the four placeholder bytes begin, for patch32() below.
    const size_t sheetOffsetAt = g.size();
    g.put32(0);
    g.put8(0);
    g.put8(0);
    g.putShortString(utf16(plan.sheetName));
    g.endRecord(r);
    const PageLayout& layout = m_sheet.pageLayout();
    // Title rows and columns count from 1, and 0 means none. A start beyond the format's edge
    // leaves the titles out, while an end beyond it is cut back below.
    const bool titleRows = layout.titleRowFirst > 0 && layout.titleRowFirst <= kMaxRows;
    const bool titleCols = layout.titleColFirst > 0 && layout.titleColFirst <= kMaxCols;
    if (titleRows || titleCols) {
        // The rows printed atop every page and the columns left of it are the built-in name
        // Print_Titles of the sheet: a 3-D reference through the one EXTERNSHEET entry to this
        // workbook's own sheet, or with both the union of the columns' and the rows' areas.
        r = g.beginRecord(biff::kSupBook);
        g.put16(1);       // sheets
        g.put16(0x0401);  // marks the workbook's own references
        g.endRecord(r);
        r = g.beginRecord(biff::kExternSheet);
        g.put16(1);
        for (uint16_t v : {0, 0, 0}) g.put16(v);  // SUPBOOK 0, sheets 0 to 0
        g.endRecord(r);
        // One token byte and five 16-bit values make 11 bytes. With both areas the formula takes 3
        // + 22 + 1 = 26.
        constexpr uint16_t kArea3dSize = 11;
        const bool both = titleRows && titleCols;
        // ptgMemFunc with the size of what it holds, two areas, ptgUnion.
        const uint16_t formulaSize = both ? 3 + 2 * kArea3dSize + 1 : kArea3dSize;
        r = g.beginRecord(biff::kName);
        g.put16(0x0020);  // built-in name
        g.put8(0);        // no keyboard shortcut
        g.put8(1);        // name length: the built-in name's one code
        g.put16(formulaSize);
        g.put16(0);
        g.put16(1);                             // local to sheet 1
        for (int i = 0; i < 4; ++i) g.put8(0);  // no menu, description, help or status texts
        g.put8(0);                              // the name, compressed
        g.put8(0x07);                           // Print_Titles
        // ptgArea3d: EXTERNSHEET entry, rows, columns (absolute), 0-based.
        auto area = [&g](int32_t rowFirst, int32_t rowLast, int32_t colFirst, int32_t colLast) {
            g.put8(0x3B);
            g.put16(0);
            g.put16(static_cast<uint16_t>(rowFirst));
            g.put16(static_cast<uint16_t>(rowLast));
            g.put16(static_cast<uint16_t>(colFirst));
            g.put16(static_cast<uint16_t>(colLast));
        };
        if (both) {
            g.put8(0x29);  // ptgMemFunc
            g.put16(2 * kArea3dSize + 1);
        }
        // Title columns run over all rows and title rows over all columns: title rows 1 to 2
        // become rows 0 to 1, columns 0 to 255.
        if (titleCols) {
            area(0, kMaxRows - 1, layout.titleColFirst - 1,
                 std::min(layout.titleColLast, kMaxCols) - 1);
        }
        if (titleRows) {
            area(layout.titleRowFirst - 1, std::min(layout.titleRowLast, kMaxRows) - 1, 0,
                 kMaxCols - 1);
        }
        if (both) g.put8(0x10);  // ptgUnion
        g.endRecord(r);
    }
    {
        // The total counts every text cell, the second figure the distinct texts. Adding them in
        // sstOrder makes a text's position equal to the number that sstOf gives its cells.
        SstWriter sst(g, 0, plan.textCells, static_cast<uint32_t>(plan.sstOrder.size()));
        std::u16string text;
        for (uint32_t index : plan.sstOrder) {
            utf8ToUtf16(strings.at(index), text);
            sst.add(text);
        }
        sst.finish();
        sst.writeExtSst(g);
    }
    r = g.beginRecord(biff::kEof);
    g.endRecord(r);
    // save() writes the worksheet directly behind this buffer, so the buffer's final size is the
    // offset at which the sheet begins.
    g.patch32(sheetOffsetAt, static_cast<uint32_t>(g.size()));

    return g;
}

// Encodes the sheet's records in file order, passing them on in chunks so that a large sheet is
// not held in memory twice. Returns whether widths or heights were reduced, for the log.
XlsWriter::Clamped XlsWriter::writeWorksheet(const Plan& plan, CompoundFileWriter& file) const {
    const auto& rows = m_sheet.rows();
    Clamped clamped;
    BiffBuffer w;
    // The size is tested after a block of rows, so the buffer can grow past kChunk before it is
    // emptied; the extra 64 KiB leave room for that.
    w.reserve(kChunk + 64 * 1024);
    w.bof(0x0010);
    const PageLayout& layout = m_sheet.pageLayout();
    const bool setUp = layout.landscape || layout.fitPagesWide > 0;
    if (setUp) {
        // WSBOOL: outline symbols and automatic page breaks as usual, 0x0100 = fit to pages.
        const size_t r = w.beginRecord(biff::kWsBool);
        w.put16(static_cast<uint16_t>(0x04C1 | (layout.fitPagesWide > 0 ? 0x0100 : 0)));
        w.endRecord(r);
    }
    if (!layout.footer.empty()) {
        const size_t r = w.beginRecord(biff::kFooter);
        w.putString(utf16(layout.footer));
        w.endRecord(r);
    }
    if (setUp) {
        const size_t r = w.beginRecord(biff::kSetup);
        w.put16(9);    // A4
        w.put16(100);  // scale in percent, when not fitted
        w.put16(1);    // first page number
        // The cap keeps a large page count from wrapping around in the 16-bit field.
        w.put16(static_cast<uint16_t>(std::min(layout.fitPagesWide, 0x7FFF)));
        w.put16(static_cast<uint16_t>(std::min(layout.fitPagesTall, 0x7FFF)));
        w.put16(layout.landscape ? 0x0000
                                 : 0x0002);  // bit 1 portrait; paper, scale and orientation valid
        w.put16(600);                        // print resolution, dpi
        w.put16(600);
        w.putDouble(0.5);  // header and footer margins, inches
        w.putDouble(0.5);
        w.put16(1);  // copies
        w.endRecord(r);
    }
    size_t r = w.beginRecord(biff::kDefColWidth);
    w.put16(8);
    w.endRecord(r);
    for (const auto& [col, width] : m_sheet.colWidths()) {
        // Widths set for columns to the right of the used area are not written.
        if (col < 1 || col > plan.maxCol) continue;
        double chars = width;
        if (chars > kMaxColWidth) {
            chars = kMaxColWidth;
            clamped.widths = true;
        }
        // The width is stored in 1/256 of a character: 10.5 becomes 2688, and the cap of 255
        // becomes 65280, which still fits 16 bits.
        w.colInfo(static_cast<uint16_t>(col - 1),
                  static_cast<uint16_t>(std::lround(chars * 256.0)));
    }
    r = w.beginRecord(biff::kDimensions);
    // First row and column are zero-based, the ends exclusive: rows 3 to 10 are written as 2 and
    // 10. An empty sheet gives zeros throughout.
    w.put32(plan.maxRow > 0 ? static_cast<uint32_t>(plan.minRow - 1) : 0);
    w.put32(static_cast<uint32_t>(plan.maxRow));
    w.put16(plan.maxCol > 0 ? static_cast<uint16_t>(plan.minCol - 1) : 0);
    w.put16(static_cast<uint16_t>(plan.maxCol));
    w.put16(0);
    w.endRecord(r);

    const auto& heights = m_sheet.rowHeights();
    // The leftmost cell from column 1 on, or null when the row has none; this decides in both
    // passes below whether a row has cells to write.
    auto firstCell = [&](int32_t row) -> const Cell* {
        const auto& cells = *plan.cellsOf(rows, row);
        auto it =
            std::find_if(cells.begin(), cells.end(), [](const Cell& c) { return c.col >= 1; });
        return it != cells.end() ? &*it : nullptr;
    };
    // The blocks of 32 rows from `from` to `to` (exclusive) into `out`; every chunk goes on to
    // `full` as soon as it is full.
    auto encodeBlocks = [&](int32_t from, int32_t to, BiffBuffer& out, Clamped& clampedHere,
                            const auto& full) {
        constexpr size_t kMaxRkRun = 1369;  // cells a MULRK record holds
        std::vector<BiffBuffer::RkCell> run;
        for (int32_t blockStart = from; blockStart < to; blockStart += 32) {
            // Polled once per block, so a stop takes effect within 32 rows.
            session::throwIfStopRequested();
            // The end is inclusive here although `to` is not: a block from 33 with `to` at 41 ends
            // at row 40.
            const int32_t blockEnd = std::min(to - 1, blockStart + 31);
            for (int32_t row = blockStart; row <= blockEnd; ++row) {
                const Cell* first = firstCell(row);
                auto height = heights.find(row);
                // A row without cells still gets its record when it has a height of its own.
                if (first == nullptr && height == heights.end()) continue;
                // The height when the sheet sets none: 255 twentieths, or 12.75 pt. The last
                // argument of row() tells the two cases apart.
                uint16_t twips = 255;
                if (height != heights.end()) {
                    double points = height->second;
                    if (points > kMaxRowHeight) {
                        points = kMaxRowHeight;
                        clampedHere.heights = true;
                    }
                    twips = static_cast<uint16_t>(std::lround(points * 20.0));
                }
                // The first column is zero-based and the last exclusive, so back().col, counted
                // from 1, is already the right end.
                out.row(static_cast<uint16_t>(row - 1),
                        first != nullptr ? static_cast<uint16_t>(first->col - 1) : 0,
                        first != nullptr ? plan.cellsOf(rows, row)->back().col : 0, twips,
                        height != heights.end());
            }
            // The cells follow in a second pass, because a block holds its row records first and
            // its cell records after them.
            for (int32_t row = blockStart; row <= blockEnd; ++row) {
                if (firstCell(row) == nullptr) continue;
                const auto rw = static_cast<uint16_t>(row - 1);
                const std::vector<Cell>& cells = *plan.cellsOf(rows, row);
                for (size_t i = 0; i < cells.size(); ++i) {
                    const Cell& c = cells[i];
                    if (c.col == 0) continue;
                    const auto col = static_cast<uint16_t>(c.col - 1);
                    // plan() went through the same cells, so the entry is set and not the 0 of an
                    // unused format.
                    const uint16_t xf = plan.xfOf[c.format];
                    if (c.kind == Cell::Kind::Number) {
                        // Whole numbers (the class amounts of 0, the ids) as RK, neighbours in one
                        // MULRK.
                        const uint32_t rk = BiffBuffer::wholeNumberRk(c.number);
                        // A result of 0 means the value has no whole-number RK form, and the cell
                        // becomes a full NUMBER record.
                        if (rk == 0) {
                            out.number(rw, col, xf, c.number);
                            continue;
                        }
                        run.clear();
                        run.push_back({xf, rk});
                        // A run needs adjoining columns: whole numbers in columns 3, 4, 5 and 7
                        // give one MULRK of three cells and a single RK. Each cell keeps its own
                        // XF.
                        while (i + 1 < cells.size() && cells[i + 1].kind == Cell::Kind::Number &&
                               cells[i + 1].col == cells[i].col + 1 && run.size() < kMaxRkRun) {
                            const uint32_t next = BiffBuffer::wholeNumberRk(cells[i + 1].number);
                            // Since i has not moved on, the outer loop takes this cell next and
                            // writes it as NUMBER.
                            if (next == 0) break;
                            run.push_back({plan.xfOf[cells[i + 1].format], next});
                            ++i;
                        }
                        if (run.size() == 1)
                            out.rk(rw, col, xf, rk);
                        else
                            out.mulRk(rw, col, run.data(), run.size());
                        continue;
                    }
                    if (c.kind == Cell::Kind::Text)
                        out.labelSst(rw, col, xf, plan.sstOf[c.text]);
                    else
                        out.blank(rw, col, xf);
                }
            }
            // Testing between blocks means a chunk ends with a complete block. What remains after
            // the last one goes out with the closing records.
            if (out.size() >= kChunk) full(out);
        }
    };
    // For an empty sheet maxRow is 0, the range from 1 to 1 holds no block, and no row is written.
    encodeBlocks(1, plan.maxRow + 1, w, clamped, [&](BiffBuffer& out) {
        file.write(out.bytes().data(), out.size());
        out.clear();
    });
    const bool frozen = layout.frozenRows > 0 || layout.frozenCols > 0;
    r = w.beginRecord(biff::kWindow2);
    // The two values differ by 0x0108, exactly the two bits named here.
    w.put16(frozen ? 0x07BE : 0x06B6);  // 0x0008 frozen panes, 0x0100 without a split line
    for (int i = 0; i < 6; ++i) w.put16(i == 2 ? 64 : 0);
    w.put32(0);
    w.endRecord(r);
    if (frozen) {
        r = w.beginRecord(biff::kPane);
        // A count of frozen rows is also the zero-based index of the first row below them: with 1
        // frozen, the lower pane starts at index 1.
        w.put16(static_cast<uint16_t>(layout.frozenCols));  // columns left of the split
        w.put16(static_cast<uint16_t>(layout.frozenRows));  // rows above it
        w.put16(static_cast<uint16_t>(layout.frozenRows));  // first row of the lower pane
        w.put16(static_cast<uint16_t>(layout.frozenCols));  // first column of the right pane
        // The active pane: lower right (0), upper right (1) or lower left (2).
        w.put8(layout.frozenRows > 0 ? (layout.frozenCols > 0 ? 0 : 2) : 1);
        w.put8(0);
        w.endRecord(r);
    }
    std::vector<BiffBuffer::Range> ranges;
    // Merged ranges are zero-based with inclusive ends: row 2 with 3 rows becomes 1 to 2 + 3 - 2 =
    // 3. The limit check in plan() keeps these values within 16 bits.
    for (const CellSpan& s : m_sheet.spans()) {
        ranges.push_back(
            {static_cast<uint16_t>(s.row - 1), static_cast<uint16_t>(s.row + s.nrows - 2),
             static_cast<uint16_t>(s.col - 1), static_cast<uint16_t>(s.col + s.ncols - 2)});
    }
    w.mergedCells(ranges);
    r = w.beginRecord(biff::kEof);
    w.endRecord(r);
    // Hands over what has gathered since the last full chunk, together with the records after the
    // cells.
    file.write(w.bytes().data(), w.size());
    return clamped;
}

SaveResult XlsWriter::save(const std::string& path, const std::string& logPath,
                           const NameClaim& claim) {
    // Both paths are set before plan() runs, because its refusals log and name them.
    m_path = path;
    m_logPath = logPath;
    const Plan layout = plan();  // refuses what the format cannot hold

    SaveResult result;
    result.rows = layout.maxRow;
    result.cols = layout.maxCol;
    result.cells = layout.cells;
    result.strings = static_cast<uint32_t>(layout.sstOrder.size());
    result.sheetName = layout.sheetName;
    // A sheet without a name gets the default one, which does not count as a change.
    result.sheetNameChanged =
        !m_sheet.sheetName().empty() && result.sheetName != m_sheet.sheetName();

    // Nothing has touched the disk so far; from here on the temporary file takes the bytes.
    const std::filesystem::path target(path);
    TemporaryFile temp(target);
    CompoundFileWriter file(temp.stream(), path);
    {
        // The inner scope frees the globals, shared strings included, before the worksheet is
        // encoded. They have to be written first, since the offset patched into them assumes it.
        const BiffBuffer g = globals(layout);
        file.write(g.bytes().data(), g.size());
    }
    const Clamped clamped = writeWorksheet(layout, file);
    file.finish();
    session::throwIfStopRequested();  // the last moment a stop keeps the target as it was
    // The path that commit() returns replaces the requested one in the result and in the log
    // entry.
    result.path = temp.commit(claim).string();
    m_path = result.path;

    std::string log = saveReport(m_path, result, layout.textCells, m_sheet.sheetName());
    if (clamped.widths) log += "    Spaltenbreiten über 255 Zeichen wurden auf 255 begrenzt\n";
    if (clamped.heights) log += "    Zeilenhöhen über 409 Punkt wurden auf 409 begrenzt\n";
    // The workbook is already in place here, so a log problem is passed back in the result and
    // does not fail the save.
    result.logProblem = appendLog(logPath, log);
    result.logWritten = result.logProblem.empty();
    return result;
}

}  // namespace velmora::sheet

/*
 * Stores each row as a vector of cells sorted by column, applies settings and values to the
 * current selection, measures texts and hands the filled sheet to a workbook writer. Settings of a
 * single selected cell gather in m_pending and reach storage with the next value or through
 * flush(), so moves of the selection and readers of formats flush first. Every change of a cell
 * goes through cellAt(), which marks an already measured column stale, and measureColumns() later
 * redoes the stale columns together. Refused arguments throw before anything in the sheet has
 * changed.
 */
#include "sheet/sheet.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "session/failure.h"
#include "sheet/display_text.h"
#include "sheet/processors.h"
#include "sheet/text_measure.h"
#include "sheet/xls_writer.h"
#include "sheet/xlsx_writer.h"

namespace velmora::sheet {

namespace {

[[noreturn]] void refuse(const std::string& text) {
    throw Failure(FailureCategory::Internal, failure_number::kSheet, text);
}

}  // namespace

// Makes no fonts ready: a sheet that is never reset builds its measurer in measure(), on first
// need.
Sheet::Sheet() { clear(); }
// Defined here because the header only declares TextMeasure, and deleting one through unique_ptr
// needs the full type.
Sheet::~Sheet() = default;  // waits for a measurer still being made

// clear() leaves the measurer alone, so later resets reuse it. When no thread could be had, both
// members stay empty and the next reset tries again.
void Sheet::reset() {
    clear();
    // The fonts are made ready while the sheet is filled: a list measures its columns right
    // after its lines, and fontconfig's start and the faces of Arial take several milliseconds.
    if (!m_measure && !m_measureReady.valid()) {
        try {
            // The explicit policy matters: by default the work could be put off until get(), and
            // nothing would be gained. The lambda captures nothing, so it touches no member while
            // the sheet is being filled.
            m_measureReady = std::async(std::launch::async, [] {
                auto measurer = std::make_unique<TextMeasure>();  // a failure waits for measure()
                try {
                    (void)measurer->characterUnit();
                    (void)measurer->face("Arial", true, false);
                } catch (...) {
                    // A face that cannot be had fails where it is first needed.
                }
                return measurer;
            });
        } catch (const std::system_error&) {
            // No thread to be had: the fonts are made ready when they are first needed.
        }
    }
}

void Sheet::clear() {
    m_rows.clear();
    // Clearing alone would keep the room of the largest row table so far.
    m_rows.shrink_to_fit();
    m_formats.clear();
    m_strings.clear();
    m_colWidths.clear();
    m_rowHeights.clear();
    m_spans.clear();
    m_properties.clear();
    m_sheetName.clear();
    m_pageLayout = PageLayout{};
    // Its format numbers point into the table emptied above, so it cannot outlive the formats.
    m_evaluation = Evaluation{};
    m_maxCols = 500;
    m_maxRows = 500;
    m_col = m_row = m_col2 = m_row2 = 1;
    m_single = true;
    // What loadPending() would give for the missing cell (1, 1).
    m_pending = CellFormat{};
    m_pendingDirty = false;
    // Faces are indexed by format and widths by column, and both belong to what was just emptied.
    // With m_widestValid empty, cellAt() can take its quick path again.
    m_faceOfFormat.clear();
    m_widest.clear();
    m_widestValid.clear();
}

// The upper limit keeps every column within the 16 bits of Cell::col. A smaller extent removes no
// cells; it bounds later selections and the columns measured.
void Sheet::setMaxCols(int32_t cols) {
    if (cols < 1 || cols > kMaxExtent) {
        refuse("Die Tabelle kann nicht " + std::to_string(cols) + " Spalten haben (1 bis " +
               std::to_string(kMaxExtent) + ").");
    }
    m_maxCols = cols;
}

void Sheet::setMaxRows(int32_t rows) {
    if (rows < 1) refuse("Die Tabelle kann nicht " + std::to_string(rows) + " Zeilen haben.");
    m_maxRows = rows;
}

// Takes the corners in any order: (5, 1) to (2, 3) becomes columns 2 to 5, rows 1 to 3. Column 0
// and row 0 pass, being the headers. After a refusal the old selection and its pending settings
// still stand.
void Sheet::select(int32_t col, int32_t row, int32_t col2, int32_t row2) {
    if (col > col2) std::swap(col, col2);
    if (row > row2) std::swap(row, row2);
    if (col < 0 || row < 0 || col2 > m_maxCols || row2 > m_maxRows) {
        refuse("Die Zelle (Spalte " + std::to_string(col < 0 ? col : col2) + ", Zeile " +
               std::to_string(row < 0 ? row : row2) + ") liegt außerhalb der Tabelle (" +
               std::to_string(m_maxCols) + " Spalten, " + std::to_string(m_maxRows) + " Zeilen).");
    }
    // Must come before the new coordinates, because flush() writes to the cell that m_col and
    // m_row name; loadPending() must come after them for the same reason.
    flush();
    m_col = col;
    m_row = row;
    m_col2 = col2;
    m_row2 = row2;
    m_single = col == col2 && row == row2;
    loadPending();
}

// Keeps only m_col, so a selected block shrinks to one cell in its left column.
void Sheet::setRow(int32_t row) { select(m_col, row, m_col, row); }
void Sheet::selectCell(int32_t col, int32_t row) { select(col, row, col, row); }
void Sheet::selectBlock(int32_t col, int32_t row, int32_t col2, int32_t row2) {
    select(col, row, col2, row2);
}

// Only a single cell can have pending settings, since change() writes those of a block straight
// into its cells. A missing cell is added here, which is how a cell with a format but no value
// comes about.
void Sheet::flush() {
    if (!m_pendingDirty) return;
    m_pendingDirty = false;
    cellAt(m_col, m_row).format = m_formats.intern(m_pending);
}

Cell& Sheet::cellAtElsewhere(int32_t col, int32_t row) {
    // The caller is about to change the cell, so the column's kept width no longer counts.
    // cellAt() sends every column covered by m_widestValid here for this mark.
    if (static_cast<size_t>(col) < m_widestValid.size())
        m_widestValid[static_cast<size_t>(col)] = 0;
    // Rows are indexed by their number, so writing row 5 first also creates rows 0 to 4, empty.
    if (static_cast<size_t>(row) >= m_rows.size()) m_rows.resize(static_cast<size_t>(row) + 1);
    std::vector<Cell>& cells = m_rows[static_cast<size_t>(row)];
    const auto column = static_cast<uint16_t>(col);
    if (!cells.empty() && cells.back().col == column) return cells.back();  // the usual case
    if (cells.empty() || cells.back().col < column) {
        // Lines of a list are alike: a new row gets the room that the row above it needed.
        if (cells.empty() && row > 0) cells.reserve(m_rows[static_cast<size_t>(row) - 1].size());
        return cells.emplace_back(emptyCell(column));
    }
    // A row filled from its first column on holds column c at c - first: no search.
    if (const size_t guess = size_t{column} - cells.front().col;
        column >= cells.front().col && guess < cells.size() && cells[guess].col == column) {
        // With columns 3, 4, 5 stored, column 4 is guessed at index 1. With 3, 4, 7, 8, column 7
        // is guessed at index 4, past the end, and goes to the search.
        return cells[guess];
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell& c, uint16_t value) { return c.col < value; });
    if (it != cells.end() && it->col == column) return *it;
    // Inserting before the first cell further right keeps the row sorted, which the searches and
    // the tests of back() rely on. Later cells shift, so references taken into this row earlier no
    // longer hold.
    return *cells.insert(it, emptyCell(column));
}

// Never adds a cell. The pointer holds only until a cell or row is added.
const Cell* Sheet::cell(int32_t col, int32_t row) const {
    if (row < 0 || col < 0 || static_cast<size_t>(row) >= m_rows.size()) return nullptr;
    const std::vector<Cell>& cells = m_rows[static_cast<size_t>(row)];
    if (cells.empty() || cells.back().col < col) return nullptr;  // filling goes left to right
    // For a column left of the first cell the subtraction wraps around; the condition tests that
    // before the guess is used as an index.
    if (const size_t guess = size_t(col) - cells.front().col;
        col >= cells.front().col && guess < cells.size() && cells[guess].col == col) {
        return &cells[guess];  // a row filled from its first column on
    }
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const Cell& c, int32_t value) { return c.col < value; });
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

// Twentieths of a point, kept within 1 to 409 points: 10 gives 200, 0.5 gives 20, 500 gives 8180.
uint16_t Sheet::fontTwips(double points) {
    return static_cast<uint16_t>(std::clamp(std::lround(points * 20.0), 20L, 8180L));
}

void Sheet::setValue(std::string_view text) {
    const bool blank = text.empty();
    // Interned once, so all cells of a block share one index. The 0 of a blank is never looked up,
    // because its kind is Empty.
    const uint32_t index = blank ? 0 : m_strings.intern(text);
    if (singleCell()) {
        // The pending settings go into the cell with its value: one cell look-up for both.
        Cell& target = cellAt(m_col, m_row);
        if (m_pendingDirty) {
            m_pendingDirty = false;
            target.format = m_formats.intern(m_pending);
        }
        target.kind = blank ? Cell::Kind::Empty : Cell::Kind::Text;
        target.text = index;
        return;
    }
    for (int32_t r = m_row; r <= m_row2; ++r) {
        for (int32_t c = m_col; c <= m_col2; ++c) {
            Cell& target = cellAt(c, r);
            target.kind = blank ? Cell::Kind::Empty : Cell::Kind::Text;
            target.text = index;
        }
    }
}

// Leaves formats as the setters wrote them. Number and text index share storage in the cell, so
// kind has to change together with the number.
void Sheet::setBlockValue(double number) {
    for (int32_t r = m_row; r <= m_row2; ++r) {
        for (int32_t c = m_col; c <= m_col2; ++c) {
            Cell& target = cellAt(c, r);
            target.kind = Cell::Kind::Number;
            target.number = number;
        }
    }
}

void Sheet::fillBlock(std::string_view text) {
    // loadPending() at the end rereads the format from storage and would otherwise drop settings
    // still pending.
    flush();
    int32_t r = m_row;
    size_t lineStart = 0;
    // With <= an empty text still counts as one empty line, and so does what follows a final line
    // break: "a\n" also empties the first cell of the next row, if the block has one.
    while (lineStart <= text.size() && r <= m_row2) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        int32_t c = m_col;
        size_t fieldStart = 0;
        // From column 2, "a\t\tb" fills 2, empties 3 and fills 4. Columns the line does not reach
        // keep their values.
        while (c <= m_col2) {
            size_t fieldEnd = line.find('\t', fieldStart);
            const bool last = fieldEnd == std::string_view::npos;
            if (last) fieldEnd = line.size();
            const std::string_view field = line.substr(fieldStart, fieldEnd - fieldStart);
            Cell& target = cellAt(c, r);
            if (field.empty()) {
                // Only the value goes; the cell keeps its format.
                target.kind = Cell::Kind::Empty;
            } else {
                target.kind = Cell::Kind::Text;
                target.text = m_strings.intern(field);
            }
            ++c;
            if (last) break;
            fieldStart = fieldEnd + 1;
        }
        ++r;
        if (lineEnd == text.size()) break;
        lineStart = lineEnd + 1;
    }
    loadPending();
}

// Appends without clearing, so a caller that reuses its string clears it first. The kind decides
// which member of the union may be read.
void Sheet::appendDisplayText(std::string& out, const Cell& c) const {
    switch (c.kind) {
        case Cell::Kind::Empty:
            return;
        case Cell::Kind::Text:
            out.append(m_strings.at(c.text));
            return;
        case Cell::Kind::Number:
            appendNumberText(out, c.number, m_formats.at(c.format), m_formats);
            return;
    }
}

std::string Sheet::displayText(int32_t col, int32_t row) const {
    // Settings still pending belong to what is read back. A const call can therefore add a cell,
    // and pointers from an earlier cell() may no longer hold.
    const_cast<Sheet*>(this)->flush();
    std::string out;
    if (const Cell* c = cell(col, row)) appendDisplayText(out, *c);
    return out;
}

CellFormat Sheet::cellFormat(int32_t col, int32_t row) const {
    const_cast<Sheet*>(this)->flush();
    const Cell* c = cell(col, row);
    return c != nullptr ? m_formats.at(c->format) : CellFormat{};
}

// get() waits for the thread and rethrows what the constructor threw there. The future is spent
// either way, so after a failure the next call builds a measurer here.
TextMeasure& Sheet::measure() {
    if (!m_measure)
        m_measure = m_measureReady.valid() ? m_measureReady.get() : std::make_unique<TextMeasure>();
    return *m_measure;
}

double Sheet::widestTextWidth(int32_t col) {
    // Has to precede the test of m_widestValid: storing a pending font is what marks the column
    // stale.
    flush();
    if (col < 0) return 0;
    TextMeasure& measurer = measure();
    if (static_cast<size_t>(col) >= m_widestValid.size() ||
        !m_widestValid[static_cast<size_t>(col)]) {
        measureColumns();
    }
    // Widths are kept as measured and turned into character units only here. A column beyond the
    // measured extent gives 0.
    return static_cast<size_t>(col) < m_widest.size()
               ? m_widest[static_cast<size_t>(col)] / measurer.characterUnit()
               : 0;
}

// Measures all stale columns in one pass. They are marked valid only at the very end, so after an
// exception they are still stale and the next call starts them afresh.
void Sheet::measureColumns() {
    TextMeasure& measurer = measure();
    const size_t cols = static_cast<size_t>(m_maxCols) + 1;
    m_widest.resize(cols, 0);
    m_widestValid.resize(cols, 0);
    std::vector<uint8_t> wanted(cols);
    for (size_t c = 0; c < cols; ++c) {
        wanted[c] = !m_widestValid[c];
        if (wanted[c]) m_widest[c] = 0;
    }
    auto measured = [&](const Cell& c) {
        // The extent may have been lowered below a stored column, so the bound is tested before
        // wanted is indexed.
        return c.col < cols && wanted[c.col] && c.kind != Cell::Kind::Empty;
    };
    m_faceOfFormat.resize(m_formats.size(), nullptr);
    size_t cells = 0;
    // Starts at 1 because the header row is not measured.
    for (size_t r = 1; r < m_rows.size(); ++r) cells += m_rows[r].size();
    // Faces not resolved yet are resolved where a cell first needs one, under a lock when parts
    // run side by side; each part keeps what it found, the sheet takes them over afterwards.
    std::mutex resolving;
    // A width depends only on the cell's value (or text) and format. A list repeats few of them
    // (most class amounts are 0), so the widths measured are remembered in a small direct-mapped
    // table and a repeated (value, format) costs one probe instead of rendering and measuring.
    auto measureRows = [&](size_t from, size_t to, std::vector<double>& widest,
                           std::vector<const void*>& faces) {
        constexpr unsigned kMemoBits = 12;
        struct Memo {
            uint64_t payload;
            uint32_t tag;  // format << 2 | kind; 0 = free (an Empty cell is never measured)
            double width;
        };
        // 4096 slots for each part, so no lock is needed to use them.
        std::vector<Memo> memo(size_t{1} << kMemoBits, Memo{0, 0, 0});
        std::string text;
        for (size_t r = from; r < to; ++r) {
            for (const Cell& c : m_rows[r]) {
                if (!measured(c)) continue;
                // Numbers are compared by their bits: 0.0 and -0.0 take separate entries, which
                // costs a measurement but cannot give a wrong width.
                const uint64_t payload = c.kind == Cell::Kind::Text
                                             ? uint64_t{c.text}
                                             : std::bit_cast<uint64_t>(c.number);
                // Format 5 with a number gives 5 * 4 + 1 = 21, with a text 22. The kind keeps a
                // text index apart from a number with the same bits.
                const uint32_t tag = uint32_t{c.format} << 2 | static_cast<uint32_t>(c.kind);
                // The shift binds before the exclusive or. A tag has at most 18 bits, so none are
                // lost at 40. The top 12 bits of the product, which depend on all the lower ones,
                // give a slot from 0 to 4095.
                Memo& slot = memo[((payload ^ uint64_t{tag} << 40) * 0x9E3779B97F4A7C15ull) >>
                                  (64 - kMemoBits)];
                double width;
                // Tag and payload are compared in full, so two cells that share a slot only
                // displace each other.
                if (slot.tag == tag && slot.payload == payload) {
                    width = slot.width;
                } else {
                    const CellFormat& format = m_formats.at(c.format);
                    // A reference into this part's own list, so the face found below is remembered
                    // for the part's later cells.
                    const void*& face = faces[c.format];
                    if (face == nullptr) {
                        std::lock_guard lock(resolving);
                        face = &measurer.face(m_formats.name(format.fontName), format.bold,
                                              format.italic);
                    }
                    text.clear();
                    appendDisplayText(text, c);
                    // Faces are kept as void pointers because the header, which only declares
                    // TextMeasure, cannot name its nested Face.
                    width = measurer.width(*static_cast<const TextMeasure::Face*>(face),
                                           format.fontSizeTwips / 20.0, text);
                    slot = Memo{payload, tag, width};
                }
                if (width > widest[c.col]) widest[c.col] = width;
            }
        }
    };
    // A long list is measured in parts side by side, one per processor (up to four), each part
    // a run of rows; the widest of the parts is the column's.
    constexpr size_t kCellsPerPart = 100000;
    // 350000 cells on 8 processors give min(8, 4, 3) = 3 parts; below 200000 cells there is one,
    // measured on this thread.
    const size_t parts =
        std::min({usableProcessors(), size_t{4}, std::max<size_t>(1, cells / kCellsPerPart)});
    std::vector<std::vector<double>> widest(parts, std::vector<double>(cols, 0));
    std::vector<std::vector<const void*>> faces(parts, m_faceOfFormat);
    std::vector<std::thread> helpers;
    std::vector<std::exception_ptr> failures(parts);
    // Leaves out the header row; the test keeps an empty table from wrapping below zero.
    const size_t rows = m_rows.size() > 1 ? m_rows.size() - 1 : 0;
    auto measurePart = [&](size_t p) {
        try {
            // Half-open runs that meet without gap or overlap: 10 rows in 3 parts are 1 to 3, 4 to
            // 6 and 7 to 10.
            measureRows(1 + rows * p / parts, 1 + rows * (p + 1) / parts, widest[p], faces[p]);
        } catch (...) {
            // An exception leaving a thread would end the program, and one leaving this thread
            // would skip the joins below.
            failures[p] = std::current_exception();
        }
    };
    std::vector<size_t> here = {0};  // the parts measured on this thread
    for (size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back(measurePart, p);
        } catch (const std::system_error&) {
            here.push_back(p);  // no thread to be had: measured here
        }
    }
    for (size_t p : here) measurePart(p);
    // The helpers write to locals of this call, so they must have ended before results are read or
    // anything is thrown.
    for (std::thread& t : helpers) t.join();
    // Done before a failure is rethrown, so that faces already found need not be resolved again.
    for (const std::vector<const void*>& found : faces) {
        for (size_t f = 0; f < found.size(); ++f) {
            if (found[f] != nullptr) m_faceOfFormat[f] = found[f];
        }
    }
    // The first rows' failure first: the one a single pass would have met.
    for (const std::exception_ptr& f : failures) {
        if (f) std::rethrow_exception(f);
    }
    for (const std::vector<double>& part : widest) {
        for (size_t c = 0; c < cols; ++c) {
            if (wanted[c] && part[c] > m_widest[c]) m_widest[c] = part[c];
        }
    }
    for (size_t c = 0; c < cols; ++c) m_widestValid[c] = 1;
}

// Works from font and size alone, not from the text, and keeps no result between calls. Empty
// cells do not count, even when formatted.
double Sheet::tallestTextHeight(int32_t row) {
    flush();
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size()) return 0;
    TextMeasure& measurer = measure();
    double tallest = 0;
    for (const Cell& c : m_rows[static_cast<size_t>(row)]) {
        if (c.col == 0 || c.kind == Cell::Kind::Empty) continue;
        const CellFormat& format = m_formats.at(c.format);
        const auto& face =
            measurer.face(m_formats.name(format.fontName), format.bold, format.italic);
        tallest = std::max(tallest, measurer.lineHeight(face, format.fontSizeTwips / 20.0));
    }
    return tallest;
}

void Sheet::setColWidth(int32_t col, double width) {
    if (col < 1 || col > m_maxCols)
        refuse("Spalte " + std::to_string(col) + " liegt außerhalb der Tabelle.");
    // A negative width becomes 0, which leaves -1 free to mean "not set" in colWidth().
    m_colWidths[col] = std::max(0.0, width);
}

void Sheet::setRowHeight(int32_t row, double height) {
    if (row < 1 || row > m_maxRows)
        refuse("Zeile " + std::to_string(row) + " liegt außerhalb der Tabelle.");
    m_rowHeights[row] = std::max(0.0, height);
}

double Sheet::colWidth(int32_t col) const {
    auto it = m_colWidths.find(col);
    return it != m_colWidths.end() ? it->second : -1;
}

double Sheet::rowHeight(int32_t row) const {
    auto it = m_rowHeights.find(row);
    return it != m_rowHeights.end() ? it->second : -1;
}

void Sheet::addCellSpan(int32_t col, int32_t row, int32_t ncols, int32_t nrows) {
    if (col < 1 || row < 1 || ncols < 1 || nrows < 1 || col + ncols - 1 > m_maxCols ||
        row + nrows - 1 > m_maxRows) {
        refuse("Der Zellbereich (Spalte " + std::to_string(col) + ", Zeile " + std::to_string(row) +
               ", " + std::to_string(ncols) + " x " + std::to_string(nrows) +
               ") liegt außerhalb der Tabelle.");
    }
    // Two ranges overlap when each starts no later than the other ends, in both directions. A span
    // over columns 2 to 4 goes when one over 4 to 5 is added in the same row, as 2 <= 5 and 4 <=
    // 4.
    std::erase_if(m_spans, [&](const CellSpan& s) {
        return s.col <= col + ncols - 1 && col <= s.col + s.ncols - 1 && s.row <= row + nrows - 1 &&
               row <= s.row + s.nrows - 1;
    });
    // A 1 x 1 span is not stored, so adding one just dissolves the span that covered the cell.
    if (ncols > 1 || nrows > 1) m_spans.push_back({col, row, ncols, nrows});
}

// First and last title row are either both 0 or both set and in order: 0 to 0 and 1 to 3 pass, 0
// to 3 and 3 to 2 are refused; columns likewise. The limit is kMaxExtent, not the sheet's current
// extent.
void Sheet::setPageLayout(const PageLayout& layout) {
    const bool valid = layout.fitPagesWide >= 0 && layout.fitPagesTall >= 0 &&
                       layout.frozenRows >= 0 && layout.frozenCols >= 0 &&
                       layout.frozenRows <= kMaxExtent && layout.frozenCols <= kMaxExtent &&
                       layout.titleRowFirst >= 0 && layout.titleRowLast <= kMaxExtent &&
                       (layout.titleRowFirst == 0) == (layout.titleRowLast == 0) &&
                       layout.titleRowFirst <= layout.titleRowLast && layout.titleColFirst >= 0 &&
                       layout.titleColLast <= kMaxExtent &&
                       (layout.titleColFirst == 0) == (layout.titleColLast == 0) &&
                       layout.titleColFirst <= layout.titleColLast &&
                       layout.footer.size() <= kMaxFooterBytes;
    if (!valid) refuse("Die Druck- und Fenstereinstellungen der Tabelle sind ungültig.");
    m_pageLayout = layout;
}

void Sheet::setEvaluation(Evaluation evaluation) {
    const size_t formats = m_formats.size();
    // The formats must already be in this sheet's table when the evaluation is set. A refusal
    // keeps the earlier evaluation.
    for (uint16_t f : {evaluation.titleFormat, evaluation.captionFormat, evaluation.labelFormat,
                       evaluation.amountFormat}) {
        if (f >= formats) refuse("Die Auswertung der Tabelle nennt ein unbekanntes Format.");
    }
    m_evaluation = std::move(evaluation);
}

// A second value under the same name replaces the first, even one of another type.
void Sheet::setProperty(std::string_view name, PropertyValue value) {
    m_properties.insert_or_assign(std::string(name), std::move(value));
}

const PropertyValue* Sheet::property(std::string_view name) const {
    auto it = m_properties.find(name);
    return it != m_properties.end() ? &it->second : nullptr;
}

void Sheet::setSheetName(std::string_view name) { m_sheetName = std::string(name); }

SaveResult Sheet::saveAsExcel(const std::string& path, const std::string& logPath,
                              const NameClaim& claim) {
    // The writer reads the stored cells, so settings still pending have to be there first.
    flush();
    return XlsWriter(*this).save(path, logPath, claim);
}

SaveResult Sheet::save(WorkbookFormat format, const std::string& path, const std::string& logPath,
                       const NameClaim& claim) {
    if (format == WorkbookFormat::Xls) return saveAsExcel(path, logPath, claim);
    flush();
    return XlsxWriter(*this).save(path, logPath, claim);
}

}  // namespace velmora::sheet

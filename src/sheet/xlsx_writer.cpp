#include "sheet/xlsx_writer.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdint>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include "session/failure.h"
#include "session/stop_request.h"
#include "session/system_error.h"
#include "session/temporary_file.h"
#include "sheet/utf.h"
#include "sheet/workbook_save.h"
#include "sheet/xlsx_evaluation.h"
#include "sheet/xlsx_package_check.h"
#include "sheet/xlsx_package_writer.h"
#include "sheet/xls_writer.h"

namespace velmora::sheet {

namespace {

constexpr double kMaxColWidth = 255.0;       // characters
constexpr double kMaxRowHeight = 409.0;      // points
constexpr double kDefaultRowHeight = 12.75;  // points: a row of Arial 10, as in the .xls
// The default font's digit is 7 pixels wide and a cell has 5 pixels of padding.
constexpr double kDigitPixels = 7.0;
constexpr double kPaddingPixels = 5.0;
// A worksheet whose XML may pass 4 GB gets the zip's 64-bit extensions (some readers complain
// about them on small files, so only then): at most this many bytes of XML a cell besides its
// text, and a text's bytes at most six times over (escaped), against 3.5 GB.
constexpr uint64_t kXmlBytesACell = 64;
constexpr uint64_t kXmlForZip64 = 3'500'000'000;

[[noreturn]] void writeFailed(const std::string& path, const char* step, const char* reason) {
    throw Failure(
        FailureCategory::File, failure_number::kPermissionDenied,
        "Die Datei \"" + path + "\" konnte nicht geschrieben werden (" + step + "): " + reason);
}

[[noreturn]] void libraryFailed(const std::string& path, const char* step, lxw_error error) {
    writeFailed(path, step, lxw_strerror(error));
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_x" and four hex digits and "_" at text[pos]: what the format reads as an escaped character.
bool escapeAt(std::string_view text, size_t pos) {
    return pos + 7 <= text.size() && text[pos] == '_' && text[pos + 1] == 'x' &&
           isHex(text[pos + 2]) && isHex(text[pos + 3]) && isHex(text[pos + 4]) &&
           isHex(text[pos + 5]) && text[pos + 6] == '_';
}

}  // namespace

const char* XlsxWriter::xmlText(std::string_view text, const char* cString, std::string& scratch) {
    bool plain = true;
    for (size_t i = 0; i < text.size() && plain; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        plain = (c >= 0x20 && c < 0x80 && !escapeAt(text, i)) || c == '\t' || c == '\n';
    }
    if (plain) return cString;
    scratch.clear();
    for (size_t pos = 0; pos < text.size();) {
        if (escapeAt(text, pos)) {
            scratch += "_x005F_";
            ++pos;
            continue;
        }
        char32_t cp = decodeUtf8(text, pos);
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) cp = 0xFFFD;
        if ((cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "_x%04X_", static_cast<unsigned>(cp));
            scratch += escaped;
        } else {
            appendUtf8(scratch, cp);
        }
    }
    return scratch.c_str();
}

namespace {

// A number format code as the workbook's XML may hold it: the control characters a currency
// symbol could bring are left out (an escape means nothing in a format code), malformed UTF-8
// becomes U+FFFD.
std::string xmlFormatCode(const std::string& code) {
    std::string out;
    for (size_t pos = 0; pos < code.size();) {
        char32_t cp = decodeUtf8(code, pos);
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) cp = 0xFFFD;
        if (cp >= 0x20 && cp != 0x7F) appendUtf8(out, cp);
    }
    return out;
}

// One libxlsxwriter format per format of the sheet, made when a cell first needs it.
class Formats {
public:
    Formats(lxw_workbook* workbook, const FormatTable& table)
        : m_workbook(workbook), m_table(table), m_made(table.size(), nullptr) {}

    // The index of the format's cell format (xf) in the workbook's styles, registered with the
    // library so that its styles hold it.
    int32_t xf(uint16_t index) {
        if (m_xf.size() <= index) m_xf.resize(index + size_t{1}, -1);
        int32_t& known = m_xf[index];
        if (known < 0) known = lxw_format_get_xf_index(of(index));
        return known;
    }

    lxw_format* of(uint16_t index) {
        lxw_format*& made = m_made[index];
        if (made != nullptr) return made;
        const CellFormat& f = m_table.at(index);
        made = workbook_add_format(m_workbook);
        format_set_font_name(made, m_table.name(f.fontName).c_str());
        format_set_font_size(made, f.fontSizeTwips / 20.0);
        if (f.bold) format_set_bold(made);
        if (f.italic) format_set_italic(made);
        if (f.type != CellType::Text) {
            format_set_num_format(made, xmlFormatCode(XlsWriter::formatCode(f, m_table)).c_str());
        }
        switch (f.align) {
            case HAlign::Left:
                format_set_align(made, LXW_ALIGN_LEFT);
                break;
            case HAlign::Center:
                format_set_align(made, LXW_ALIGN_CENTER);
                break;
            case HAlign::Right:
                format_set_align(made, LXW_ALIGN_RIGHT);
                break;
            case HAlign::General:
                break;
        }
        return made;
    }

private:
    lxw_workbook* m_workbook;
    const FormatTable& m_table;
    std::vector<lxw_format*> m_made;
    std::vector<int32_t> m_xf;
};

// The worksheet's rows as XML, as the library's constant-memory mode writes them (inline texts,
// no spans attribute), the numbers as the shortest text that reads back as the same double
// (std::to_chars, independent of the locale).
class RowXml {
public:
    RowXml(RowSink& sink, int32_t maxCol)
        : m_sink(sink), m_columns(static_cast<size_t>(maxCol) + 1) {
        for (int32_t c = 1; c <= maxCol; ++c) {
            std::string& name = m_columns[static_cast<size_t>(c)];
            for (int32_t n = c; n > 0; n = (n - 1) / 26)
                name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
        }
        m_buffer.reserve(kFlushBytes + 4096);
    }
    ~RowXml() = default;
    RowXml(const RowXml&) = delete;
    RowXml& operator=(const RowXml&) = delete;

    void startRow(int32_t row, const double* height) {
        m_row.clear();
        appendNumber(m_row, row);
        m_buffer += "<row r=\"";
        m_buffer += m_row;
        m_buffer += '"';
        if (height != nullptr) {
            m_buffer += " ht=\"";
            appendNumber(m_buffer, *height);
            m_buffer += "\" customHeight=\"1\"";
        }
        m_open = m_buffer.size();
        m_buffer += '>';
    }
    // "/>" for a row without cells (its height alone), else its end tag.
    void endRow() {
        if (m_buffer.size() == m_open + 1) {
            m_buffer.back() = '/';
            m_buffer += '>';
        } else {
            m_buffer += "</row>";
        }
        if (m_buffer.size() >= kFlushBytes) flush();
    }
    void number(int32_t col, int32_t xf, double value) {
        cellStart(col, xf);
        m_buffer += "><v>";
        appendNumber(m_buffer, value);
        m_buffer += "</v></c>";
    }
    void blank(int32_t col, int32_t xf) {
        cellStart(col, xf);
        m_buffer += "/>";
    }
    // `text`: as xmlText made it, NUL-ended, not empty.
    void text(int32_t col, int32_t xf, const char* text) {
        cellStart(col, xf);
        const size_t size = std::strlen(text);
        const auto edge = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        m_buffer += edge(text[0]) || edge(text[size - 1])
                        ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                        : " t=\"inlineStr\"><is><t>";
        for (const char* p = text; *p; ++p) {
            switch (*p) {
                case '&':
                    m_buffer += "&amp;";
                    break;
                case '<':
                    m_buffer += "&lt;";
                    break;
                case '>':
                    m_buffer += "&gt;";
                    break;
                default:
                    m_buffer += *p;
            }
        }
        m_buffer += "</t></is></c>";
    }
    void flush() {
        m_sink.append(m_buffer);
        m_buffer.clear();
    }

private:
    static constexpr size_t kFlushBytes = 256 * 1024;

    template <typename T>
    static void appendNumber(std::string& to, T value) {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        to.append(digits, end);
    }
    void cellStart(int32_t col, int32_t xf) {
        m_buffer += "<c r=\"";
        m_buffer += m_columns[static_cast<size_t>(col)];
        m_buffer += m_row;
        m_buffer += '"';
        if (xf != 0) {
            m_buffer += " s=\"";
            appendNumber(m_buffer, xf);
            m_buffer += '"';
        }
    }

    RowSink& m_sink;
    std::vector<std::string> m_columns;  // "A", "B", ... by column
    std::string m_row;                   // the row's number
    std::string m_buffer;
    size_t m_open = 0;  // where the row's start tag ends
};

// The print and window settings, as the .xls has them: landscape and fit to pages on A4, rows
// atop and columns left of every page, the footer, frozen panes.
void setUpPages(lxw_worksheet* sheet, const PageLayout& layout) {
    constexpr uint8_t kPaperA4 = 9;
    if (layout.landscape || layout.fitPagesWide > 0) worksheet_set_paper(sheet, kPaperA4);
    if (layout.landscape) worksheet_set_landscape(sheet);
    if (layout.fitPagesWide > 0) {
        worksheet_fit_to_pages(sheet, static_cast<uint16_t>(layout.fitPagesWide),
                               static_cast<uint16_t>(layout.fitPagesTall));
    }
    if (layout.titleRowFirst > 0 && layout.titleRowFirst <= xlsx::kMaxRows) {
        const auto last = std::min<int64_t>(layout.titleRowLast, xlsx::kMaxRows);
        worksheet_repeat_rows(sheet, static_cast<lxw_row_t>(layout.titleRowFirst - 1),
                              static_cast<lxw_row_t>(last - 1));
    }
    if (layout.titleColFirst > 0 && layout.titleColFirst <= xlsx::kMaxCols) {
        const auto last = std::min<int64_t>(layout.titleColLast, xlsx::kMaxCols);
        worksheet_repeat_columns(sheet, static_cast<lxw_col_t>(layout.titleColFirst - 1),
                                 static_cast<lxw_col_t>(last - 1));
    }
    if (!layout.footer.empty()) worksheet_set_footer(sheet, layout.footer.c_str());
    if (layout.frozenRows > 0 || layout.frozenCols > 0) {
        worksheet_freeze_panes(sheet, static_cast<lxw_row_t>(layout.frozenRows),
                               static_cast<lxw_col_t>(layout.frozenCols));
    }
}

// The C locale for this thread while it lives. libxlsxwriter writes every number of the workbook
// (values, widths, heights, margins, font sizes) with printf, which follows the thread's locale:
// in a process whose locale is German (the window's toolkit sets it from the environment) a
// value 2993.89 would reach the XML as "2993,89", which readers take for 2993.
class CNumbers {
public:
    CNumbers() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (c == static_cast<locale_t>(nullptr)) {
            throw Failure(FailureCategory::Internal, failure_number::kInternal,
                          "Das C-Gebietsschema ist nicht verfügbar.");
        }
        m_previous = uselocale(c);
    }
    ~CNumbers() { uselocale(m_previous); }
    CNumbers(const CNumbers&) = delete;
    CNumbers& operator=(const CNumbers&) = delete;

private:
    locale_t m_previous;
};

// The descriptors of the process that are open now.
std::set<int> openDescriptors() {
    std::set<int> fds;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec)) {
        int fd = -1;
        const std::string name = it->path().filename().string();
        if (std::from_chars(name.data(), name.data() + name.size(), fd).ec == std::errc())
            fds.insert(fd);
    }
    return fds;
}

// Whether `target` (a descriptor's link in /proc) is a temporary file of the library's in the
// folder `prefix` that is removed already: "<folder>/tmp.XXXXXXXXXX (deleted)" (the library's
// tmpfileplus names them so; no other file of the process is named so there).
bool isLibraryTemporary(std::string_view target, std::string_view prefix) {
    constexpr std::string_view kDeleted = " (deleted)";
    if (!target.starts_with(prefix) || !target.ends_with(kDeleted)) return false;
    std::string_view name = target.substr(prefix.size());
    name.remove_suffix(kDeleted.size());
    if (!name.starts_with("tmp.") || name.size() != 14) return false;
    return std::all_of(name.begin() + 4, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// The file a descriptor stands for, or none.
std::optional<std::pair<dev_t, ino_t>> fileOf(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// Closes the workbook. When the library gives up on the way (a write of the zip failed), it
// leaves the row files of its worksheets and the temporary file of the part it was adding open:
// files already removed from `folder` that hold their bytes on the disk until they are closed.
// They are closed here: the row file of every worksheet (the descriptor it wrote its rows to)
// that still names the file it named before, and any descriptor opened meanwhile that names a
// removed file of `folder`.
lxw_error closeWorkbook(lxw_workbook* workbook, const std::string& folder) {
    const std::set<int> before = openDescriptors();
    std::vector<std::pair<int, std::optional<std::pair<dev_t, ino_t>>>> rowFiles;
    lxw_worksheet* sheet = nullptr;
    LXW_FOREACH_WORKSHEET(sheet, workbook) {
        if (sheet->optimize_tmpfile == nullptr) continue;
        const int fd = fileno(sheet->optimize_tmpfile);
        rowFiles.emplace_back(fd, fileOf(fd));
    }
    const lxw_error closed = workbook_close(workbook);
    if (closed == LXW_NO_ERROR) return closed;
    for (const auto& [fd, file] : rowFiles) {
        if (file && fileOf(fd) == file) ::close(fd);
    }
    const std::string prefix = std::filesystem::path(folder).lexically_normal().string() + "/";
    for (const int fd : openDescriptors()) {
        if (before.count(fd)) continue;
        std::error_code ec;
        const std::string target =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
        if (!ec && isLibraryTemporary(target, prefix)) ::close(fd);
    }
    return closed;
}

// Closes the workbook when it is left unclosed by a failure (its file is the temporary one).
struct WorkbookCloser {
    lxw_workbook* workbook;
    std::string folder;
    ~WorkbookCloser() {
        if (workbook != nullptr) closeWorkbook(workbook, folder);
    }
};

}  // namespace

double XlsxWriter::libraryWidth(double width) {
    // libxlsxwriter stores (round(w * 7) + 5) / 7 for w >= 1 and round(w * 12) / 7 below.
    const double padded = kPaddingPixels / kDigitPixels;
    if (width >= 1.0 + padded) return width - padded;
    return width * kDigitPixels / (kDigitPixels + kPaddingPixels);
}

SaveResult XlsxWriter::save(const std::string& path, const std::string& logPath,
                            const NameClaim& claim) {
    const UsedArea area = usedArea(m_sheet);
    checkLimits(WorkbookFormat::Xlsx, area.use, path, logPath);

    SaveResult result;
    result.rows = area.maxRow;
    result.cols = area.maxCol;
    result.cells = area.cells;
    result.sheetName = XlsWriter::validSheetName(m_sheet.sheetName());
    result.sheetNameChanged =
        !m_sheet.sheetName().empty() && result.sheetName != m_sheet.sheetName();

    // Nothing has touched the disk so far; from here on the temporary file takes the bytes.
    // libxlsxwriter writes it by its name, and its own row file into the same folder.
    const std::filesystem::path target(path);
    TemporaryFile temp(target);
    const CNumbers cNumbers;  // up to the last write of the library, the closer's too
    std::string tmpdir =
        target.has_parent_path() ? target.parent_path().string() : std::string(".");
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    const uint64_t xmlBytes = uint64_t{area.cells} * kXmlBytesACell + area.textBytes * 6;
    options.use_zip64 = xmlBytes > kXmlForZip64 ? LXW_TRUE : LXW_FALSE;
    // The library's package (every part but the rows) goes beside the target, the package of its
    // parts and our rows to `temp`.
    TemporaryFile parts(target);
    WorkbookCloser closer{workbook_new_opt(parts.path().c_str(), &options), tmpdir};
    if (closer.workbook == nullptr) {
        throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                      "Die Datei \"" + path + "\" konnte nicht angelegt werden.");
    }
    if (lxw_error error = workbook_validate_sheet_name(closer.workbook, result.sheetName.c_str());
        error != LXW_NO_ERROR) {
        libraryFailed(path, "Blattname", error);
    }
    lxw_worksheet* sheet = workbook_add_worksheet(closer.workbook, result.sheetName.c_str());
    if (sheet == nullptr) libraryFailed(path, "Arbeitsblatt", LXW_ERROR_MEMORY_MALLOC_FAILED);
    worksheet_set_default_row(sheet, kDefaultRowHeight, LXW_FALSE);
    setUpPages(sheet, m_sheet.pageLayout());

    bool clampedWidths = false;
    bool clampedHeights = false;
    for (const auto& [col, width] : m_sheet.colWidths()) {
        if (col < 1 || col > area.maxCol) continue;
        double chars = width;
        if (chars > kMaxColWidth) {
            chars = kMaxColWidth;
            clampedWidths = true;
        }
        const auto c = static_cast<lxw_col_t>(col - 1);
        worksheet_set_column(sheet, c, c, libraryWidth(chars), nullptr);
    }
    // Merged ranges are recorded before the rows: their cells are written with the rows.
    for (const CellSpan& s : m_sheet.spans()) {
        const lxw_error error = worksheet_merge_range(
            sheet, static_cast<lxw_row_t>(s.row - 1), static_cast<lxw_col_t>(s.col - 1),
            static_cast<lxw_row_t>(s.row + s.nrows - 2),
            static_cast<lxw_col_t>(s.col + s.ncols - 2), "", nullptr);
        if (error != LXW_NO_ERROR) libraryFailed(path, "verbundene Zellen", error);
    }

    Formats formats(closer.workbook, m_sheet.formats());
    const StringPool& strings = m_sheet.strings();
    const auto& rows = m_sheet.rows();
    const auto& heights = m_sheet.rowHeights();
    // The cells' formats go to the library's styles and the used range to its dimension before it
    // closes its package; the rows come after, straight into ours.
    int32_t firstRow = 0;
    int32_t firstCol = 0;
    auto see = [&](int32_t r, int32_t c) {
        firstRow = firstRow == 0 ? r : std::min(firstRow, r);
        firstCol = firstCol == 0 ? c : std::min(firstCol, c);
    };
    for (int32_t r = 1; r <= area.maxRow && static_cast<size_t>(r) < rows.size(); ++r) {
        for (const Cell& c : rows[static_cast<size_t>(r)]) {
            if (c.col == 0) continue;
            formats.xf(c.format);
            see(r, c.col);
        }
    }
    for (const CellSpan& s : m_sheet.spans()) {
        const Cell* first = m_sheet.cell(s.col, s.row);
        formats.xf(first != nullptr ? first->format : 0);
        see(s.row, s.col);
    }
    for (const auto& [r, h] : heights) {
        if (r >= 1 && r <= area.maxRow) see(r, firstCol == 0 ? 1 : firstCol);
    }
    if (firstRow > 0) {
        sheet->dim_rowmin = static_cast<lxw_row_t>(firstRow - 1);
        sheet->dim_colmin = static_cast<lxw_col_t>(firstCol - 1);
        sheet->dim_rowmax = static_cast<lxw_row_t>(std::max(area.maxRow, firstRow) - 1);
        sheet->dim_colmax = static_cast<lxw_col_t>(std::max(area.maxCol, firstCol) - 1);
    }

    if (const Evaluation& evaluation = m_sheet.evaluation(); !evaluation.sheetName.empty()) {
        const FormatTable& table = m_sheet.formats();
        const EvaluationFormats made{
            formats.of(evaluation.titleFormat), formats.of(evaluation.captionFormat),
            formats.of(evaluation.labelFormat), formats.of(evaluation.amountFormat),
            xmlFormatCode(XlsWriter::formatCode(table.at(evaluation.amountFormat), table))};
        lxw_worksheet* second = writeEvaluation(closer.workbook, evaluation, made, path);
        lxw_worksheet_write_single_row(second);
        if (second->optimize_tmpfile != nullptr && (std::fflush(second->optimize_tmpfile) != 0 ||
                                                    std::ferror(second->optimize_tmpfile) != 0)) {
            writeFailed(path, "Auswertung", session::systemErrorText(errno).c_str());
        }
    }
    // The library's row file stays empty.
    const lxw_error closed = closeWorkbook(closer.workbook, tmpdir);
    closer.workbook = nullptr;
    if (closed != LXW_NO_ERROR) libraryFailed(path, "Abschluss", closed);

    std::vector<uint8_t> textSeen(strings.size(), 0);
    std::string textScratch;
    auto writeRows = [&](RowSink& sink) {
        RowXml xml(sink, area.maxCol);
        auto height = heights.lower_bound(1);
        std::vector<std::pair<int32_t, int32_t>> spanBlanks;  // column, xf
        // Row by row, in order, the cells in column order.
        for (int32_t r = 1; r <= area.maxRow; ++r) {
            session::throwIfStopRequested();
            while (height != heights.end() && height->first < r) ++height;
            const double* rowHeight = nullptr;
            double clamped = 0;
            if (height != heights.end() && height->first == r) {
                clampedHeights = clampedHeights || height->second > kMaxRowHeight;
                clamped = std::min(height->second, kMaxRowHeight);
                rowHeight = &clamped;
            }
            // The cells of a span the sheet lacks are blanks formatted as the span's first cell,
            // as in the .xls: a reader that lays out only the cells it finds shows the whole span.
            spanBlanks.clear();
            for (const CellSpan& s : m_sheet.spans()) {
                if (r < s.row || r >= s.row + s.nrows) continue;
                const Cell* first = m_sheet.cell(s.col, s.row);
                const int32_t xf = formats.xf(first != nullptr ? first->format : 0);
                for (int32_t col = s.col; col < s.col + s.ncols; ++col) {
                    if (m_sheet.cell(col, r) == nullptr) spanBlanks.emplace_back(col, xf);
                }
            }
            std::sort(spanBlanks.begin(), spanBlanks.end());
            static const std::vector<Cell> kNone;
            const std::vector<Cell>& cells =
                static_cast<size_t>(r) < rows.size() ? rows[static_cast<size_t>(r)] : kNone;
            const bool anything =
                rowHeight != nullptr || !spanBlanks.empty() ||
                std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.col != 0; });
            if (!anything) continue;
            xml.startRow(r, rowHeight);
            auto blank = spanBlanks.begin();
            for (const Cell& c : cells) {
                if (c.col == 0) continue;
                for (; blank != spanBlanks.end() && blank->first < c.col; ++blank)
                    xml.blank(blank->first, blank->second);
                const int32_t xf = formats.xf(c.format);
                switch (c.kind) {
                    case Cell::Kind::Number:
                        xml.number(c.col, xf, c.number);
                        break;
                    case Cell::Kind::Text: {
                        result.strings += textSeen[c.text] == 0 ? 1 : 0;
                        textSeen[c.text] = 1;
                        const char* text =
                            xmlText(strings.at(c.text), strings.cString(c.text), textScratch);
                        if (*text != 0) {
                            xml.text(c.col, xf, text);
                        } else {
                            xml.blank(c.col, xf);  // an empty text: the format alone
                        }
                        break;
                    }
                    case Cell::Kind::Empty:
                        xml.blank(c.col, xf);
                        break;
                }
            }
            for (; blank != spanBlanks.end(); ++blank) xml.blank(blank->first, blank->second);
            xml.endRow();
        }
        xml.flush();
    };
    const uint64_t rowBytes =
        writeXlsxPackage(parts.path().string(), temp, "xl/worksheets/sheet1.xml",
                         options.use_zip64 == LXW_TRUE, writeRows, path);
    // The library assembles each part in a temporary file of its own without asking whether
    // those writes succeed: only a package read back whole takes the name.
    if (std::string problem = xlsxPackageProblem(temp.path().string(), rowBytes);
        !problem.empty()) {
        // Its temporary files are gone by now, and with them the evidence of a full disk.
        writeFailed(path, "Prüfung",
                    (problem + ". Die Arbeitsmappe ist unvollständig, meist weil der "
                               "Speicherplatz auf dem Gerät nicht reichte.")
                        .c_str());
    }
    session::throwIfStopRequested();  // the last moment a stop keeps the target as it was
    result.path = temp.commit(claim).string();

    std::string log = saveReport(result.path, result, area.textCells, m_sheet.sheetName());
    if (clampedWidths) log += "    Spaltenbreiten über 255 Zeichen wurden auf 255 begrenzt\n";
    if (clampedHeights) log += "    Zeilenhöhen über 409 Punkt wurden auf 409 begrenzt\n";
    result.logProblem = appendLog(logPath, log);
    result.logWritten = result.logProblem.empty();
    return result;
}

}  // namespace velmora::sheet

/*
 * Runs spreadsheet programs and libraries over a workbook and turns what they report into values
 * that tests can compare. The command-line readers build a shell line with shellQuote, run it
 * through runCommand and translate the exit status into a failure text; libfreexl is called in
 * process instead. The conversions write into a scratch folder given by the caller, and the
 * converted files are then read back or listed. The parsers at the end work on JSON and CSV text
 * already in memory, passing a position along through the string.
 */
#include "test_support/xls_readers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include <freexl.h>

#include "sheet/utf.h"

namespace velmora::testing {

namespace fs = std::filesystem;

// Runs `command` through the shell and collects its standard output; standard error is not
// captured unless the command itself redirects it. The LC_ALL assignment is put in front as text,
// so it reaches the first simple command of the line, also when more assignments such as HOME=
// follow.
CommandResult runCommand(const std::string& command) {
    CommandResult result;
    // The readers print numbers in the C locale's form ("-1234.56"), also for a German user.
    const std::string inC = "LC_ALL=C.UTF-8 " + command;
    std::FILE* pipe = ::popen(inC.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    // The output has been read to its end here; closing earlier could end a command that is still
    // writing. A shell that did not exit normally gives -1.
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Makes `text` one shell word in single quotes. Nothing can be escaped inside them, so a quote
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

namespace {

// The shell's status for a program it cannot find.
constexpr int kNotFound = 127;

// `mode` is pasted in unquoted and brings its own leading space, as in " --csv"; with an empty
// mode the script gets just the workbook. The output is kept in the result also when a failure is
// set.
ReaderOutput runXlrd(const fs::path& workbook, const char* mode) {
    const CommandResult r =
        runCommand(shellQuote(VELMORA_XLRD_PYTHON) + " " + shellQuote(VELMORA_XLRD_DUMP) + mode +
                   " " + shellQuote(workbook.string()));
    ReaderOutput result{{}, r.out};
    if (r.status == kNotFound) {
        result.failure = "xlrd: the Python interpreter " + std::string(VELMORA_XLRD_PYTHON) +
                         " is missing (Debian packages python3 and python3-xlrd; scripts/setup.sh "
                         "installs them)";
    } else if (r.status == 3) {
        result.failure =
            "xlrd: the Python module is missing (Debian package python3-xlrd; scripts/setup.sh "
            "installs it)";
    } else if (r.status == 4) {
        result.failure =
            "xlrd cannot read " + workbook.string() + " (its message is on standard error)";
    } else if (r.status != 0) {
        result.failure = "xlrd: xlrd_dump.py ended with status " + std::to_string(r.status) +
                         " on " + workbook.string();
    }
    return result;
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whole numbers without a fraction, others in their shortest form that reads back exactly.
std::string numberText(double value) {
    // Below 2 to the power 53 every whole double is exact and fits long long, so the cast loses
    // nothing: 3.0 gives "3" and -0.0 gives "0". Fractions, larger values, infinities and NaN go
    // on to to_chars, so 0.1 gives "0.1".
    if (std::nearbyint(value) == value && std::fabs(value) < 9007199254740992.0) {
        return std::to_string(static_cast<long long>(value));
    }
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

std::string freexlError(const char* call, int code) {
    return std::string("libfreexl: ") + call + " failed with code " + std::to_string(code);
}

}  // namespace

ReaderOutput readWithXlrd(const fs::path& workbook) { return runXlrd(workbook, ""); }

ReaderOutput xlrdValues(const fs::path& workbook) { return runXlrd(workbook, " --csv"); }

namespace {

// Converts `workbook` with ssconvert into `to` (its type from `exportType`, or from the name when
// empty); gnumeric keeps its settings under a scratch home folder.
std::string ssconvert(const fs::path& workbook, const fs::path& scratch,
                      const std::string& exportType, const fs::path& to) {
    const fs::path home = scratch / "gnumeric-home";
    fs::create_directories(home);
    const std::string h = shellQuote(home.string());
    const std::string type = exportType.empty() ? std::string() : " --export-type=" + exportType;
    // The redirect puts ssconvert's error messages into r.out, where the failure text quotes up to
    // 2000 characters of them.
    const CommandResult r =
        runCommand("HOME=" + h + " XDG_CONFIG_HOME=" + h + " XDG_CACHE_HOME=" + h +
                   " XDG_DATA_HOME=" + h + " ssconvert" + type + " " +
                   shellQuote(workbook.string()) + " " + shellQuote(to.string()) + " 2>&1");
    if (r.status == kNotFound) {
        return "gnumeric: ssconvert is not on the PATH (Debian package gnumeric; scripts/setup.sh "
               "installs it)";
    }
    if (r.status != 0) {
        return "gnumeric: ssconvert ended with status " + std::to_string(r.status) + " on " +
               workbook.string() + ": " + r.out.substr(0, 2000);
    }
    return {};
}

}  // namespace

ReaderOutput gnumericValues(const fs::path& workbook, const fs::path& scratch) {
    // The name comes from the workbook's stem, so workbooks with the same stem need different
    // scratch folders if both files are to be kept.
    const fs::path csv = scratch / (workbook.stem().string() + "-gnumeric.csv");
    ReaderOutput result{ssconvert(workbook, scratch, "Gnumeric_stf:stf_csv", csv), {}};
    if (result.ok()) result.out = readWhole(csv);
    return result;
}

ReaderOutput gnumericDocument(const fs::path& workbook, const fs::path& scratch) {
    const fs::path native = scratch / (workbook.stem().string() + ".gnumeric");
    ReaderOutput result{ssconvert(workbook, scratch, "", native), {}};
    if (!result.ok()) return result;
    // Gnumeric's native format is gzip-compressed XML, which zcat unpacks to standard output.
    const CommandResult unpacked = runCommand("zcat " + shellQuote(native.string()));
    if (unpacked.status != 0) {
        result.failure = "gnumeric: zcat cannot unpack " + native.string() + " (status " +
                         std::to_string(unpacked.status) + ")";
    }
    result.out = unpacked.out;
    return result;
}

ReaderOutput readWithOpenpyxl(const fs::path& workbook, bool rowsOnly) {
    const CommandResult r =
        runCommand(shellQuote(VELMORA_XLRD_PYTHON) + " " + shellQuote(VELMORA_OPENPYXL_DUMP) +
                   (rowsOnly ? " --rows " : " ") + shellQuote(workbook.string()));
    ReaderOutput result{{}, r.out};
    if (r.status == kNotFound) {
        result.failure = "openpyxl: the Python interpreter " + std::string(VELMORA_XLRD_PYTHON) +
                         " is missing (Debian packages python3 and python3-openpyxl; "
                         "scripts/setup.sh installs them)";
    } else if (r.status == 3) {
        result.failure =
            "openpyxl: the Python module is missing (Debian package python3-openpyxl; "
            "scripts/setup.sh "
            "installs it)";
    } else if (r.status == 4) {
        result.failure =
            "openpyxl cannot read " + workbook.string() + " (its message is on standard error)";
    } else if (r.status != 0) {
        result.failure = "openpyxl: openpyxl_dump.py ended with status " +
                         std::to_string(r.status) + " on " + workbook.string();
    }
    return result;
}

namespace {

// Converts every workbook in one headless LibreOffice run with `filter`; the converted files
// (named as the workbooks, with `extension`) in `result.files`.
LibreOfficeOutput libreOfficeConvert(const std::vector<fs::path>& workbooks,
                                     const fs::path& scratch, const std::string& filter,
                                     const std::string& extension) {
    LibreOfficeOutput result;
    // There is one folder per extension, so the CSV and PDF conversions of a workbook keep apart
    // in the same scratch folder. Inside it files are named by stem, so the workbooks of one call
    // need different stems.
    const fs::path out = scratch / ("libreoffice-" + extension);
    fs::create_directories(out);
    std::string command = "HOME=" + shellQuote(scratch.string()) +
                          " soffice -env:UserInstallation=file://" +
                          (scratch / "libreoffice-profile").string() + " --headless --convert-to " +
                          shellQuote(filter) + " --outdir " + shellQuote(out.string());
    for (const fs::path& w : workbooks) command += " " + shellQuote(w.string());
    const CommandResult r = runCommand(command + " 2>&1");
    if (r.status == kNotFound) {
        result.failure =
            "LibreOffice: soffice is not on the PATH (Debian package libreoffice-calc-nogui; "
            "scripts/setup.sh installs it)";
        return result;
    }
    if (r.status != 0) {
        result.failure = "LibreOffice: soffice ended with status " + std::to_string(r.status) +
                         ": " + r.out.substr(0, 2000);
        return result;
    }
    for (const fs::path& w : workbooks) {
        const fs::path converted = out / (w.stem().string() + "." + extension);
        // A status of 0 is not taken as proof of a conversion: the expected file must exist. At
        // the first one missing, `files` holds the results before it and the rest is not looked
        // at.
        if (!fs::exists(converted)) {
            result.failure =
                "LibreOffice did not convert " + w.string() + ": " + r.out.substr(0, 2000);
            return result;
        }
        result.files.push_back(converted);
    }
    return result;
}

}  // namespace

LibreOfficeOutput libreOfficeCsv(const std::vector<fs::path>& workbooks, const fs::path& scratch) {
    LibreOfficeOutput result =
        libreOfficeConvert(workbooks, scratch, "csv:Text - txt - csv (StarCalc):44,34,76", "csv");
    for (const fs::path& file : result.files) result.csv.push_back(readWhole(file));
    return result;
}

LibreOfficeOutput libreOfficePdf(const std::vector<fs::path>& workbooks, const fs::path& scratch) {
    return libreOfficeConvert(workbooks, scratch, "pdf", "pdf");
}

// The extension decides how the script is called: exactly ".pdf" in lower case adds --pdf with
// leftOf, otherwise leftOf is unused. An empty leftOf still arrives as an argument, because
// shellQuote turns it into ''.
ReaderOutput printLayout(const fs::path& file, const std::string& leftOf) {
    const CommandResult r =
        runCommand(shellQuote(VELMORA_XLRD_PYTHON) + " " + shellQuote(VELMORA_PRINT_LAYOUT) + " " +
                   shellQuote(file.string()) +
                   (file.extension() == ".pdf" ? " --pdf " + shellQuote(leftOf) : std::string()));
    ReaderOutput result{{}, r.out};
    if (r.status == kNotFound) {
        result.failure = "print_layout.py: the Python interpreter " +
                         std::string(VELMORA_XLRD_PYTHON) + " is missing";
    } else if (r.status == 3) {
        result.failure =
            "print_layout.py: xlrd, openpyxl or pdftotext is missing (Debian packages "
            "python3-xlrd, python3-openpyxl, poppler-utils; scripts/setup.sh installs them)";
    } else if (r.status != 0) {
        result.failure = "print_layout.py cannot read " + file.string() + " (status " +
                         std::to_string(r.status) + ")";
    }
    return result;
}

// Reads the first worksheet cell by cell into rows of text. A handle, once given, is closed on
// every path, and `failure` stays empty only if all calls succeeded.
FreexlOutput readWithFreexl(const fs::path& workbook) {
    FreexlOutput result;
    const void* handle = nullptr;
    if (const int rc = freexl_open(workbook.c_str(), &handle); rc != FREEXL_OK) {
        result.failure = freexlError("freexl_open", rc) + " on " + workbook.string();
        if (handle != nullptr) freexl_close(handle);
        return result;
    }
    if (handle == nullptr) {
        // libfreexl 1.0.6 reports success without a handle for some input it gives up on.
        result.failure =
            "libfreexl gave up on " + workbook.string() + " (success without a handle)";
        return result;
    }
    unsigned rows = 0;
    unsigned short cols = 0;
    // The order matters: the dimensions and the cells are those of the worksheet selected before.
    // The first code other than FREEXL_OK ends the chain and names its call.
    int rc = freexl_get_info(handle, FREEXL_BIFF_STRING_COUNT, &result.stringCount);
    if (rc != FREEXL_OK) {
        result.failure = freexlError("freexl_get_info", rc);
    } else if ((rc = freexl_select_active_worksheet(handle, 0)) != FREEXL_OK) {
        result.failure = freexlError("freexl_select_active_worksheet", rc);
    } else if ((rc = freexl_worksheet_dimensions(handle, &rows, &cols)) != FREEXL_OK) {
        result.failure = freexlError("freexl_worksheet_dimensions", rc);
    }
    // The failure test in the loop condition skips the rows when a call above failed, and after
    // the inner break it ends the outer loop too; the last row is then incomplete.
    for (unsigned r = 0; result.failure.empty() && r < rows; ++r) {
        std::vector<std::string>& line = result.rows.emplace_back();
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue cell{};
            if ((rc = freexl_get_cell_value(handle, r, c, &cell)) != FREEXL_OK) {
                result.failure = freexlError("freexl_get_cell_value", rc) + " at row " +
                                 std::to_string(r) + ", column " + std::to_string(c);
                break;
            }
            switch (cell.type) {
                case FREEXL_CELL_INT:
                    line.push_back(std::to_string(cell.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    line.push_back(numberText(cell.value.double_value));
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    line.emplace_back(cell.value.text_value);
                    break;
                default:
                    // Any other cell type, an empty cell included, still adds an empty string, so
                    // that line[c] stays column c.
                    line.emplace_back();
                    break;
            }
        }
    }
    freexl_close(handle);
    return result;
}

namespace {

// Parses a JSON string starting at text[pos] == '"'; pos ends after the closing quote.
std::string parseString(const std::string& text, size_t& pos) {
    std::string out;
    ++pos;
    while (pos < text.size() && text[pos] != '"') {
        char c = text[pos++];
        if (c != '\\') {
            out += c;
            continue;
        }
        const char e = text[pos++];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                char32_t cp = static_cast<char32_t>(std::stoul(text.substr(pos, 4), nullptr, 16));
                pos += 4;
                // A high surrogate followed by another u escape is joined with it to one
                // character: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The step
                // of 6 skips the second escape with its backslash and u.
                if (cp >= 0xD800 && cp < 0xDC00 && text.compare(pos, 2, "\\u") == 0) {
                    const auto low =
                        static_cast<char32_t>(std::stoul(text.substr(pos + 2, 4), nullptr, 16));
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    pos += 6;
                }
                sheet::appendUtf8(out, cp);
                break;
            }
            default:
                out += e;
                break;
        }
    }
    ++pos;
    return out;
}

// Parses a flat object starting at text[pos] == '{'.
JsonObject parseObject(const std::string& text, size_t& pos) {
    JsonObject object;
    ++pos;
    while (pos < text.size() && text[pos] != '}') {
        if (text[pos] != '"') {
            ++pos;
            continue;
        }
        const std::string key = parseString(text, pos);
        while (pos < text.size() && (text[pos] == ':' || text[pos] == ' ')) ++pos;
        // Values are kept as text whatever their JSON type, so "12" and 12 give the same entry. An
        // unquoted value runs up to the next comma or closing brace. A key that comes twice keeps
        // its last value.
        if (text[pos] == '"') {
            object[key] = parseString(text, pos);
        } else {
            const size_t end = text.find_first_of(",}", pos);
            object[key] = text.substr(pos, end - pos);
            pos = end;
        }
    }
    ++pos;
    return object;
}

}  // namespace

std::vector<JsonObject> objectsAfter(const std::string& output, const std::string& key) {
    std::vector<JsonObject> objects;
    const size_t at = output.find("\"" + key + "\":");
    if (at == std::string::npos) return objects;
    size_t pos = output.find('[', at);
    // The first closing bracket bounds the search: an object that starts behind it no longer
    // counts as part of the array. Without an opening bracket both searches start from npos and
    // find nothing, so the list stays empty.
    const size_t end = output.find(']', pos);
    while (true) {
        pos = output.find('{', pos);
        if (pos == std::string::npos || pos > end) break;
        objects.push_back(parseObject(output, pos));
    }
    return objects;
}

// Reads the list under "cells", which must have one object per line. The first line that does not
// start with an opening brace after its spaces, such as the one with the closing bracket, ends the
// list; brackets inside a cell's text do not.
std::vector<JsonObject> inspectCells(const std::string& output) {
    std::vector<JsonObject> cells;
    size_t pos = output.find("\"cells\": [");
    while (pos != std::string::npos) {
        pos = output.find('\n', pos);
        if (pos == std::string::npos) break;
        ++pos;
        const size_t first = output.find_first_not_of(' ', pos);
        if (first == std::string::npos || output[first] != '{') break;
        // The object is parsed from a copy of the position. pos stays at the start of the line,
        // and the next turn looks for the line break from there.
        size_t p = first;
        cells.push_back(parseObject(output, p));
    }
    return cells;
}

std::string stringField(const std::string& output, const std::string& key) {
    size_t pos = output.find("\"" + key + "\": \"");
    if (pos == std::string::npos) return {};
    // parseString must start on the opening quote of the value, the last character of the pattern:
    // for the key "name" that is index 4 + 4 = 8.
    pos += key.size() + 4;
    return parseString(output, pos);
}

// Splits CSV text into rows in one pass, with `quoted` telling whether separators count. Inside
// quotes commas and line breaks are kept as text, and a doubled quote gives one: "a""b" becomes
// a"b. A row may end in LF, CR LF or CR, and an empty line gives a row with one empty field.
CsvRows parseCsv(const std::string& text) {
    CsvRows rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        any = true;
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            any = false;
        } else {
            field += c;
        }
    }
    // `any` is still set when the text stops without a line end, so the last row of such a text is
    // kept. After a final line end it is false, and no empty row is added.
    if (any) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace velmora::testing

#include "sheet/workbook_save.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/failure.h"
#include "sheet/utf.h"

namespace velmora::sheet {

UsedArea usedArea(const Sheet& sheet) {
    UsedArea area;
    auto use = [&area](int32_t col, int32_t row) {
        if (area.maxRow == 0) {
            area.minRow = area.maxRow = row;
            area.minCol = area.maxCol = col;
            return;
        }
        area.minRow = std::min(area.minRow, row);
        area.maxRow = std::max(area.maxRow, row);
        area.minCol = std::min(area.minCol, col);
        area.maxCol = std::max(area.maxCol, col);
    };
    const auto& rows = sheet.rows();
    const StringPool& strings = sheet.strings();
    constexpr auto kShortestLimit = static_cast<size_t>(std::min(xls::kMaxCellChars, xlsx::kMaxCellChars));
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& cells = rows[r];
        auto first = std::find_if(cells.begin(), cells.end(), [](const Cell& c) { return c.col >= 1; });
        if (first == cells.end()) continue;
        use(first->col, static_cast<int32_t>(r));
        use(cells.back().col, static_cast<int32_t>(r));
        area.cells += static_cast<uint32_t>(cells.end() - first);
        for (auto c = first; c != cells.end(); ++c) {
            if (c->kind != Cell::Kind::Text) continue;
            ++area.textCells;
            const std::string_view text = strings.at(c->text);
            if (text.size() <= kShortestLimit || static_cast<int64_t>(text.size()) <= area.use.longestText) continue;
            const auto units = static_cast<int64_t>(utf16Length(text));
            if (units > area.use.longestText) {
                area.use.longestText = units;
                area.use.longestTextCol = c->col;
                area.use.longestTextRow = static_cast<int32_t>(r);
            }
        }
    }
    for (const CellSpan& s : sheet.spans()) {
        use(s.col, s.row);
        use(s.col + s.ncols - 1, s.row + s.nrows - 1);
    }
    area.use.rows = area.maxRow;
    area.use.cols = area.maxCol;
    return area;
}

void checkLimits(WorkbookFormat format, const UsedArea& area, const std::string& path, const std::string& logPath) {
    if (std::string text = limitRefusal(format, area.use); !text.empty()) refuseWorkbook(logPath, path, text);
}

std::string timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool appendLog(const std::string& logPath, const std::string& text) {
    if (logPath.empty()) return false;
    std::ofstream log(logPath, std::ios::app | std::ios::binary);
    if (!log) return false;
    log << text;
    log.flush();
    return static_cast<bool>(log);
}

void refuseWorkbook(const std::string& logPath, const std::string& path, const std::string& text) {
    appendLog(logPath, "[" + timestamp() + "] Excel-Arbeitsmappe nicht geschrieben: " + path + "\n    " + text + "\n");
    throw Failure(FailureCategory::Input, failure_number::kSheet, text);
}

std::string saveReport(const std::string& path, const SaveResult& result, uint32_t textCells,
                       const std::string& wantedSheetName) {
    std::string log = "[" + timestamp() + "] Excel-Arbeitsmappe geschrieben: " + path + "\n";
    log += "    Arbeitsblatt \"" + result.sheetName + "\": " + std::to_string(result.rows) + " Zeilen, " +
           std::to_string(result.cols) + " Spalten, " + std::to_string(result.cells) + " Zellen, " +
           std::to_string(result.strings) + " verschiedene Texte in " + std::to_string(textCells) + " Textzellen\n";
    if (result.sheetNameChanged) {
        log += "    Blattname geändert: \"" + wantedSheetName + "\" -> \"" + result.sheetName +
               "\" (höchstens 31 Zeichen, keines von []:*?/\\)\n";
    }
    return log;
}

TempFile::TempFile(const std::filesystem::path& target) {
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    std::string pattern = (dir / name).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw Failure(FailureCategory::File,
                      errno == ENOENT ? failure_number::kPathNotFound : failure_number::kPermissionDenied,
                      "Die Datei \"" + target.string() + "\" konnte nicht angelegt werden: " + std::strerror(errno));
    }
    m_path = pattern;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    m_file = ::fdopen(fd, "wb");
    if (m_file == nullptr) {
        ::close(fd);
        ::unlink(m_path.c_str());
        throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                      "Die Datei \"" + target.string() + "\" konnte nicht geöffnet werden.");
    }
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 20);
}

TempFile::~TempFile() {
    if (m_file != nullptr) std::fclose(m_file);
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

void TempFile::release() {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
}

void TempFile::commit(const std::filesystem::path& target) {
    auto failed = [&target](const char* what, int error) {
        return Failure(FailureCategory::File, failure_number::kPermissionDenied,
                       "Die Datei \"" + target.string() + "\" konnte nicht " + what + ": " + std::strerror(error));
    };
    if (m_file != nullptr) {
        const bool flushed = std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
        const int error = errno;
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!flushed || !closed) throw failed("geschrieben werden", flushed ? errno : error);
    } else {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (!synced) throw failed("geschrieben werden", error);
    }
    if (std::rename(m_path.c_str(), target.c_str()) != 0) throw failed("ersetzt werden", errno);
    m_path.clear();
}

}  // namespace velmora::sheet

/*
 * Measures how much of a worksheet a sheet occupies, refuses what a format cannot hold, and writes
 * the log entries for refused and saved workbooks. The extent from usedArea() goes to
 * checkLimits(), which returns quietly or ends in refuseWorkbook(), where the refusal is logged
 * and then thrown. A successful save is described by saveReport(), whose text the caller passes on
 * to appendLog().
 */
#include "sheet/workbook_save.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "session/failure.h"
#include "session/regular_file.h"
#include "sheet/utf.h"

namespace velmora::sheet {

UsedArea usedArea(const Sheet& sheet) {
    UsedArea area;
    auto use = [&area](int32_t col, int32_t row) {
        // Rows count from 1, so a maxRow of 0 can stand for "nothing seen yet".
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
    constexpr auto kShortestLimit =
        static_cast<size_t>(std::min(xls::kMaxCellChars, xlsx::kMaxCellChars));
    for (size_t r = 1; r < rows.size(); ++r) {
        const auto& cells = rows[r];
        // Column 0 lies outside the sheet and is skipped. The first remaining cell and back()
        // bound the row because cells are kept in column order.
        auto first =
            std::find_if(cells.begin(), cells.end(), [](const Cell& c) { return c.col >= 1; });
        if (first == cells.end()) continue;
        use(first->col, static_cast<int32_t>(r));
        use(cells.back().col, static_cast<int32_t>(r));
        area.cells += static_cast<uint32_t>(cells.end() - first);
        for (auto c = first; c != cells.end(); ++c) {
            if (c->kind != Cell::Kind::Text) continue;
            ++area.textCells;
            const std::string_view text = strings.at(c->text);
            area.textBytes += text.size();
            // A text never has more UTF-16 units than UTF-8 bytes, malformed bytes included, so
            // these texts can neither break a limit nor become the longest. With short texts alone
            // longestText therefore stays 0.
            if (text.size() <= kShortestLimit ||
                static_cast<int64_t>(text.size()) <= area.use.longestText)
                continue;
            const auto units = static_cast<int64_t>(utf16Length(text));
            // Of several texts with the same length, the first cell in row order is the one a
            // refusal names.
            if (units > area.use.longestText) {
                area.use.longestText = units;
                area.use.longestTextCol = c->col;
                area.use.longestTextRow = static_cast<int32_t>(r);
            }
        }
    }
    // A span can reach past the stored cells; its two opposite corners suffice. From column 2 with
    // 3 columns it ends at 2 + 3 - 1 = 4.
    for (const CellSpan& s : sheet.spans()) {
        use(s.col, s.row);
        use(s.col + s.ncols - 1, s.row + s.nrows - 1);
    }
    area.use.rows = area.maxRow;
    area.use.cols = area.maxCol;
    return area;
}

void checkLimits(WorkbookFormat format, const SheetUse& use, const std::string& path,
                 const std::string& logPath) {
    if (std::string text = limitRefusal(format, use); !text.empty())
        refuseWorkbook(logPath, path, text);
}

std::string timestamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    // localtime_r fills the caller's struct, whereas localtime would share one buffer between
    // threads.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string appendLog(const std::string& logPath, const std::string& text) {
    if (logPath.empty()) return "kein Protokoll angegeben";
    return appendToRegularFile(logPath, text);
}

void refuseWorkbook(const std::string& logPath, const std::string& path, const std::string& text) {
    // The returned log problem is dropped, so the caller still gets the refusal itself and not a
    // message about the log.
    appendLog(logPath, "[" + timestamp() + "] Excel-Arbeitsmappe nicht geschrieben: " + path +
                           "\n    " + text + "\n");
    throw Failure(FailureCategory::Input, failure_number::kSheet, text);
}

std::string saveReport(const std::string& path, const SaveResult& result, uint32_t textCells,
                       const std::string& wantedSheetName) {
    std::string log = "[" + timestamp() + "] Excel-Arbeitsmappe geschrieben: " + path + "\n";
    // The report sets distinct texts against text cells: "a", "a", "b" count as 2 texts in 3
    // cells.
    log += "    Arbeitsblatt \"" + result.sheetName + "\": " + std::to_string(result.rows) +
           " Zeilen, " + std::to_string(result.cols) + " Spalten, " + std::to_string(result.cells) +
           " Zellen, " + std::to_string(result.strings) + " verschiedene Texte in " +
           std::to_string(textCells) + " Textzellen\n";
    if (result.sheetNameChanged) {
        log += "    Blattname geändert: \"" + wantedSheetName + "\" -> \"" + result.sheetName +
               "\" (höchstens 31 Zeichen, keines von []:*?/\\)\n";
    }
    return log;
}

}  // namespace velmora::sheet

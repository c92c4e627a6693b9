#pragma once
// What both workbook writers share: the used area of a sheet and its check against a format's
// limits, and the log file's entries.

#include <cstdint>
#include <string>

#include "sheet/sheet.h"
#include "sheet/workbook_format.h"

namespace velmora::sheet {

// The cells from column 1 and row 1 on and the spans, 1-based; all 0 for an empty sheet.
struct UsedArea {
    int32_t minRow = 0, maxRow = 0, minCol = 0, maxCol = 0;
    uint32_t cells = 0;  // stored cells in the area (texts, numbers, formatted blanks)
    uint32_t textCells = 0;
    uint64_t textBytes = 0;  // UTF-8 bytes of the text cells, each counted where it stands
    SheetUse use;            // rows, columns and the longest text, for the limits
};

// One pass over the rows. The length of a text is counted in UTF-16 units only when its UTF-8
// bytes could pass the shortest limit.
UsedArea usedArea(const Sheet& sheet);

// Throws velmora::Failure with limitRefusal()'s text (and logs it) when the format cannot hold
// what the sheet uses.
void checkLimits(WorkbookFormat format, const SheetUse& use, const std::string& path,
                 const std::string& logPath);

// Logs the refusal of the workbook at path and throws it as a velmora::Failure of the input.
[[noreturn]] void refuseWorkbook(const std::string& logPath, const std::string& path,
                                 const std::string& text);

// Appends one report to the log in one write; "" when written, else why not (German).
std::string appendLog(const std::string& logPath, const std::string& text);

// The log entry of a written workbook: time, file, sheet name and counts, a changed name.
std::string saveReport(const std::string& path, const SaveResult& result, uint32_t textCells,
                       const std::string& wantedSheetName);

// "2026-12-24 18:00:00", local time.
std::string timestamp();

}  // namespace velmora::sheet

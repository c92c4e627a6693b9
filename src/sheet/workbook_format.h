#pragma once
// The two workbook formats a sheet is saved in, what one worksheet of each holds, and the one
// German refusal of a sheet beyond that.
//
// Every check of a sheet's size against a format (the export before it builds the sheet, the
// writers before they touch the disk) asks worksheetLimits() and words its refusal with
// limitRefusal().

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::sheet {

enum class WorkbookFormat : uint8_t { Xls, Xlsx };

// Excel 97-2003 (.xls, BIFF8).
namespace xls {
inline constexpr int64_t kMaxRows = 65536;
inline constexpr int64_t kMaxCols = 256;
inline constexpr int64_t kMaxCellChars = 32767;  // UTF-16 units
}  // namespace xls

// Excel workbook (.xlsx, Office Open XML).
namespace xlsx {
inline constexpr int64_t kMaxRows = 1048576;
inline constexpr int64_t kMaxCols = 16384;
inline constexpr int64_t kMaxCellChars = 32767;  // UTF-16 units
}  // namespace xlsx

struct WorksheetLimits {
    int64_t maxRows;
    int64_t maxCols;
    int64_t maxCellChars;
};

constexpr WorksheetLimits worksheetLimits(WorkbookFormat format) {
    return format == WorkbookFormat::Xlsx
               ? WorksheetLimits{xlsx::kMaxRows, xlsx::kMaxCols, xlsx::kMaxCellChars}
               : WorksheetLimits{xls::kMaxRows, xls::kMaxCols, xls::kMaxCellChars};
}

// ".xls" or ".xlsx".
std::string_view fileExtension(WorkbookFormat format);
// The name a user chooses the format by: "Excel 97-2003 (.xls)", "Excel-Arbeitsmappe (.xlsx)".
std::string_view formatLabel(WorkbookFormat format);

// How much of a worksheet a sheet uses: rows and columns from 1 on, and its longest cell text
// (in UTF-16 units) with that cell's place (1-based).
struct SheetUse {
    int64_t rows = 0;
    int64_t cols = 0;
    int64_t longestText = 0;
    int32_t longestTextCol = 0;
    int32_t longestTextRow = 0;
};

// True when one worksheet of the format holds all of it.
bool fits(WorkbookFormat format, const SheetUse& use);

// The German refusal of a sheet the format cannot hold, naming the first limit it passes and
// saying that no file was written; "" when it fits.
std::string limitRefusal(WorkbookFormat format, const SheetUse& use);

// "B7" for column 2, row 7 (1-based).
std::string cellReference(int32_t col, int32_t row);

// A whole number with "." between groups of three digits (65536 gives "65.536").
std::string groupedNumber(int64_t number);

}  // namespace velmora::sheet

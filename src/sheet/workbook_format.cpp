/*
 * Decides whether a sheet's extent fits a workbook format and words the German refusal when it
 * does not. fits() and limitRefusal() compare the same three figures with worksheetLimits(), so
 * the refusal is empty exactly when fits() is true; the cell reference and number helpers supply
 * the readable parts of the message.
 */
#include "sheet/workbook_format.h"

namespace velmora::sheet {

std::string_view fileExtension(WorkbookFormat format) {
    return format == WorkbookFormat::Xlsx ? ".xlsx" : ".xls";
}

std::string_view formatLabel(WorkbookFormat format) {
    return format == WorkbookFormat::Xlsx ? "Excel-Arbeitsmappe (.xlsx)" : "Excel 97-2003 (.xls)";
}

bool fits(WorkbookFormat format, const SheetUse& use) {
    const WorksheetLimits limits = worksheetLimits(format);
    // The limits are inclusive: 65536 rows still fit an .xls sheet, 65537 do not.
    return use.rows <= limits.maxRows && use.cols <= limits.maxCols &&
           use.longestText <= limits.maxCellChars;
}

std::string cellReference(int32_t col, int32_t row) {
    std::string letters;
    // Column letters have no zero digit, hence the c - 1 in both places: 28 gives "B" with 1 left
    // over, which gives "A", so "AB".
    for (int32_t c = col; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

std::string groupedNumber(int64_t number) {
    std::string digits = std::to_string(number < 0 ? -number : number);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes where the digits still to come form whole groups: in 65536 that is before i =
        // 2, with three digits left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return number < 0 ? "-" + out : out;
}

std::string limitRefusal(WorkbookFormat format, const SheetUse& use) {
    const WorksheetLimits limits = worksheetLimits(format);
    const std::string in = std::string(formatLabel(format));
    std::string text;
    // One limit is reported per refusal, rows before columns before text length, even when several
    // are passed.
    if (use.rows > limits.maxRows) {
        text = "Die Tabelle umfasst " + groupedNumber(use.rows) +
               " Zeilen; ein Arbeitsblatt im Format " + in + " fasst höchstens " +
               groupedNumber(limits.maxRows) + " Zeilen.";
    } else if (use.cols > limits.maxCols) {
        text = "Die Tabelle umfasst " + groupedNumber(use.cols) +
               " Spalten; ein Arbeitsblatt im Format " + in + " fasst höchstens " +
               groupedNumber(limits.maxCols) + " Spalten.";
    } else if (use.longestText > limits.maxCellChars) {
        text = "Die Zelle " + cellReference(use.longestTextCol, use.longestTextRow) + " enthält " +
               groupedNumber(use.longestText) + " Zeichen; eine Zelle im Format " + in +
               " fasst höchstens " + groupedNumber(limits.maxCellChars) + " Zeichen.";
    } else {
        return std::string();
    }
    return text + " Es wurde keine Datei geschrieben.";
}

}  // namespace velmora::sheet

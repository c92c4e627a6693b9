#pragma once
// Saves a Sheet as an Excel workbook (.xlsx, Office Open XML), one worksheet.
//
// The workbook holds what the .xls of the same sheet holds: the used area's cells (texts,
// numbers, formatted blanks) with their fonts, number formats and alignments, the column widths
// and row heights the sheet was given, the spans as merged cells, the page layout (landscape,
// fit to pages, title rows, frozen panes) and the sheet's name (adjusted as for the .xls). Before
// anything is written the used area is checked against the format's limits (workbook_format.h).
//
// libxlsxwriter makes every part of the package but the worksheet's rows (styles, workbook,
// the worksheet's columns, merges and page setup) in its constant-memory mode, into a package of
// its own beside the target; the rows are written here, in order, straight into the final package
// (xlsx_package_writer.h), which takes the library's parts over as they are and deflates the
// worksheet in blocks side by side, so memory does not grow with the rows. The workbook goes to a
// temporary file beside the target, which takes the target's name only when complete and read back
// whole (session/temporary_file.h, xlsx_package_check.h). Every save appends a report to the
// log file.

#include <string>
#include <string_view>

#include "sheet/sheet.h"

namespace velmora::sheet {

class XlsxWriter {
public:
    explicit XlsxWriter(const Sheet& sheet) : m_sheet(sheet) {}

    // See Sheet::save.
    SaveResult save(const std::string& path, const std::string& logPath, const NameClaim& claim);

    // The width libxlsxwriter is to be given so that the workbook stores `width` characters:
    // it adds the cell padding itself and rounds to whole pixels of the default font.
    static double libraryWidth(double width);

    // A cell text as the workbook's XML may hold it: malformed UTF-8 and the code points XML
    // forbids become U+FFFD; control characters other than tab and line feed (a carriage return
    // too, which an XML reader would turn into a line feed) are written as the format's escape
    // "_xHHHH_", which readers turn back; a text "_xHHHH_" of the cell's own gets its underscore
    // escaped ("_x005F_") so that it stays as it is. Returns cString (the text itself, NUL-ended)
    // when none of that is needed, else scratch's content.
    static const char* xmlText(std::string_view text, const char* cString, std::string& scratch);

private:
    const Sheet& m_sheet;
};

}  // namespace velmora::sheet

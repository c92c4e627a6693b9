#pragma once
// Saves a Sheet as an Excel 97-2003 workbook: BIFF8 records in a Compound File, one worksheet.
//
// Only the used area is written: the cells that were set from column 1 and row 1 on (the
// sheet's header row and column stay out), and the spans; sheet row r is workbook row r - 1.
// Before anything is written the used area is checked against the format's limits
// (workbook_format.h); a sheet beyond them is refused with a German message and no file is
// created.
//
// Globals substream (built in memory, its size is needed for the sheet's offset):
//   BOF CODEPAGE(1200) WINDOW1 FONT... FORMAT... XF(16 style/default + cell XFs) STYLE
//   BOUNDSHEET [SUPBOOK EXTERNSHEET NAME(Print_Titles)] SST CONTINUE... EXTSST EOF
// Fonts 0-3 are Arial 10; the cells' other fonts follow from index 5 (index 4 does not exist
// in the format). Cell XFs are unique per (font, number format, alignment).
// Worksheet substream (streamed to the file in chunks):
//   BOF [WSBOOL SETUP] DEFCOLWIDTH COLINFO... DIMENSIONS, blocks of 32 rows (ROW records, then
//   their cells), WINDOW2 [PANE] MERGEDCELLS... EOF
// The cells of a span that the sheet does not hold are written as blanks in the format of the
// span's first cell. The page layout (PageLayout) goes into WSBOOL and SETUP (orientation, fit
// to pages, A4), the Print_Titles name (rows repeated on every page) and PANE (frozen rows and
// columns); a sheet without one writes none of these records.
// The workbook goes to a temporary file beside the target (velmora::TemporaryFile), which takes
// its name only when complete, as the caller's NameClaim says. Every save appends a report to
// the log file, which must be a regular file (velmora::appendToRegularFile).

#include <cstdint>
#include <string>
#include <string_view>

#include "sheet/sheet.h"

namespace velmora::sheet {

class BiffBuffer;
class CompoundFileWriter;

class XlsWriter {
public:
    static constexpr size_t kMaxSheetName = 31;

    explicit XlsWriter(const Sheet& sheet) : m_sheet(sheet) {}

    // See Sheet::saveAsExcel.
    SaveResult save(const std::string& path, const std::string& logPath, const NameClaim& claim);

    // The worksheet name the format allows for wanted: []:*?/\ become "_", control characters
    // a blank, an apostrophe at either end "_", cut to 31 characters; "Tabelle1" when empty.
    static std::string validSheetName(std::string_view wanted);
    // The Excel number format code of a cell format ("General" for text cells).
    static std::string formatCode(const CellFormat& format, const FormatTable& table);

private:
    struct Plan;  // what the workbook will hold, found before anything is written
    struct Clamped {
        bool widths = false;
        bool heights = false;
    };

    Plan plan() const;  // throws velmora::Failure (and logs) for a sheet beyond the limits
    void addSpanBlanks(Plan& plan) const;
    BiffBuffer globals(const Plan& plan) const;
    Clamped writeWorksheet(const Plan& plan, CompoundFileWriter& file) const;

    const Sheet& m_sheet;
    std::string m_path;
    std::string m_logPath;
};

}  // namespace velmora::sheet

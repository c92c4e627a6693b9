#pragma once
// Sheet generation: reads the statements of one run from the host database and lays the sales
// list out in the export dialog's sheet, then saves it as an .xls or .xlsx workbook with the
// log file "Log.txt" beside it. Every step is a line of the progress list.
//
// Layout: with a headline row 1 holds it (A1, Arial 12 bold italic, spanning the used columns),
// captions (Arial 10 bold, right-aligned) stand in row 2 and the lines start in row 3; without
// a headline captions are in row 1 and lines start in row 2. Columns by postal code: "PLZ",
// "Umsatz Netto", one per product class; per order: "Kunde-Suchbegriff", "Kunden-ID",
// "Auftagsnr.", "Umsatz Netto", one per class. Each column is as wide as its widest text plus 1;
// a headline wider than all columns together widens one more column by the missing width plus
// 1 and spans it too; the headline row is as high as its tallest text plus 5.
//
// A list that cannot fit one worksheet of the chosen format (sheet/workbook_format.h) is refused
// with a message as soon as its size is known, before the sheet is built and anything is written;
// closing the record sets then ends the statements still running (the host database reads a
// statement while the caller goes on and stops it when its record set is closed).

#include <cstdint>
#include <functional>
#include <string>

#include "export/export_outcome.h"
#include "session/temporary_file.h"
#include "session/value.h"
#include "sheet/workbook_format.h"

namespace velmora::ui {
class CheckBox;
class Form;
}  // namespace velmora::ui
namespace velmora::sheet {
class Sheet;
struct PageLayout;
}  // namespace velmora::sheet

namespace velmora::exporter {

struct ExportCriteria;
class ProgressList;

// What generateExcelFile works on: controls of the export dialog, its criteria and progress list.
struct SheetGenerationControls {
    ui::Form& form;  // owner of the message boxes; its toolkit shows the hourglass
    ui::CheckBox& chkNoHeadline;
    ui::CheckBox& chkCharts;  // checked: an .xlsx gets the worksheet "Auswertung"
    sheet::Sheet& fpSpread1;
    ProgressList& progress;
    ExportCriteria& criteria;             // SelProdClses is rebuilt by every run
    std::function<void()> transferPClss;  // names the classes of SelProdClses
};

class ExcelFileGenerator {
public:
    explicit ExcelFileGenerator(SheetGenerationControls dialog);

    // One run. True when the workbook was written; false when no data was found, the list does
    // not fit a worksheet, the name claim refused a name that another run took meanwhile (a
    // refusal), a signal stopped it, or a failure stopped the run (reported for "generateExcelFile"
    // and shown as the progress line "Fehler: <description> (<number>)").
    bool generateExcelFile(const std::string& MainSql, const std::string& ClassAmountSql,
                           const std::string& TargetFile, int16_t OutputForm, const Value& Headline,
                           const std::string& TargetDir, const std::string& ClassListSql,
                           sheet::WorkbookFormat Format = sheet::WorkbookFormat::Xls);

    // The message that refuses a list of `lines` lines (with `captionRows` rows above them) in
    // `columns` columns for the format: the worksheet's limit, then what to do. An .xls list that
    // an .xlsx would hold gets largerFormatHint. Empty when the list fits a worksheet.
    static std::string tooLargeMessage(sheet::WorkbookFormat format, int64_t lines,
                                       int32_t captionRows, int64_t columns,
                                       const std::string& largerFormatHint);
    // How the dialog and the command line ask for the larger format.
    static inline const std::string kDialogLargerFormatHint =
        "Eine Excel-Arbeitsmappe (.xlsx) nimmt die Umsatzliste auf: Wählen Sie dafür unter "
        "„Ausgabe“ das Format "
        "„Excel-Arbeitsmappe (.xlsx)“.";
    static inline const std::string kCommandLargerFormatHint =
        "Eine Excel-Arbeitsmappe (.xlsx) nimmt die Umsatzliste auf: Rufen Sie den Export dafür mit "
        "--format xlsx auf.";
    void setLargerFormatHint(std::string hint) { m_largerFormatHint = std::move(hint); }

    // How the list prints: landscape A4, rows 1 .. captionRow atop every page, "Seite &P von &N"
    // in the footer; one page wide when the lines' text (kListTextPoints) keeps at least
    // kMinPrintedTextPoints scaled to it, else at full size across several pages with columns
    // 1 .. keyColumns left of every page. Frozen down to the captions in the window.
    static sheet::PageLayout printLayout(const sheet::Sheet& s, int32_t captionRow,
                                         int32_t keyColumns);
    static constexpr double kListTextPoints = 10.0;
    static constexpr double kMinPrintedTextPoints = 8.0;

    // How the next run's workbook takes its name (see velmora::NameClaim): by default only a
    // free name, never a file another run wrote meanwhile.
    void setNameClaim(NameClaim claim) { m_claim = std::move(claim); }
    // The name the last written workbook took: TargetFile or a later name of the claim.
    const std::string& savedFile() const { return m_savedFile; }
    // How the last run ended: Written, NoData, TooLarge, FileKept (the name claim refused a
    // name), Failed or Stopped.
    ExportOutcome outcome() const { return m_outcome; }

private:
    SheetGenerationControls m_dialog;
    NameClaim m_claim = NameClaim::newName();
    std::string m_savedFile;
    ExportOutcome m_outcome = ExportOutcome::NotRun;
    std::string m_largerFormatHint = kDialogLargerFormatHint;
};

}  // namespace velmora::exporter

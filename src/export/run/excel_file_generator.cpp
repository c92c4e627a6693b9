#include "export/run/excel_file_generator.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "export/export_criteria.h"
#include "export/message_boxes.h"
#include "export/run/list_evaluation.h"
#include "export/run/progress_list.h"
#include "export/run/sheet_row_writer.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "session/stop_request.h"
#include "sheet/sheet.h"
#include "sheet/workbook_format.h"
#include "ui/check_box.h"
#include "ui/form.h"
#include "ui/hourglass.h"

namespace velmora::exporter {
namespace {

std::unique_ptr<hostapi::Recordset> openRecordset(const std::string& sql) {
    std::unique_ptr<hostapi::Recordset> rs = session::hostDatabase().OpenRecordset(sql);
    // A null result turns into a failure here, so callers may use the pointer without a test of
    // their own.
    if (!rs) {
        throw Failure(FailureCategory::Database, failure_number::kDatabase,
                      "Die Datenbank hat für die Abfrage keine Datensatzgruppe geliefert.");
    }
    return rs;
}

// A class code's text as the class list has it (ValueToText), without a conversion for the
// usual whole numbers and texts.
std::string codeText(const Value& code) {
    if (code.kind() == Value::Kind::Integer) return std::to_string(code.integer());
    if (code.isText()) return code.text();
    return session::supportServices().ValueToText(code);
}

// Orders codes as a reader expects them: whole numbers by their value, then texts.
struct CodeOrder {
    static std::pair<bool, long long> number(std::string_view text) {
        long long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return {error == std::errc() && end == text.data() + text.size(), value};
    }
    bool operator()(const std::string& a, const std::string& b) const {
        const auto [aIsNumber, aValue] = number(a);
        const auto [bIsNumber, bValue] = number(b);
        if (aIsNumber != bIsNumber) return aIsNumber;
        if (aIsNumber && aValue != bValue) return aValue < bValue;
        return a < b;
    }
};

// The classes that have amounts in the class-amount record set but are not in the class list:
// a class whose amounts make 0 over the whole list (an order and its credit note, in two lines)
// is left out of the list by its HAVING, while its lines have amounts of it. Walks the record
// set once from its first row (where a new record set stands) and leaves it there: 7 ms by
// postal code, 25-32 ms per order on 1,000,000 positions (seed 7), beside seconds of reading.
std::set<std::string, CodeOrder> unlistedClasses(hostapi::Recordset& classAmounts,
                                                 const SelectionTable& classes) {
    std::unordered_set<std::string> listed;
    for (int32_t k = 1; k <= classes.lastRow(); ++k)
        listed.insert(classes.cell(k, run_class_column::kCode));
    std::set<std::string, CodeOrder> unlisted;
    std::string previous;
    bool walked = false;
    for (; !classAmounts.IsEOF(); classAmounts.MoveNext(), walked = true) {
        std::string code = codeText(classAmounts.Field("PrAmProductClass"));
        if (code == previous) continue;
        if (!listed.count(code)) unlisted.insert(code);
        previous = std::move(code);
    }
    if (walked) classAmounts.MoveFirst();
    return unlisted;
}

// Ends the progress list of a run when the run is left, on every path.
class ProgressEnd {
public:
    explicit ProgressEnd(ProgressList& progress) : m_progress(progress) {}
    // Where the run ends early with a message box, InfoReady has already been called before the
    // box opened, so this is a second call that InfoReady has to bear.
    ~ProgressEnd() { m_progress.InfoReady(); }
    ProgressEnd(const ProgressEnd&) = delete;
    ProgressEnd& operator=(const ProgressEnd&) = delete;

private:
    ProgressList& m_progress;
};

void captionCell(sheet::Sheet& s, int32_t col, int32_t row, const std::string& caption) {
    // The cell is selected first because the setters that follow take no position.
    s.selectCell(col, row);
    s.setFontName("Arial");
    s.setFontSize(10);
    s.setFontBold(true);
    s.setFontItalic(false);
    s.setCellType(sheet::CellType::Text);
    s.setHAlign(sheet::HAlign::Right);
    s.setValue(caption);
}

}  // namespace

sheet::PageLayout ExcelFileGenerator::printLayout(const sheet::Sheet& s, int32_t captionRow,
                                                  int32_t keyColumns) {
    // Printed, the list keeps its captions (and headline) atop every page, in landscape; in
    // the window they stay in view while the lines scroll. One page wide as long as the lines'
    // text keeps kMinPrintedTextPoints that way; a wider list prints at full size across as many
    // pages as it needs, its key columns and "Umsatz Netto" left of every page.
    double printedWidth = 0;
    for (const auto& [col, width] : s.colWidths()) {
        if (col >= 1) printedWidth += sheet::printedColumnWidth(width);
    }
    const double scale = std::min(1.0, sheet::kA4LandscapePrintWidth / printedWidth);
    sheet::PageLayout layout;
    layout.landscape = true;
    layout.titleRowFirst = 1;
    layout.titleRowLast = captionRow;
    layout.frozenRows = captionRow;
    layout.footer = "&CSeite &P von &N";
    if (kListTextPoints * scale >= kMinPrintedTextPoints) {
        layout.fitPagesWide = 1;
    } else {
        layout.titleColFirst = 1;
        layout.titleColLast = keyColumns;
    }
    return layout;
}

std::string ExcelFileGenerator::tooLargeMessage(sheet::WorkbookFormat format, int64_t lines,
                                                int32_t captionRows, int64_t columns,
                                                const std::string& largerFormatHint) {
    const sheet::SheetUse use{lines + captionRows, columns};
    std::string refusal = sheet::limitRefusal(format, use);
    if (refusal.empty()) return refusal;
    std::string advice;
    if (format == sheet::WorkbookFormat::Xls && sheet::fits(sheet::WorkbookFormat::Xlsx, use)) {
        advice = largerFormatHint;
    } else if (use.rows > sheet::worksheetLimits(format).maxRows) {
        advice =
            "Bitte schränken Sie die Kriterien ein (z. B. einen kürzeren Zeitraum, einen kleineren "
            "PLZ-Bereich "
            "oder weniger Kundengruppen) und exportieren Sie die Umsatzliste in mehreren Teilen.";
    } else {
        advice =
            "Bitte schränken Sie die Summen über Produktklassen auf weniger Produktklassen ein.";
    }
    return refusal + "\r\n\r\n" + advice;
}

ExcelFileGenerator::ExcelFileGenerator(SheetGenerationControls dialog)
    : m_dialog(std::move(dialog)) {}

bool ExcelFileGenerator::generateExcelFile(const std::string& MainSql,
                                           const std::string& ClassAmountSql,
                                           const std::string& TargetFile, int16_t OutputForm,
                                           const Value& Headline, const std::string& TargetDir,
                                           const std::string& ClassListSql,
                                           sheet::WorkbookFormat Format) {
    // SIGINT and SIGTERM stop the run at its next step instead of ending the process in the
    // middle of a file; once the run has cleaned up, the signal goes on (see stop_request.h).
    session::StopOnSignals stopOnSignals(session::StopOnSignals::AfterStop::Redeliver);
    ui::Hourglass hourglass(m_dialog.form.toolkit());
    m_savedFile.clear();
    m_outcome = ExportOutcome::Failed;  // unless the run ends otherwise
    ProgressList& progress = m_dialog.progress;
    sheet::Sheet& s = m_dialog.fpSpread1;
    SelectionTable& classes = m_dialog.criteria.SelProdClses;
    const bool perOrder = SheetRowWriter::perOrder(OutputForm);

    std::unique_ptr<hostapi::Recordset> mainRs;
    std::unique_ptr<hostapi::Recordset> classRs;
    bool result = false;

    ProgressEnd progressEnd(progress);  // runs before the hourglass goes
    try {
        progress.InitializeLst();
        progress.InfoLine("Erzeuge Umsatzliste ...", false);
        progress.InfoLine("Öffnen der Quelldaten ...", false);
        session::throwIfStopRequested();

        mainRs = openRecordset(MainSql);
        if (!ClassAmountSql.empty()) classRs = openRecordset(ClassAmountSql);
        classes.reset();

        // Ends with the closing step: the record sets that were opened are closed.
        auto closeRecordsets = [&] {
            mainRs->CloseMe();
            if (classRs) classRs->CloseMe();
        };

        if (mainRs->IsEOF()) {
            progress.InfoLine("-- Keine Daten gefunden --", false);
            progress.InfoReady();
            m_outcome = ExportOutcome::NoData;
            m_dialog.form.msgBox(boxes::noData());
            closeRecordsets();
            return false;
        }

        session::throwIfStopRequested();
        progress.InfoLine("Ermitteln der Datenmenge...", false);
        mainRs->MoveLast();
        const int32_t R = mainRs->RecordCount();
        mainRs->MoveFirst();

        const bool withHeadline = m_dialog.chkNoHeadline.value() == ui::kUnchecked;
        const int32_t captionRow = withHeadline ? 2 : 1;
        // The statements still running are stopped before the user reads why.
        auto refuse = [&](const std::string& message) {
            progress.InfoLine(
                "-- Export abgebrochen: Die Datenmenge passt nicht in ein Excel-Sheet --", false);
            closeRecordsets();
            progress.InfoReady();
            m_outcome = ExportOutcome::TooLarge;
            m_dialog.form.msgBox(boxes::tooLarge(message));
            return false;
        };
        if (std::string message = tooLargeMessage(Format, R, captionRow, 0, m_largerFormatHint);
            !message.empty()) {
            return refuse(message);
        }

        int32_t C = 0;
        if (classRs) {
            progress.InfoLine("Ermitteln der Produktklassen...", false);
            std::unique_ptr<hostapi::Recordset> listRs = openRecordset(ClassListSql);
            for (; !listRs->IsEOF(); listRs->MoveNext()) {
                const int32_t row = classes.appendRow();
                classes.setCell(
                    row, run_class_column::kCode,
                    session::supportServices().ValueToText(listRs->Field("PrAmProductClass")));
            }
            C = listRs->RecordCount();
            listRs->CloseMe();
            // Every class with amounts in the lines has its column, so that every line adds up:
            // the list's classes first, then those whose amounts make 0 over the whole list.
            for (const std::string& code : unlistedClasses(*classRs, classes)) {
                classes.setCell(classes.appendRow(), run_class_column::kCode, code);
                ++C;
            }
            if (m_dialog.transferPClss) m_dialog.transferPClss();
        }

        std::vector<std::string> captions;
        if (perOrder) {
            captions = {"Kunde-Suchbegriff", "Kunden-ID", "Auftagsnr.", "Umsatz Netto"};
        } else {
            captions = {"PLZ", "Umsatz Netto"};
        }
        const int32_t fixedColumns = static_cast<int32_t>(captions.size());
        for (int32_t k = 1; k <= classes.lastRow(); ++k)
            captions.push_back(classes.cell(k, run_class_column::kDescription));
        const int32_t m = fixedColumns + C;
        if (std::string message = tooLargeMessage(Format, R, captionRow, m, m_largerFormatHint);
            !message.empty()) {
            return refuse(message);
        }

        progress.InfoLine("Initialisiere Excel-Sheet...", false);
        s.reset();
        s.setMaxCols(C + (perOrder ? 504 : 502));
        s.setMaxRows(R + 502);
        if (withHeadline) {
            // The component's own header row carries the captions as well (it is not saved).
            std::string header = perOrder ? "Kunde-Suchbegriff\tKunden-ID\tAuftagsnr.\tGesamt-Netto"
                                          : "PLZ\tUmsatz-Netto";
            for (int32_t k = 1; k <= classes.lastRow(); ++k)
                header += "\t" + classes.cell(k, run_class_column::kDescription);
            s.selectBlock(0, 0, m - 1, 0);
            s.fillBlock(header);
        }

        // Captions: j = 1 .. m. Classes the list has beyond the captions (C > rows) keep none.
        for (int32_t j = 1; j <= m && j <= static_cast<int32_t>(captions.size()); ++j) {
            captionCell(s, j, captionRow, captions[static_cast<std::size_t>(j - 1)]);
        }

        SheetRowWriter writer(s, classes);
        int32_t LineNo = 1;
        const std::string total = std::to_string(R);
        while (!mainRs->IsEOF()) {
            session::throwIfStopRequested();
            progress.InfoLine(
                "Exportiere Datensatz " + std::to_string(LineNo) + " von " + total + "...", true);
            s.setRow(LineNo + captionRow);
            writer.InsertLineInSpread(*mainRs, classRs.get(), OutputForm);
            ++LineNo;
            mainRs->MoveNext();
        }
        progress.InfoLine(total + " Datensätze in Excel-Sheet übertragen", true);
        // The lines are in the sheet: the statements' rows go before the workbook is saved, so
        // that the save's buffers take their place instead of adding to them.
        closeRecordsets();

        progress.InfoLine("Formatiere Excel-Sheet...", false);
        double totalWidth = 0;
        for (int32_t j = 1; j <= m; ++j) {
            const double w = s.widestTextWidth(j);
            s.setColWidth(j, w + 1);
            totalWidth += w + 1;
        }

        if (withHeadline) {
            s.selectCell(1, 1);
            s.setFontName("Arial");
            s.setFontSize(12);
            s.setFontBold(true);
            s.setFontItalic(true);
            s.setCellType(sheet::CellType::Text);
            s.setHAlign(sheet::HAlign::Left);
            s.setValue(Headline.toText());
            const double h = s.tallestTextHeight(1);
            const double w1 = s.widestTextWidth(1);
            if (w1 <= totalWidth) {
                s.addCellSpan(1, 1, m, 1);
            } else {
                s.setColWidth(m + 1, w1 - totalWidth + 1);
                s.addCellSpan(1, 1, m + 1, 1);
            }
            s.setRowHeight(1, h + 5);
        }
        s.setPageLayout(printLayout(s, captionRow, fixedColumns));
        if (Format == sheet::WorkbookFormat::Xlsx && m_dialog.chkCharts.value() == ui::kChecked) {
            s.setEvaluation(evaluateList(s, captionRow, R + captionRow, perOrder, fixedColumns, m));
        }

        progress.InfoLine("Speichere Excel-Sheet in Datei '" + TargetFile + "'...", false);
        sheet::SaveResult saved;
        try {
            saved = s.save(Format, TargetFile,
                           (std::filesystem::path(TargetDir) / "Log.txt").string(), m_claim);
        } catch (const Failure& taken) {
            // Another run took the name after this one looked: an existing file, not a fault.
            if (taken.number() != failure_number::kFileExists) throw;
            progress.InfoLine("-- Export abgebrochen: " + taken.description() + " --", false);
            progress.InfoReady();
            m_outcome = ExportOutcome::FileKept;
            m_dialog.form.msgBox(boxes::nameTaken(taken.description()));
            return false;
        }
        m_savedFile = saved.path;
        if (saved.path != TargetFile) {
            progress.InfoLine(
                "Der Dateiname war inzwischen vergeben; gespeichert in Datei '" + saved.path + "'",
                false);
        }
        if (!saved.logWritten)
            progress.InfoLine("Hinweis: Protokoll nicht geschrieben: " + saved.logProblem, false);
        progress.InfoLine("-- Export erfolgreich --", false);
        result = true;
        m_outcome = ExportOutcome::Written;
    } catch (const session::RunStopped& stopped) {
        m_outcome = ExportOutcome::Stopped;
        // Not a failure: the record sets close with their objects, the temporary workbook has
        // gone with the writer, a file that was to be replaced is untouched.
        progress.InfoLine("-- Export abgebrochen (" + session::signalName(stopped.signal) + ") --",
                          false);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        reportFailure(kModuleName, "generateExcelFile", error);
        const Failure failure = currentFailure(error);
        progress.InfoLine(
            "Fehler: " + failure.description() + " (" + std::to_string(failure.number()) + ")",
            false);
    }
    return result;
}

}  // namespace velmora::exporter

#pragma once
// The export run behind the export dialog's buttons: "&Exportieren" runs one export from
// committing pending grid edits to the final message, "&Schließen" closes the dialog; the
// export directory is taken from the dialog or chosen through the support library and
// remembered under "SalesStatistic"/"ExportDir"; the workbook is an .xls or an .xlsx as chosen
// under "Ausgabe"; the target file gets the overwrite question (Yes overwrites, No takes the
// first free "_n" name, Cancel stops). Yes replaces the file found only when the new workbook
// is complete.
//
// ExportRun owns the progress list and the sheet generation of the dialog it is built for and
// works on the dialog's controls through references; the dialog's procedures of the same
// names forward here.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "export/export_criteria.h"
#include "export/export_outcome.h"
#include "export/run/excel_file_generator.h"
#include "export/run/progress_list.h"
#include "session/temporary_file.h"

namespace velmora::ui {
class DataGrid;
class ListBox;
class TabControl;
}  // namespace velmora::ui

namespace velmora::exporter {

// What the run works on: the export dialog's criteria and the controls it reads and fills.
struct ExportDialogControls {
    ExportCriteria& criteria;
    CriteriaControls controls;  // the criteria controls, txtTargetDir and the dialog itself
    ui::ListBox& List1;
    ui::TabControl& SSTab1;
    ui::DataGrid& SSDBGrid1;
    ui::DataGrid& SSDBGrid2;
    sheet::Sheet& fpSpread1;
    std::function<void()> transferPClss;
};

// One export made ready: what the query builder gave and where its workbook goes.
struct PreparedExport {
    std::string MainSql;
    std::string ClassAmountSql;
    std::string ClassListSql;
    std::string FileNamePart;  // as the query builder made it
    int16_t OutputForm = 0;
    std::string Headline;
    std::string directory;                                      // the prepared export directory
    sheet::WorkbookFormat Format = sheet::WorkbookFormat::Xls;  // as chosen under "Ausgabe"
    std::string FileName;  // directory / safe FileNamePart + ".xls" or ".xlsx"
    // When FileName is taken by another run before the workbook is complete: the next free
    // "_n" name after this n is taken instead; -1 stops the run (the name is never replaced).
    int32_t nextFreeAfter = -1;
    // After "Yes" in the overwrite question: the file found, which the complete workbook
    // replaces (and only while it is still that file). Until then it stays as it is, so that a
    // run that finds no data, is refused, fails or is stopped keeps it.
    std::optional<std::filesystem::path> replacedPath;
    std::optional<FileIdentity> replacedFile;
};

class ExportRun {
public:
    static inline const std::string kChoosePrompt =
        "Wählen Sie bitte das Verzeichnis für den Export:";

    explicit ExportRun(ExportDialogControls dialog);

    // Index 0 "&Exportieren": ExportData, then on success the final message and StoreSettings;
    // any other index "&Schließen": unloads the dialog.
    void cmdFunctions_Click(int16_t Index);
    // One run; true when the workbook was written. FileName gets the target file name. How it
    // ended is lastOutcome().
    bool ExportData(std::string& FileName);
    // The export directory: txtTargetDir when it passes the directory test, else SetNewTarget.
    std::string GetTarget();
    // Asks for a new export directory; shows and stores it when it passes the directory test.
    std::string SetNewTarget();
    void Command1_Click();

    // The first steps of a run: pending grid edits committed, CheckInput, GenerateSQL. False
    // when one of them stops the run (each has said why; lastOutcome() tells it).
    bool buildStatements(PreparedExport& prepared);
    // buildStatements, then the directory (GetTarget, PrepareDirectory) and the target file
    // name, without asking about an existing file. False when a step stops the run (a missing
    // directory without a message).
    bool prepareRun(PreparedExport& prepared);

    ProgressList& progress() { return m_progress; }
    ExcelFileGenerator& generator() { return m_generator; }

    // StoreSettings after a successful export (on by default; the command line turns it off
    // unless asked to remember).
    void setRememberCriteria(bool remember) { m_rememberCriteria = remember; }
    bool rememberCriteria() const { return m_rememberCriteria; }
    // A target that was free when the run looked and is taken before the workbook is complete:
    // true takes the next free "_n" name, false (the default) stops the run with a message.
    // After "No" in the overwrite question the next free name is always taken; after "Yes"
    // never (only the file that was found may be replaced).
    void setNextFreeNameWhenTaken(bool next) { m_nextFreeNameWhenTaken = next; }
    // Whether the file found may be replaced, asked after "Yes" (mayReplaceFile by default;
    // tests put a refusing one here).
    void setReplaceCheck(std::function<bool(const std::filesystem::path&)> check) {
        m_mayReplace = std::move(check);
    }

    // The outcome of the last press of "&Exportieren".
    ExportOutcome lastOutcome() const { return m_lastOutcome; }
    bool lastExportSucceeded() const { return m_lastOutcome == ExportOutcome::Written; }
    const std::string& lastFileName() const { return m_lastFileName; }

private:
    // The overwrite question for an existing target; false when the run stops.
    bool settleExistingFile(PreparedExport& prepared);
    // How the workbook takes its name: FileName only while it is free, then the next free names
    // when `prepared` allows them, or in place of the file found after "Yes".
    static NameClaim nameClaim(const PreparedExport& prepared);

    ExportDialogControls m_dialog;
    ProgressList m_progress;
    ExcelFileGenerator m_generator;
    bool m_rememberCriteria = true;
    bool m_nextFreeNameWhenTaken = false;
    std::function<bool(const std::filesystem::path&)> m_mayReplace;
    ExportOutcome m_lastOutcome = ExportOutcome::NotRun;
    std::string m_lastFileName;
};

}  // namespace velmora::exporter

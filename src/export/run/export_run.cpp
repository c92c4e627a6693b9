#include "export/run/export_run.h"

#include <system_error>

#include "export/criteria_settings.h"
#include "export/criteria_validation.h"
#include "export/message_boxes.h"
#include "export/query_builder.h"
#include "export/run/target_file.h"
#include "session/error_handler.h"
#include "session/failure.h"
#include "session/session.h"
#include "session/system_error.h"
#include "session/user_directories.h"
#include "ui/data_grid.h"
#include "ui/form.h"
#include "ui/text_box.h"

namespace velmora::exporter {
namespace {

namespace fs = std::filesystem;

}  // namespace

ExportRun::ExportRun(ExportDialogControls dialog)
    : m_dialog(std::move(dialog)),
      m_progress(m_dialog.List1, m_dialog.SSTab1),
      m_generator(SheetGenerationControls{m_dialog.controls.form, m_dialog.controls.chkNoHeadline,
                                          m_dialog.controls.chkCharts, m_dialog.fpSpread1,
                                          m_progress, m_dialog.criteria, m_dialog.transferPClss}),
      m_mayReplace(mayReplaceFile) {}

void ExportRun::cmdFunctions_Click(int16_t Index) {
    trapped(kModuleName, "cmdFunctions_Click", [&] {
        if (Index != 0) {
            m_dialog.controls.form.unload();
            return;
        }
        m_lastFileName.clear();
        std::string FileName;
        const bool ok = ExportData(FileName);
        m_lastFileName = FileName;
        if (!ok) return;
        // Remembered before the message waits for its "OK": a run ended meanwhile (a logout, a
        // signal) has still remembered what it wrote, for the next dialog and a run with --last.
        if (m_rememberCriteria) StoreSettings(m_dialog.criteria, m_dialog.controls);
        m_dialog.controls.form.msgBox(boxes::exported(FileName));
    });
}

bool ExportRun::buildStatements(PreparedExport& prepared) {
    ExportCriteria& criteria = m_dialog.criteria;
    if (criteria.GroupGridPending) m_dialog.SSDBGrid1.update();
    criteria.GroupGridPending = false;
    if (criteria.ProdClsGridPending) m_dialog.SSDBGrid2.update();
    criteria.ProdClsGridPending = false;

    if (!CheckInput(criteria, m_dialog.controls, &m_lastOutcome)) return false;
    if (!GenerateSQL(criteria, m_dialog.controls, prepared.MainSql, prepared.ClassAmountSql,
                     prepared.FileNamePart, prepared.OutputForm, prepared.Headline,
                     prepared.ClassListSql)) {
        m_lastOutcome = ExportOutcome::Failed;  // the query builder has reported why
        return false;
    }
    return true;
}

bool ExportRun::prepareRun(PreparedExport& prepared) {
    if (!buildStatements(prepared)) return false;
    std::string dir = GetTarget();
    if (!passesDirectoryTest(dir)) {
        m_lastOutcome = ExportOutcome::NoDirectory;
        return false;
    }
    prepared.directory = session::supportServices().PrepareDirectory(dir);
    prepared.Format = m_dialog.controls.optFileFormat[1].value() ? sheet::WorkbookFormat::Xlsx
                                                                 : sheet::WorkbookFormat::Xls;
    prepared.FileName = targetFileName(prepared.directory, safeFileNamePart(prepared.FileNamePart),
                                       0, prepared.Format)
                            .string();
    return true;
}

bool ExportRun::settleExistingFile(PreparedExport& prepared) {
    const fs::path target(prepared.FileName);
    std::optional<fs::path> present = findFileIgnoringCase(target);
    if (!present) {
        prepared.nextFreeAfter = m_nextFreeNameWhenTaken ? 0 : -1;
        return true;
    }
    prepared.nextFreeAfter = -1;
    const std::optional<FileIdentity> found = FileIdentity::of(*present);

    const std::string part = safeFileNamePart(prepared.FileNamePart);
    const ui::MsgResult answer =
        m_dialog.controls.form.msgBox(boxes::fileExists(prepared.FileName));
    switch (answer) {
        case ui::MsgResult::Yes:
            // The file found may differ from the target in letter case only: that is the one to
            // go; another spelling of the name beside it is another file on this file system and
            // stays. Only the file that was found goes: one put there while the question was
            // open (by another export, or saved anew by its user) is not what the user chose to
            // replace. It goes when the new workbook takes its place, not before: a run that
            // ends without a workbook leaves it as it was.
            if (FileIdentity::of(*present) != found) {
                m_dialog.controls.form.msgBox(boxes::fileChanged(prepared.FileName));
                m_lastOutcome = ExportOutcome::FileKept;
                return false;
            }
            if (!found) return true;  // gone meanwhile: the name is free again
            if (!m_mayReplace(*present)) {
                m_dialog.controls.form.msgBox(boxes::fileNotDeletable(prepared.FileName));
                m_lastOutcome = ExportOutcome::FileKept;
                return false;
            }
            prepared.replacedPath = *present;
            prepared.replacedFile = found;
            return true;
        case ui::MsgResult::No: {
            const std::optional<int32_t> free =
                firstFreeNumber(prepared.directory, part, 0, prepared.Format);
            if (!free) {
                throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                              "Es wurde kein freier Dateiname gefunden.");
            }
            prepared.FileName =
                targetFileName(prepared.directory, part, *free, prepared.Format).string();
            prepared.nextFreeAfter = *free;  // the names before it were taken when it was chosen
            return true;
        }
        default:
            m_lastOutcome = ExportOutcome::FileExists;
            return false;
    }
}

NameClaim ExportRun::nameClaim(const PreparedExport& prepared) {
    if (prepared.replacedFile) {
        return NameClaim::replaceFound(*prepared.replacedFile,
                                       *prepared.replacedPath == fs::path(prepared.FileName)
                                           ? fs::path()
                                           : *prepared.replacedPath);
    }
    if (prepared.nextFreeAfter < 0) return NameClaim::newName();
    // Names are taken one after the other: the one after the last name tried, skipping those
    // that exist in another letter case.
    auto next = [dir = prepared.directory, part = safeFileNamePart(prepared.FileNamePart),
                 format = prepared.Format,
                 tried = prepared.nextFreeAfter]() mutable -> std::optional<fs::path> {
        const std::optional<int32_t> n = firstFreeNumber(dir, part, tried, format);
        if (!n) return std::nullopt;
        tried = *n;
        return targetFileName(dir, part, *n, format);
    };
    return NameClaim::newName(std::move(next));
}

bool ExportRun::ExportData(std::string& FileName) {
    m_lastOutcome = ExportOutcome::Failed;  // unless a step says how the run ended
    return trapped(kModuleName, "ExportData", false, [&] {
        PreparedExport prepared;
        if (!prepareRun(prepared)) return false;
        FileName = prepared.FileName;
        if (!settleExistingFile(prepared)) return false;
        FileName = prepared.FileName;
        m_generator.setNameClaim(nameClaim(prepared));
        const bool written = m_generator.generateExcelFile(
            prepared.MainSql, prepared.ClassAmountSql, prepared.FileName, prepared.OutputForm,
            Value(prepared.Headline), prepared.directory, prepared.ClassListSql, prepared.Format);
        m_lastOutcome = m_generator.outcome();
        if (written) FileName = m_generator.savedFile();
        return written;
    });
}

std::string ExportRun::GetTarget() {
    return trapped(kModuleName, "GetTarget", std::string(), [&] {
        const std::string current = m_dialog.controls.txtTargetDir.text();
        if (current == defaultExportDirectory() && !passesDirectoryTest(current)) {
            // The folder shown to a user who has chosen none is made by the first export.
            std::error_code ec;
            createFolders(current, ec);
            if (ec) {
                throw Failure(FailureCategory::File, failure_number::kPathNotFound,
                              "Das Exportverzeichnis '" + current +
                                  "' kann nicht angelegt werden: " + session::systemErrorText(ec));
            }
        }
        if (passesDirectoryTest(current)) return current;
        return SetNewTarget();
    });
}

std::string ExportRun::SetNewTarget() {
    return trapped(kModuleName, "SetNewTarget", std::string(), [&] {
        int32_t options = 0;
        std::string dir = session::supportServices().ChooseDirectory(
            m_dialog.controls.form.nativeWindow(), kChoosePrompt, options,
            m_dialog.controls.txtTargetDir.text());
        if (!passesDirectoryTest(dir)) return std::string();
        m_dialog.controls.txtTargetDir.setText(dir);
        session::hostRegistry().SetKeyValue(hostapi::kHkeyCurrentUser, kSettingsSection,
                                            "ExportDir", Value(dir), hostapi::kValueText);
        return dir;
    });
}

void ExportRun::Command1_Click() {
    trapped(kModuleName, "Command1_Click", [&] { SetNewTarget(); });
}

}  // namespace velmora::exporter

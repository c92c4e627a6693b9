#include "export/run/export_run.h"

#include <system_error>

#include "export/criteria_settings.h"
#include "export/criteria_validation.h"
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

ExportRun::ExportRun(ExportRunParts parts)
    : m_parts(std::move(parts)),
      m_progress(m_parts.List1, m_parts.SSTab1),
      m_generator(SheetGenerationParts{m_parts.controls.form, m_parts.controls.chkNoHeadline,
                                       m_parts.fpSpread1, m_progress, m_parts.criteria,
                                       m_parts.transferPClss}),
      m_mayReplace(mayReplaceFile) {}

void ExportRun::cmdFunctions_Click(int16_t Index) {
    trapped(kModuleName, "cmdFunctions_Click", [&] {
        if (Index != 0) {
            m_parts.controls.form.unload();
            return;
        }
        m_lastSucceeded = false;
        m_lastFileName.clear();
        std::string FileName;
        const bool ok = ExportData(FileName);
        m_lastFileName = FileName;
        m_lastSucceeded = ok;
        if (!ok) return;
        m_parts.controls.form.msgBox(
            "Die Umsatzdaten wurden entsprechend Ihren Angaben in die Datei\r\n'" + FileName +
                "' exportiert!",
            ui::MsgButtons::OK, ui::MsgIcon::Information, "Information");
        if (m_rememberCriteria) StoreSettings(m_parts.criteria, m_parts.controls);
    });
}

bool ExportRun::buildStatements(RunPlan& plan) {
    ExportCriteria& criteria = m_parts.criteria;
    if (criteria.GroupGridPending) m_parts.SSDBGrid1.update();
    criteria.GroupGridPending = false;
    if (criteria.ProdClsGridPending) m_parts.SSDBGrid2.update();
    criteria.ProdClsGridPending = false;

    if (!CheckInput(criteria, m_parts.controls)) return false;
    if (!GenerateSQL(criteria, m_parts.controls, plan.MainSql, plan.ClassAmountSql,
                     plan.FileNamePart, plan.OutputForm, plan.Headline, plan.ClassListSql)) {
        return false;
    }
    return true;
}

bool ExportRun::prepareRun(RunPlan& plan) {
    if (!buildStatements(plan)) return false;
    std::string dir = GetTarget();
    if (!passesDirectoryTest(dir)) return false;
    plan.directory = session::supportServices().PrepareDirectory(dir);
    plan.Format = m_parts.controls.optFileFormat[1].value() ? sheet::WorkbookFormat::Xlsx
                                                            : sheet::WorkbookFormat::Xls;
    plan.FileName =
        targetFileName(plan.directory, safeFileNamePart(plan.FileNamePart), 0, plan.Format)
            .string();
    return true;
}

bool ExportRun::settleExistingFile(RunPlan& plan) {
    const fs::path target(plan.FileName);
    std::optional<fs::path> present = findFileIgnoringCase(target);
    if (!present) {
        plan.nextFreeAfter = m_nextFreeNameWhenTaken ? 0 : -1;
        return true;
    }
    plan.nextFreeAfter = -1;
    const std::optional<FileIdentity> found = FileIdentity::of(*present);

    const std::string part = safeFileNamePart(plan.FileNamePart);
    const ui::MsgResult answer = m_parts.controls.form.msgBox(
        "Die Datei '" + plan.FileName +
            "' existiert bereits. Soll Sie überschrieben werden?\r\n\r\n" +
            "Wenn Sie <Nein> wählen, so wird ein Dateiname erzeugt, zu dem noch keine Datei "
            "existiert und der Export "
            "durchgeführt.",
        ui::MsgButtons::YesNoCancel, ui::MsgIcon::Question, "Existierende Datei überschreiben?",
        ui::MsgDefault::Button2);
    switch (answer) {
        case ui::MsgResult::Yes:
            // The file found may differ from the target in letter case only: that is the one to
            // go; another spelling of the name beside it is another file on this file system and
            // stays. Only the file that was found goes: one put there while the question was
            // open (by another export, or saved anew by its user) is not what the user chose to
            // replace. It goes when the new workbook takes its place, not before: a run that
            // ends without a workbook leaves it as it was.
            if (FileIdentity::of(*present) != found) {
                m_parts.controls.form.msgBox(
                    "Die Datei '" + plan.FileName +
                        "' wurde inzwischen verändert; sie wird nicht überschrieben.",
                    ui::MsgButtons::OK, ui::MsgIcon::Exclamation, "Nicht möglich!");
                return false;
            }
            if (!found) return true;  // gone meanwhile: the name is free again
            if (!m_mayReplace(*present)) {
                m_parts.controls.form.msgBox(
                    "Die Datei '" + plan.FileName + "' konnte nicht gelöscht werden!",
                    ui::MsgButtons::OK, ui::MsgIcon::Exclamation, "Nicht möglich!");
                return false;
            }
            plan.replacedPath = *present;
            plan.replacedFile = found;
            return true;
        case ui::MsgResult::No: {
            const std::optional<int32_t> free =
                firstFreeNumber(plan.directory, part, 0, plan.Format);
            if (!free) {
                throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                              "Es wurde kein freier Dateiname gefunden.");
            }
            plan.FileName = targetFileName(plan.directory, part, *free, plan.Format).string();
            plan.nextFreeAfter = *free;  // the names before it were taken when it was chosen
            return true;
        }
        default:
            return false;
    }
}

NameClaim ExportRun::nameClaim(const RunPlan& plan) {
    if (plan.replacedFile) {
        return NameClaim::replaceFound(
            *plan.replacedFile,
            *plan.replacedPath == fs::path(plan.FileName) ? fs::path() : *plan.replacedPath);
    }
    if (plan.nextFreeAfter < 0) return NameClaim::newName();
    // Names are taken one after the other: the one after the last name tried, skipping those
    // that exist in another letter case.
    auto next = [dir = plan.directory, part = safeFileNamePart(plan.FileNamePart),
                 format = plan.Format,
                 tried = plan.nextFreeAfter]() mutable -> std::optional<fs::path> {
        const std::optional<int32_t> n = firstFreeNumber(dir, part, tried, format);
        if (!n) return std::nullopt;
        tried = *n;
        return targetFileName(dir, part, *n, format);
    };
    return NameClaim::newName(std::move(next));
}

bool ExportRun::ExportData(std::string& FileName) {
    return trapped(kModuleName, "ExportData", false, [&] {
        RunPlan plan;
        if (!prepareRun(plan)) return false;
        FileName = plan.FileName;
        if (!settleExistingFile(plan)) return false;
        FileName = plan.FileName;
        m_generator.setNameClaim(nameClaim(plan));
        const bool written = m_generator.generateExcelFile(
            plan.MainSql, plan.ClassAmountSql, plan.FileName, plan.OutputForm, Value(plan.Headline),
            plan.directory, plan.ClassListSql, plan.Format);
        if (written) FileName = m_generator.savedFile();
        return written;
    });
}

std::string ExportRun::GetTarget() {
    return trapped(kModuleName, "GetTarget", std::string(), [&] {
        const std::string current = m_parts.controls.txtTargetDir.text();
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
            m_parts.controls.form.nativeWindow(), kChoosePrompt, options,
            m_parts.controls.txtTargetDir.text());
        if (!passesDirectoryTest(dir)) return std::string();
        m_parts.controls.txtTargetDir.setText(dir);
        session::hostRegistry().SetKeyValue(hostapi::kHkeyCurrentUser, kSettingsSection,
                                            "ExportDir", Value(dir), hostapi::kValueText);
        return dir;
    });
}

void ExportRun::Command1_Click() {
    trapped(kModuleName, "Command1_Click", [&] { SetNewTarget(); });
}

}  // namespace velmora::exporter

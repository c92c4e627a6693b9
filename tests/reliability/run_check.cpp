/*
 * Runs the export dialog once to set up a known state, then compares a later run against it. The
 * constructor does a first export and snapshots the export folder, the settings file, the error
 * and message box counts and the process's open files and threads. A test then calls press() and
 * one of the expect methods, which read those snapshots and never refresh them, so they describe
 * the state after the first export however many presses follow.
 */
#include "run_check.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "session/session.h"

namespace velmora::reliability {

namespace {
// A directory that cannot be opened counts as 0, because the error code ends the loop instead of
// throwing. For /proc/self/fd the iterator's own descriptor is counted too, equally before and
// after, so comparisons still hold.
size_t entryCount(const char* dir) {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}
}  // namespace

FaultRun::FaultRun(std::shared_ptr<hostapi::Database> database, const fs::path& root,
                   ui::MsgResult answer, sheet::WorkbookFormat format)
    : exportDir(root / "Exporte"), settingsDir(root / "einstellungen") {
    fs::create_directories(exportDir);
    host = std::make_unique<HostUnderTest>(std::move(database), settingsDir);
    toolkit.setAnswer(ui::MessageId::FileExists, answer);
    dialog = loadedDialog(toolkit, exportDir);
    dialog->optFileFormat[format == sheet::WorkbookFormat::Xlsx ? 1 : 0].setValue(true);
    dialog->cmdFunctions_Click(0);
    // ADD_FAILURE records the failure without leaving the constructor, so the snapshots below are
    // taken even then.
    if (!dialog->exportRun().lastExportSucceeded()) {
        ADD_FAILURE() << "the first export failed: "
                      << (host->errorBox->lastShown() ? host->errorBox->lastShown()->ErrorText
                                                      : "");
    }
    // Only the file name is kept, since the folder snapshots are looked up by name.
    firstWorkbook = fs::path(dialog->exportRun().lastFileName()).filename().string();
    exportBefore = folderContent(exportDir);
    settingsBefore = fileContent(host->settings->filePath());
    errorsBefore = host->errorBox->shownCount();
    boxesBefore = shownBoxes(toolkit).size();
    filesBefore = entryCount("/proc/self/fd");
    threadsBefore = entryCount("/proc/self/task");
}

void FaultRun::press() { dialog->cmdFunctions_Click(0); }

void FaultRun::expectErrorPath(const std::string& procedure, const std::string& fragment) {
    expectUserSawError(procedure, fragment);
    expectDiskAsBefore();
}

void FaultRun::expectUserSawError(const std::string& procedure, const std::string& fragment) {
    EXPECT_FALSE(dialog->exportRun().lastExportSucceeded());
    // ASSERT leaves this method before lastShown() is dereferenced; expectErrorPath still goes on
    // to the disk checks.
    ASSERT_GT(host->errorBox->shownCount(), errorsBefore) << "no error dialog";
    const host::ShownError& shown = *host->errorBox->lastShown();
    EXPECT_EQ(shown.MODULNAME, "SalesStatistic");
    EXPECT_EQ(shown.ProcedurName, procedure);
    EXPECT_NE(shown.ErrorText.find(fragment), std::string::npos) << shown.ErrorText;
    if (procedure == "generateExcelFile") {
        EXPECT_EQ(dialog->exportRun().lastOutcome(), exporter::ExportOutcome::Failed);
        const auto& lines = dialog->List1.items();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("Fehler: ") != std::string::npos;
        })) << "no progress line with the failure";
    }
    EXPECT_FALSE(host->desktop->userInputDisabled()) << "host input left locked";
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default) << "hourglass left on";
    // Boxes below index boxesBefore belong to the first export and are skipped.
    for (size_t i = boxesBefore; i < shownBoxes(toolkit).size(); ++i)
        EXPECT_NE(shownBoxes(toolkit)[i].request.title, "Information")
            << "a failed run reported success";
}

void FaultRun::expectDiskAsBefore() {
    // Reads cancelled by the failure end on their own threads; give them a moment.
    for (int i = 0; i < 100 && (entryCount("/proc/self/task") > threadsBefore ||
                                entryCount("/proc/self/fd") > filesBefore);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The wait above lasts at most 100 * 20 ms = 2 s; what is still running or open then fails
    // here. Fewer than before is accepted.
    EXPECT_LE(entryCount("/proc/self/task"), threadsBefore) << "the failed run left threads behind";
    EXPECT_LE(entryCount("/proc/self/fd"), filesBefore) << "the failed run left files open";

    FolderContent after = folderContent(exportDir);
    FolderContent expected = exportBefore;
    // The log is left out of the name comparison only if both snapshots have it, so one that newly
    // appeared or vanished still fails below.
    if (after.count("Log.txt") && expected.count("Log.txt")) {
        // rfind from position 0 tests for a prefix: "a" may grow to "ab", but not become "b".
        EXPECT_EQ(after["Log.txt"].rfind(expected["Log.txt"], 0), 0u) << "the log lost its history";
        after.erase("Log.txt");
        expected.erase("Log.txt");
    }
    std::vector<std::string> names;
    for (const auto& [name, bytes] : after) names.push_back(name);
    std::vector<std::string> expectedNames;
    for (const auto& [name, bytes] : expected) expectedNames.push_back(name);
    EXPECT_EQ(names, expectedNames) << "the export directory holds other files than before";
    // A missing workbook was already reported by the name comparison; the check keeps operator[]
    // from inserting an empty entry.
    if (after.count(firstWorkbook)) {
        EXPECT_TRUE(after[firstWorkbook] == exportBefore[firstWorkbook])
            << "the earlier workbook changed";
    }
    EXPECT_TRUE(fileContent(host->settings->filePath()) == settingsBefore)
        << "the settings changed";
}

void FaultRun::expectSuccess() {
    EXPECT_TRUE(dialog->exportRun().lastExportSucceeded())
        << (host->errorBox->lastShown() ? host->errorBox->lastShown()->ErrorText : "");
    const fs::path written = dialog->exportRun().lastFileName();
    EXPECT_TRUE(fs::is_regular_file(written));
    // A run that wrote over the first workbook fails here, as its name would be the same.
    EXPECT_NE(written.filename().string(), firstWorkbook);
    EXPECT_TRUE(fileContent(exportDir / firstWorkbook) == exportBefore[firstWorkbook]);
    EXPECT_FALSE(host->desktop->userInputDisabled());
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
}

}  // namespace velmora::reliability

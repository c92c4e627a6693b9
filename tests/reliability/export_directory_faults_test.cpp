// The export directory failing under an export: read-only, deleted in the middle of the run,
// full, or taking only so many bytes of a file. The earlier workbook of the same criteria is in
// the directory, so every fault run meets the overwrite question first.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "file_permissions.h"
#include "private_mounts.h"
#include "run_check.h"
#include "host/db/open_database.h"
#include "test_support/xls_readers.h"

namespace velmora::reliability {
namespace {

std::shared_ptr<hostapi::Database> demoDatabase() {
    return host::openDatabase("sqlite:" + demoSqliteFile().string());
}

// Makes a folder read-only for the process: a read-only bind mount as root, its mode otherwise.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const fs::path& dir) : m_dir(dir), m_mount(Mount::readOnly(dir)) {
        if (!m_mount.mounted() && ::geteuid() != 0) {
            fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
            m_chmod = true;
        }
    }
    ~ReadOnlyFolder() {
        if (m_chmod) fs::permissions(m_dir, fs::perms::owner_all);
    }
    bool active() const { return m_mount.mounted() || m_chmod; }
    std::string why() const { return m_mount.error; }

private:
    fs::path m_dir;
    Mount m_mount;
    bool m_chmod = false;
};

// Every file of the process may grow to `bytes` only; a write beyond fails with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

struct ReadOnlyCase {
    const char* name;
    ui::MsgResult answer;
};

TEST(ExportDirectoryFault, ReadOnlyDirectory) {
    const ReadOnlyCase cases[] = {{"new name", ui::MsgResult::No},
                                  {"overwrite", ui::MsgResult::Yes}};
    for (const ReadOnlyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root("velmora-rel-dir");
        FaultRun run(demoDatabase(), root.path(), c.answer);
        ReadOnlyFolder readOnly(run.exportDir);
        if (!readOnly.active())
            GTEST_SKIP() << "cannot make a folder read-only for root: " << readOnly.why();
        run.press();
        if (c.answer == ui::MsgResult::No) {
            run.expectErrorPath("generateExcelFile", "");
        } else {
            // The old workbook cannot be deleted: the run says so and stops before writing.
            const auto boxes = shownBoxes(run.toolkit);
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().request.title, "Nicht möglich!");
            EXPECT_EQ(boxes.back().request.text, "Die Datei '" +
                                                     (run.exportDir / run.firstWorkbook).string() +
                                                     "' konnte nicht gelöscht werden!");
            EXPECT_EQ(run.host->errorBox->shownCount(), run.errorsBefore);
            EXPECT_FALSE(run.host->desktop->userInputDisabled());
            EXPECT_EQ(run.toolkit.mousePointer(), ui::MousePointer::Default);
            run.expectDiskAsBefore();
        }
    }
}

TEST(ExportDirectoryFault, DeletedInTheMiddleOfTheRun) {
    TempDir root("velmora-rel-dir");
    FaultRun run(demoDatabase(), root.path());
    const int first = run.host->database->opened() + 1;
    run.host->database->beforeOpen = [&](int number, const std::string&) {
        if (number == first + 1) fs::remove_all(run.exportDir);
    };
    run.press();
    run.host->database->beforeOpen = nullptr;
    run.expectUserSawError("generateExcelFile", "");
    EXPECT_FALSE(fs::exists(run.exportDir)) << "the workbook went somewhere else";
    EXPECT_TRUE(fileContent(run.host->settings->filePath()) == run.settingsBefore);
    // The next press finds no directory and asks for one; no answer ends the run quietly.
    const size_t boxes = shownBoxes(run.toolkit).size();
    run.press();
    EXPECT_FALSE(run.dialog->exportRun().lastExportSucceeded());
    EXPECT_EQ(shownBoxes(run.toolkit).size(), boxes);
    EXPECT_FALSE(fs::exists(run.exportDir));
}

TEST(ExportDirectoryFault, FullFileSystem) {
    TempDir root("velmora-rel-dir");
    FaultRun run(demoDatabase(), root.path());
    size_t used = 0;
    for (const auto& [name, bytes] : run.exportBefore) used += bytes.size();
    const size_t workbook = run.exportBefore.at(run.firstWorkbook).size();
    // Room for what is there and half a workbook more (tmpfs counts whole pages).
    Mount small = Mount::smallFileSystem(run.exportDir, ((used + workbook / 2) / 4096 + 2) * 4096);
    if (!small.mounted()) GTEST_SKIP() << "no small file system: " << small.error;
    for (const auto& [name, bytes] : run.exportBefore)
        std::ofstream(run.exportDir / name, std::ios::binary) << bytes;
    ASSERT_TRUE(folderContent(run.exportDir) == run.exportBefore);
    run.press();
    run.expectErrorPath("generateExcelFile", "");
}

// The uncompressed size of a workbook's worksheet, as Python's zipfile reads it; 0 when it cannot.
size_t worksheetXmlBytes(const fs::path& workbook) {
    const testing::CommandResult r = testing::runCommand(
        "python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo("
        "\"xl/worksheets/sheet1.xml\").file_size)' " +
        testing::shellQuote(workbook.string()));
    return r.status == 0 ? std::stoul(r.out) : 0;
}

// An .xlsx on a file system without room for the whole package (the worksheet is deflated as its
// rows are written, so the workbook needs about its own size, beside the library's small package of
// the other parts): every size short of it takes the error path and leaves no file behind and none
// open; with room for it, the workbook is written whole. With the evaluation the worksheet
// "Auswertung" has a row file of its own, which a failed close of the library's package leaves
// open to the writer to close.
struct NearlyFullCase {
    double room;  // x the workbook's size
    bool evaluation;
};

TEST(ExportDirectoryFault, XlsxOnANearlyFullFileSystem) {
    const NearlyFullCase cases[] = {{0.5, false}, {0.8, false}, {0.95, false},
                                    {3.0, false}, {0.5, true},  {3.0, true}};
    for (const NearlyFullCase& c : cases) {
        SCOPED_TRACE("room for " + std::to_string(c.room) + " workbooks" +
                     (c.evaluation ? ", with the evaluation" : ""));
        TempDir root("velmora-rel-dir");
        FaultRun run(demoDatabase(), root.path(), ui::MsgResult::No, sheet::WorkbookFormat::Xlsx);
        const size_t xml = worksheetXmlBytes(run.exportDir / run.firstWorkbook);
        ASSERT_GT(xml, 50'000u);
        size_t used = 0;
        for (const auto& [name, bytes] : run.exportBefore) used += bytes.size();
        const size_t workbook = run.exportBefore.at(run.firstWorkbook).size();
        const auto bytes = static_cast<size_t>(static_cast<double>(used) + c.room * workbook);
        Mount small = Mount::smallFileSystem(run.exportDir, (bytes / 4096 + 1) * 4096);
        if (!small.mounted()) GTEST_SKIP() << "no small file system: " << small.error;
        for (const auto& [name, content] : run.exportBefore)
            std::ofstream(run.exportDir / name, std::ios::binary) << content;
        ASSERT_TRUE(folderContent(run.exportDir) == run.exportBefore);
        run.dialog->chkCharts.setValue(c.evaluation ? ui::kChecked : ui::kUnchecked);
        run.press();
        if (c.room >= 3.0) {
            run.expectSuccess();
            EXPECT_EQ(worksheetXmlBytes(run.dialog->exportRun().lastFileName()), xml);
        } else {
            run.expectErrorPath("generateExcelFile", "konnte nicht geschrieben werden");
        }
    }
}

struct LimitCase {
    const char* name;
    double share;          // of the workbook's size
    ui::MsgResult answer;  // No: a new name beside the old workbook; Yes: it is to be replaced
};

TEST(ExportDirectoryFault, WriteFailsAfterSoManyBytes) {
    const LimitCase cases[] = {{"first byte", 0.0, ui::MsgResult::No},
                               {"one sector", 512.0, ui::MsgResult::No},
                               {"half", 0.5, ui::MsgResult::No},
                               {"all but the last byte", 0.9999, ui::MsgResult::No},
                               {"half, overwriting", 0.5, ui::MsgResult::Yes}};
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root("velmora-rel-dir");
        FaultRun run(demoDatabase(), root.path(), c.answer);
        const size_t workbook = run.exportBefore.at(run.firstWorkbook).size();
        const rlim_t limit =
            c.share > 1.0 ? static_cast<rlim_t>(c.share) : static_cast<rlim_t>(c.share * workbook);
        {
            FileSizeLimit cap(limit);
            run.press();
        }
        run.expectErrorPath("generateExcelFile", "");
    }
}

// A log that cannot be written does not fail the save: the workbook is written and confirmed,
// the log keeps what it had.
TEST(ExportDirectoryFault, UnwritableLogStillGivesTheWorkbook) {
    TempDir root("velmora-rel-dir");
    FaultRun run(demoDatabase(), root.path());
    const fs::path log = run.exportDir / "Log.txt";
    const std::string before = fileContent(log);
    fs::permissions(log, fs::perms::owner_read);
    {
        PermissionsBind bind;
        ASSERT_TRUE(bind.active());
        run.press();
    }
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
    run.expectSuccess();
    EXPECT_TRUE(fileContent(log) == before);
}

// The remembered export directory replaced by a file of that name: the directory test lets a
// file pass, so the run goes on and its save fails; reported, nothing lost.
TEST(ExportDirectoryFault, ReplacedByAFile) {
    TempDir root("velmora-rel-dir");
    FaultRun run(demoDatabase(), root.path());
    const fs::path moved = root.path() / "Exporte-alt";
    fs::rename(run.exportDir, moved);
    std::ofstream(run.exportDir) << "keine Ablage";
    run.press();
    run.expectUserSawError("generateExcelFile", "Ist kein Verzeichnis");
    EXPECT_EQ(fileContent(run.exportDir), "keine Ablage");
    EXPECT_TRUE(folderContent(moved) == run.exportBefore);
    EXPECT_TRUE(fileContent(run.host->settings->filePath()) == run.settingsBefore);
}

}  // namespace
}  // namespace velmora::reliability

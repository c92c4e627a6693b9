// The settings store failing under the export dialog: its file unreadable, damaged, or its
// folder read-only. The dialog still opens and exports; each failure of the store is reported
// for the procedure that met it; no setting is lost: an unreadable or read-only store stays as
// it was, a damaged one is kept byte for byte beside the fresh store.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "file_permissions.h"
#include "host/db/open_database.h"
#include "private_mounts.h"
#include "reliability_host.h"
#include "session/session.h"

namespace velmora::reliability {
namespace {

class SettingsFault : public ::testing::Test {
protected:
    TempDir root{"velmora-rel-set"};
    fs::path settingsDir = root.path() / "einstellungen";
    fs::path exportDir = root.path() / "Exporte";
    std::unique_ptr<HostUnderTest> host;
    ui::ScriptedToolkit toolkit;

    void SetUp() override {
        fs::create_directories(exportDir);
        host = std::make_unique<HostUnderTest>(
            host::openDatabase("sqlite:" + demoSqliteFile().string()), settingsDir);
        // What an earlier export remembered.
        auto& s = *host->settings;
        s.SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "ExportDir",
                      Value(exportDir.string()), hostapi::kValueText);
        s.SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "GrpIndipendent", Value(1),
                      hostapi::kValueNumber);
        s.SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "ExportOption", Value(-1),
                      hostapi::kValueNumber);
        s.SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "LowerZIP", Value("0"),
                      hostapi::kValueText);
    }
    std::unique_ptr<dialogs::SalesStatistic> open() {
        auto dialog = std::make_unique<dialogs::SalesStatistic>(toolkit);
        dialog->load();
        return dialog;
    }
    // The criteria of the earlier export, set by hand where the store could not restore them.
    static void setCriteria(dialogs::SalesStatistic& d, const fs::path& dir) {
        d.chkGrpIndipendent.setValue(ui::kChecked);
        d.optExport[0].setValue(true);
        d.txtTargetDir.setText(dir.string());
    }
    void expectExported(dialogs::SalesStatistic& d) {
        EXPECT_TRUE(d.exportRun().lastExportSucceeded());
        EXPECT_TRUE(fs::is_regular_file(d.exportRun().lastFileName()));
        EXPECT_FALSE(host->desktop->userInputDisabled());
        EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
    }
    const host::ShownError& lastError() const { return *host->errorBox->lastShown(); }
};

TEST_F(SettingsFault, UnreadableStore) {
    const fs::path file = host->settings->filePath();
    const std::string before = fileContent(file);
    {
        // Unreadable when the dialog opens: reported once, by the restore; the store then reads
        // as empty, so the dialog has its defaults and exports; remembering is refused, so that
        // the unreadable file is never replaced.
        fs::permissions(file, fs::perms::none);
        PermissionsBind bind;
        ASSERT_TRUE(bind.active()) << "cannot give up the capabilities that override permissions";
        auto dialog = open();
        ASSERT_EQ(host->errorBox->shownCount(), 1);
        EXPECT_EQ(lastError().ProcedurName, "ReadLastSettings");
        EXPECT_NE(lastError().ErrorText.find("Die Einstellungsdatei '" + file.string() +
                                             "' kann nicht gelesen werden"),
                  std::string::npos)
            << lastError().ErrorText;
        EXPECT_TRUE(dialog->cmdFunctions[0].enabled());
        EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
        setCriteria(*dialog, exportDir);
        dialog->cmdFunctions_Click(0);
        expectExported(*dialog);
        ASSERT_EQ(host->errorBox->shownCount(), 2);
        EXPECT_EQ(lastError().ProcedurName, "StoreSettings");
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fileContent(file) == before) << "the unreadable store was changed";
    {
        // Unreadable by the time the export is done: the workbook is written, remembering the
        // criteria is reported.
        auto dialog = open();
        EXPECT_TRUE(dialog->cmdFunctions[0].enabled());
        fs::permissions(file, fs::perms::none);
        PermissionsBind bind;
        const int shown = host->errorBox->shownCount();
        dialog->cmdFunctions_Click(0);
        expectExported(*dialog);
        ASSERT_EQ(host->errorBox->shownCount(), shown + 1);
        EXPECT_EQ(lastError().ProcedurName, "StoreSettings");
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(fileContent(file) == before) << "the unreadable store was changed";
}

TEST_F(SettingsFault, DamagedStoreIsKeptAndTheNextExportStartsAFreshOne) {
    const fs::path file = host->settings->filePath();
    const std::string damaged = fileContent(file) + "K\tSalesStatistic\tkaputt\n\x01\x02";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    auto dialog = open();
    ASSERT_EQ(host->errorBox->shownCount(), 1)
        << "one report for the damaged store, not one per key";
    EXPECT_EQ(lastError().ProcedurName, "ReadLastSettings");
    EXPECT_NE(lastError().ErrorText.find("ist beschädigt"), std::string::npos)
        << lastError().ErrorText;
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(settingsDir))
        if (e.path().filename().string().rfind("settings.txt.beschaedigt-", 0) == 0)
            kept.push_back(e.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(lastError().ErrorText.find(kept[0].string()), std::string::npos)
        << "the message names the copy";
    EXPECT_TRUE(fileContent(kept[0]) == damaged) << "the damaged store was not kept byte for byte";
    EXPECT_TRUE(dialog->cmdFunctions[0].enabled());

    setCriteria(*dialog, exportDir);
    dialog->cmdFunctions_Click(0);
    expectExported(*dialog);
    EXPECT_EQ(host->errorBox->shownCount(), 1);
    Value grp{int64_t{0}};
    host->settings->GetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "GrpIndipendent", grp,
                                hostapi::kValueNumber);
    EXPECT_EQ(grp.toInteger(), 1) << "the export did not remember its criteria in the fresh store";
    EXPECT_TRUE(fileContent(kept[0]) == damaged);
}

TEST_F(SettingsFault, ReadOnlyStore) {
    const fs::path file = host->settings->filePath();
    const std::string before = fileContent(file);
    Mount readOnly = Mount::readOnly(settingsDir);
    std::unique_ptr<PermissionsBind> bind;
    if (!readOnly.mounted()) {
        fs::permissions(settingsDir, fs::perms::owner_read | fs::perms::owner_exec);
        bind = std::make_unique<PermissionsBind>();
        ASSERT_TRUE(bind->active()) << readOnly.error;
    }
    auto dialog = open();
    EXPECT_EQ(host->errorBox->shownCount(), 0) << "reading a read-only store failed";
    EXPECT_EQ(dialog->chkGrpIndipendent.value(), ui::kChecked)
        << "the remembered criteria were not restored";
    EXPECT_EQ(dialog->txtTargetDir.text(), exportDir.string());

    dialog->cmdFunctions_Click(0);
    expectExported(*dialog);
    ASSERT_EQ(host->errorBox->shownCount(), 1);
    EXPECT_EQ(lastError().ProcedurName, "StoreSettings");
    EXPECT_NE(lastError().ErrorText.find("Die Einstellungen können nicht gespeichert werden"),
              std::string::npos)
        << lastError().ErrorText;

    // A newly chosen directory is shown but cannot be remembered: reported, the stored one kept.
    const fs::path other = root.path() / "Anderswo";
    fs::create_directories(other);
    host->chosenDirectories = {other.string()};
    dialog->Command1_Click();
    EXPECT_EQ(host->errorBox->shownCount(), 2);
    EXPECT_EQ(lastError().ProcedurName, "SetNewTarget");
    bind.reset();
    if (!readOnly.mounted()) fs::permissions(settingsDir, fs::perms::owner_all);
    EXPECT_TRUE(fileContent(file) == before) << "the read-only store was changed";
    EXPECT_EQ(folderContent(settingsDir).size(), 1u)
        << "a temporary file was left in the store's folder";
}

// A write of the store that fails part way (here: after 64 bytes, as on a full disk): the old
// store stays whole, no temporary file is left, the failure is reported.
TEST_F(SettingsFault, WriteFailingPartWayKeepsTheOldStore) {
    const fs::path file = host->settings->filePath();
    const std::string before = fileContent(file);
    auto dialog = open();
    const fs::path other = root.path() / "Anderswo";
    fs::create_directories(other);
    host->chosenDirectories = {other.string()};
    {
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = 64;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        dialog->Command1_Click();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, handler);
    }
    ASSERT_EQ(host->errorBox->shownCount(), 1);
    EXPECT_EQ(lastError().ProcedurName, "SetNewTarget");
    EXPECT_NE(lastError().ErrorText.find("Die Einstellungen können nicht gespeichert werden"),
              std::string::npos);
    EXPECT_TRUE(fileContent(file) == before);
    EXPECT_EQ(folderContent(settingsDir).size(), 1u)
        << "a temporary file was left in the store's folder";
}

}  // namespace
}  // namespace velmora::reliability

#pragma once
// What the reliability tests share: the export dialog over a real host (desktop, error dialog,
// settings store in a folder of the test's own, a real company database behind a database that
// can be made to fail at the n-th statement), the demo company on SQLite and PostgreSQL, and a
// snapshot of what a run leaves on disk.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/sales_statistic.h"
#include "host/desktop.h"
#include "host/error_box.h"
#include "host/settings_store.h"
#include "session/host_api.h"
#include "test_support/temp_dir.h"
#include "ui/scripted_toolkit.h"

namespace velmora::reliability {

namespace fs = std::filesystem;

using testing::fileContent;
using testing::TempDir;

// The demo company (2,000 positions, seed 5), generated once per test process.
const fs::path& demoSqliteFile();
const std::string& demoPostgresLocation();

// A database that forwards to another one and runs `beforeOpen` before each statement, with
// the statement's number (1 for the first) and text, and `afterOpen` on its record set; a fault
// is injected there.
class FaultingDatabase : public hostapi::Database {
public:
    explicit FaultingDatabase(std::shared_ptr<hostapi::Database> inner)
        : m_inner(std::move(inner)) {}
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql,
                                                      int type = 0) override;

    std::function<void(int number, const std::string& sql)> beforeOpen;
    // Given the record set of statement `number`, returns the one the caller gets (a test
    // puts a record set of its own around it there).
    std::function<std::unique_ptr<hostapi::Recordset>(int number,
                                                      std::unique_ptr<hostapi::Recordset>)>
        afterOpen;
    int opened() const { return m_count; }
    const std::vector<std::string>& statements() const { return m_statements; }

private:
    std::shared_ptr<hostapi::Database> m_inner;
    int m_count = 0;
    std::vector<std::string> m_statements;
};

// The session of one test: host objects installed as the session globals, put back at the end.
class HostUnderTest {
public:
    // `settingsDir` and `exportDir` are created when missing.
    HostUnderTest(std::shared_ptr<hostapi::Database> database, fs::path settingsDir);
    ~HostUnderTest();

    std::shared_ptr<host::Desktop> desktop;
    std::shared_ptr<host::ErrorBox> errorBox;
    std::shared_ptr<host::SettingsStore> settings;
    std::shared_ptr<FaultingDatabase> database;
    std::vector<std::string> chosenDirectories;  // answers of the directory chooser, in order

private:
    std::FILE* m_errorOut = nullptr;
};

// The export dialog loaded as the plug-in shows it, criteria "alle Kundengruppen",
// "gruppiert nach PLZ", class sums over every class, export directory `exportDir`.
std::unique_ptr<dialogs::SalesStatistic> loadedDialog(ui::ScriptedToolkit& toolkit,
                                                      const fs::path& exportDir);

// Name, size and bytes of every entry of a folder (subfolders by name only).
using FolderContent = std::map<std::string, std::string>;
FolderContent folderContent(const fs::path& dir);

// The boxes a run showed, without the hints box of the criteria check ("Achtung:").
std::vector<ui::ScriptedToolkit::MessageBoxRecord> shownBoxes(const ui::ScriptedToolkit& toolkit);

// Runs a shell command line; its exit status.
int shell(const std::string& command);

}  // namespace velmora::reliability

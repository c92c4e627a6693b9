/*
 * Builds a complete session in its constructor and takes it down in its destructor. A fresh
 * temporary folder receives the generated SQLite database, the settings, the log and the exports;
 * the extra customers are inserted over a separate connection that is closed before the session
 * opens the same file. The host objects are then placed in the process-wide session globals, while
 * shared pointers to some of them stay in the object for the tests to look at.
 */
#pragma once
// A plug-in session on a generated demo company for the Qt view tests and the screenshot
// tool: session globals, host objects of the window-less host (desktop, recording error box),
// a settings store and the log in a temporary folder, and two customers of our own in
// company 1 ("Zzander" with a search field holding ";", "O'Neill").

#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/db/open_database.h"
#include "host/demo/demo_company.h"
#include "host/desktop.h"
#include "host/error_box.h"
#include "host/host_app.h"
#include "host/settings_store.h"
#include "session/session.h"

namespace velmora::testing {

// Keep one alive at a time: the session globals and the log variable belong to the process, so a
// second object would replace them and its destructor would clear them for both.
class QtDemoSession {
public:
    QtDemoSession() {
        // mkdtemp writes the folder's real name over the six X characters, so the pattern must be
        // a writable string and is read back afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-qt-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        dir = pattern;
        exportDir = dir / "export";
        std::filesystem::create_directories(exportDir);
        ::setenv("VELMORA_LOG_FILE", (dir / "plugin.log").c_str(), 1);
        const std::filesystem::path file = dir / "demo.sqlite";
        host::demo::generate("sqlite:" + file.string(), host::demo::kMinPositions, 7);
        // Each customer needs three rows tied together by the same address number. The doubled
        // quote in 'O''Neill' is SQL's way of writing a single one.
        execute(file,
                "INSERT INTO Addresses VALUES (900001, 'ONEILL', '20095', 'Hamburg', 'Kai 1');"
                "INSERT INTO AddrToCompany VALUES (900001, 1);"
                "INSERT INTO Contacts VALUES (900001, 1, 'O''Neill', 'Sean', NULL);"
                "INSERT INTO Addresses VALUES (900002, 'Zander; Söhne', '80331', 'München', 'Gasse 2');"
                "INSERT INTO AddrToCompany VALUES (900002, 1);"
                "INSERT INTO Contacts VALUES (900002, 1, 'Zzander', 'Zoe', NULL);");

        // Comes before the assignments below, which it could otherwise undo.
        session::resetSessionValues();
        session::SupportServices = std::make_unique<support::Services>();
        session::TextCatalog = std::make_unique<support::Catalog>();
        session::CompanyID = 1;
        session::CompanyName = "Musterfirma Elektro-Großhandel GmbH";
        session::SettingsScopeID = 1;
        session::LanguageID = 49;
        desktop = std::make_shared<host::Desktop>();
        errorBox = std::make_shared<host::ErrorBox>();
        settings = std::make_shared<host::SettingsStore>(dir / "settings");
        session::HostDesktop = desktop;
        session::HostErrorBox = errorBox;
        session::HostRegistry = settings;
        session::HostApp = std::make_shared<host::HostApp>(1, 0, 0);
        session::HostDatabase = host::openDatabase("sqlite:" + file.string());
        Value target(exportDir.string());
        // Points the export folder setting into the temporary folder, which is removed with the
        // session.
        settings->SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "ExportDir", target, hostapi::kValueText);
    }
    ~QtDemoSession() {
        session::resetSessionValues();
        session::SupportServices.reset();
        session::TextCatalog.reset();
        ::unsetenv("VELMORA_LOG_FILE");
        std::error_code ec;
        // The form with an error code does not throw when the removal fails, as an exception must
        // not leave a destructor.
        std::filesystem::remove_all(dir, ec);
    }
    QtDemoSession(const QtDemoSession&) = delete;
    QtDemoSession& operator=(const QtDemoSession&) = delete;

    std::filesystem::path dir;
    std::filesystem::path exportDir;
    std::shared_ptr<host::Desktop> desktop;
    std::shared_ptr<host::ErrorBox> errorBox;
    std::shared_ptr<host::SettingsStore> settings;

private:
    static void execute(const std::filesystem::path& file, const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        // Copied before sqlite3_free releases SQLite's own text; the connection is closed before
        // the throw too, so a failing statement leaves neither behind.
        const std::string message = error ? error : "";
        sqlite3_free(error);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error(message);
    }
};

}  // namespace velmora::testing

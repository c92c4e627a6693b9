/*
 * Builds the surroundings of a test: demo data generated on first use, a database wrapper with
 * hooks around each statement, and host objects published through session globals. A test creates
 * the host first and then loads a dialog, which works against those globals. Since the globals are
 * shared by the process, one host at a time can own them; its destructor clears them for the next.
 * The remaining helpers inspect what a run left behind or showed.
 */
#include "reliability_host.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "host/db/open_database.h"
#include "host/demo/demo_company.h"
#include "test_support/pg_test_server.h"
#include "session/session.h"
#include "session/support_services.h"
#include "session/text_catalog.h"

namespace velmora::reliability {

namespace {

TempDir& processDir() {
    static TempDir dir("velmora-rel-demo");
    return dir;
}

}  // namespace

// The static's initialiser runs once, so later calls return the same path without generating
// again. If generation throws, the next call tries again.
const fs::path& demoSqliteFile() {
    static const fs::path file = [] {
        fs::path f = processDir().path() / "demo.sqlite";
        host::demo::generate("sqlite:" + f.string(), 2000, 5);
        return f;
    }();
    return file;
}

const std::string& demoPostgresLocation() {
    static const std::string location = [] {
        std::string l = testing::PgTestServer::instance().createDatabase("reliability_demo");
        host::demo::generate(l, 2000, 5);
        return l;
    }();
    return location;
}

// Counting and recording come before beforeOpen, so a statement whose hook throws is still listed,
// though it never reaches the inner database. If the third statement fails that way, opened() is 3
// and statements() has three entries.
std::unique_ptr<hostapi::Recordset> FaultingDatabase::OpenRecordset(const std::string& sql,
                                                                    int type) {
    ++m_count;
    m_statements.push_back(sql);
    if (beforeOpen) beforeOpen(m_count, sql);
    std::unique_ptr<hostapi::Recordset> rs = m_inner->OpenRecordset(sql, type);
    return afterOpen ? afterOpen(m_count, std::move(rs)) : std::move(rs);
}

HostUnderTest::HostUnderTest(std::shared_ptr<hostapi::Database> inner, fs::path settingsDir) {
    using namespace velmora::session;
    resetSessionValues();
    // The error dialog writes to standard error only when asked to (VELMORA_RELIABILITY_VERBOSE).
    if (!std::getenv("VELMORA_RELIABILITY_VERBOSE")) m_errorOut = std::fopen("/dev/null", "w");
    desktop = std::make_shared<host::Desktop>();
    errorBox = std::make_shared<host::ErrorBox>(m_errorOut ? m_errorOut : stderr);
    settings = std::make_shared<host::SettingsStore>(std::move(settingsDir));
    database = std::make_shared<FaultingDatabase>(std::move(inner));
    CompanyID = 1;
    CompanyName = "Demo GmbH";
    SettingsScopeID = 1;
    LanguageID = 49;
    HostDesktop = desktop;
    HostDatabase = database;
    HostRegistry = settings;
    HostErrorBox = errorBox;
    SupportServices = std::make_unique<support::Services>();
    TextCatalog = std::make_unique<support::Catalog>();
    // Answers are used up from the front: with "a" and "b" queued, the calls return "a", "b" and
    // then an empty string. The lambda holds this, so the services must not outlive the host.
    SupportServices->setDirectoryChooser(
        [this](hostapi::WindowRef, const std::string&, const std::string&) {
            if (chosenDirectories.empty()) return std::string();
            std::string next = chosenDirectories.front();
            chosenDirectories.erase(chosenDirectories.begin());
            return next;
        });
}

HostUnderTest::~HostUnderTest() {
    session::resetSessionValues();
    session::SupportServices.reset();
    session::TextCatalog.reset();
    if (m_errorOut) std::fclose(m_errorOut);
}

std::unique_ptr<dialogs::SalesStatistic> loadedDialog(ui::ScriptedToolkit& toolkit,
                                                      const fs::path& exportDir) {
    auto dialog = std::make_unique<dialogs::SalesStatistic>(toolkit);
    dialog->load();
    dialog->chkGrpIndipendent.setValue(ui::kChecked);
    dialog->optExport[0].setValue(true);
    dialog->txtTargetDir.setText(exportDir.string());
    return dialog;
}

FolderContent folderContent(const fs::path& dir) {
    FolderContent content;
    std::error_code ec;
    // Both opening and advancing report through ec, so a missing folder gives an empty map and an
    // error midway ends the loop with the entries read so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        content[p.filename().string()] =
            fs::is_directory(p) ? std::string("<dir>") : fileContent(p);
    }
    return content;
}

std::vector<ui::ScriptedToolkit::MessageBoxRecord> shownBoxes(const ui::ScriptedToolkit& toolkit) {
    std::vector<ui::ScriptedToolkit::MessageBoxRecord> out;
    for (const auto& b : toolkit.messageBoxes()) {
        if (b.request.title != "Achtung:") out.push_back(b);
    }
    return out;
}

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    // The raw status packs the exit code with signal information: exit code 3 arrives as 768 and
    // is unpacked to 3. A shell ended by a signal, or one that could not be started, gives -1,
    // which callers comparing with 0 also treat as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velmora::reliability

/*
 * Sets up a complete session for one test and takes it down again. The constructor points the log
 * at a temporary folder through the environment, clears the session's global values and then fills
 * them with fakes. A test steers or inspects the fakes through the fixture's shared pointers,
 * which are the same objects the session holds. The line and tab readers turn the written log back
 * into values to compare. Because the session state is global, two fixtures must not live at the
 * same time.
 */
#pragma once
// Small host objects for the session tests: they record what the plug-in did to them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "session/host_api.h"
#include "session/session.h"
#include "test_support/fake_desktop.h"
#include "test_support/fake_host_objects.h"
#include "test_support/temp_dir.h"

namespace velmora::testing {

class NoDatabase : public hostapi::Database {
public:
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string&, int) override {
        return nullptr;
    }
};

class FixedApp : public hostapi::App {
public:
    int32_t Major() override { return 7; }
    int32_t Minor() override { return 3; }
    int32_t Revision() override { return 21; }
};

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// getline yields no field after a final tab, so an empty one is added: "a\tb" gives two fields,
// "a\t" gives "a" and "", and an empty line gives none.
inline std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (!line.empty() && line.back() == '\t') fields.emplace_back();
    return fields;
}

// An initialised session with recording host objects and the log in a temporary folder.
class SessionFixture {
public:
    SessionFixture() {
        logFile = dir.path() / "state" / "plugin.log";
        ::setenv("VELMORA_LOG_FILE", logFile.c_str(), 1);
        // The reset comes before the assignments below, so it cannot wipe what they install.
        session::resetSessionValues();
        session::SupportServices = std::make_unique<support::Services>();
        session::TextCatalog = std::make_unique<support::Catalog>();
        errorBox = std::make_shared<RecordingErrorBox>();
        // The callback holds this fixture's address, so the box must not call it once the fixture
        // is gone, even if a shared pointer keeps the box alive.
        errorBox->logLinesNow = [this] { return readLines(logFile).size(); };
        desktop = std::make_shared<FakeDesktop>();
        database = std::make_shared<NoDatabase>();
        session::HostErrorBox = errorBox;
        session::HostDesktop = desktop;
        session::HostDatabase = database;
        session::HostApp = std::make_shared<FixedApp>();
        session::CompanyID = 3;
        session::CompanyName = "Beispiel GmbH";
        session::SettingsScopeID = 2;
        session::LanguageID = 49;
        session::Info107 = "anna";
        session::Info118 = 5;
    }
    ~SessionFixture() {
        session::resetSessionValues();
        session::SupportServices.reset();
        session::TextCatalog.reset();
        ::unsetenv("VELMORA_LOG_FILE");
    }

    // Declared first and so destroyed last: the folder is still there while the destructor body
    // and the other members go.
    TempDir dir;
    std::filesystem::path logFile;
    std::shared_ptr<RecordingErrorBox> errorBox;
    std::shared_ptr<FakeDesktop> desktop;
    std::shared_ptr<NoDatabase> database;
};

}  // namespace velmora::testing

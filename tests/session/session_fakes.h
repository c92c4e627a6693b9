#pragma once
// Small host objects for the session tests: they record what the plug-in did to them.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "session/host_api.h"
#include "session/session.h"
#include "test_support/temp_dir.h"

namespace velmora::testing {

class RecordingErrorBox : public hostapi::ErrorBox {
public:
    void ShowErrorBox() override {
        ++shown;
        shownWhileLogLines = logLinesAtShow ? logLinesAtShow() : 0;
    }
    int shown = 0;
    size_t shownWhileLogLines = 0;
    std::function<size_t()> logLinesAtShow;
};

class FixedTranslate : public hostapi::Translate {
public:
    std::string pattern = "dd.mm.yyyy";
    std::string Format_Date() override { return pattern; }
    std::string Character_Decimal() override { return ","; }
    std::string Character_Thousand() override { return "."; }
    std::string Character_Currency2() override { return "€"; }
    int32_t DigitDecimal2() override { return 2; }
    double Currency2_Round(double amount) override { return amount; }
};

class CountingDesktop : public hostapi::Desktop {
public:
    class NoMenu : public hostapi::PopupMenu {
    public:
        void Clear() override {}
        void Add(const std::string&, const std::string&) override {}
        std::string Show() override { return "0"; }
    };
    class NoHelper : public hostapi::DesktopHelper {
    public:
        void CenterForm(hostapi::WindowRef) override {}
    };
    void DisableUserInput() override { ++disabled; }
    void EnableUserInput() override { ++enabled; }
    hostapi::Translate& QBX_Translate1() override { return translate; }
    hostapi::DesktopHelper& QBX_Desktop1() override { return helper; }
    hostapi::PopupMenu& inPOPUPMenu1() override { return menu; }
    hostapi::WindowRef hWnd() override { return {}; }
    int disabled = 0;
    int enabled = 0;
    FixedTranslate translate;
    NoMenu menu;
    NoHelper helper;
};

class NoDatabase : public hostapi::Database {
public:
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string&, int) override { return nullptr; }
};

class FixedApp : public hostapi::App {
public:
    int32_t Major() override { return 7; }
    int32_t Minor() override { return 3; }
    int32_t Revision() override { return 21; }
};

using testing::TempDir;

inline std::vector<std::string> readLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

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
        session::resetSessionValues();
        session::SupportServices = std::make_unique<support::Services>();
        session::TextCatalog = std::make_unique<support::Catalog>();
        errorBox = std::make_shared<RecordingErrorBox>();
        errorBox->logLinesAtShow = [this] { return readLines(logFile).size(); };
        desktop = std::make_shared<CountingDesktop>();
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

    TempDir dir;
    std::filesystem::path logFile;
    std::shared_ptr<RecordingErrorBox> errorBox;
    std::shared_ptr<CountingDesktop> desktop;
    std::shared_ptr<NoDatabase> database;
};

}  // namespace velmora::testing

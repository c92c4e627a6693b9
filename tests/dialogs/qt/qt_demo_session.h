#pragma once
// A plug-in session on a generated demo company for the Qt view tests and the screenshot
// tool: session globals, host objects of the window-less host (desktop, recording error box),
// a settings store and the log in a temporary folder, and two customers of our own in
// company 1 ("Zzander" with a search field holding ";", "O'Neill").

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "host/db/open_database.h"
#include "host/desktop.h"
#include "host/error_box.h"
#include "host/host_app.h"
#include "host/settings_store.h"
#include "session/session.h"
#include "test_support/demo_company_file.h"
#include "test_support/temp_dir.h"

namespace velmora::testing {

class QtDemoSession {
public:
    QtDemoSession() {
        exportDir = dir / "export";
        std::filesystem::create_directories(exportDir);
        ::setenv("VELMORA_LOG_FILE", (dir / "plugin.log").c_str(), 1);
        const std::filesystem::path file = dir / "demo.sqlite";
        generateDemoWithOwnCustomers(file, 7);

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
        settings->SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "ExportDir", target,
                              hostapi::kValueText);
    }
    ~QtDemoSession() {
        session::resetSessionValues();
        session::SupportServices.reset();
        session::TextCatalog.reset();
        ::unsetenv("VELMORA_LOG_FILE");
    }
    QtDemoSession(const QtDemoSession&) = delete;
    QtDemoSession& operator=(const QtDemoSession&) = delete;

private:
    TempDir m_temp{"velmora-qt"};

public:
    std::filesystem::path dir = m_temp.path();
    std::filesystem::path exportDir;
    std::shared_ptr<host::Desktop> desktop;
    std::shared_ptr<host::ErrorBox> errorBox;
    std::shared_ptr<host::SettingsStore> settings;
};

}  // namespace velmora::testing

#include "session/session.h"
#include "velmora_version.h"

#include "session/failure.h"

namespace velmora::session {

int32_t CompanyID = 0;
std::string CompanyName;
int32_t SettingsScopeID = 0;
int32_t LanguageID = 0;
std::string Info107;
bool ErrorLogEnabled = false;
int32_t Info118 = 0;
bool TraceEnabled = false;

std::shared_ptr<hostapi::Desktop> HostDesktop;
std::shared_ptr<hostapi::Database> HostDatabase;
std::shared_ptr<hostapi::Registry> HostRegistry;
std::shared_ptr<hostapi::ErrorBox> HostErrorBox;
std::shared_ptr<hostapi::App> HostApp;

std::unique_ptr<support::Services> SupportServices;
std::unique_ptr<support::Catalog> TextCatalog;

void throwObjectMissing(const char* name) { throw objectMissing(name); }

int32_t componentMajor() { return VELMORA_VERSION_MAJOR; }
int32_t componentMinor() { return VELMORA_VERSION_MINOR; }
int32_t componentRevision() { return VELMORA_VERSION_REVISION; }
std::string componentAppName() { return "QBXSalesStatistic_PlugIn"; }

void resetSessionValues() {
    CompanyID = 0;
    CompanyName.clear();
    SettingsScopeID = 0;
    LanguageID = 0;
    Info107.clear();
    ErrorLogEnabled = false;
    Info118 = 0;
    TraceEnabled = false;
    HostDesktop.reset();
    HostDatabase.reset();
    HostRegistry.reset();
    HostErrorBox.reset();
    HostApp.reset();
}

}  // namespace velmora::session

#pragma once
// The session globals: filled once by Message 1 from the host and read by every other part.
// The support objects exist from the creation of the Plugin object on.

#include <cstdint>
#include <memory>
#include <string>

#include "session/export_macro.h"
#include "session/host_api.h"
#include "session/support_services.h"
#include "session/text_catalog.h"

namespace velmora::session {

VELMORA_EXPORT extern int32_t CompanyID;
VELMORA_EXPORT extern std::string CompanyName;
VELMORA_EXPORT extern int32_t SettingsScopeID;
VELMORA_EXPORT extern int32_t LanguageID;
VELMORA_EXPORT extern std::string Info107;
VELMORA_EXPORT extern bool ErrorLogEnabled;
VELMORA_EXPORT extern int32_t Info118;
VELMORA_EXPORT extern bool TraceEnabled;

VELMORA_EXPORT extern std::shared_ptr<hostapi::Desktop> HostDesktop;
VELMORA_EXPORT extern std::shared_ptr<hostapi::Database> HostDatabase;
VELMORA_EXPORT extern std::shared_ptr<hostapi::Registry> HostRegistry;
VELMORA_EXPORT extern std::shared_ptr<hostapi::ErrorBox> HostErrorBox;
VELMORA_EXPORT extern std::shared_ptr<hostapi::App> HostApp;

VELMORA_EXPORT extern std::unique_ptr<support::Services> SupportServices;
VELMORA_EXPORT extern std::unique_ptr<support::Catalog> TextCatalog;

// This component's own version (from the build) and application name.
VELMORA_EXPORT int32_t componentMajor();
VELMORA_EXPORT int32_t componentMinor();
VELMORA_EXPORT int32_t componentRevision();
VELMORA_EXPORT std::string componentAppName();  // "QBXSalesStatistic_PlugIn"

// Back to the created state: every value empty, every host object released.
VELMORA_EXPORT void resetSessionValues();

// The session's objects for a procedure that needs one. An object that is not there (the Plugin
// object not created, message 1 not sent) is a Failure of category Host: error 91,
// "Objektvariable nicht festgelegt (HostDesktop)" with the object's name. Inline, because some
// are asked for several times a cell.
[[noreturn]] [[gnu::cold]] void throwObjectMissing(const char* name);

template <typename Pointer>
auto& presentObject(const Pointer& object, const char* name) {
    if (!object) [[unlikely]]
        throwObjectMissing(name);
    return *object;
}

inline hostapi::Desktop& hostDesktop() { return presentObject(HostDesktop, "HostDesktop"); }
inline hostapi::Database& hostDatabase() { return presentObject(HostDatabase, "HostDatabase"); }
inline hostapi::Registry& hostRegistry() { return presentObject(HostRegistry, "HostRegistry"); }
inline hostapi::ErrorBox& hostErrorBox() { return presentObject(HostErrorBox, "HostErrorBox"); }
inline hostapi::App& hostApp() { return presentObject(HostApp, "HostApp"); }
inline support::Services& supportServices() {
    return presentObject(SupportServices, "SupportServices");
}
inline support::Catalog& textCatalog() { return presentObject(TextCatalog, "TextCatalog"); }

}  // namespace velmora::session

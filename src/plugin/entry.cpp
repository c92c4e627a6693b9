// The library's exported surface: the entry point that creates the Plugin object with the Qt
// front end as its export dialog, the version record, the type library descriptor and
// _IID_PLUGIN. Everything else stays hidden.
#include "plugin/plugin.h"
#include "dialogs/qt/qt_front_end.h"
#include "velmora_version.h"
#include "plugin/version_info.h"
#include "session/plugin_abi.h"

// Default visibility puts a symbol in the library's export table, and extern "C" keeps its name
// unmangled so that it can be looked up by plain name.
#define VELMORA_PLUGIN_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr VelmoraInterfaceId makeInterfaceId() {
    // The loop copies exactly 16 bytes, so kPluginInterfaceId must hold at least that many.
    VelmoraInterfaceId id{16, {}};
    for (int i = 0; i < 16; ++i) id.bytes[i] = velmora::kPluginInterfaceId[i];
    return id;
}

}  // namespace

// A const object at namespace scope has internal linkage by default. These extern "C" declarations
// come first and give the definitions below external linkage, without which the records would not
// be exported.
VELMORA_PLUGIN_API const VelmoraVersionInfo velmora_plugin_version;
VELMORA_PLUGIN_API const VelmoraTypeLibDescriptor velmora_plugin_typelib;
VELMORA_PLUGIN_API const VelmoraInterfaceId _IID_PLUGIN;

const VelmoraVersionInfo velmora_plugin_version = {VELMORA_VERSION_MAJOR,
                                                   VELMORA_VERSION_MINOR,
                                                   VELMORA_VERSION_REVISION,
                                                   velmora::plugin::kProductName,
                                                   velmora::plugin::kFileDescription,
                                                   velmora::plugin::kCompanyName,
                                                   velmora::plugin::kLegalCopyright};

const VelmoraTypeLibDescriptor velmora_plugin_typelib = {velmora::plugin::kTypeLibName,
                                                         velmora::plugin::kProductName, 1, 0,
                                                         velmora::plugin::kCreatableClass};

const VelmoraInterfaceId _IID_PLUGIN = makeInterfaceId();

VELMORA_PLUGIN_API velmora::hostapi::PluginComponent* velmora_plugin_create() {
    try {
        // The lambda is never empty, so it passes the constructor's check, and the dialog code
        // runs only when the opener is called. The object is handed out as a raw pointer that
        // nothing here deletes.
        return new velmora::plugin::Plugin([] { velmora::dialogs::qt::showExportDialog(); });
    } catch (...) {
        // No C++ exception may cross the C entry point, so a failed construction comes back as a
        // null pointer, which the caller has to test for.
        return nullptr;
    }
}

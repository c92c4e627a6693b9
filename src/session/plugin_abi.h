#pragma once
// What the plug-in library exports for the host's loader: one C entry point that creates the
// Plugin object, the version information, the type library descriptor and the data symbol
// _IID_PLUGIN (a 32-bit length 16, then the 16-byte interface identifier of Plugin).

#include <cstdint>

#include "session/host_api.h"

extern "C" {

struct VelmoraVersionInfo {
    int32_t major;
    int32_t minor;
    int32_t revision;
    const char* productName;
    const char* fileDescription;
    const char* companyName;
    const char* legalCopyright;
};

struct VelmoraTypeLibDescriptor {
    const char* name;            // "QBXSalesStatistic_PlugIn"
    const char* description;     // "QBX Sales Statistic PlugIn"
    int32_t versionMajor;        // 1
    int32_t versionMinor;        // 0
    const char* creatableClass;  // "Plugin"
};

struct VelmoraInterfaceId {
    uint32_t length;  // 16
    uint8_t bytes[16];
};

// Names the loader looks up.
#define VELMORA_ENTRY_CREATE "velmora_plugin_create"
#define VELMORA_SYMBOL_VERSION "velmora_plugin_version"
#define VELMORA_SYMBOL_TYPELIB "velmora_plugin_typelib"
#define VELMORA_SYMBOL_IID "_IID_PLUGIN"

// The entry point: a new Plugin object, owned by the caller (delete through its virtual
// destructor).
typedef velmora::hostapi::PluginComponent* (*VelmoraCreatePlugin)();
}

namespace velmora {
// The interface identifier of Plugin, as the host expects it in _IID_PLUGIN.
inline constexpr uint8_t kPluginInterfaceId[16] = {0x5b, 0x3e, 0x91, 0x2c, 0x7d, 0x44, 0x4f, 0x1a,
                                                   0x9c, 0x61, 0x0e, 0xa2, 0x37, 0xd8, 0xb5, 0x10};
}  // namespace velmora

#pragma once
// Loads plug-in libraries into the host. For each library: check its ELF headers (a truncated
// or damaged file would kill the host with SIGBUS once mapped; see library_check.h), open it, check
// _IID_PLUGIN (length 16 and the interface identifier of Plugin), find the entry point, create the
// object, check that it is meant for "Velmora", hand it the server and its id, and send message 1.
// A library that fails any step is closed again and reported with a reason, a German message and
// the technical detail.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin_server.h"
#include "session/host_api.h"
#include "session/plugin_abi.h"

namespace velmora::host {

enum class LoadFailure {
    None,
    FileNotFound,   // no such file
    NotALibrary,    // not an ELF shared library for this machine (checked before dlopen)
    Damaged,        // headers or segments beyond the file's end: truncated (checked before dlopen)
    NotLoadable,    // dlopen refused it
    NoInterfaceId,  // no _IID_PLUGIN
    BadInterfaceIdSize,  // _IID_PLUGIN's length is not 16
    WrongInterfaceId,    // another interface
    NoEntryPoint,        // no velmora_plugin_create
    NotCreated,          // the entry point gave no object or failed
    WrongProduct,        // Supported_Product is not "Velmora"
    NotInitialised,      // message 1 failed or returned False
};

// The German text shown to the user for a reason.
std::string loadFailureMessage(LoadFailure reason);

// A plug-in in the host: the library stays open as long as the object lives.
class LoadedPlugin {
public:
    LoadedPlugin(std::filesystem::path path, void* handle, hostapi::PluginComponent* object,
                 int32_t pluginId);
    ~LoadedPlugin();  // deletes the object, then closes the library
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;

    hostapi::PluginComponent& object() { return *m_object; }
    const std::filesystem::path& path() const { return m_path; }
    int32_t pluginId() const { return m_pluginId; }
    std::optional<MenuEntry> menuEntry;
    // The version record the library exports (null when it has none).
    const ::VelmoraVersionInfo* versionInfo = nullptr;
    // The type library descriptor the library exports (null when it has none).
    const ::VelmoraTypeLibDescriptor* typeLib = nullptr;

private:
    std::filesystem::path m_path;
    void* m_handle;
    hostapi::PluginComponent* m_object;
    int32_t m_pluginId;
};

struct LoadResult {
    std::filesystem::path path;
    LoadFailure failure = LoadFailure::None;
    std::string message;  // German, for the user
    std::string detail;   // technical: dlerror(), the failure text, the values found
    std::unique_ptr<LoadedPlugin> plugin;
    bool ok() const { return failure == LoadFailure::None; }
};

class PluginLoader {
public:
    explicit PluginLoader(PluginServer& server) : m_server(server) {}

    // Loads one library as plug-in `pluginId`.
    LoadResult loadFile(const std::filesystem::path& file, int32_t pluginId);
    // Loads every *.so of `folder` in name order, numbering them from `firstPluginId`.
    // A missing folder gives one FileNotFound result.
    std::vector<LoadResult> loadFolder(const std::filesystem::path& folder,
                                       int32_t firstPluginId = 1);
    // A folder is loaded as a folder, anything else as one file.
    std::vector<LoadResult> load(const std::filesystem::path& fileOrFolder,
                                 int32_t firstPluginId = 1);

private:
    PluginServer& m_server;
};

}  // namespace velmora::host

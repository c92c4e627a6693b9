#pragma once
// A whole host session for a command of the `velmora` program: configuration, settings store,
// company database, server object and the loaded plug-in, in the order they must live.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_config.h"
#include "host/plugin_loader.h"
#include "host/plugin_server.h"
#include "host/settings_store.h"

namespace velmora::host {

using DatabaseOpener =
    std::function<std::shared_ptr<hostapi::Database>(const std::string& location)>;

struct HostSessionOptions {
    std::filesystem::path configFile;      // empty: configDirectory() / "host.conf"
    std::filesystem::path settingsFolder;  // empty: configDirectory()
    std::filesystem::path plugins;         // a plug-in library or a folder of them
    bool openDatabase = true;              // false: object 109 is no object
    DatabaseOpener databaseOpener;         // empty: the host's own database layer
};

struct HostSession {
    HostConfig config;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<hostapi::Database> database;
    std::unique_ptr<PluginServer> server;
    std::vector<LoadResult> loaded;  // every library tried, the loaded ones with their plug-in

    // The first plug-in that loaded (null when none did).
    LoadedPlugin* plugin();
    ~HostSession();  // plug-ins go before the server they point to
};

// Builds the session. Throws Failure for a damaged configuration or a database that cannot be
// opened; plug-ins that fail to load are in `loaded` with their reasons.
std::unique_ptr<HostSession> buildHostSession(const HostSessionOptions& options);

// Where the plug-ins are: $VELMORA_PLUGIN_DIR, else the installed plug-in folder relative to the
// installed program (<exeDir>/../lib/<multiarch>/velmora/plugins for a program in <prefix>/bin),
// else <exeDir>/../../plugins (the build tree), else <exeDir>/plugins; the first that exists,
// the last of them when none does.
std::filesystem::path findPluginFolder(const std::filesystem::path& exeDir);

}  // namespace velmora::host

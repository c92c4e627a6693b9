/*
 * Assembles a host session in dependency order: configuration, settings store, optional database,
 * the server that receives all three, and last the plug-ins, which are loaded against that server.
 * An exception on the way releases what was built so far. Teardown runs the other way, plug-ins
 * first.
 */
#include "host/host_session.h"

#include <cstdlib>

#include "host/db/open_database.h"

namespace velmora::host {

namespace fs = std::filesystem;

LoadedPlugin* HostSession::plugin() {
    for (LoadResult& result : loaded) {
        if (result.plugin) return result.plugin.get();
    }
    return nullptr;
}

// Plug-ins must be gone while the server still exists; the explicit clear keeps this true even if
// the members are reordered.
HostSession::~HostSession() { loaded.clear(); }

std::unique_ptr<HostSession> buildHostSession(const HostSessionOptions& options) {
    auto session = std::make_unique<HostSession>();
    session->config = loadHostConfig(options.configFile.empty() ? configDirectory() / "host.conf"
                                                                : options.configFile);
    session->settings = std::make_shared<SettingsStore>(
        options.settingsFolder.empty() ? configDirectory() : options.settingsFolder);
    // Without this the database pointer stays null and the server is built with that.
    if (options.openDatabase) {
        session->database = options.databaseOpener
                                ? options.databaseOpener(session->config.database)
                                : openDatabase(session->config.database);
    }
    session->server =
        std::make_unique<PluginServer>(session->config, session->database, session->settings);
    PluginLoader loader(*session->server);
    session->loaded = loader.load(options.plugins);
    return session;
}

fs::path findPluginFolder(const fs::path& exeDir) {
    // A non-empty variable wins outright and is returned as given, without a look at whether the
    // folder exists.
    if (const char* dir = std::getenv("VELMORA_PLUGIN_DIR"); dir && *dir) return dir;
    std::error_code ec;
    // Installed first: the build tree's guess, two folders up, would be the root's /plugins for
    // a program in /usr/bin.
    for (const fs::path& folder :
         {exeDir / VELMORA_INSTALLED_PLUGIN_DIR, exeDir / ".." / ".." / "plugins"}) {
        if (fs::is_directory(folder, ec)) return fs::weakly_canonical(folder, ec);
    }
    return exeDir / "plugins";
}

}  // namespace velmora::host

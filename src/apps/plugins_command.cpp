// `velmora plugins`: loads the plug-ins through the host and prints each one's menu entry and
// identity, or why it could not be loaded; `velmora --version`, the versions of the program and
// of the plug-ins.
#include <cstdio>
#include <iostream>
#include <string>

#include "apps/commands.h"
#include "velmora_version.h"
#include "host/host_session.h"
#include "session/error_handler.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;

// A session without a database with the plug-ins of `plugins` tried; null, said on standard
// output, when the folder holds none.
std::unique_ptr<host::HostSession> loadPlugins(const fs::path& plugins) {
    host::HostSessionOptions options;
    options.plugins = plugins;
    options.openDatabase = false;
    std::unique_ptr<host::HostSession> session = host::buildHostSession(options);
    if (session->loaded.empty()) {
        std::cout << "Im Ordner '" << plugins.string()
                  << "' liegt kein PlugIn (keine Datei *.so).\n";
        return nullptr;
    }
    return session;
}

int listPlugins(const fs::path& plugins) {
    try {
        std::unique_ptr<host::HostSession> session = loadPlugins(plugins);
        if (!session) return 1;
        int loaded = 0;
        for (host::LoadResult& result : session->loaded) {
            if (!result.ok()) {
                std::cout << result.path.string() << ": " << result.message << "\n  ("
                          << result.detail << ")\n";
                continue;
            }
            ++loaded;
            hostapi::PluginComponent& plugin = result.plugin->object();
            std::cout << result.path.string() << "\n";
            if (result.plugin->menuEntry) {
                std::cout << "  Menüeintrag:   " << result.plugin->menuEntry->caption;
                if (result.plugin->menuEntry->pictureIndex > 0) {
                    std::cout << " (Bild " << result.plugin->menuEntry->pictureIndex << ")";
                }
                std::cout << "\n";
            } else {
                std::cout << "  Menüeintrag:   (keiner)\n";
            }
            std::cout << "  Name:          " << plugin.Info_Name() << "\n"
                      << "  Version:       " << plugin.Info_Version() << "\n"
                      << "  Beschreibung:  " << plugin.Info_Description() << "\n"
                      << "  Hersteller:    " << plugin.Info_Manufacture() << "\n"
                      << "  Copyright:     " << plugin.Info_Copyright() << "\n"
                      << "  Produkt:       " << plugin.Supported_Product() << " "
                      << plugin.Supported_ProductVersion() << ", Datenbank "
                      << plugin.Supported_DatabaseVersion() << "\n";
        }
        return loaded > 0 ? 0 : 1;
    } catch (...) {
        const Failure failure = currentFailure(std::current_exception());
        std::cerr << "velmora: " << failure.description() << "\n";
        return 1;
    }
}

// `velmora --version`: the program's version, then each plug-in of the folder the program would
// load with its version (or why it does not load), so that an installation shows which pair runs.
int printVersions(const fs::path& plugins) {
    std::cout << "velmora " << VELMORA_VERSION_MAJOR << "." << VELMORA_VERSION_MINOR << "."
              << VELMORA_VERSION_REVISION << "\n";
    try {
        std::unique_ptr<host::HostSession> session = loadPlugins(plugins);
        if (!session) return 1;
        bool allLoaded = true;
        for (host::LoadResult& result : session->loaded) {
            if (!result.ok()) {
                std::cout << "PlugIn " << result.path.string() << ": " << result.message << "\n";
                allLoaded = false;
                continue;
            }
            hostapi::PluginComponent& plugin = result.plugin->object();
            std::cout << "PlugIn " << plugin.Info_Name() << " " << plugin.Info_Version() << " ("
                      << result.path.string() << ")\n";
        }
        return allLoaded ? 0 : 1;
    } catch (...) {
        const Failure failure = currentFailure(std::current_exception());
        std::cerr << "velmora: " << failure.description() << "\n";
        return 1;
    }
}

}  // namespace

namespace velmora::apps {

void addPluginsCommand(CLI::App& app, CommandContext& context) {
    app.add_flag_callback(
        "--version",
        [&context] {
            context.exitCode = printVersions(host::findPluginFolder(context.exeDir));
            throw CLI::RuntimeError(context.exitCode);
        },
        "Version des Programms und der PlugIns zeigen und beenden");
    CLI::App* command =
        app.add_subcommand("plugins", "Lädt die PlugIns und zeigt Menüeintrag und Kenndaten");
    auto* path = new std::string;  // lives as long as the program
    command->add_option("path", *path,
                        "PlugIn-Datei oder -Ordner (Vorgabe: der gebaute PlugIn-Ordner)");
    command->callback([&context, path] {
        context.exitCode =
            listPlugins(path->empty() ? host::findPluginFolder(context.exeDir) : fs::path(*path));
    });
}

}  // namespace velmora::apps

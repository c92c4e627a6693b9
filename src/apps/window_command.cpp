// `velmora [--db LOCATION]` without a subcommand: the host's window on the company database
// (the embedded demo database unless the configuration or --db names another), with the
// plug-ins' menu entries; an entry opens its plug-in's dialog over the window.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/command_registry.h"
#include "host/host_session.h"
#include "host/qt/host_window_session.h"

namespace {

using namespace velmora;

// The location given with --db; empty: the configured one.
std::string& databaseOption() {
    static std::string location;
    return location;
}

bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (const char* value = std::getenv(name); value && *value) return true;
    }
    return false;
}

apps::CommandRegistration options([](CLI::App& app, apps::CommandContext&) {
    app.add_option("--db", databaseOption(),
                   "Firmendatenbank des Fensters: sqlite:PFAD, Pfad oder postgresql://... (Vorgabe: die Demo-Datenbank)");
});

apps::DefaultCommandRegistration window(10, [](apps::CommandContext& context) {
    if (!haveDisplay()) {
        std::fputs("velmora: Kein Bildschirm verfügbar (DISPLAY ist nicht gesetzt). Ohne Fenster: "
                   "'velmora plugins' oder 'velmora export'.\n",
                   stderr);
        return 1;
    }
    host::HostSessionOptions sessionOptions;
    sessionOptions.plugins = host::findPluginFolder(context.exeDir);
    static int argc = 1;
    static char name[] = "velmora";
    static char* argv[] = {name, nullptr};
    return host::qt::runHostWindow(argc, argv, sessionOptions, databaseOption());
});

}  // namespace

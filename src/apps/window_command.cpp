// `velmora [--db LOCATION]` without a subcommand: the host's window on the company database
// (the embedded demo database unless the configuration or --db names another), with the
// plug-ins' menu entries; an entry opens its plug-in's dialog over the window.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "apps/commands.h"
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

// False when the window would go to an X display that cannot be reached (DISPLAY left over
// from another session): Qt would end the program with its own English message.
bool displayReachable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool x11 =
        platform && *platform ? std::string(platform).rfind("xcb", 0) == 0 : !(wayland && *wayland);
    if (!x11) return true;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

}  // namespace

namespace velmora::apps {

void addWindowOptions(CLI::App& app) {
    app.add_option("--db", databaseOption(),
                   "Firmendatenbank des Fensters: sqlite:PFAD, Pfad oder postgresql://... "
                   "(Vorgabe: die Demo-Datenbank)");
}

int runWindow(CommandContext& context) {
    if (!haveDisplay()) {
        std::fputs(
            "velmora: Kein Bildschirm verfügbar (DISPLAY ist nicht gesetzt). Ohne Fenster: "
            "'velmora plugins' oder 'velmora export'.\n",
            stderr);
        return 1;
    }
    if (!displayReachable()) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr,
                     "velmora: Der Bildschirm '%s' ist nicht erreichbar. Ohne Fenster: 'velmora "
                     "plugins' oder "
                     "'velmora export'.\n",
                     display ? display : "");
        return 1;
    }
    host::HostSessionOptions sessionOptions;
    sessionOptions.plugins = host::findPluginFolder(context.exeDir);
    static int argc = 1;
    static char name[] = "velmora";
    static char* argv[] = {name, nullptr};
    return host::qt::runHostWindow(argc, argv, sessionOptions, databaseOption());
}

}  // namespace velmora::apps

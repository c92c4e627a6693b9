/*
 * Builds the host session for the windowed program and runs it. buildHostWindowSession fills in
 * configuration, settings store, database and plug-in server in the order they depend on each
 * other; runHostWindow surrounds that with the QApplication, the main window and the event loop. A
 * failure while building ends the run with code 1 before a main window exists, whereas a plug-in
 * that does not load is only written to standard error and the window still opens.
 */
#include "host/qt/host_window_session.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdio>

#include "host/db/database_location.h"
#include "host/db/open_database.h"
#include "host/demo/demo_company.h"
#include "host/plugin_loader.h"
#include "host/qt/host_main_window.h"
#include "host/qt/qt_desktop.h"
#include "host/qt/qt_error_box.h"
#include "host/qt/qt_translations.h"
#include "session/error_handler.h"

namespace velmora::host::qt {

HostWindowSession buildHostWindowSession(const HostSessionOptions& options,
                                         const std::string& databaseLocation) {
    HostWindowSession result;
    result.session = std::make_unique<HostSession>();
    HostSession& session = *result.session;
    session.config = loadHostConfig(options.configFile.empty() ? configDirectory() / "host.conf"
                                                               : options.configFile);
    // An explicit location must replace the configured one here, because the demo check, the
    // opening, the masked text and the server all read session.config.database afterwards.
    if (!databaseLocation.empty()) session.config.database = databaseLocation;
    session.settings = std::make_shared<SettingsStore>(
        options.settingsFolder.empty() ? configDirectory() : options.settingsFolder);
    if (options.openDatabase) {
        if (session.config.database == demo::defaultDemoLocation())
            demo::ensureDemoDatabase(session.config.database);
        session.database = options.databaseOpener ? options.databaseOpener(session.config.database)
                                                  : openDatabase(session.config.database);
    }
    result.databaseText = maskedLocation(session.config.database);
    session.server =
        std::make_unique<PluginServer>(session.config, session.database, session.settings);
    // The result keeps its own reference to both objects, so runHostWindow can attach the main
    // window once it exists. While the plug-ins load, the desktop has no main window yet.
    result.desktop = std::make_shared<QtDesktop>();
    result.errorBox = std::make_shared<QtErrorBox>();
    session.server->setDesktop(result.desktop);
    session.server->setErrorBox(result.errorBox);
    PluginLoader loader(*session.server);
    session.loaded = loader.load(options.plugins);
    return result;
}

int runHostWindow(int& argc, char** argv, const HostSessionOptions& options,
                  const std::string& databaseLocation) {
    // Declared before windowSession so that on the early return the session is destroyed first,
    // while the application still exists.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    installQtTranslations(
        0);  // the system locale's, until the configuration names the host's language
    HostWindowSession windowSession;
    try {
        windowSession = buildHostWindowSession(options, databaseLocation);
    } catch (...) {
        const Failure failure = currentFailure(std::current_exception());
        std::fprintf(stderr, "velmora: %s\n", failure.description().c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Velmora"),
                              QString::fromStdString(failure.description()));
        return 1;
    }
    installQtTranslations(windowSession.session->config.language);
    for (const LoadResult& result : windowSession.session->loaded) {
        if (!result.ok()) {
            std::fprintf(stderr, "velmora: %s: %s (%s)\n", result.path.c_str(),
                         result.message.c_str(), result.detail.c_str());
        }
    }
    int code = 0;
    {
        HostMainWindow window(*windowSession.session, windowSession.databaseText);
        windowSession.desktop->setMainWindow(&window);
        window.show();
        code = QApplication::exec();
        // The desktop outlives the window, which is destroyed at the end of this block; clearing
        // it here also drops the WindowRef that setMainWindow passed on.
        windowSession.desktop->setMainWindow(nullptr);
    }
    // The plug-ins go while the application still exists: their dialogs are Qt objects.
    windowSession.session.reset();
    return code;
}

}  // namespace velmora::host::qt

// Saves a picture of the host's window in the size it opens with, the built plug-in loaded, on
// the demo company generated at its default place in the home folder (so run it with a home
// folder of its own):   host_window_screenshot <file.png>   (under a window system, e.g. xvfb-run)
#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "host/demo/demo_company.h"
#include "host/qt/host_main_window.h"
#include "host/qt/host_window_session.h"
#include "host/qt/qt_desktop.h"
#include "host/qt/qt_translations.h"
#include "test_support/temp_dir.h"

using namespace velmora;
namespace fs = std::filesystem;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString file =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("host-window.png");
    const testing::TempDir temp{"velmora-shot"};
    const fs::path& folder = temp.path();
    ::setenv("VELMORA_LOG_FILE", (folder / "plugin.log").c_str(), 1);
    const std::string database = host::demo::defaultDemoLocation();  // in the home folder
    host::demo::generate(database, host::demo::kMinPositions, 1);
    host::HostSessionOptions options;
    options.configFile = folder / "host.conf";
    options.settingsFolder = folder / "settings";
    options.plugins = VELMORA_TEST_PLUGIN;
    int code = 0;
    {
        host::qt::HostWindowSession windowSession =
            host::qt::buildHostWindowSession(options, database);
        host::qt::installQtTranslations(windowSession.session->config.language);
        {
            host::qt::HostMainWindow window(*windowSession.session, windowSession.databaseText);
            windowSession.desktop->setMainWindow(&window);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "window not shown\n");
            QTest::qWait(300);
            if (!window.grab().save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                code = 1;
            }
            windowSession.desktop->setMainWindow(nullptr);
        }
        windowSession.session.reset();
    }
    return code;
}

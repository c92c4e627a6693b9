// Saves pictures of the export dialog (on its first page, and with the progress page after an
// export) and of the address search dialog, in the sizes they open with on the screen; the
// export goes to Velmora-Export in the home folder:
//   dialog_screenshots <output folder>   (run under a window system, e.g. xvfb-run)
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "dialogs/qt/dialog_views.h"
#include "dialogs/addr/addr_auswahl.h"
#include "dialogs/addr/addr_auswahl_chooser.h"
#include "dialogs/sales_statistic.h"
#include "qt_demo_session.h"
#include "ui/qt/qt_test_helpers.h"
#include "ui/qt/form_view.h"
#include "ui/qt/qt_toolkit.h"

using namespace velmora;

namespace {

void save(QWidget* window, const QString& file) {
    window->activateWindow();
    QTest::qWait(300);
    // The window with its frame, as the window system shows it.
    QPixmap picture = window->grab();
    if (!picture.save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    testing::QtDemoSession demo;
    // What a user of the demo company sees: its name, and the export folder in the home folder.
    session::CompanyName = "Velmora Bürobedarf GmbH";
    const std::filesystem::path exportDir =
        std::filesystem::path(QDir::homePath().toStdString()) / "Velmora-Export";
    std::filesystem::create_directories(exportDir);
    Value target(exportDir.string());
    demo.settings->SetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "ExportDir", target,
                               hostapi::kValueText);
    ui::qt::QtToolkit toolkit{dialogs::qt::createDialogView};

    dialogs::AddrAuswahlChooser chooser;
    dialogs::SalesStatistic exportDialog(toolkit, &chooser);
    std::unique_ptr<ui::qt::FormView> exportView = toolkit.createView(exportDialog, nullptr);
    exportDialog.load();
    exportView->show();
    if (!QTest::qWaitForWindowExposed(exportView.get())) std::fprintf(stderr, "window not shown\n");
    exportDialog.optExport[1].userClick();
    save(exportView.get(), out + QStringLiteral("/export-dialog.png"));

    {
        // An export of 2005, its message boxes answered with their default buttons.
        testing::BoxAnswerer answerer;
        exportDialog.Dates[0].userSetValue(38353);
        exportDialog.Dates[1].userSetValue(38687);  // 01.12.2005: up to the end of December
        exportDialog.optExport[0].userClick();
        // Clicked as a user does: the button keeps the focus and shows its frame.
        QTest::mouseClick(exportView->findChild<QPushButton*>(QStringLiteral("cmdFunctions(0)")),
                          Qt::LeftButton);
        save(exportView.get(), out + QStringLiteral("/export-progress.png"));
    }

    dialogs::AddrAuswahl addressDialog(toolkit);
    dialogs::AddrSelMode = 2;
    dialogs::AddrSelContactFilter = 2;
    std::unique_ptr<ui::qt::FormView> addressView = toolkit.createView(addressDialog, nullptr);
    addressDialog.load();
    addressView->show();
    if (!QTest::qWaitForWindowExposed(addressView.get()))
        std::fprintf(stderr, "window not shown\n");
    save(addressView.get(), out + QStringLiteral("/address-dialog.png"));
    addressDialog.unload();
    exportDialog.unload();
    return 0;
}

/*
 * Opens the export dialog inside a running Qt application: showExportDialog() checks for one,
 * creates the lasting toolkit and chooser on its first pass, installs the directory chooser anew
 * and then blocks in the modal showing.
 */
#include "dialogs/qt/qt_front_end.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "dialogs/addr/addr_auswahl_chooser.h"
#include "dialogs/sales_statistic.h"
#include "dialogs/qt/dialog_views.h"
#include "ui/qt/form_view.h"
#include "session/session.h"
#include "ui/qt/qt_toolkit.h"

namespace velmora::dialogs::qt {

bool widgetsAvailable() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

void installDirectoryChooser() {
    if (!session::SupportServices) return;
    session::supportServices().setDirectoryChooser(
        [](hostapi::WindowRef owner, const std::string& prompt, const std::string& start) {
            auto* parent = static_cast<QWidget*>(owner.native);
            if (!parent) parent = QApplication::activeWindow();
            const QString current = QString::fromStdString(start);
            // The empty test comes first because QDir of an empty path means the current
            // directory, which exists.
            const QString opensAt =
                !current.isEmpty() && QDir(current).exists() ? current : QDir::homePath();
            // A cancelled choice comes back as an empty string.
            const QString chosen =
                QFileDialog::getExistingDirectory(parent, QString::fromStdString(prompt), opensAt);
            return chosen.toStdString();
        });
}

void showExportDialog() {
    if (!widgetsAvailable()) return;
    // One toolkit and one address search dialog for as long as the plug-in is loaded.
    static ui::qt::QtToolkit toolkit(createDialogView);
    // Declared after the toolkit, so at the end it is destroyed first, together with the dialog it
    // owns.
    static AddrAuswahlChooser chooser;
    installDirectoryChooser();
    SalesStatistic dialog(toolkit, &chooser);
    const hostapi::WindowRef owner =
        session::HostDesktop ? session::HostDesktop->hWnd() : hostapi::WindowRef{};
    dialog.showModal(owner);
}

}  // namespace velmora::dialogs::qt

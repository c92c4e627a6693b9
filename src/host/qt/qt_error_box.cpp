/*
 * Shows a plug-in's error fields in a modal message box, after the base class has handled them;
 * ShowErrorBox returns only once the box is answered.
 */
#include "host/qt/qt_error_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace velmora::host::qt {

std::string QtErrorBox::dialogText() const {
    std::string text = "Fehler " + std::to_string(ErrorNr) + ": " + ErrorText +
                       "\n\nProgramm: " + AppName + "\nModul: " + MODULNAME +
                       "\nProzedur: " + ProcedurName;
    if (!Source.empty()) text += "\nQuelle: " + Source;
    return text;
}

void QtErrorBox::ShowErrorBox() {
    host::ErrorBox::ShowErrorBox();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Velmora – Fehler"));
    box.setText(QString::fromStdString(dialogText()));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    // The timer fires only when exec() runs the event loop, so the responder gets a box that is
    // already open. With the box as context, the call is dropped if the box is gone.
    if (m_responder) QTimer::singleShot(0, &box, [this, &box] { m_responder(box); });
    // A failure may come while the hourglass is shown: the box is answered with the arrow.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    QApplication::restoreOverrideCursor();
}

}  // namespace velmora::host::qt

/*
 * Builds a new menu from the entries at each Show and returns the chosen entry's key, carried as
 * the action's data; a chooser, when set, is queued to run inside the blocking exec.
 */
#include "host/qt/qt_popup_menu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTimer>

namespace velmora::host::qt {

std::string QtPopupMenu::Show() {
    ++m_shown;
    QMenu menu;
    for (const Entry& entry : m_entries) {
        QAction* action = menu.addAction(QString::fromStdString(entry.caption));
        action->setData(QString::fromStdString(entry.key));
    }
    if (m_chooser) {
        QTimer::singleShot(0, &menu, [this, &menu] { m_chooser(menu); });
    }
    QAction* chosen = menu.exec(QCursor::pos());
    return chosen ? chosen->data().toString().toStdString() : std::string("0");
}

}  // namespace velmora::host::qt

/*
 * Locks and unlocks the input areas of the main window for plug-ins and centres their dialogs.
 * Both depend on the window given to setMainWindow: without one the lock does only the base
 * class's part, and centring uses the primary screen.
 */
#include "host/qt/qt_desktop.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>

namespace velmora::host::qt {

QtDesktop::QtDesktop() : m_helper(*this) {}

void QtDesktop::setMainWindow(QMainWindow* window) {
    m_window = window;
    setWindow(hostapi::WindowRef{static_cast<QWidget*>(window)});
}

void QtDesktop::DisableUserInput() {
    host::Desktop::DisableUserInput();
    setInputEnabled(false);
}

void QtDesktop::EnableUserInput() {
    host::Desktop::EnableUserInput();
    setInputEnabled(true);
}

void QtDesktop::setInputEnabled(bool enabled) {
    if (!m_window) return;
    // Not the window itself: disabling it would disable the dialogs it owns as well.
    if (m_window->menuBar()) m_window->menuBar()->setEnabled(enabled);
    for (QToolBar* toolbar :
         m_window->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        toolbar->setEnabled(enabled);
    }
    if (m_window->centralWidget()) m_window->centralWidget()->setEnabled(enabled);
}

void QtDesktop::Helper::CenterForm(hostapi::WindowRef form) {
    // The cast is unchecked, so native must have been stored from a QWidget pointer, as
    // setMainWindow does.
    auto* widget = static_cast<QWidget*>(form.native);
    if (!widget) return;
    QRect area;
    if (QMainWindow* window = m_desktop.mainWindow(); window && window->isVisible()) {
        area = window->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    } else {
        return;
    }
    // move() places the outer frame, so the frame's size is centred, title bar included.
    QRect frame = widget->frameGeometry();
    frame.moveCenter(area.center());
    widget->move(frame.topLeft());
}

}  // namespace velmora::host::qt

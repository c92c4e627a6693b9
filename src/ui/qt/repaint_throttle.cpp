#include "ui/qt/repaint_throttle.h"

#include <QCoreApplication>

namespace velmora::ui::qt {

RepaintThrottle::RepaintThrottle(int intervalMs) : m_interval(intervalMs) {
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { flush(); });
}

void RepaintThrottle::request(QWidget* widget) {
    if (!widget) return;
    if (!m_sinceLast.isValid() || m_sinceLast.elapsed() >= m_interval) {
        paint(widget);
        return;
    }
    m_target = widget;
    m_pending = true;
    if (!m_timer.isActive()) m_timer.start(static_cast<int>(m_interval - m_sinceLast.elapsed()));
}

void RepaintThrottle::flush() {
    if (!m_pending) return;
    if (m_target) paint(m_target);
    m_pending = false;
}

void RepaintThrottle::paint(QWidget* widget) {
    m_pending = false;
    m_timer.stop();
    // Layout and geometry changes are posted events: deliver them (never user input, so the
    // person at the screen cannot act in the middle of a run), then paint at once.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    widget->repaint();
    ++m_paints;
    m_sinceLast.restart();
}

}  // namespace velmora::ui::qt

#pragma once
// Coalesces "paint now" requests of a running export: a request paints at once when the last
// paint is at least the interval ago, otherwise it is remembered and painted by a timer, which
// fires when the run gives the event loop back (at its end, at the latest). A 60,000-line run
// thus paints at most every ~50 ms instead of once per line.

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace velmora::ui::qt {

class RepaintThrottle {
public:
    explicit RepaintThrottle(int intervalMs = 50);

    void request(QWidget* widget);
    // Paints a pending request now (nothing when none is pending).
    void flush();

    int paints() const { return m_paints; }
    bool pending() const { return m_pending; }

private:
    void paint(QWidget* widget);

    int m_interval;
    QElapsedTimer m_sinceLast;
    QTimer m_timer;
    QPointer<QWidget> m_target;
    bool m_pending = false;
    int m_paints = 0;
};

}  // namespace velmora::ui::qt

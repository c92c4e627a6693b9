/*
 * Rebuilds the gradient from the current height at every paint, so both end colours meet the edges
 * at any size.
 */
#include "ui/qt/gradient_strip.h"

#include <QLinearGradient>
#include <QPainter>

namespace velmora::ui::qt {

void GradientStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(0x1f, 0x3f, 0x7a));
    gradient.setColorAt(1.0, QColor(0xdc, 0xe6, 0xf4));
    painter.fillRect(rect(), gradient);
}

}  // namespace velmora::ui::qt

#pragma once
// The decoration behind the export dialog's buttons: a vertical gradient from the house blue
// at the top to a pale blue at the bottom.

#include <QWidget>

namespace velmora::ui::qt {

class GradientStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora::ui::qt

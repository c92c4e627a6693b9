/*
 * Draws a cell in two layers, the style's item background and then a centred check box, and turns
 * clicks and the space bar into a change of the model's check state. The delegate keeps no state
 * of its own: painting and toggling both read the check role from the index, and a toggle goes
 * back through setData().
 */
#include "ui/qt/check_delegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace velmora::ui::qt {

void CheckDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // The style would otherwise draw its own indicator and the text beside the centred box.
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    QStyleOptionButton box;
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget);
    // Moves the indicator so that its centre meets the cell's; its own offset cancels out. For a
    // 100 by 20 cell at 0,0 and a 16 by 16 indicator, the centres are 49,9 and 7,7, so the box
    // starts at 42,2.
    box.rect =
        QRect(option.rect.center() - indicator.center() + indicator.topLeft(), indicator.size());
    const Qt::CheckState state =
        static_cast<Qt::CheckState>(index.data(Qt::CheckStateRole).toInt());
    // A partly checked state is drawn as unticked, and editorEvent() likewise turns it into
    // checked.
    box.state = state == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
    if (index.flags() & Qt::ItemIsEnabled) box.state |= QStyle::State_Enabled;
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
}

bool CheckDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        toggle =
            mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        return true;  // a double click is two ticks' worth of clicks already
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space;
    }
    // Other events, the mouse press among them, are reported as not handled here.
    if (!toggle) return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

}  // namespace velmora::ui::qt

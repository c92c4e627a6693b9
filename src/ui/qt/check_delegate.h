#pragma once
// Paints a check-box column's cell as a centred check box and ticks it on a click anywhere in
// the cell (or the space bar), as the forms' grids do.

#include <QStyledItemDelegate>

namespace velmora::ui::qt {

class CheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

}  // namespace velmora::ui::qt

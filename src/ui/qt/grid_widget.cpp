/*
 * Shows a DataGrid as a caption bar over a table and keeps the two in step in both directions.
 * Changes the grid reports arrive in one observer callback, which reapplies widths and state or
 * moves the table's current row. Row moves, double clicks and keys in the table go back to the
 * grid as user actions. The event filter on the table and its viewport drives column sizing, the
 * focus look and the keys. The grid is held by reference, so it must outlive the widget.
 */
#include "ui/qt/grid_widget.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/data_grid.h"
#include "ui/qt/check_delegate.h"
#include "ui/qt/control_binding.h"
#include "ui/qt/grid_model.h"
#include "ui/qt/twips.h"

namespace velmora::ui::qt {
namespace {

// The width of the frame drawn around the table while it has the focus.
constexpr int kFocusFrame = 2;

}  // namespace

GridWidget::GridWidget(DataGrid& grid, QWidget* parent) : QWidget(parent), m_grid(grid) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kFocusFrame, kFocusFrame, kFocusFrame, kFocusFrame);
    layout->setSpacing(0);
    m_caption = new QLabel(this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setAutoFillBackground(true);
    m_caption->setFrameShape(QFrame::Panel);
    m_caption->setFrameShadow(QFrame::Raised);
    m_caption->setContentsMargins(2, 2, 2, 2);
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    m_caption->setPalette(palette);
    layout->addWidget(m_caption);

    m_table = new QTableView(this);
    m_model = new GridModel(grid, m_table);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->verticalHeader()->setFixedWidth(14);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->setWordWrap(false);
    m_table->setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move inside it
    layout->addWidget(m_table, 1);

    applyColumns();
    applyState();
    // Taken before showFocus(false) greys the table; read later, the grey would be kept as the
    // focused look.
    m_focusedPalette = m_table->palette();
    showFocus(false);
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);

    observeWhileAlive(grid, this, [this](int change) {
        switch (static_cast<Change>(change)) {
            case Change::Columns:
                applyColumns();
                break;
            case Change::Caption:
            case Change::Enabled:
            case Change::Visible:
            case Change::Look:
                applyState();
                break;
            case Change::Selection: {
                const std::optional<int32_t> row = m_grid.currentRow();
                // This test and the one in currentRowChanged stop an echo: the grid already stands
                // on the row when the table follows, so userMoveToRow is not called again. The
                // current column is kept; without a current cell it is -1, which max turns into 0.
                if (row && m_table->currentIndex().row() != *row) {
                    m_table->setCurrentIndex(
                        m_model->index(*row, std::max(0, m_table->currentIndex().column())));
                }
                break;
            }
            case Change::Items:
                // With fit on, the widths depend on the loaded texts, so they are measured again.
                applyColumns();
                break;
            default:
                break;
        }
    });
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged,
            [this](const QModelIndex& current, const QModelIndex&) {
                // Without a current cell, or on a row the grid has not loaded, there is nothing to
                // move the grid to.
                if (!current.isValid() || current.row() >= m_grid.loadedRowCount()) return;
                if (m_grid.currentRow() != current.row()) m_grid.userMoveToRow(current.row());
            });
    // Rows fetched as the table scrolls may be wider than the first ones.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_fitContents) applyColumns();
    });
    connect(m_table, &QTableView::doubleClicked, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        // userDoubleClick takes no row, so the grid must stand on the clicked one first.
        if (m_grid.currentRow() != index.row()) m_grid.userMoveToRow(index.row());
        m_grid.userDoubleClick();
    });
}

// Runs before the watched widget sees the event. Only a key that keyPress used is swallowed; the
// rest must pass, or the table would lose its arrows. The viewport is watched for Resize because
// its width is what the columns fill, and that also changes when the vertical scroll bar comes or
// goes.
bool GridWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) applyColumns();
    if (watched == m_table && event->type() == QEvent::FocusIn) {
        focusIn(static_cast<QFocusEvent*>(event)->reason());
        showFocus(true);
    }
    if (watched == m_table && event->type() == QEvent::FocusOut) showFocus(false);
    if (watched == m_table && event->type() == QEvent::KeyPress &&
        keyPress(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GridWidget::focusIn(Qt::FocusReason reason) {
    // A click chooses its own row; by keyboard the current row is shown selected at once, so
    // that the first arrow moves from a row the person at the screen can see.
    if (reason == Qt::MouseFocusReason || m_model->rowCount() == 0) return;
    QModelIndex current = m_table->currentIndex();
    if (!current.isValid()) {
        // Finds the first visible column: with 0 and 1 of four columns hidden it stops at 2. The
        // bound ends the search at the last column even when all are hidden.
        int column = 0;
        while (column < m_model->columnCount() - 1 && m_table->isColumnHidden(column)) ++column;
        current = m_model->index(0, column);
    }
    // The explicit flags select the row even when the current cell stays the same. A changed row
    // also reaches the grid, through currentRowChanged.
    m_table->selectionModel()->setCurrentIndex(
        current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridWidget::showFocus(bool focused) {
    // Starts from the saved palette on each call, so switching back and forth leaves no grey
    // behind.
    QPalette palette = m_focusedPalette;
    if (!focused) {
        // The selection of a grid without the focus is grey, as in an inactive window.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Highlight, QColor(0xd6, 0xd6, 0xd6));
            palette.setColor(group, QPalette::HighlightedText,
                             m_focusedPalette.color(group, QPalette::Text));
        }
    }
    m_table->setPalette(palette);
    update();
}

void GridWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_table->hasFocus()) return;
    QPainter painter(this);
    // drawRect with a 1-pixel pen reaches one pixel beyond the rectangle's width and height, hence
    // the -1. For a table 100 wide at x = 2 the first pass draws its sides at x = 0 and 103, the
    // second at 1 and 102, just filling the layout's margins.
    const QRect frame =
        m_table->geometry().adjusted(-kFocusFrame, -kFocusFrame, kFocusFrame - 1, kFocusFrame - 1);
    painter.setPen(QPen(m_focusedPalette.color(QPalette::Active, QPalette::Highlight), 1));
    for (int i = 0; i < kFocusFrame; ++i) painter.drawRect(frame.adjusted(i, i, -i, -i));
}

bool GridWidget::keyPress(QKeyEvent* event) {
    if (event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier)) {
        // The table moves to its last loaded row: load the rest first.
        while (m_model->canFetchMore(QModelIndex())) m_model->fetchMore(QModelIndex());
        // Not consumed: the table makes the jump itself, now over all rows.
        return false;
    }
    // Enter on the keypad carries KeypadModifier, so that one is masked out; a combination such as
    // Shift+Space is left to the table.
    if (event->modifiers() & ~Qt::KeypadModifier) return false;
    const std::optional<int32_t> row = m_grid.currentRow();
    if (!row || !m_grid.enabled()) return false;
    if (event->key() == Qt::Key_Space) {
        // Space ticks the row's check box, whichever of its cells is current.
        for (int c = 0; c < m_grid.columnCount(); ++c) {
            const GridColumn& column = m_grid.column(c);
            // Only the first visible, unlocked check-box column is ticked, even when the row has
            // several.
            if (column.style != ColumnStyle::CheckBox || column.locked || !column.visible) continue;
            m_grid.userTickCell(*row, c);
            return true;
        }
        return false;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!m_grid.onDblClick) return false;
        m_grid.userDoubleClick();  // Enter on a row does what a double click on it does
        return true;
    }
    return false;
}

// Works in two passes: the first adds up the visible design widths, check boxes apart from text,
// and the second sets the widths. Check-box columns keep their design width in either mode.
void GridWidget::applyColumns() {
    const Twips twips(this);
    int fixed = 0;
    int text = 0;
    for (int c = 0; c < m_grid.columnCount(); ++c) {
        const GridColumn& column = m_grid.column(c);
        if (!column.visible) continue;
        (column.style == ColumnStyle::CheckBox ? fixed : text) += twips.toPixels(column.widthTwips);
    }
    const int room = m_table->viewport()->width() - fixed;
    // Example: a viewport of 500 with 40 for check boxes leaves room for 460; text columns adding
    // up to 200 grow by 2.3, so one of 100 becomes 230. The factor is never below 1: when room is
    // short the columns keep their design widths and the table scrolls.
    const double grow =
        !m_fitContents && text > 0 && room > text ? static_cast<double>(room) / text : 1.0;
    for (int c = 0; c < m_grid.columnCount(); ++c) {
        const GridColumn& column = m_grid.column(c);
        // This runs on each resize, so the delegate is made only when the column has none of this
        // kind yet; otherwise they would pile up.
        if (column.style == ColumnStyle::CheckBox &&
            !dynamic_cast<CheckDelegate*>(m_table->itemDelegateForColumn(c))) {
            m_table->setItemDelegateForColumn(c, new CheckDelegate(m_table));
        }
        const int width = twips.toPixels(column.widthTwips);
        if (column.style == ColumnStyle::CheckBox)
            m_table->setColumnWidth(c, width);
        else if (m_fitContents)
            m_table->setColumnWidth(c, fittedWidth(c, width));
        else
            m_table->setColumnWidth(c, static_cast<int>(width * grow));
        m_table->setColumnHidden(c, !column.visible);
    }
}

void GridWidget::applyState() {
    m_caption->setText(QString::fromStdString(m_grid.caption()));
    m_caption->setVisible(!m_grid.caption().empty());
    m_table->setEnabled(m_grid.enabled());
    m_caption->setEnabled(m_grid.enabled());
    setVisible(m_grid.visible());
    // The look's setting counts only once a look has been applied to the grid.
    m_table->setAlternatingRowColors(m_grid.lookApplied() > 0 && m_grid.look().alternatingRows);
}

void GridWidget::setColumnsFitContents(bool fit) {
    m_fitContents = fit;
    applyColumns();
}

// Measures the header and each loaded row, so the cost grows with the rows loaded, for each text
// column and each call of applyColumns.
int GridWidget::fittedWidth(int column, int designWidth) const {
    QStyleOptionViewItem option;
    option.initFrom(m_table);
    option.font = m_table->font();
    int width = std::max(designWidth, m_table->horizontalHeader()->sectionSizeHint(column));
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, column);
        // The extra pixel leaves room for the grid line. With a design width of 80, a header of 95
        // and a widest text of 130 the result is 131.
        width = std::max(width,
                         m_table->itemDelegateForIndex(index)->sizeHint(option, index).width() + 1);
    }
    const QScreen* screen = this->screen();
    // The cap comes last, so the screen's width wins even over the design width; without a screen
    // there is no cap.
    return screen ? std::min(width, screen->availableGeometry().width()) : width;
}

int GridWidget::contentsWidth() const {
    int width = m_table->verticalHeader()->width() + 2 * m_table->frameWidth();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (!m_table->isColumnHidden(c)) width += m_table->columnWidth(c);
    }
    // The scroll bar's size hint is added whether or not the bar is showing, so the result does
    // not jump when it appears.
    return width + m_table->verticalScrollBar()->sizeHint().width();
}

// Empty for a hidden cell or one outside the model.
QRect GridWidget::cellRect(int row, int column) const {
    return m_table->visualRect(m_model->index(row, column));
}

}  // namespace velmora::ui::qt

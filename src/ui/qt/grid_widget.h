#pragma once
// The view of a DataGrid: its caption bar above a table over GridModel. Check-box columns
// tick on a click into the cell; moving to another row is the grid's row change (an edited
// row is written back then); a double click is the grid's DblClick on the clicked row.
// By keyboard: Tab leaves the grid, the arrows move inside it, Space ticks the current row's
// check box and Enter on a row is a double click on it (when the grid has a DblClick handler).
// Column widths come from the grid's columns (twips); when the grid is wider than their sum,
// the text columns grow in proportion so that the columns fill the grid's width.
// Ctrl+End goes to the last row of the grid, also when not all rows are loaded yet.
// The focus shows: the table gets the focus with its current row selected (the first row when
// it has none), a frame around the table while it has the focus, and a grey selection while
// it has not.

#include <QPalette>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QTableView;

namespace velmora::ui {
class DataGrid;
}

namespace velmora::ui::qt {

class GridModel;

class GridWidget : public QWidget {
public:
    GridWidget(DataGrid& grid, QWidget* parent);

    QTableView* table() const { return m_table; }
    GridModel* model() const { return m_model; }
    QLabel* captionBar() const { return m_caption; }
    // The rectangle of cell (row, column) in the table's viewport.
    QRect cellRect(int row, int column) const;

    // With fit on, every text column is as wide as its widest loaded text or its caption (at
    // least its design width, at most the screen's width) and the table scrolls sideways when
    // they do not fit; the last column takes what room is left. With fit off (the default) the
    // design widths are stretched to fill the table's width.
    void setColumnsFitContents(bool fit);
    // The width the table needs to show every visible column whole, its frame included.
    int contentsWidth() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColumns();
    int fittedWidth(int column, int designWidth) const;
    void applyState();
    // Space and Enter on the current row; true when the key was used.
    bool keyPress(QKeyEvent* event);
    // The look of the selection and the frame for the table's focus.
    void showFocus(bool focused);
    void focusIn(Qt::FocusReason reason);

    DataGrid& m_grid;
    QLabel* m_caption;
    QTableView* m_table;
    GridModel* m_model;
    bool m_fitContents = false;
    QPalette m_focusedPalette;
};

}  // namespace velmora::ui::qt

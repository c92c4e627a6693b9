#pragma once
// The Qt model of a DataGrid. In unbound mode it holds nothing itself: rows come through the
// grid's read protocol (the form's UnboundReadData), a page at a time as the view scrolls
// (canFetchMore/fetchMore), and a tick in a check-box column goes back through the grid
// (userTickCell), so that the form's Change runs; moving to another row writes the edited row
// back (UnboundWriteData, then AfterUpdate). Rows the program added are shown as they are.

#include <QAbstractTableModel>

namespace velmora::ui {
class DataGrid;
}

namespace velmora::ui::qt {

class GridModel : public QAbstractTableModel {
public:
    GridModel(DataGrid& grid, QObject* parent);
    ~GridModel() override;

    DataGrid& grid() const { return m_grid; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Whether column `column` shows check boxes.
    bool isCheckColumn(int column) const;

private:
    void reset();

    DataGrid& m_grid;
    int m_observer = 0;
    int m_rows = 0;
    int m_columns = 0;
    bool m_fetching = false;
    bool m_exhausted = false;
};

}  // namespace velmora::ui::qt

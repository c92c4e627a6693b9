/*
 * Presents a DataGrid to Qt's table views. Texts, ticks and captions are read from the grid on
 * demand, while the row and column counts are copies that change only together with a notice to
 * the view. The grid's observer turns changes into a reset or a repaint, ticks go back through
 * userTickCell, and an unbound grid loads further pages when the view asks.
 */
#include "ui/qt/grid_model.h"

#include <QFont>

#include "ui/data_grid.h"

namespace velmora::ui::qt {

GridModel::GridModel(DataGrid& grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {
    m_rows = grid.loadedRowCount();
    m_columns = grid.columnCount();
    // Only an unbound grid can have more to fetch, and less than a full page means its end was
    // reached: with pages of 50, 30 loaded rows are exhausted and 50 are not.
    m_exhausted = grid.dataMode() != GridDataMode::Unbound || m_rows < grid.pageRows();
    m_observer = grid.observe([this](Change change) {
        switch (change) {
            case Change::Items:
            case Change::Columns:
                // Rows loaded by fetchMore are announced as an insertion; a reset here would cost
                // the view its selection.
                if (!m_fetching) reset();
                break;
            case Change::Cells:
            case Change::Enabled:
            case Change::Look:
                // An empty table has no valid corner indexes to report.
                if (m_rows > 0 && m_columns > 0)
                    emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
                break;
            default:
                break;
        }
    });
}

// The observer captures this, so it must go before the model does, and the grid has to outlive the
// model.
GridModel::~GridModel() { m_grid.unobserve(m_observer); }

void GridModel::reset() {
    beginResetModel();
    m_rows = m_grid.loadedRowCount();
    m_columns = m_grid.columnCount();
    m_exhausted = m_grid.dataMode() != GridDataMode::Unbound || m_rows < m_grid.pageRows();
    endResetModel();
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns;
}

bool GridModel::isCheckColumn(int column) const {
    return column >= 0 && column < m_grid.columnCount() &&
           m_grid.column(column).style == ColumnStyle::CheckBox;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    // Checked against the grid itself, which can hold fewer rows than the copied count.
    if (!index.isValid() || index.row() >= m_grid.loadedRowCount() ||
        index.column() >= m_grid.columnCount()) {
        return {};
    }
    if (isCheckColumn(index.column())) {
        if (role == Qt::CheckStateRole) {
            return m_grid.cellChecked(index.row(), index.column()) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return QString::fromStdString(m_grid.cell(index.row(), index.column()).toText());
    }
    return {};
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || !isCheckColumn(index.column()))
        return false;
    const bool wanted = value.toInt() == Qt::Checked;
    // userTickCell is given no target state, so a cell that is already as wanted is left alone.
    if (m_grid.cellChecked(index.row(), index.column()) == wanted) return true;
    m_grid.userTickCell(index.row(), index.column());
    return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (m_grid.enabled()) flags |= Qt::ItemIsEnabled;
    if (isCheckColumn(index.column()) && !m_grid.column(index.column()).locked &&
        m_grid.enabled()) {
        flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_grid.columnCount()) return {};
    if (role == Qt::DisplayRole) return QString::fromStdString(m_grid.column(section).caption);
    if (role == Qt::FontRole && m_grid.look().boldHeader && m_grid.lookApplied() > 0) {
        QFont font;
        font.setBold(true);
        return font;
    }
    return {};
}

bool GridModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_exhausted;
}

void GridModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid() || m_exhausted) return;
    m_fetching = true;
    int32_t delivered = 0;
    try {
        delivered = m_grid.fetchMore(m_grid.pageRows());
    } catch (...) {
        // A failed fetch counts as no rows: m_fetching is still cleared and the model stops asking
        // until the next reset.
        delivered = 0;
    }
    m_fetching = false;
    if (delivered < m_grid.pageRows()) m_exhausted = true;
    const int now = m_grid.loadedRowCount();
    // With 50 rows known and 70 now loaded, rows 50 to 69 are announced before m_rows changes.
    if (now > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, now - 1);
        m_rows = now;
        endInsertRows();
    }
}

}  // namespace velmora::ui::qt

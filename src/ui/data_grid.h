#pragma once
// A data grid with two ways of getting its rows.
//
// Unbound (the default): the grid holds no data of its own. It asks the form for rows through
// UnboundReadData(buffer, start bookmark or none, read backwards) and hands a changed row back
// through UnboundWriteData(buffer, bookmark). The rows read so far are kept as loaded rows
// (0-based, in reading order); reBind() drops them and reads the first page anew, fetchMore()
// reads the page after the last loaded row. A view fetches as it scrolls; without a view the
// first page is what the grid holds.
//
// AddItem: the program adds rows one by one as texts split at the field separator; the grid
// numbers them itself (bookmark = row number).
//
// Editing, as the person at the screen does it: changing a cell (userSetCell, userTickCell)
// marks the row as edited and runs Change on every change; leaving the row (userLeaveRow, or
// moving to another row) or update() by the program writes it back: UnboundWriteData with a
// one-row buffer, then AfterUpdate. A disabled grid takes no edits but keeps what it shows.
// A check-box cell the user changed holds the number -1 (ticked) or 0; a Boolean handed over
// by a view is stored as that number, since the forms read the cell's leading number.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "session/support_services.h"
#include "session/value.h"
#include "ui/control.h"
#include "ui/row_buffer.h"

namespace velmora::ui {

enum class ColumnStyle { Edit, CheckBox };

struct GridColumn {
    GridColumn() = default;
    GridColumn(std::string caption_, std::string fieldName_ = {}, int32_t widthTwips_ = 1000,
               ColumnStyle style_ = ColumnStyle::Edit, bool locked_ = false)
        : caption(std::move(caption_)),
          fieldName(std::move(fieldName_)),
          widthTwips(widthTwips_),
          style(style_),
          locked(locked_) {}

    std::string caption;
    std::string fieldName;
    int32_t widthTwips = 1000;
    ColumnStyle style = ColumnStyle::Edit;
    bool locked = false;  // display only: the user cannot change it
    bool visible = true;
};

enum class GridDataMode { Unbound, AddItem };

class DataGrid : public Control, public support::GridLookTarget {
public:
    std::function<void(RowBuffer& buffer, std::optional<int32_t> startLocation, bool readPriorRows)>
        onUnboundReadData;
    std::function<void(RowBuffer& buffer, int32_t writeLocation)> onUnboundWriteData;
    std::function<void()> onChange;
    std::function<void(int16_t& rtnDispErrMsg)> onAfterUpdate;
    std::function<void()> onDblClick;

    const std::string& caption() const { return m_caption; }
    void setCaption(std::string caption);

    GridDataMode dataMode() const { return m_mode; }
    void setDataMode(GridDataMode mode);

    void setColumns(std::vector<GridColumn> columns);
    int32_t columnCount() const { return static_cast<int32_t>(m_columns.size()); }
    const GridColumn& column(int32_t index) const;

    // The row total as the program states it (the Rows property); the grid does not derive it.
    int32_t rows() const { return m_rowsTotal; }
    void setRows(int32_t rows);

    // Rows asked for in one read request (a view sets it to the rows it can show).
    int32_t pageRows() const { return m_pageRows; }
    void setPageRows(int32_t rows);

    // --- reading (unbound) ---
    // One read request exactly as the grid makes it; the rows are returned, not loaded.
    RowBuffer readRows(std::optional<int32_t> startLocation, bool readPriorRows, int32_t count);
    // Reads all rows anew: loaded rows and an unsaved edit are dropped, the first page is read.
    void reBind();
    // Reads the next `count` rows (pageRows() when 0) after the last loaded one; returns the
    // number delivered.
    int32_t fetchMore(int32_t count = 0);
    // Reads on until a request delivers fewer rows than it asked for.
    void fetchAll();

    // --- loaded rows ---
    int32_t loadedRowCount() const { return static_cast<int32_t>(m_loaded.size()); }
    int32_t bookmark(int32_t row) const;
    const Value& cell(int32_t row, int32_t column) const;
    // A check-box cell counts as ticked when its value, read as a number, is not 0.
    bool cellChecked(int32_t row, int32_t column) const;

    // --- current row and editing ---
    std::optional<int32_t> currentRow() const { return m_currentRow; }
    // The user moved to `row`: an edited other row is written back first.
    void userMoveToRow(int32_t row);
    // The user changed a cell of a loaded row (ignored on a disabled grid or a locked column).
    void userSetCell(int32_t row, int32_t column, Value value);
    // The user clicked a check-box cell: an unticked cell becomes -1, a ticked one 0.
    void userTickCell(int32_t row, int32_t column);
    // The user left the row being edited (to another control, or another row).
    void userLeaveRow();
    void userDoubleClick();
    bool editPending() const { return m_dirty; }
    // Writes an edited row back (UnboundWriteData, then AfterUpdate); nothing without an edit.
    void update();

    // --- rows added by the program (AddItem mode) ---
    const std::string& fieldSeparator() const { return m_separator; }
    void setFieldSeparator(std::string separator);
    void addItem(const std::string& rowText);
    void removeAll();

    // The house style handed over by the support library.
    void applyLook(const support::GridLookSettings& look) override;
    int32_t lookApplied() const { return m_lookApplied; }
    const support::GridLookSettings& look() const { return m_look; }

private:
    struct LoadedRow {
        int32_t bookmark = 0;
        std::vector<Value> cells;
    };
    void checkRow(int32_t row) const;
    void checkColumn(int32_t column) const;

    std::string m_caption;
    GridDataMode m_mode = GridDataMode::Unbound;
    std::vector<GridColumn> m_columns;
    int32_t m_rowsTotal = 0;
    int32_t m_pageRows = 16;
    std::vector<LoadedRow> m_loaded;
    std::optional<int32_t> m_currentRow;
    std::optional<int32_t> m_editRow;
    bool m_dirty = false;
    std::string m_separator = "\t";
    support::GridLookSettings m_look;
    int32_t m_lookApplied = 0;
};

}  // namespace velmora::ui

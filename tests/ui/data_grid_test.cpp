// The unbound grid's row protocol as the form sees it: which read requests it makes and in
// which order Change, UnboundWriteData and AfterUpdate arrive when the user edits a row.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "session/failure.h"
#include "ui/data_grid.h"

namespace velmora::ui {
namespace {

// A form's side of the protocol over a list of flags; bookmark b is entry b.
struct FlagSource {
    // One entry per row as text, "0" for clear and "-1" for ticked; a row's index is also its
    // bookmark.
    std::vector<std::string> flags;
    // One read request as the grid made it, noted before it is answered, so the tests can check
    // the paging itself and not just the rows that arrive.
    struct Request {
        std::optional<int32_t> start;
        bool backward;
        int32_t requested;
    };
    std::vector<Request> requests;
    std::vector<std::string> events;

    // The handlers capture this object, so it must stay in place while the grid may call them.
    void bind(DataGrid& grid) {
        grid.setColumns({{"", "Selected", 450, ColumnStyle::CheckBox},
                         {"Name", "Name", 1000, ColumnStyle::Edit, true}});
        // Answers one request: find the first row, fill the buffer in the direction asked for,
        // then report how many rows were delivered.
        grid.onUnboundReadData = [this](RowBuffer& buffer, std::optional<int32_t> start,
                                        bool backward) {
            requests.push_back({start, backward, buffer.requestedRowCount()});
            // The start bookmark itself is not delivered again: forward from 9 begins at row 10,
            // backward from 9 at row 8. Without a start, reading begins at row 0 or, backward, at
            // the last row.
            int32_t p = start ? (backward ? *start - 1 : *start + 1) : (backward ? last() : 0);
            int32_t n = 0;
            // Stops at the requested count or at either end of the list. With 25 flags and a start
            // of 19, ten rows are asked for but 20 to 24 are delivered, so n is 5.
            for (int32_t i = 0; i < buffer.requestedRowCount() && p >= 0 && p <= last(); ++i) {
                buffer.setValue(i, 0, flags[static_cast<size_t>(p)]);
                buffer.setValue(i, 1, "row" + std::to_string(p));
                buffer.setBookmark(i, p);
                p += backward ? -1 : 1;
                ++n;
            }
            // Needed for a short page: the buffer's count starts at the number requested, so
            // without this the unfilled rows would count as delivered.
            buffer.setRowCount(n);
        };
        // The edited row arrives as row 0 of the buffer; which row of the source it belongs to is
        // told by the bookmark alone.
        grid.onUnboundWriteData = [this](RowBuffer& buffer, int32_t bookmark) {
            events.push_back("write " + std::to_string(bookmark) + " " +
                             buffer.value(0, 0).toText());
            flags[static_cast<size_t>(bookmark)] = buffer.value(0, 0).toText();
        };
        grid.onChange = [this] { events.push_back("change"); };
        grid.onAfterUpdate = [this](int16_t&) { events.push_back("afterupdate"); };
    }
    // -1 for an empty list, so the reading loop ends at once in both directions: forward starts at
    // 0, which is past -1, and backward at -1, which is below 0.
    int32_t last() const { return static_cast<int32_t>(flags.size()) - 1; }
};

TEST(DataGrid, ReadsPageByPageFromTheLastBookmarkItHolds) {
    DataGrid grid;
    FlagSource source;
    source.flags.assign(25, "0");
    source.bind(grid);
    grid.setPageRows(10);

    grid.reBind();
    ASSERT_EQ(grid.loadedRowCount(), 10);
    EXPECT_EQ(grid.bookmark(9), 9);
    EXPECT_EQ(grid.cell(3, 1).text(), "row3");
    grid.fetchAll();
    EXPECT_EQ(grid.loadedRowCount(), 25);
    // Pages of 10 cover rows 0 to 9, 10 to 19 and 20 to 24; the third comes back short, and
    // fetchAll asks no further.
    ASSERT_EQ(source.requests.size(), 3u);
    EXPECT_FALSE(source.requests[0].start.has_value());
    EXPECT_EQ(source.requests[1].start, 9);
    EXPECT_EQ(source.requests[2].start, 19);
    EXPECT_FALSE(source.requests[2].backward);

    // ReBind drops what was loaded and starts again without a start bookmark.
    grid.reBind();
    EXPECT_EQ(grid.loadedRowCount(), 10);
    EXPECT_FALSE(source.requests.back().start.has_value());
}

// With 20 rows and no start, reading backward delivers 19, 18, 17, 16, 15 in that order, so buffer
// row 0 is the last row of the source.
TEST(DataGrid, ABackwardRequestIsPassedThroughUnchanged) {
    DataGrid grid;
    FlagSource source;
    source.flags.assign(20, "0");
    source.bind(grid);
    RowBuffer rows = grid.readRows(std::nullopt, true, 5);
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(rows.bookmark(0), 19);
    EXPECT_EQ(rows.bookmark(4), 15);
    EXPECT_EQ(grid.loadedRowCount(), 0);  // a raw request loads nothing
}

// A tick changes what the grid shows and runs Change; the source is written when the row is left,
// and AfterUpdate follows the write.
TEST(DataGrid, TickingACellAndLeavingTheRowWritesItBack) {
    DataGrid grid;
    FlagSource source;
    source.flags.assign(5, "0");
    source.bind(grid);
    grid.reBind();

    grid.userTickCell(3, 0);
    EXPECT_TRUE(grid.editPending());
    EXPECT_TRUE(grid.cellChecked(3, 0));
    EXPECT_EQ(source.flags[3], "0");  // not yet written
    grid.userLeaveRow();
    EXPECT_FALSE(grid.editPending());
    EXPECT_EQ(source.flags[3], "-1");
    EXPECT_EQ(source.events, (std::vector<std::string>{"change", "write 3 -1", "afterupdate"}));

    // Ticking again clears; moving to another row commits the edited one first.
    source.events.clear();
    grid.userTickCell(3, 0);
    // Row 3 still holds an edit, so its write and AfterUpdate must come before the Change of row
    // 1, whose own edit then stays pending.
    grid.userTickCell(1, 0);
    EXPECT_EQ(source.flags[3], "0");
    EXPECT_EQ(source.events,
              (std::vector<std::string>{"change", "write 3 0", "afterupdate", "change"}));
    grid.update();  // the program commits the pending edit
    EXPECT_EQ(source.flags[1], "-1");
    source.events.clear();
    grid.update();  // nothing pending: nothing happens
    EXPECT_TRUE(source.events.empty());
}

// Three ticks go from "0" to "-1", back to "0" and to "-1" again. Each runs Change, but just the
// final state is written, once.
TEST(DataGrid, EditsOnTheSameRowAreWrittenOnce) {
    DataGrid grid;
    FlagSource source;
    source.flags.assign(3, "0");
    source.bind(grid);
    grid.reBind();
    grid.userTickCell(0, 0);
    grid.userTickCell(0, 0);
    grid.userTickCell(0, 0);
    grid.userLeaveRow();
    EXPECT_EQ(source.events, (std::vector<std::string>{"change", "change", "change", "write 0 -1",
                                                       "afterupdate"}));
}

TEST(DataGrid, ADisabledGridOrALockedColumnTakesNoEdits) {
    DataGrid grid;
    FlagSource source;
    // The flags start ticked so that a cell cleared by mistake would show up in the check below.
    source.flags.assign(3, "-1");
    source.bind(grid);
    grid.reBind();
    grid.userSetCell(0, 1, "changed");  // display-only column
    EXPECT_FALSE(grid.editPending());
    grid.setEnabled(false);
    grid.userTickCell(0, 0);
    EXPECT_FALSE(grid.editPending());
    EXPECT_TRUE(grid.cellChecked(0, 0));  // keeps what it shows
    EXPECT_TRUE(source.events.empty());
}

TEST(DataGrid, ReBindDropsAnUnsavedEdit) {
    DataGrid grid;
    FlagSource source;
    source.flags.assign(3, "0");
    source.bind(grid);
    grid.reBind();
    grid.userTickCell(2, 0);
    grid.reBind();
    // The edit was dropped by the second reBind, so update finds nothing to commit; the cell is
    // clear because it was read anew from the source.
    grid.update();
    EXPECT_EQ(source.flags[2], "0");
    EXPECT_FALSE(grid.cellChecked(2, 0));
}

TEST(DataGrid, AnEmptySourceAndRowsWithoutBookmarkLoadNothing) {
    DataGrid grid;
    FlagSource source;
    source.bind(grid);
    grid.reBind();
    EXPECT_EQ(grid.loadedRowCount(), 0);
    // Row 0 is not loaded, so an edit there is refused with a Failure rather than ignored.
    EXPECT_THROW(grid.userTickCell(0, 0), Failure);

    // A handler that fails before setting anything leaves the request's count but no bookmarks.
    grid.onUnboundReadData = [](RowBuffer&, std::optional<int32_t>, bool) {};
    // The buffer still claims as many rows as were requested, so the grid must go by the missing
    // bookmarks to see that nothing was delivered.
    grid.reBind();
    EXPECT_EQ(grid.loadedRowCount(), 0);
}

// Four rows and two columns make 0 to 3 and 0 to 1 the valid indexes. The count may be lowered
// down to 0 but not raised above the request.
TEST(RowBuffer, DeliveredCountStartsAtTheRequestAndStaysWithinIt) {
    RowBuffer buffer(4, 2);
    EXPECT_EQ(buffer.rowCount(), 4);
    EXPECT_THROW(buffer.setRowCount(5), Failure);
    EXPECT_THROW(buffer.setValue(4, 0, 1), Failure);
    EXPECT_THROW(buffer.value(0, 2), Failure);
    EXPECT_FALSE(buffer.bookmark(3).has_value());
    buffer.setRowCount(0);
    EXPECT_EQ(buffer.rowCount(), 0);
}

// In this mode the rows come from addItem, with no read handler set, and a row's bookmark is its
// position.
TEST(DataGrid, AddedRowsAreSplitAtTheSeparator) {
    DataGrid grid;
    grid.setDataMode(GridDataMode::AddItem);
    grid.setColumns({GridColumn("AddrId"), GridColumn("Suchfeld"), GridColumn("Name")});
    grid.setFieldSeparator(";");
    grid.addItem("17;MEIER;Meier");
    // The empty middle part keeps its place, so "Schulz" lands in column 2 and not in column 1.
    grid.addItem("18;;Schulz");
    EXPECT_EQ(grid.loadedRowCount(), 2);
    EXPECT_EQ(grid.cell(1, 1).text(), "");
    EXPECT_EQ(grid.cell(1, 2).text(), "Schulz");
    EXPECT_EQ(grid.bookmark(1), 1);
    grid.userMoveToRow(1);
    EXPECT_EQ(grid.currentRow(), 1);
    grid.removeAll();
    EXPECT_EQ(grid.loadedRowCount(), 0);
    // Removing the rows also takes away the current row, which had been row 1.
    EXPECT_FALSE(grid.currentRow().has_value());
}

TEST(DataGrid, TakesTheHouseStyle) {
    DataGrid grid;
    support::GridLookSettings look;
    look.rowHeightPoints = 14;
    grid.applyLook(look);
    EXPECT_EQ(grid.lookApplied(), 1);
    EXPECT_EQ(grid.look().rowHeightPoints, 14);
}

}  // namespace
}  // namespace velmora::ui

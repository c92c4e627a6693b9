// The two selection grids of the export dialog: the unbound read protocol over the tables, the
// write-back of check marks, the pending-edit flags, and the enabling rules of the criteria.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dialog_fixture.h"

namespace velmora::dialogs {
namespace {

using testing::DialogFixture;

// Plays user actions on the grids and criteria controls and checks what reaches the tables.
// Reading goes from readRows to the dialog's read handler, which fills a RowBuffer from the table;
// bookmark b stands for table row b + 1. Writing takes two steps: a tick changes the grid cell and
// sets the pending flag, and the table follows when the row is left or the grid is updated. Code
// that reads the tables therefore has to update a grid with a pending edit first. The last tests
// cover which controls are enabled and how class names are filled in.
std::vector<int32_t> bookmarks(const ui::RowBuffer& buffer) {
    std::vector<int32_t> marks;
    // The -99 marks a row without a bookmark; no case expects it, so such a row shows up as a
    // mismatch.
    for (int32_t i = 0; i < buffer.rowCount(); ++i)
        marks.push_back(buffer.bookmark(i).value_or(-99));
    return marks;
}

// Both ends are included and the direction follows the arguments: range(2, 0) gives 2, 1, 0. It
// cannot give an empty list, so the empty case is written as {}.
std::vector<int32_t> range(int32_t from, int32_t to) {
    std::vector<int32_t> v;
    for (int32_t i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) v.push_back(i);
    return v;
}

TEST(GroupGrid, ReadRequestsOverTwentyGroups) {
    struct Case {
        const char* name;
        // The row to start from, itself not delivered: 9 forward begins at 10. Without it reading
        // begins at the first row, or at the last when going backward.
        std::optional<int32_t> start;
        bool backward;
        // An upper limit: after bookmark 14 just five rows are left, so a request for 10 gets 15
        // to 19.
        int32_t requested;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"first_page", std::nullopt, false, 10, range(0, 9)},
        {"after_bookmark_9", 9, false, 10, range(10, 19)},
        {"backwards_from_the_end", std::nullopt, true, 5, range(19, 15)},
        {"backwards_before_bookmark_3", 3, true, 10, range(2, 0)},
        {"after_the_last_row", 19, false, 10, {}},
        {"more_than_there_are", 14, false, 10, range(15, 19)},
    };
    DialogFixture f;
    f.setGroups(20);
    f.dialog.load();
    for (const Case& c : cases) {
        ui::RowBuffer rows = f.dialog.SSDBGrid1.readRows(c.start, c.backward, c.requested);
        EXPECT_EQ(bookmarks(rows), c.expected) << c.name;
        if (!c.expected.empty()) {
            // Bookmark b shows table row b + 1 in all four columns.
            const int32_t b = c.expected.front();
            const auto& t = f.dialog.criteria.GroupTable;
            for (int32_t col = 0; col < 4; ++col)
                EXPECT_EQ(rows.value(0, col).text(), t.cell(b + 1, col)) << c.name;
        }
    }
    EXPECT_TRUE(f.host.errorBox->shown.empty());
}

TEST(GroupGrid, ScrollingReadsPageAfterPage) {
    DialogFixture f;
    f.setGroups(20);
    // Has to be set before the load, which already reads the first page.
    f.dialog.SSDBGrid1.setPageRows(10);
    f.dialog.load();
    EXPECT_EQ(f.dialog.SSDBGrid1.loadedRowCount(), 10);
    f.dialog.SSDBGrid1.fetchAll();
    ASSERT_EQ(f.dialog.SSDBGrid1.loadedRowCount(), 20);
    EXPECT_EQ(f.dialog.SSDBGrid1.bookmark(19), 19);
    EXPECT_EQ(f.dialog.SSDBGrid1.cell(19, 1).text(), "G20");
}

TEST(GroupGrid, EmptyTableDeliversNoRowsAndSetsTheTotalToZero) {
    DialogFixture f;
    f.host.database->results[testing::kGroupsSql] = {};
    f.dialog.load();
    // A wrong total, so that the 0 below must come from this read and not from the load.
    f.dialog.SSDBGrid1.setRows(5);
    ui::RowBuffer rows = f.dialog.SSDBGrid1.readRows(std::nullopt, false, 10);
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(f.dialog.SSDBGrid1.rows(), 0);
}

TEST(GroupGrid, TickingARowAndLeavingItStoresTheFlag) {
    DialogFixture f;
    f.setGroups(5);
    f.dialog.load();
    auto& grid = f.dialog.SSDBGrid1;
    auto& c = f.dialog.criteria;

    // Grid row 3 is table row 4. The table still holds "0" until the row is left.
    grid.userTickCell(3, 0);
    EXPECT_TRUE(c.GroupGridPending);
    EXPECT_EQ(c.GroupTable.cell(4, 0), "0");
    grid.userLeaveRow();
    EXPECT_FALSE(c.GroupGridPending);
    EXPECT_EQ(c.GroupTable.cell(4, 0), "-1");

    grid.userTickCell(3, 0);
    grid.userMoveToRow(0);  // leaving the row by moving elsewhere
    EXPECT_EQ(c.GroupTable.cell(4, 0), "0");
    EXPECT_FALSE(c.GroupGridPending);
    for (int32_t r : {1, 2, 3, 5}) EXPECT_EQ(c.GroupTable.cell(r, 0), "0");
}

TEST(ProductClassGrid, APendingTickCountsOnceTheGridIsUpdated) {
    DialogFixture f;
    f.dialog.load();
    f.dialog.chkSpecProdClsSums.setValue(1);
    auto& c = f.dialog.criteria;
    f.dialog.SSDBGrid2.userTickCell(1, 0);
    EXPECT_TRUE(c.ProdClsGridPending);
    // anySelected looks at the table, which the open edit has not reached; an export that skipped
    // the update would miss this class.
    EXPECT_FALSE(c.ProdClsTable.anySelected());
    // What the export run does before it reads the criteria.
    if (c.ProdClsGridPending) f.dialog.SSDBGrid2.update();
    EXPECT_FALSE(c.ProdClsGridPending);
    EXPECT_EQ(c.ProdClsTable.cell(2, 0), "-1");
    EXPECT_EQ(c.GroupTable.cell(2, 0), "0");  // the other table is untouched
}

TEST(SelectionGrids, WriteHandlerStoresTheLeadingNumberOfTheCell) {
    struct Case {
        Value cell;
        std::string stored;
    };
    // Text counts up to its first non-numeric character, so "1x" gives 1 and "x" gives 0. A true
    // is stored as "0", and an empty value leaves the cell as it was.
    const Case cases[] = {{Value(-1), "-1"},  {Value(0), "0"},   {Value("-1"), "-1"},
                          {Value("1x"), "1"}, {Value("x"), "0"}, {Value(true), "0"},
                          {Value(), "keep"}};
    for (const Case& c : cases) {
        DialogFixture f;
        f.dialog.load();
        f.dialog.criteria.ProdClsTable.setCell(1, 0, "keep");
        ui::RowBuffer buffer(1, 2);
        buffer.setValue(0, 0, c.cell);
        f.dialog.SSDBGrid2_UnboundWriteData(buffer, 0);
        EXPECT_EQ(f.dialog.criteria.ProdClsTable.cell(1, 0), c.stored) << c.cell.toText();
    }
}

TEST(SelectionGrids, AFailingReadDeliversNoCount) {
    DialogFixture f;
    f.dialog.load();
    // The fixture has three groups, so of the five rows asked for the fourth, bookmark 3, is the
    // first that the table lacks.
    f.dialog.criteria.GroupGridLastRow = 10;  // beyond the table
    ui::RowBuffer rows = f.dialog.SSDBGrid1.readRows(std::nullopt, false, 5);
    EXPECT_EQ(rows.rowCount(), 5);  // the request's count: the handler never set one
    EXPECT_EQ(f.host.errorBox->procedures(),
              (std::vector<std::string>{"SalesStatistic.SSDBGrid1_UnboundReadData"}));
}

TEST(CriteriaEnabling, CheckBoxesSwitchTheirGridsAndKeepTheTicks) {
    DialogFixture f;
    f.dialog.load();
    auto& d = f.dialog;
    EXPECT_FALSE(d.SSDBGrid2.enabled());
    d.chkSpecProdClsSums.userClick();
    EXPECT_TRUE(d.SSDBGrid2.enabled());
    d.SSDBGrid2.userTickCell(0, 0);
    d.SSDBGrid2.userLeaveRow();
    d.chkSpecProdClsSums.userClick();
    EXPECT_FALSE(d.SSDBGrid2.enabled());
    EXPECT_EQ(d.criteria.ProdClsTable.cell(1, 0), "-1");
    EXPECT_TRUE(d.SSDBGrid2.cellChecked(0, 0));

    // Works the other way round from the class box: setting it switches its grid off.
    d.chkGrpIndipendent.userClick();
    EXPECT_FALSE(d.SSDBGrid1.enabled());
    d.chkGrpIndipendent.userClick();
    EXPECT_TRUE(d.SSDBGrid1.enabled());
}

TEST(CriteriaEnabling, OutputFormAndCustomerDecideWhatCanBeEdited) {
    struct State {
        bool cmdSelectClient, txtClient, label4, postalCodes, groupGrid, chkGrpIndipendent;
    };
    struct Case {
        const char* name;
        int32_t customer;
        int16_t option;
        int16_t groupsIndependent;
        State expected;
    };
    // The customer counts with detail output alone. With grouped output it changes nothing, and
    // the group grid follows chkGrpIndipendent; with detail output and a customer, the postal
    // codes, the grid and that box are all locked.
    const Case cases[] = {
        {"grouped_no_customer", 0, 0, 0, {false, false, false, true, true, true}},
        {"grouped_with_customer", 815, 0, 0, {false, false, false, true, true, true}},
        {"grouped_with_customer_groups_independent",
         815,
         0,
         1,
         {false, false, false, true, false, true}},
        {"detail_no_customer", 0, 1, 0, {true, false, true, true, true, true}},
        {"detail_with_customer", 815, 1, 0, {true, true, true, false, false, false}},
        {"detail_with_customer_groups_independent",
         815,
         1,
         1,
         {true, true, true, false, false, false}},
    };
    for (const Case& c : cases) {
        DialogFixture f;
        f.dialog.load();
        auto& d = f.dialog;
        d.chkGrpIndipendent.setValue(c.groupsIndependent);
        d.criteria.SelClientAddrId = c.customer;
        // The other button is clicked first so that the second click is a real change, whichever
        // option the load selected. The clicks make the dialog work out the enabled states from
        // the customer id written above.
        d.optExport[1 - c.option].userClick();
        d.optExport[c.option].userClick();
        const State actual{d.cmdSelectClient.enabled(),
                           d.txtClient.enabled(),
                           d.Label1[4].enabled(),
                           d.txtPLZ[0].enabled() && d.txtPLZ[1].enabled() && d.Label1[1].enabled(),
                           d.SSDBGrid1.enabled(),
                           d.chkGrpIndipendent.enabled()};
        EXPECT_EQ(actual.cmdSelectClient, c.expected.cmdSelectClient) << c.name;
        EXPECT_EQ(actual.txtClient, c.expected.txtClient) << c.name;
        EXPECT_EQ(actual.label4, c.expected.label4) << c.name;
        EXPECT_EQ(actual.postalCodes, c.expected.postalCodes) << c.name;
        EXPECT_EQ(actual.groupGrid, c.expected.groupGrid) << c.name;
        EXPECT_EQ(actual.chkGrpIndipendent, c.expected.chkGrpIndipendent) << c.name;
        EXPECT_EQ(d.criteria.SelClientAddrId, c.customer) << c.name;  // switching never clears it
        EXPECT_EQ(d.chkGrpIndipendent.value(), c.groupsIndependent) << c.name;
    }
}

TEST(CriteriaEnabling, PostalCodeBoxesTakeEveryKey) {
    DialogFixture f;
    f.dialog.load();
    // Getting the same key back means the box did not filter it, so codes with letters such as
    // D-10115 can be typed.
    for (int16_t key : {'a', 'Z', '-', ' ', '7'})
        EXPECT_EQ(f.dialog.txtPLZ[0].userKeyPress(key), key);
    f.dialog.txtPLZ[1].userSetText("D-10115");
    EXPECT_EQ(f.dialog.txtPLZ[1].text(), "D-10115");
}

TEST(TransferPClss, NamesTheClassesOfARun) {
    DialogFixture f;
    f.dialog.load();  // classes 100 Obst and 200 Gemüse
    auto& run = f.dialog.criteria.SelProdClses;
    // The code 999 is unknown and keeps an empty name. appendRow returns the new row's number,
    // starting at 1, so 200 lands in row 3.
    for (const char* code : {"100", "999", "200", "10"}) {
        const int32_t r = run.appendRow();
        run.setCell(r, 0, code);
    }
    f.dialog.transferPClss();
    EXPECT_EQ(run.cell(1, 1), "Obst");
    EXPECT_EQ(run.cell(2, 1), "");
    EXPECT_EQ(run.cell(3, 1), "Gemüse");
    EXPECT_EQ(run.cell(4, 1), "");  // compared as texts: "10" is not "100"
}

}  // namespace
}  // namespace velmora::dialogs

// The criteria's own rules: selection tables, the selection flag, the period end, the single
// customer, and the day numbers they rest on.
#include <gtest/gtest.h>

#include "export/export_criteria.h"
#include "export/selection_table.h"
#include "session/failure.h"
#include "support/criteria_panel.h"
#include "test_support/fake_host.h"

namespace velmora::exporter {
namespace {

using testing::CriteriaPanel;
using testing::day;

// Checks the rules that validation and storing build on: how selection tables count rows and
// flags, how an entered end date becomes the period's last day, and when a single customer
// restricts the export. The tables are used directly, while the customer rule needs a
// CriteriaPanel because it depends on both the criteria and the chosen output. Data rows start at
// 1, behind a placeholder row that reset() keeps.
TEST(SelectionTable, StartsWithThePlaceholderRowAlone) {
    SelectionTable table(group_column::kCount);
    EXPECT_EQ(table.lastRow(), 0);
    EXPECT_FALSE(table.hasData());
    EXPECT_EQ(table.cell(0, 4), "");
    EXPECT_EQ(table.appendRow(), 1);
    EXPECT_EQ(table.appendRow(), 2);
    table.setCell(2, 4, "12");
    EXPECT_EQ(table.cell(2, 4), "12");
    // Two appends leave rows 0 to 2, and there are columns 0 to 4; each call goes just one past
    // the end.
    EXPECT_THROW(table.cell(3, 0), Failure);
    EXPECT_THROW(table.cell(1, 5), Failure);
    table.reset();
    EXPECT_EQ(table.lastRow(), 0);
}

TEST(SelectionTable, FlagCountsByItsLeadingNumber) {
    struct Case {
        const char* flag;
        bool selected;
    };
    // Any leading number other than zero selects, so "-1abc" counts as -1. Text without a number
    // counts as 0.
    const Case cases[] = {{"-1", true}, {"1", true},  {"2", true},    {"0", false},
                          {"", false},  {"x", false}, {"0.0", false}, {"-1abc", true}};
    for (const Case& c : cases)
        EXPECT_EQ(SelectionTable::flagSelected(c.flag), c.selected) << c.flag;
}

TEST(SelectionTable, AnySelectedLooksAtDataRowsOnly) {
    SelectionTable table(class_column::kCount);
    table.setCell(0, 0, "-1");  // the placeholder never counts
    EXPECT_FALSE(table.anySelected());
    table.appendRow();
    // The first data row is unselected, so the search has to go on to row 2.
    table.setCell(1, 0, "0");
    table.appendRow();
    table.setCell(2, 0, "-1");
    EXPECT_TRUE(table.anySelected());
}

TEST(ExportCriteria, PeriodEndIsTheDayBeforeOneMonthLater) {
    struct Case {
        int32_t entered;
        int32_t end;
    };
    // 31 January 2005 plus one month is cut to 28 February, and the day before is the 27th; in the
    // leap year 2004 it is the 28th. Day number 0 means no date and stays 0.
    const Case cases[] = {
        {day(2005, 3, 1), day(2005, 3, 31)},
        {day(2005, 2, 1), day(2005, 2, 28)},
        {day(2005, 1, 15), day(2005, 2, 14)},
        {day(2005, 1, 31), day(2005, 2, 27)},
        {day(2005, 12, 1), day(2005, 12, 31)},
        {day(2004, 1, 31), day(2004, 2, 28)},
        {day(2004, 2, 1), day(2004, 2, 29)},
        {0, 0},
        // The last day a date holds: an end rule that passes it stops there.
        {day(9999, 12, 1), day(9999, 12, 31)},
        {day(9999, 12, 2), day(9999, 12, 31)},
        {day(9999, 12, 31), day(9999, 12, 31)},
    };
    for (const Case& c : cases) EXPECT_EQ(periodEndFor(c.entered), c.end) << c.entered;
}

TEST(ExportCriteria, CustomerRestrictsOnlyTheDetailOutput) {
    CriteriaPanel panel;
    // A customer id alone is not enough: the detail output must be chosen too, and id 0 means no
    // customer.
    panel.criteria.SelClientAddrId = 4711;
    panel.grouped();
    EXPECT_FALSE(CustomerRestrictionActive(panel.criteria, panel.controls));
    panel.detail();
    EXPECT_TRUE(CustomerRestrictionActive(panel.criteria, panel.controls));
    panel.criteria.SelClientAddrId = 0;
    EXPECT_FALSE(CustomerRestrictionActive(panel.criteria, panel.controls));
}

TEST(ExportCriteria, TextHelpers) {
    // A number that is not negative gets a blank where the minus sign would stand.
    EXPECT_EQ(signedNumberText(1), " 1");
    EXPECT_EQ(signedNumberText(0), " 0");
    EXPECT_EQ(signedNumberText(-815), "-815");
    EXPECT_EQ(trimBlanks("  10115 "), "10115");
    EXPECT_EQ(trimBlanks("   "), "");
    EXPECT_EQ(trimBlanks("\t1"), "\t1");  // only blanks are removed
}

}  // namespace
}  // namespace velmora::exporter

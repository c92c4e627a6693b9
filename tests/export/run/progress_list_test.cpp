// The progress list: time-stamped lines, the last line replaced, the lock of host input and
// criteria pages from InitializeLst to the one InfoReady that ends the run.
#include <gtest/gtest.h>

#include "export/run/progress_list.h"
#include "run_fixture.h"

namespace velmora::testing {
namespace {

using exporter::ProgressList;

class ProgressListTest : public ::testing::Test {
protected:
    // The session comes first so that its constructor has set the session globals before the
    // progress list is built, and its destructor clears them only after the list is gone. No test
    // here opens a record set, so the database is null.
    RunSession session{nullptr};
    ui::ListBox list;
    ui::TabControl tabs{3};
    ProgressList progress{list, tabs, fixedTime};

    // Hides page 2 before each test, so InitializeLst has to show it itself; the run form starts
    // the same way.
    void SetUp() override { tabs.setTabVisible(2, false); }
};

TEST_F(ProgressListTest, StampIsHoursMinutesSecondsWithLeadingZeros) {
    EXPECT_EQ(ProgressList::stampedLine({14, 5, 9}, "Start Umsatzexport"),
              "14:05:09: Start Umsatzexport");
    EXPECT_EQ(ProgressList::stampedLine({0, 0, 0}, "x"), "00:00:00: x");
    EXPECT_EQ(ProgressList::stampedLine({23, 59, 59}, ""), "23:59:59: ");
}

TEST_F(ProgressListTest, InitializeLstLocksAndStartsAFreshList) {
    // This older line must be gone afterwards, which leaves a single line in the list.
    list.addItem("von vorher");
    progress.InitializeLst();
    EXPECT_TRUE(session.desktop->userInputDisabled());
    ASSERT_EQ(list.listCount(), 1);
    EXPECT_EQ(list.item(0), "14:05:09: Start Umsatzexport");
    EXPECT_TRUE(tabs.tabVisible(2));
    EXPECT_EQ(tabs.tab(), 2);
    EXPECT_FALSE(tabs.tabEnabled(0));
    EXPECT_FALSE(tabs.tabEnabled(1));
    EXPECT_GE(list.refreshRequests(), 1);
    EXPECT_TRUE(progress.runInProgress());
}

TEST_F(ProgressListTest, InfoLineAddsOrReplacesTheLastLineAndSelectsIt) {
    progress.InfoLine("erste", true);  // on an empty list the removal is skipped
    ASSERT_EQ(list.listCount(), 1);
    progress.InfoLine("zweite", false);
    // Takes the place of "zweite", the last line, so the count stays at two and "erste" is
    // untouched.
    progress.InfoLine("dritte", true);
    ASSERT_EQ(list.listCount(), 2);
    EXPECT_EQ(list.item(0), "14:05:09: erste");
    EXPECT_EQ(list.item(1), "14:05:09: dritte");
    EXPECT_EQ(list.listIndex(), 1);
    // One request for each InfoLine call, the replacing ones included.
    EXPECT_EQ(list.refreshRequests(), 3);
}

TEST_F(ProgressListTest, InfoReadyEndsTheRunOnceAndKeepsTheProgressPage) {
    progress.InitializeLst();
    progress.InfoReady();
    // By now the run has ended, so this call must neither add another "Beendet" line nor raise the
    // enable count above 1.
    progress.InfoReady();
    ASSERT_EQ(list.listCount(), 2);
    EXPECT_EQ(list.item(1), "14:05:09: Beendet");
    EXPECT_EQ(list.listIndex(), 1);
    EXPECT_TRUE(tabs.tabEnabled(0));
    EXPECT_TRUE(tabs.tabEnabled(1));
    EXPECT_EQ(tabs.tab(), 2);
    EXPECT_FALSE(session.desktop->userInputDisabled());
    EXPECT_EQ(session.desktop->enableCount(), 1);
}

TEST_F(ProgressListTest, InfoReadyOutsideARunChangesNothing) {
    progress.InfoReady();
    EXPECT_EQ(list.listCount(), 0);
    EXPECT_EQ(session.desktop->enableCount(), 0);
}

}  // namespace
}  // namespace velmora::testing

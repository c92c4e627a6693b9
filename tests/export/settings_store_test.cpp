// The remembered criteria through the host's real settings store: what one session stores, the
// next one reads back unchanged.
#include <gtest/gtest.h>

#include <memory>

#include "export/criteria_settings.h"
#include "host/settings_store.h"
#include "session/session.h"
#include "support/criteria_panel.h"
#include "test_support/fake_host.h"

namespace velmora::exporter {
namespace {

using testing::CriteriaPanel;
using testing::day;
using testing::HostFixture;
using testing::TempDir;

// Runs StoreSettings and ReadLastSettings against a host::SettingsStore on a temporary folder.
// Both tests set session::HostRegistry first, because the calls under test take no store as an
// argument, and fill the panel's tables through this helper. The rows go in unselected, so a "-1"
// seen after reading must have come out of the store. Group A and class Obst are row 1, group B
// and class Brot row 2.
void tables(CriteriaPanel& p) {
    p.addGroup("A", "3", false);
    p.addGroup("B", "12", false);
    p.addClass("Obst", "100", false);
    p.addClass("Brot", "300", false);
}

TEST(SettingsThroughTheStore, OneSessionStoresTheNextRestores) {
    HostFixture host;
    TempDir dir;
    session::HostRegistry = std::make_shared<host::SettingsStore>(dir.path());
    {
        CriteriaPanel panel;
        tables(panel);
        // Only the lower date is set. The upper one stays empty, which is the case the "NONE"
        // check below needs.
        panel.Dates[0].setValue(day(2005, 3, 1));
        // The outer blanks, the tab and the apostrophe must survive: trimming or quoting on the
        // way would change these texts.
        panel.txtPLZ[0].setText(" 10115\t");
        panel.txtPLZ[1].setText("O'1 ");
        // Column 0 is the selection flag. Group A keeps "0", so both states of the flag make the
        // round trip.
        panel.criteria.GroupTable.setCell(2, 0, "-1");
        panel.criteria.ProdClsTable.setCell(1, 0, "-1");
        panel.criteria.ProdClsTable.setCell(2, 0, "-1");
        panel.chkSpecProdClsSums.setValue(1);
        panel.chkNoHeadline.setValue(1);
        panel.detail();
        panel.criteria.SelClientAddrId = -7;
        StoreSettings(panel.criteria, panel.controls);
    }
    // A new store object on the same folder: nothing is kept in memory between sessions.
    session::HostRegistry = std::make_shared<host::SettingsStore>(dir.path());
    CriteriaPanel panel;
    tables(panel);
    // A value the first session never had, so the check below can tell a box left alone from one
    // that was cleared.
    panel.Dates[1].setValue(day(2001, 1, 1));
    int addrCalls = 0;
    ReadLastSettings(panel.criteria, panel.controls, [&] { ++addrCalls; });

    EXPECT_TRUE(host.errorBox->shown.empty());
    EXPECT_EQ(panel.Dates[0].value(), day(2005, 3, 1));
    EXPECT_EQ(panel.Dates[1].value(), day(2001, 1, 1));  // stored as "NONE": left as it was
    EXPECT_EQ(panel.txtPLZ[0].text(), " 10115\t");
    EXPECT_EQ(panel.txtPLZ[1].text(), "O'1 ");
    EXPECT_EQ(panel.criteria.GroupTable.cell(1, 0), "0");
    EXPECT_EQ(panel.criteria.GroupTable.cell(2, 0), "-1");
    EXPECT_EQ(panel.criteria.ProdClsTable.cell(1, 0), "-1");
    EXPECT_EQ(panel.criteria.ProdClsTable.cell(2, 0), "-1");
    EXPECT_EQ(panel.chkSpecProdClsSums.value(), 1);
    EXPECT_EQ(panel.chkNoHeadline.value(), 1);
    EXPECT_EQ(panel.chkGrpIndipendent.value(), 0);
    EXPECT_TRUE(panel.optExport[1].value());
    EXPECT_EQ(panel.criteria.SelClientAddrId, -7);
    EXPECT_EQ(addrCalls, 1);

    // The types as stored: texts for the dates, numbers for the switches.
    Value exportOption{0};
    session::HostRegistry->GetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "ExportOption",
                                       exportOption, 4);
    EXPECT_EQ(exportOption.toInteger(), 0);
    Value lowerDate{std::string()};
    session::HostRegistry->GetKeyValue(hostapi::kHkeyCurrentUser, "SalesStatistic", "LowerDate",
                                       lowerDate, 1);
    // Day, month and year without separators: 1 March 2005 becomes 01, 03, 2005.
    EXPECT_EQ(lowerDate, Value("01032005"));
}

TEST(SettingsThroughTheStore, AnEmptyStoreGivesTheFirstUseState) {
    HostFixture host;
    TempDir dir;
    session::HostRegistry = std::make_shared<host::SettingsStore>(dir.path());
    CriteriaPanel panel;
    tables(panel);
    // Both controls start away from their first-use state, so reading has to reset them actively.
    // This differs from a date stored as "NONE", which leaves its box untouched.
    panel.txtPLZ[0].setText("10000");
    panel.chkGrpIndipendent.setValue(1);
    ReadLastSettings(panel.criteria, panel.controls, {});
    EXPECT_TRUE(host.errorBox->shown.empty());
    EXPECT_EQ(panel.txtPLZ[0].text(), "");
    EXPECT_EQ(panel.chkGrpIndipendent.value(), 0);
    // The panel's constructor chose optExport[0], so the switch to detail comes from
    // ReadLastSettings.
    EXPECT_TRUE(panel.optExport[1].value());
    EXPECT_FALSE(panel.criteria.GroupTable.anySelected());
}

}  // namespace
}  // namespace velmora::exporter

// The remembered criteria: what is stored under which key and type, and what a restore does to
// the controls, the selection flags and the single customer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/criteria_settings.h"
#include "session/host_api.h"
#include "support/criteria_panel.h"
#include "test_support/fake_host.h"

namespace velmora::exporter {
namespace {

using testing::CriteriaPanel;
using testing::day;
using testing::HostFixture;

// Checks StoreSettings and ReadLastSettings against a fake host whose registry records each write,
// read and stored entry. Criteria go from a CriteriaPanel into that registry, or are put there
// directly, and are then restored into a panel whose controls, table flags and handler calls are
// inspected. The error box shows whether a call failed and under which procedure name. This key
// list is the shared expectation for the order of writes and of reads, and tests also rely on a
// key's position in it to tell what happened before and after a failure.
const std::vector<std::string> kKeys = {
    "LowerDate",      "UpperDate",    "LowerZIP",  "UpperZIP",   "SelectedGroups",
    "GrpIndipendent", "ExportOption", "SelClient", "NoHeadline", "SpecProdClses",
    "SelectedPClses", "FileFormat",   "Charts"};

// Row 0 of each table is a placeholder, so the groups land in rows 1 to 3 with ids 3, 12 and 7,
// and the classes in rows 1 and 2 with codes 100 and 300. The last argument false leaves a row
// unselected.
void tables(CriteriaPanel& p) {
    p.addGroup("A", "3", false);
    p.addGroup("B", "12", false);
    p.addGroup("C", "7", false);
    p.addClass("Obst", "100", false);
    p.addClass("Brot", "300", false);
}

TEST(StoreSettings, WritesThirteenKeysInOrderWithTheirTypes) {
    HostFixture host;
    CriteriaPanel panel;
    tables(panel);
    panel.Dates[0].setValue(day(2005, 3, 1));
    // The blanks around the text must survive storing; the postal code is written as typed, not
    // trimmed.
    panel.txtPLZ[0].setText(" 10115 ");
    panel.txtPLZ[1].setText("");
    // "-1" and "1" both count as selected. Rows 1 and 2 therefore give the list "3,12", while id 7
    // in row 3 stays out.
    panel.criteria.GroupTable.setCell(1, 0, "-1");
    panel.criteria.GroupTable.setCell(2, 0, "1");
    panel.criteria.ProdClsTable.setCell(2, 0, "-1");
    panel.chkGrpIndipendent.setValue(1);
    panel.chkNoHeadline.setValue(1);
    panel.criteria.SelClientAddrId = 4711;
    StoreSettings(panel.criteria, panel.controls);

    auto& reg = *host.registry;
    // Comparing whole vectors rejects a missing, an extra and a misplaced write alike.
    EXPECT_EQ(reg.writes, kKeys);
    struct Expected {
        const char* key;
        Value value;
        int16_t type;
    };
    // 1 March 2005 becomes "01032005", day, month and year without separators, and a date never
    // set becomes "NONE". ExportOption is -1 although the test picks no output, so a fresh panel
    // stores the grouped choice. Text entries carry type 1 and numbers type 4.
    const Expected expected[] = {
        {"LowerDate", Value("01032005"), 1},
        {"UpperDate", Value("NONE"), 1},
        {"LowerZIP", Value(" 10115 "), 1},
        {"UpperZIP", Value(""), 1},
        {"SelectedGroups", Value("3,12"), 1},
        {"GrpIndipendent", Value(1), 4},
        {"ExportOption", Value(-1), 4},
        {"SelClient", Value(4711), 4},
        {"NoHeadline", Value(1), 4},
        {"SpecProdClses", Value(0), 4},
        {"SelectedPClses", Value("300"), 1},
        {"FileFormat", Value("xls"), 1},
        {"Charts", Value(0), 4},
    };
    for (const Expected& e : expected) {
        // The stored map uses the section as a prefix. at() throws for a key that was not written,
        // so a missing entry cannot pass as a default value.
        const auto& entry = reg.stored.at(std::string("SalesStatistic/") + e.key);
        EXPECT_EQ(entry.value, e.value) << e.key;
        EXPECT_EQ(entry.type, e.type) << e.key;
    }
    EXPECT_TRUE(host.errorBox->shown.empty());
}

TEST(StoreSettings, DetailOutputIsStoredAsZeroAndNoSelectionAsEmptyText) {
    HostFixture host;
    CriteriaPanel panel;
    tables(panel);
    panel.detail();
    StoreSettings(panel.criteria, panel.controls);
    EXPECT_EQ(host.registry->value("ExportOption"), Value(0));
    // An empty selection is written as empty text instead of being left out, so a list stored
    // earlier cannot come back.
    EXPECT_EQ(host.registry->value("SelectedGroups"), Value(""));
    EXPECT_EQ(host.registry->value("SelectedPClses"), Value(""));
}

TEST(StoreSettings, AFailingKeyStopsTheRest) {
    HostFixture host;
    // SelClient is the eighth key, which puts seven keys before the failure and five after it.
    host.registry->failOn = {"SelClient"};
    CriteriaPanel panel;
    StoreSettings(panel.criteria, panel.controls);
    // Nothing is rolled back: the seven earlier keys stay written, the failing one is not recorded
    // and the later ones are not tried. One report covers the whole call.
    EXPECT_EQ(host.registry->writes, (std::vector<std::string>(kKeys.begin(), kKeys.begin() + 7)));
    EXPECT_EQ(host.errorBox->procedures(),
              (std::vector<std::string>{"SalesStatistic.StoreSettings"}));
}

TEST(ReadLastSettings, FirstUseResetsToTheDefaults) {
    HostFixture host;
    CriteriaPanel panel;
    tables(panel);
    // The controls are moved away from their defaults first; on an untouched panel a restore that
    // resets nothing could pass.
    panel.Dates[0].setValue(day(2005, 1, 1));
    panel.txtPLZ[0].setText("10000");
    panel.txtPLZ[1].setText("19999");
    panel.chkGrpIndipendent.setValue(1);
    panel.chkNoHeadline.setValue(1);
    panel.chkSpecProdClsSums.setValue(1);
    panel.optFileFormat[1].setValue(true);
    panel.chkCharts.setValue(1);
    int addrCalls = 0;
    // The callback shows the customer's address. Here it only counts its calls, to prove that it
    // is not run when no customer is stored.
    ReadLastSettings(panel.criteria, panel.controls, [&] { ++addrCalls; });

    // All thirteen keys are asked for even though the registry holds none of them.
    EXPECT_EQ(host.registry->reads, kKeys);
    EXPECT_EQ(panel.Dates[0].value(), day(2005, 1, 1));  // a date control keeps its state
    EXPECT_EQ(panel.txtPLZ[0].text(), "");
    EXPECT_EQ(panel.txtPLZ[1].text(), "");
    EXPECT_FALSE(panel.criteria.GroupTable.anySelected());
    EXPECT_FALSE(panel.criteria.ProdClsTable.anySelected());
    EXPECT_EQ(panel.chkGrpIndipendent.value(), 0);
    EXPECT_EQ(panel.chkNoHeadline.value(), 0);
    EXPECT_EQ(panel.chkSpecProdClsSums.value(), 0);
    // A missing ExportOption selects the detail output, although a fresh panel would store the
    // grouped one. An empty registry therefore does change this control.
    EXPECT_TRUE(panel.optExport[1].value());
    EXPECT_TRUE(panel.optFileFormat[0].value()) << "a store without FileFormat reads as .xls";
    EXPECT_EQ(panel.chkCharts.value(), 0) << "a store without Charts reads as off";
    EXPECT_EQ(panel.criteria.SelClientAddrId, 0);
    EXPECT_EQ(addrCalls, 0);
    EXPECT_TRUE(host.errorBox->shown.empty());
}

TEST(ReadLastSettings, StoredCriteriaComeBackThroughTheHandlers) {
    HostFixture host;
    // The values travel from this panel to a second, fresh one, so whatever the second shows can
    // only have come through the registry.
    CriteriaPanel stored;
    tables(stored);
    stored.Dates[0].setValue(day(2005, 3, 1));
    stored.Dates[1].setValue(day(2005, 12, 1));
    stored.txtPLZ[0].setText(" 10115");
    stored.txtPLZ[1].setText("19999");
    // Rows 3 and 2 hold the ids 7 and 12; row 1 with id 3 stays unselected and must come back as
    // "0".
    stored.criteria.GroupTable.setCell(3, 0, "-1");
    stored.criteria.GroupTable.setCell(2, 0, "-1");
    stored.criteria.ProdClsTable.setCell(1, 0, "-1");
    stored.chkGrpIndipendent.setValue(1);
    stored.chkSpecProdClsSums.setValue(1);
    stored.grouped();
    stored.optFileFormat[1].setValue(true);
    stored.chkCharts.setValue(1);
    stored.criteria.SelClientAddrId = 815;
    StoreSettings(stored.criteria, stored.controls);
    EXPECT_EQ(host.registry->stored.at("SalesStatistic/FileFormat").value, Value("xlsx"));
    EXPECT_EQ(host.registry->stored.at("SalesStatistic/Charts").value, Value(1));

    CriteriaPanel panel;
    tables(panel);
    std::vector<std::string> events;
    // Handlers are attached to the second panel only, after its tables are filled, so the events
    // hold nothing but what the restore triggers. Both export options are watched to catch a click
    // on the wrong one.
    panel.chkGrpIndipendent.onClick = [&] { events.push_back("chkGrpIndipendent"); };
    panel.chkSpecProdClsSums.onClick = [&] { events.push_back("chkSpecProdClsSums"); };
    panel.optExport[0].onClick = [&] { events.push_back("optExport0"); };
    panel.optExport[1].onClick = [&] { events.push_back("optExport1"); };
    ReadLastSettings(panel.criteria, panel.controls, [&] {
        // The id is read inside the callback, so "SetAddrData 815" proves that the criteria
        // already held the customer when it ran.
        events.push_back("SetAddrData " + std::to_string(panel.criteria.SelClientAddrId));
    });

    EXPECT_EQ(panel.Dates[0].value(), day(2005, 3, 1));
    EXPECT_EQ(panel.Dates[1].value(), day(2005, 12, 1));
    EXPECT_EQ(panel.txtPLZ[0].text(), " 10115");
    EXPECT_EQ(panel.txtPLZ[1].text(), "19999");
    EXPECT_EQ(panel.criteria.GroupTable.cell(1, 0), "0");
    EXPECT_EQ(panel.criteria.GroupTable.cell(2, 0), "-1");
    EXPECT_EQ(panel.criteria.GroupTable.cell(3, 0), "-1");
    EXPECT_EQ(panel.criteria.ProdClsTable.cell(1, 0), "-1");
    EXPECT_EQ(panel.criteria.ProdClsTable.cell(2, 0), "0");
    EXPECT_TRUE(panel.optExport[0].value());
    EXPECT_TRUE(panel.optFileFormat[1].value());
    EXPECT_FALSE(panel.optFileFormat[0].value());
    EXPECT_EQ(panel.chkCharts.value(), 1);
    EXPECT_EQ(panel.criteria.SelClientAddrId, 815);
    // Each restored control ran its handler, in key order; the customer is shown once set.
    EXPECT_EQ(events, (std::vector<std::string>{"chkGrpIndipendent", "optExport0",
                                                "SetAddrData 815", "chkSpecProdClsSums"}));
}

TEST(ReadLastSettings, IdListsMatchByNumberAndSkipWhatIsGone) {
    struct Case {
        const char* name;
        const char* list;
        std::vector<std::string> flags;  // flags of rows 1..4 afterwards
    };
    // The four rows hold 3, 12, 7 and 12.0. In "99,7" the unknown 99 is dropped without an error
    // and 7 still marks row 3. "12" equals both row 2 and row 4, but only the first is marked. "
    // 7x" counts as 7, while "abc" marks no row.
    const Case cases[] = {
        {"known_ids", "3,12", {"-1", "-1", "0", "0"}},
        {"unknown_id_skipped", "99,7", {"0", "0", "-1", "0"}},
        {"duplicate_id_marks_the_first", "12", {"0", "-1", "0", "0"}},
        {"leading_number_of_a_part", " 7x,abc", {"0", "0", "-1", "0"}},
        {"zero_matches_an_id_zero_only", "0", {"0", "0", "0", "0"}},
    };
    for (const Case& c : cases) {
        HostFixture host;
        CriteriaPanel panel;
        panel.addGroup("A", "3", false);
        panel.addGroup("B", "12", false);
        panel.addGroup("C", "7", false);
        panel.addGroup("D", "12.0", false);  // same number as row 2
        host.registry->put("SelectedGroups", Value(c.list), 1);
        // An empty callback is enough here: no customer is stored, so it is not called.
        ReadLastSettings(panel.criteria, panel.controls, {});
        std::vector<std::string> flags;
        for (int32_t r = 1; r <= 4; ++r) flags.push_back(panel.criteria.GroupTable.cell(r, 0));
        EXPECT_EQ(flags, c.flags) << c.name;
        EXPECT_TRUE(host.errorBox->shown.empty()) << c.name;
    }
}

// Ids and codes beyond 2^53, whose doubles are one, are told apart.
TEST(ReadLastSettings, WholeNumbersOfTheListsAreComparedExactly) {
    HostFixture host;
    CriteriaPanel panel;
    panel.addGroup("A", "9007199254740992", false);
    panel.addGroup("B", "9007199254740993", false);
    // 2^53 + 1 belongs to row 2. Compared as doubles it would equal row 1 as well, and the first
    // match would be marked wrongly.
    host.registry->put("SelectedGroups", Value("9007199254740993"), 1);
    ReadLastSettings(panel.criteria, panel.controls, {});
    EXPECT_EQ(panel.criteria.GroupTable.cell(1, 0), "0");
    EXPECT_EQ(panel.criteria.GroupTable.cell(2, 0), "-1");
    EXPECT_TRUE(host.errorBox->shown.empty());
}

TEST(ReadLastSettings, AnEmptyTableTakesNoSelection) {
    HostFixture host;
    // Both lists name ids, but the tables have no data rows to match them.
    host.registry->put("SelectedGroups", Value("3"), 1);
    host.registry->put("SelectedPClses", Value("100"), 1);
    CriteriaPanel panel;
    ReadLastSettings(panel.criteria, panel.controls, {});
    EXPECT_EQ(panel.criteria.GroupTable.lastRow(), 0);
    // The placeholder's flag stays empty: a restore neither marks row 0 nor adds a row for a
    // stored id.
    EXPECT_EQ(panel.criteria.GroupTable.cell(0, 0), "");
    EXPECT_TRUE(host.errorBox->shown.empty());
}

TEST(ReadLastSettings, DateTextsOfAnotherLengthLeaveTheControl) {
    // A stored date has eight characters. "NONE" is what storing an empty date writes; the digit
    // texts are one short and one too long. None of them is an error.
    for (const char* text : {"NONE", "", "1032005", "010320051"}) {
        HostFixture host;
        host.registry->put("LowerDate", Value(text), 1);
        CriteriaPanel panel;
        panel.Dates[0].setValue(day(2004, 6, 1));
        ReadLastSettings(panel.criteria, panel.controls, {});
        EXPECT_EQ(panel.Dates[0].value(), day(2004, 6, 1)) << text;
        EXPECT_TRUE(host.errorBox->shown.empty()) << text;
    }
}

TEST(ReadLastSettings, AnyOtherExportOptionSelectsTheDetailOutput) {
    // Only -1 means grouped, so neither 1 nor another negative number will do.
    for (int option : {0, 1, -2}) {
        HostFixture host;
        host.registry->put("ExportOption", Value(option), 4);
        CriteriaPanel panel;
        // Starting from the grouped output makes the switch to detail visible.
        panel.grouped();
        ReadLastSettings(panel.criteria, panel.controls, {});
        EXPECT_TRUE(panel.optExport[1].value()) << option;
    }
}

TEST(ReadLastSettings, AFailureStopsAtItsKey) {
    struct Case {
        const char* name;
        const char* key;
        Value stored;
        int16_t type;
    };
    // "01x32005" has the right length and fails only when its digits are converted. 7 fits 16 bits
    // but is no check box state, 70000 exceeds 32767, and the last two exceed even 64 bits, one as
    // a number and one as text.
    const Case cases[] = {
        {"date_text_not_digits", "UpperDate", Value("01x32005"), 1},
        {"check_box_value_out_of_range", "GrpIndipendent", Value(7), 4},
        {"number_beyond_16_bits", "GrpIndipendent", Value(70000), 4},
        {"number_beyond_64_bits", "GrpIndipendent", Value(5.6e38), 4},
        {"text_number_beyond_64_bits", "GrpIndipendent",
         Value("0555555555555555555555555555555556666.6"), 1},
    };
    for (const Case& c : cases) {
        HostFixture host;
        host.registry->put("LowerDate", Value("01032005"), 1);
        host.registry->put(c.key, c.stored, c.type);
        host.registry->put("NoHeadline", Value(1), 4);
        host.registry->put("LowerZIP", Value("10000"), 1);
        CriteriaPanel panel;
        // No ExportOption is stored, and reading that gap would select detail. If the grouped
        // option is still on afterwards, the restore stopped before this key.
        panel.grouped();
        ReadLastSettings(panel.criteria, panel.controls, {});
        EXPECT_EQ(host.errorBox->procedures(),
                  (std::vector<std::string>{"SalesStatistic.ReadLastSettings"}))
            << c.name;
        EXPECT_EQ(panel.Dates[0].value(), day(2005, 3, 1)) << c.name;  // done before the failure
        EXPECT_EQ(panel.chkNoHeadline.value(), 0) << c.name;           // after it: not restored
        EXPECT_TRUE(panel.optExport[0].value()) << c.name;
    }
}

TEST(ReadLastSettings, ATableEntryThatIsNoNumberFails) {
    HostFixture host;
    host.registry->put("SelectedGroups", Value("3"), 1);
    host.registry->put("NoHeadline", Value(1), 4);
    CriteriaPanel panel;
    // A part of the stored list that is no number is skipped, but an id in the table that is no
    // number makes the comparison fail.
    panel.addGroup("A", "drei", false);
    ReadLastSettings(panel.criteria, panel.controls, {});
    EXPECT_EQ(host.errorBox->procedures(),
              (std::vector<std::string>{"SalesStatistic.ReadLastSettings"}));
    // NoHeadline follows SelectedGroups in key order, so its stored 1 is not applied.
    EXPECT_EQ(panel.chkNoHeadline.value(), 0);
}

}  // namespace
}  // namespace velmora::exporter

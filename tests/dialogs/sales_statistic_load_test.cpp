// The export dialog as created and as loaded: controls, tables, grids, the remembered criteria,
// the export directory and the sales view check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"

namespace velmora::dialogs {
namespace {

using testing::DialogFixture;
using testing::kClassesSql;
using testing::kGroupsSql;
using testing::kViewSql;
using ui::MsgButtons;
using ui::MsgIcon;

// Checks the dialog right after construction and what load() makes of a faked database and
// registry. Apart from the first test, which never loads the dialog, the tests build a
// DialogFixture, script its fakes where needed, trigger the load and read the result from the
// controls, the criteria tables and the calls the fakes recorded. Scripting has to come before the
// load, which reads groups, classes, settings and the view in one pass. Table rows count from 1
// and grid rows from 0, so grid row 1 shows table row 2.
TEST(SalesStatisticControls, CreatedWithTheirCaptionsAndStates) {
    ui::ScriptedToolkit toolkit;
    SalesStatistic d(toolkit);
    EXPECT_EQ(d.name(), "SalesStatistic");
    EXPECT_EQ(d.caption(), "Export Umsatzdaten");
    EXPECT_EQ(d.SSTab1.tabs(), 3);
    EXPECT_EQ(d.SSTab1.tabCaption(0), "Allgemein");
    EXPECT_EQ(d.SSTab1.tabCaption(1), "Summen über einzelne Produktklassen");
    EXPECT_EQ(d.SSTab1.tabCaption(2), "Exportfortschritt");
    EXPECT_EQ(d.SSTab1.tab(), 0);

    // The position in this list is the index in the Label1 control array. The loop runs to a fixed
    // 6, so a label added or removed here needs the bound changed too, or labels[i] reads past the
    // end.
    const std::vector<std::string> labels = {"Zeitraum:", "PLZ-Bereich:",      "-",
                                             "-",         "spezieller Kunde:", "Export nach:"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.Label1[i].caption(), labels[i]);
    EXPECT_FALSE(d.Label1[4].enabled());

    EXPECT_EQ(d.SSDBGrid1.caption(), "Auswahl Kundengruppe(n)");
    ASSERT_EQ(d.SSDBGrid1.columnCount(), 4);
    // Listed in the column order of GroupTable: grid column c shows table column c. The table has
    // one more column, index 4, that has no grid column.
    const struct {
        const char* caption;
        const char* field;
        int32_t width;
    } groupColumns[] = {{"", "Selected", 450},
                        {"Kurzbez.", "GrpShort", 1065},
                        {"Gruppen-Bezeichnung", "GrpLong", 3090},
                        {"Gruppe", "GrpName", 1980}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(d.SSDBGrid1.column(c).caption, groupColumns[c].caption);
        EXPECT_EQ(d.SSDBGrid1.column(c).fieldName, groupColumns[c].field);
        EXPECT_EQ(d.SSDBGrid1.column(c).widthTwips, groupColumns[c].width);
        // The tick column is the one column the user may edit; the texts beside it stay locked.
        EXPECT_EQ(d.SSDBGrid1.column(c).locked, c != 0);
    }
    EXPECT_EQ(d.SSDBGrid1.column(0).style, ui::ColumnStyle::CheckBox);
    EXPECT_EQ(d.SSDBGrid2.caption(), "Einschränkung der Ausgabe über Produktklassen-Summen");
    ASSERT_EQ(d.SSDBGrid2.columnCount(), 2);
    EXPECT_EQ(d.SSDBGrid2.column(1).caption, "Produktklasse");
    EXPECT_EQ(d.SSDBGrid2.column(1).fieldName, "ProdClsBez");
    EXPECT_EQ(d.SSDBGrid2.column(1).widthTwips, 6135);

    EXPECT_EQ(d.chkGrpIndipendent.caption(), "Datenermittlung unabhängig von Kundengruppen");
    EXPECT_EQ(d.chkNoHeadline.caption(),
              "Detailbeschreibung in erster Zeile des Excel-Sheet unterdrücken");
    EXPECT_EQ(d.chkSpecProdClsSums.caption(),
              "Summen über Produktklassen auf spezielle Produktklassen einschränken");
    for (const ui::CheckBox* box :
         {&d.chkGrpIndipendent, &d.chkNoHeadline, &d.chkSpecProdClsSums}) {
        EXPECT_EQ(box->value(), 0);
    }
    EXPECT_EQ(d.Frame1.caption(), "Ausgabe");
    EXPECT_EQ(d.optExport[0].caption(), "gruppiert nach PLZ");
    EXPECT_EQ(d.optExport[1].caption(), "Detailausgabe je Auftrag");
    // This is the choice before any settings are read. A load can move it: the restore test below
    // ends with optExport[1] selected.
    EXPECT_TRUE(d.optExport[0].value());
    EXPECT_FALSE(d.optExport[1].value());

    EXPECT_TRUE(d.txtClient.readOnly());
    EXPECT_FALSE(d.txtClient.enabled());
    EXPECT_EQ(d.cmdSelectClient.caption(), "...");
    EXPECT_EQ(d.cmdSelectClient.toolTip(), "Dialog zur Auswahl eines speziellen Kunden öffnen");
    EXPECT_FALSE(d.cmdSelectClient.enabled());
    EXPECT_TRUE(d.txtTargetDir.readOnly());
    EXPECT_EQ(d.Command1.caption(), "...");
    EXPECT_EQ(d.Command1.toolTip(), "Exportverzeichnis ändern...");
    EXPECT_TRUE(d.Command1.enabled());
    EXPECT_EQ(d.cmdFunctions[0].caption(), "&Exportieren");
    EXPECT_EQ(d.cmdFunctions[1].caption(), "&Schließen");
    // Just the close button's state is pinned here. Whether the export button can be used is
    // settled by the view check during the load.
    EXPECT_TRUE(d.cmdFunctions[1].enabled());
    EXPECT_EQ(d.txtPLZ[0].text(), "");
    EXPECT_EQ(d.List1.listCount(), 0);
    EXPECT_EQ(d.txtPLZ[1].name(), "txtPLZ");
    EXPECT_EQ(d.txtPLZ[1].index(), 1);
}

TEST(SalesStatisticLoad, FillsTablesBindsGridsAndChecksTheView) {
    DialogFixture f;
    f.host.registry->put("ExportDir", Value("/srv/export"), 1);
    // A leftover entry, so that the empty list after the load shows it was cleared and not just
    // never filled.
    f.dialog.List1.addItem("alt");
    f.dialog.load();
    auto& c = f.dialog.criteria;

    ASSERT_EQ(c.GroupTable.lastRow(), 3);
    // Column 0 holds the tick as text, "0" for off and "-1" for on; column 4 holds the id that
    // SelectedGroups refers to.
    EXPECT_EQ(c.GroupTable.cell(2, 0), "0");
    EXPECT_EQ(c.GroupTable.cell(2, 1), "B");
    EXPECT_EQ(c.GroupTable.cell(2, 2), "Gruppe B");
    EXPECT_EQ(c.GroupTable.cell(2, 3), "G-B");
    EXPECT_EQ(c.GroupTable.cell(2, 4), "7");
    ASSERT_EQ(c.ProdClsTable.lastRow(), 2);
    EXPECT_EQ(c.ProdClsTable.cell(1, 0), "0");
    EXPECT_EQ(c.ProdClsTable.cell(1, 1), "Obst");
    EXPECT_EQ(c.ProdClsTable.cell(1, 2), "100");
    // The last row counted from 0: three groups give 2, two classes give 1, and an empty table
    // gives -1.
    EXPECT_EQ(c.GroupGridLastRow, 2);
    EXPECT_EQ(c.ProdClsGridLastRow, 1);

    EXPECT_EQ(f.statements(), (std::vector<std::string>{kGroupsSql, kClassesSql, kViewSql}));
    EXPECT_EQ(f.host.database->opened.back().type, 4);
    // As many as were opened, so no record set stays open after a load.
    EXPECT_EQ(f.host.database->closed, 3);
    EXPECT_EQ(f.host.desktop->helper.centred, 1);

    EXPECT_EQ(f.dialog.List1.listCount(), 0);
    EXPECT_FALSE(f.dialog.SSTab1.tabVisible(2));
    EXPECT_EQ(f.dialog.SSDBGrid1.lookApplied(), 1);
    EXPECT_EQ(f.dialog.SSDBGrid2.lookApplied(), 1);
    ASSERT_EQ(f.dialog.SSDBGrid1.loadedRowCount(), 3);
    EXPECT_EQ(f.dialog.SSDBGrid1.cell(2, 1).text(), "C");
    EXPECT_EQ(f.dialog.SSDBGrid2.loadedRowCount(), 2);
    EXPECT_FALSE(f.dialog.SSDBGrid2.enabled());  // the class restriction is off
    EXPECT_TRUE(f.dialog.SSDBGrid1.enabled());
    EXPECT_EQ(f.dialog.txtTargetDir.text(), "/srv/export");
    EXPECT_TRUE(f.dialog.cmdFunctions[0].enabled());
    EXPECT_TRUE(f.toolkit.messageBoxes().empty());
    EXPECT_TRUE(f.host.errorBox->shown.empty());
}

TEST(SalesStatisticLoad, WithoutGroupsTheGroupGridShowsNothing) {
    DialogFixture f;
    // The key stays with an empty result: a query that runs and finds nothing. Erasing the key, as
    // the next test does, plays a view that does not exist.
    f.host.database->results[kGroupsSql] = {};
    f.dialog.load();
    EXPECT_EQ(f.dialog.criteria.GroupTable.lastRow(), 0);
    EXPECT_EQ(f.dialog.criteria.GroupGridLastRow, -1);
    EXPECT_EQ(f.dialog.SSDBGrid1.loadedRowCount(), 0);
    EXPECT_EQ(f.dialog.SSDBGrid1.rows(), 0);
    EXPECT_TRUE(f.host.errorBox->shown.empty());
}

TEST(SalesStatisticLoad, WithoutTheSalesViewExportingIsDisabled) {
    DialogFixture f;
    f.host.database->results.erase(kViewSql);
    f.dialog.load();
    EXPECT_FALSE(f.dialog.cmdFunctions[0].enabled());
    const auto& boxes = f.toolkit.messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text,
              "Der View 'Q9000_SalesStatistic' existiert nicht auf der Datenbank! Setzen Sie sich "
              "bitte mit QBX in "
              "Verbindung.");
    EXPECT_EQ(boxes[0].request.title, "Datenexport nicht möglich!");
    EXPECT_EQ(boxes[0].request.icon, MsgIcon::Exclamation);
    EXPECT_EQ(boxes[0].request.buttons, MsgButtons::OK);
    EXPECT_TRUE(f.host.errorBox->shown.empty());  // never an error report
}

TEST(SalesStatisticLoad, AFailureEndsTheLoadAtItsStep) {
    struct Case {
        const char* name;
        void (*breakIt)(testing::FakeDatabase&);
        // Rows left in each table when the load stops. In the first case the row for D is counted
        // although its id is missing, giving 3 + 1 = 4, and E is never reached. In the third case
        // the failure at row index 1 leaves both classes counted.
        int32_t groupRows;
        int32_t classRows;
        int closedRecordsets;  // every record set that could be opened
    };
    const Case cases[] = {
        {"group_without_id",
         [](testing::FakeDatabase& db) {
             db.results[kGroupsSql].push_back(testing::groupRow("D", Value()));
             db.results[kGroupsSql].push_back(testing::groupRow("E", Value(20)));
         },
         4, 0, 1},
        {"classes_not_readable", [](testing::FakeDatabase& db) { db.failing.insert(kClassesSql); },
         3, 0, 1},
        {"connection_lost_in_the_second_class",
         [](testing::FakeDatabase& db) { db.failAtRow[kClassesSql] = 1; }, 3, 2, 2},
    };
    for (const Case& c : cases) {
        DialogFixture f;
        // A remembered postal code, so that the empty box further down proves the settings step
        // was not reached.
        f.host.registry->put("LowerZIP", Value("10000"), 1);
        c.breakIt(*f.host.database);
        f.dialog.load();
        EXPECT_EQ(f.host.errorBox->procedures(),
                  (std::vector<std::string>{"SalesStatistic.Form_Load"}))
            << c.name;
        EXPECT_EQ(f.dialog.criteria.GroupTable.lastRow(), c.groupRows) << c.name;
        EXPECT_EQ(f.dialog.criteria.ProdClsTable.lastRow(), c.classRows) << c.name;
        // The later steps did not run: no settings, no grid rows, no view check.
        EXPECT_EQ(f.dialog.txtPLZ[0].text(), "") << c.name;
        EXPECT_EQ(f.dialog.SSDBGrid1.loadedRowCount(), 0) << c.name;
        EXPECT_FALSE(f.dialog.cmdFunctions[0].enabled()) << c.name;
        EXPECT_TRUE(f.dialog.isLoaded()) << c.name;  // the dialog still opens
        EXPECT_EQ(f.host.database->closed, c.closedRecordsets) << c.name;
    }
}

TEST(SalesStatisticLoad, RestoresTheRememberedCriteriaBeforeTheGridsRead) {
    DialogFixture f;
    auto& reg = *f.host.registry;
    // Ids, not row numbers: 7 belongs to table row 2, hence the tick in grid row 1.
    reg.put("SelectedGroups", Value("7"), 1);
    reg.put("SelectedPClses", Value("200"), 1);
    reg.put("SpecProdClses", Value(1), 4);
    // The stored number is not the button index: 0 selects optExport[1] here.
    reg.put("ExportOption", Value(0), 4);
    reg.put("SelClient", Value(815), 4);
    // Day, month and year without separators: 1 December 2005. As an end date it covers its whole
    // month, so the caption runs to 31.12.2005.
    reg.put("UpperDate", Value("01122005"), 1);
    f.dialog.load();
    EXPECT_TRUE(f.dialog.SSDBGrid1.cellChecked(1, 0));
    EXPECT_FALSE(f.dialog.SSDBGrid1.cellChecked(0, 0));
    EXPECT_TRUE(f.dialog.SSDBGrid2.cellChecked(1, 0));
    EXPECT_TRUE(f.dialog.SSDBGrid2.enabled());
    EXPECT_TRUE(f.dialog.optExport[1].value());
    EXPECT_EQ(f.dialog.criteria.SelClientAddrId, 815);
    EXPECT_EQ(f.dialog.txtClient.text(), "Meier, 12345 Musterstadt");
    EXPECT_TRUE(f.dialog.txtClient.enabled());
    EXPECT_TRUE(f.dialog.cmdSelectClient.enabled());
    EXPECT_FALSE(f.dialog.txtPLZ[0].enabled());  // the restriction is active
    // Locked by the customer, while the tick restored for group 7 stays in place.
    EXPECT_FALSE(f.dialog.SSDBGrid1.enabled());
    EXPECT_EQ(f.dialog.Dates[1].value(), testing::day(2005, 12, 1));
    EXPECT_EQ(f.dialog.lblPeriod.caption(),
              "Zeitraum: bis 31.12.2005");  // the restored end in words
    EXPECT_TRUE(f.host.errorBox->shown.empty());
}

TEST(SalesStatisticLoad, ShownModallyTheLoadRunsOnce) {
    DialogFixture f;
    // Stays 0 if the callback never runs, which fails the check below. One load opens three record
    // sets; a second one would make it six.
    int loadsSeen = 0;
    f.toolkit.whenShown("SalesStatistic", [&](ui::Form& form) {
        loadsSeen = static_cast<int>(f.host.database->opened.size());
        EXPECT_TRUE(form.isLoaded());
    });
    f.dialog.showModal(hostapi::WindowRef{});
    EXPECT_EQ(loadsSeen, 3);
    EXPECT_FALSE(f.dialog.isLoaded());
}

}  // namespace
}  // namespace velmora::dialogs

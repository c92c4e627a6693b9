// The export dialog on the demo company database (SQLite) and the real settings store: the load
// finds groups, classes and the sales view; a chosen customer is found and shown; the built
// statements run on the database and agree with each other; criteria survive a new session.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "dialog_fixture.h"
#include "export/criteria_validation.h"
#include "export/query_builder.h"
#include "host/db/open_database.h"
#include "host/settings_store.h"
#include "session/session.h"
#include "test_support/demo_company_file.h"

namespace velmora::dialogs {
namespace {

using testing::DemoCompanyFile;
using testing::HostFixture;
using testing::ScriptedAddressChooser;
using testing::TempDir;

// One demo company for all tests of this file; each test gets its own session and store.
class DemoDatabase : public ::testing::Test {
protected:
    // The company is built once before the first test of the suite; the matching reset below
    // removes it when the suite ends rather than at program exit.
    static void SetUpTestSuite() { s_demo = std::make_unique<DemoCompanyFile>(1); }
    static void TearDownTestSuite() { s_demo.reset(); }

    void SetUp() override {
        // The dialogs reach the database and the settings through these session variables, so both
        // are set before a test body creates its first dialog. GoogleTest makes a new fixture
        // object per test, which gives m_config a path of its own each time.
        session::HostDatabase = host::openDatabase(s_demo->location());
        session::HostRegistry = std::make_shared<host::SettingsStore>(m_config.path());
    }

    // Sums of a statement's SumAmount per key built from the named fields.
    static std::map<std::string, double> sums(const std::string& sql,
                                              std::initializer_list<const char*> keyFields) {
        // Rows that share a key are added up, because operator[] starts a missing key at 0.0: two
        // rows of "EUR|12345|" with 10 and 5 become one entry of 15. A statement without rows
        // gives an empty map.
        std::map<std::string, double> result;
        auto rs = session::HostDatabase->OpenRecordset(sql, 0);
        while (!rs->IsEOF()) {
            std::string key;
            // The "|" after each field keeps neighbouring values apart: "1" and "23" give "1|23|",
            // while "12" and "3" give "12|3|".
            for (const char* field : keyFields) key += rs->Field(field).toText() + "|";
            result[key] += rs->Field("SumAmount").toDouble();
            rs->MoveNext();
        }
        rs->CloseMe();
        return result;
    }

    // The distinct texts of one field of a statement's rows.
    static std::set<std::string> values(const std::string& sql, const char* field) {
        std::set<std::string> result;
        auto rs = session::HostDatabase->OpenRecordset(sql, 0);
        while (!rs->IsEOF()) {
            result.insert(rs->Field(field).toText());
            rs->MoveNext();
        }
        rs->CloseMe();
        return result;
    }

    HostFixture m_host;
    TempDir m_config;
    ui::ScriptedToolkit m_toolkit;
    ScriptedAddressChooser m_chooser;
    // Static because SetUpTestSuite runs before any fixture object exists.
    static std::unique_ptr<DemoCompanyFile> s_demo;
};

std::unique_ptr<DemoCompanyFile> DemoDatabase::s_demo;

TEST_F(DemoDatabase, LoadFindsGroupsClassesAndTheSalesView) {
    SalesStatistic dialog(m_toolkit, &m_chooser);
    dialog.load();
    EXPECT_TRUE(m_host.errorBox->shown.empty());
    EXPECT_TRUE(m_toolkit.messageBoxes().empty());
    EXPECT_EQ(dialog.criteria.GroupTable.lastRow(), 8);
    EXPECT_GT(dialog.criteria.ProdClsTable.lastRow(), 0);
    // Groups come in the order of their short names.
    for (int32_t r = 2; r <= dialog.criteria.GroupTable.lastRow(); ++r) {
        // Starting at 2 lets r - 1 reach the first row, as the table counts its rows from 1. Equal
        // short names are allowed.
        EXPECT_LE(dialog.criteria.GroupTable.cell(r - 1, 1), dialog.criteria.GroupTable.cell(r, 1));
    }
    for (int32_t r = 1; r <= dialog.criteria.ProdClsTable.lastRow(); ++r) {
        // stoi throws when a text doesn't begin with a number, so each class must carry a numeric
        // code in column 2.
        EXPECT_NO_THROW(std::stoi(dialog.criteria.ProdClsTable.cell(r, 2)));
    }
    EXPECT_TRUE(dialog.cmdFunctions[0].enabled());
    EXPECT_EQ(dialog.SSDBGrid1.loadedRowCount(), 8);
}

TEST_F(DemoDatabase, AChosenCustomerIsLookedUpAndShown) {
    // The customer is taken from the database itself, so the expected text follows the data. It
    // needs a postal code because the shown text contains one.
    auto rs = session::HostDatabase->OpenRecordset(
        "SELECT TOP 1 * FROM Q_Ansprechpartner WHERE AnspContactID=1 AND AdrePLZ IS NOT NULL ORDER "
        "BY AnspAddrId",
        0);
    // Ends the test here on an empty result, before any field is read.
    ASSERT_FALSE(rs->IsEOF());
    const int32_t id = static_cast<int32_t>(rs->Field("AnspAddrId").toInteger());
    const std::string expected = rs->Field("AnspName").toText() + ", " +
                                 rs->Field("AdrePLZ").toText() + " " +
                                 rs->Field("AdreOrt").toText();
    rs->CloseMe();

    SalesStatistic dialog(m_toolkit, &m_chooser);
    dialog.load();
    dialog.optExport[1].userClick();
    // The scripted answer is in place before the click that asks for it.
    m_chooser.answerAddrId = id;
    dialog.cmdSelectClient.userClick();
    EXPECT_TRUE(m_host.errorBox->shown.empty());
    EXPECT_EQ(dialog.criteria.SelClientAddrId, id);
    EXPECT_EQ(dialog.txtClient.text(), expected);
}

// Each case goes the way of a real export: criteria are set in the dialog, CheckInput checks them,
// GenerateSQL builds the statements and the database runs them. The class amounts, summed per line
// key, must then equal the amounts of the main statement.
TEST_F(DemoDatabase, BuiltStatementsRunAndTheClassAmountsAddUpToTheLines) {
    struct Case {
        // The option is the index into optExport: 0 gives grouped output, 1 gives one line per
        // order. The two last fields are the postal code range, where an empty text sets no limit.
        const char* name;
        int16_t option;
        bool firstTwoGroups;
        bool groupsIndependent;
        const char* lower;
        const char* upper;
    };
    // The apostrophe in "O'1" would end an SQL text literal early if it were put in as it stands,
    // so that case shows that the statement still runs.
    const Case cases[] = {
        {"grouped_two_groups_2005", 0, true, false, "", ""},
        {"grouped_all_groups_postal_range", 0, false, true, "2", "6"},
        {"grouped_customers_without_group", 0, false, false, "", ""},
        {"detail_all_groups_quote_in_postal_code", 1, false, true, "O'1", ""},
        {"detail_two_groups", 1, true, false, "1", "9"},
    };
    for (const Case& c : cases) {
        // A new dialog per case keeps the ticks and texts of the previous case out of this one.
        SalesStatistic dialog(m_toolkit, &m_chooser);
        dialog.load();
        dialog.optExport[c.option].userClick();
        dialog.chkGrpIndipendent.setValue(c.groupsIndependent ? 1 : 0);
        if (c.firstTwoGroups) {
            dialog.SSDBGrid1.userTickCell(0, 0);
            dialog.SSDBGrid1.userTickCell(1, 0);
            // The row ticked last has not been left, so update() writes its tick to the table.
            dialog.SSDBGrid1.update();
        }
        dialog.txtPLZ[0].setText(c.lower);
        dialog.txtPLZ[1].setText(c.upper);
        dialog.Dates[0].setValue(testing::day(2005, 1, 1));
        // An end date on the first of a month covers that whole month, so the period is all of
        // 2005.
        dialog.Dates[1].setValue(testing::day(2005, 12, 1));
        // Queued before CheckInput, so that a message box it may show finds its answer.
        m_toolkit.queueAnswer(ui::MsgResult::OK);
        ASSERT_TRUE(exporter::CheckInput(dialog.criteria, dialog.criteriaControls())) << c.name;

        std::string mainSql, classAmountSql, fileNamePart, headline, classListSql;
        int16_t outputForm = 0;
        ASSERT_TRUE(exporter::GenerateSQL(dialog.criteria, dialog.criteriaControls(), mainSql,
                                          classAmountSql, fileNamePart, outputForm, headline,
                                          classListSql))
            << c.name;
        ASSERT_TRUE(m_host.errorBox->shown.empty()) << c.name;

        // Detail lines are told apart by address and process as well, so their keys need four
        // fields where grouped lines need two.
        const bool grouped = c.option == 0;
        const auto lines =
            grouped ? sums(mainSql, {"CompCurr2Symbol", "AdrePlz"})
                    : sums(mainSql, {"CompCurr2Symbol", "AdrePlz", "SuPrAddrId", "SuPrProcessId"});
        const auto perClass = grouped ? sums(classAmountSql, {"CompCurr2Symbol", "AdrePlz"})
                                      : sums(classAmountSql, {"CompCurr2Symbol", "AdrePlz",
                                                              "SuPrAddrId", "SuPrProcessId"});
        for (const auto& [key, amount] : perClass) {
            // Must hold before at() below, which throws on a key that isn't there.
            ASSERT_TRUE(lines.count(key)) << c.name << ": " << key;
            // The tolerance absorbs rounding, since the two sums add up different doubles.
            EXPECT_NEAR(lines.at(key), amount, 0.01) << c.name << ": " << key;
        }
        // Every class of the class list has amounts in the class statement.
        const auto listed = values(classListSql, "PrAmProductClass");
        const auto withAmounts = values(classAmountSql, "PrAmProductClass");
        for (const std::string& code : listed)
            EXPECT_TRUE(withAmounts.count(code)) << c.name << ": " << code;
        // Only the case with two groups and grouped output must return rows. For the others an
        // empty result passes, and the loops above then compare nothing.
        if (c.firstTwoGroups && grouped) {
            EXPECT_FALSE(lines.empty()) << c.name;
            EXPECT_FALSE(listed.empty()) << c.name;
        }
    }
}

TEST_F(DemoDatabase, CriteriaSurviveANewSession) {
    {
        // The inner block destroys the first dialog before the second is made, so the criteria can
        // pass between them only through the settings.
        SalesStatistic dialog(m_toolkit, &m_chooser);
        dialog.load();
        dialog.SSDBGrid1.userTickCell(2, 0);
        dialog.SSDBGrid1.userLeaveRow();
        // Set before the tick in SSDBGrid2, since that grid takes ticks only while this box is
        // set.
        dialog.chkSpecProdClsSums.userClick();
        dialog.SSDBGrid2.userTickCell(0, 0);
        dialog.SSDBGrid2.userLeaveRow();
        dialog.txtPLZ[0].userSetText("20000");
        dialog.Dates[1].userSetValue(testing::day(2006, 6, 1));
        dialog.StoreSettings();
    }
    // A new store on the same path has to read the values back from there and can't answer from
    // the memory of the first one.
    session::HostRegistry = std::make_shared<host::SettingsStore>(m_config.path());
    SalesStatistic dialog(m_toolkit, &m_chooser);
    dialog.load();
    EXPECT_TRUE(m_host.errorBox->shown.empty());
    EXPECT_TRUE(dialog.SSDBGrid1.cellChecked(2, 0));
    // A row that was not ticked must stay so; otherwise a load that ticks everything would pass.
    EXPECT_FALSE(dialog.SSDBGrid1.cellChecked(1, 0));
    EXPECT_TRUE(dialog.SSDBGrid2.cellChecked(0, 0));
    EXPECT_TRUE(dialog.SSDBGrid2.enabled());
    EXPECT_EQ(dialog.txtPLZ[0].text(), "20000");
    EXPECT_EQ(dialog.Dates[1].value(), testing::day(2006, 6, 1));
    EXPECT_TRUE(dialog.optExport[1]
                    .value());  // the first use chose the per-order output, and it was stored
}

}  // namespace
}  // namespace velmora::dialogs

// The address search dialog on a generated demo company: searches run through the host's
// database layer, rows are taken over, cancelled and closed as the user does it.
#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <memory>

#include "dialogs/addr/addr_auswahl.h"
#include "dialogs/addr/addr_auswahl_chooser.h"
#include "dialogs/sales_statistic.h"
#include "host/db/open_database.h"
#include "host/settings_store.h"
#include "session/session_fakes.h"
#include "test_support/demo_company_file.h"
#include "ui/scripted_toolkit.h"

namespace velmora::dialogs {
namespace {

// One demo company for the whole suite, with two customers of our own added to company 1:
// a name with a quote and a search field with ";".
class DemoCompany : public ::testing::Environment {
public:
    // Runs once before the first test. If the file cannot be generated, the fatal failure keeps
    // GoogleTest from running the tests at all.
    void SetUp() override {
        file = dir.path() / "demo.sqlite";
        ASSERT_NO_THROW(testing::generateDemoWithOwnCustomers(file, 7));
    }
    testing::TempDir dir;
    std::filesystem::path file;
};

// Set to nullptr before any dynamic initialisation, so the pointer assigned while kRegistered is
// initialised is not overwritten. The registration has to happen before the tests are run.
DemoCompany* demo = nullptr;
const auto* const kRegistered =
    ::testing::AddGlobalTestEnvironment(demo = new DemoCompany);  // NOLINT: owned by GoogleTest

class AddrDemoTest : public ::testing::Test {
protected:
    // Every test opens its own connection to the one shared file. The tests here just search, so
    // they do not depend on their order.
    AddrDemoTest() {
        session::CompanyID = 1;
        session::CompanyName = "Musterfirma";
        session::HostRegistry =
            std::make_shared<host::SettingsStore>(session.dir.path() / "settings");
        session::HostDatabase = host::openDatabase("sqlite:" + demo->file.string());
        // As the export dialog opens it.
        AddrSelAddrId = 0;
        // Mode 2 with filter 2 limits the list to contact ID 1 and excludes the address in
        // AddrSelAddrId; with 0 there, no demo customer needs to be missing.
        AddrSelContactFilter = 2;
        AddrSelMode = 2;
        // -5 marks "not written": a take-over leaves 1 in both variables and a cancel leaves 0, so
        // a remaining -5 shows that the dialog did not touch them.
        AddrSelContactId = AddrSelCompanyId = -5;
    }

    void search(AddrAuswahl& form, const std::string& field, const std::string& text) {
        for (int32_t row = 0; row < form.SuchCombo.rowCount(); ++row) {
            if (form.SuchCombo.cell(row, 0) == field) form.SuchCombo.userChoose(row);
        }
        form.Suchtext.userSetText(text);
        form.Suchtext.userKeyPress(13);
    }

    // Compares column 2, the name, and returns the first match or -1. Callers must check for -1
    // before they use the result as a row.
    int32_t rowNamed(const AddrAuswahl& form, const std::string& name) {
        for (int32_t r = 0; r < form.SSDBGrid1.loadedRowCount(); ++r) {
            if (form.SSDBGrid1.cell(r, 2).toText() == name) return r;
        }
        return -1;
    }

    testing::SessionFixture session;
    ui::ScriptedToolkit toolkit;
};

TEST_F(AddrDemoTest, FirstListHoldsMainRecordsOfTheCompanySortedByName) {
    AddrAuswahl form(toolkit);
    form.load();
    EXPECT_EQ(session.errorBox->shown.size(), 0u);
    EXPECT_EQ(form.caption(), "Ansprechpartner von [Musterfirma]");
    const int32_t rows = form.SSDBGrid1.loadedRowCount();
    // With an empty list the loop below would pass without checking anything.
    ASSERT_GT(rows, 1);
    // The statement asks for "Top 200", so a larger company is cut off there.
    EXPECT_LE(rows, 200);
    for (int32_t r = 0; r < rows; ++r) {
        EXPECT_EQ(form.SSDBGrid1.cell(r, 7).toText(), "1");
        EXPECT_EQ(form.SSDBGrid1.cell(r, 9).toText(), "1");
    }
}

// The list comes in German alphabetical order (ICU's German collator), not in byte order: the
// umlauts among their letters, lower case among upper case.
TEST_F(AddrDemoTest, ListsTheNamesInGermanOrder) {
    AddrAuswahl form(toolkit);
    form.load();
    UErrorCode status = U_ZERO_ERROR;
    // ucol_close is the deleter, so the collator is released even when an assertion leaves the
    // test early.
    std::unique_ptr<UCollator, decltype(&ucol_close)> german(ucol_open("de", &status), ucol_close);
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<std::string> names;
    for (int32_t r = 0; r < form.SSDBGrid1.loadedRowCount(); ++r)
        names.push_back(form.SSDBGrid1.cell(r, 2).toText());
    ASSERT_GT(names.size(), 20u);
    for (size_t i = 1; i < names.size(); ++i) {
        // ICU functions return at once when the status passed in already holds an error, so it is
        // reset for each comparison.
        status = U_ZERO_ERROR;
        // Neighbours may be equal, as two customers can share a name; just a name that sorts after
        // its successor is wrong.
        EXPECT_NE(ucol_strcollUTF8(german.get(), names[i - 1].data(),
                                   static_cast<int32_t>(names[i - 1].size()), names[i].data(),
                                   static_cast<int32_t>(names[i].size()), &status),
                  UCOL_GREATER)
            << names[i - 1] << " before " << names[i];
    }
    // Guards the test itself: if the names were also in byte order, a plain binary sort would
    // pass. In UTF-8 an umlaut starts with a byte above "z", so the two orders differ.
    EXPECT_FALSE(std::is_sorted(names.begin(), names.end())) << "byte order would differ";
}

TEST_F(AddrDemoTest, SearchByNamePrefixAndByQuote) {
    AddrAuswahl form(toolkit);
    form.load();
    // Lower case finds "O'Neill", so the comparison ignores case, and the quote reaches the
    // database as part of the text, not as its end.
    search(form, "AnspName", "o'n");
    EXPECT_EQ(session.errorBox->shown.size(), 0u);
    ASSERT_EQ(form.SSDBGrid1.loadedRowCount(), 1);
    EXPECT_EQ(form.SSDBGrid1.cell(0, 2).toText(), "O'Neill");
    EXPECT_EQ(form.SSDBGrid1.cell(0, 0).toText(), "900001");

    search(form, "AnspName", "Z");
    ASSERT_GE(form.SSDBGrid1.loadedRowCount(), 1);
    for (int32_t r = 0; r < form.SSDBGrid1.loadedRowCount(); ++r) {
        const std::string name = form.SSDBGrid1.cell(r, 2).toText();
        // rfind with position 0 can match just at the start, which makes it a prefix test.
        EXPECT_TRUE(name.rfind("Z", 0) == 0 || name.rfind("z", 0) == 0) << name;
    }
    const int32_t zander = rowNamed(form, "Zzander");
    ASSERT_GE(zander, 0);
    // The ";" stays inside the search field, and the postcode is still in column 4.
    EXPECT_EQ(form.SSDBGrid1.cell(zander, 1).toText(), "Zander; Söhne");
    EXPECT_EQ(form.SSDBGrid1.cell(zander, 4).toText(), "80331");

    // "*" and "?" are the user's wildcards; "#" and "[" are searched for as characters.
    search(form, "AnspName", "Z?and*");
    // "?" stands for the second "z" of "Zzander". The dialog adds its own "*" behind the typed
    // one, which changes nothing.
    EXPECT_GE(rowNamed(form, "Zzander"), 0);
    // The leading "*" lifts the bond to the start of the name: "O" is skipped, then "'N" has to
    // follow.
    search(form, "AnspName", "*'N");
    EXPECT_GE(rowNamed(form, "O'Neill"), 0);
    // As a pattern sign "#" would match a digit and a lone "[" would open a character list. Taken
    // as characters they match no name, so the list is empty and no error appears.
    for (const char* text : {"#", "["}) {
        search(form, "AnspName", text);
        EXPECT_EQ(session.errorBox->shown.size(), 0u) << text;
        EXPECT_EQ(form.SSDBGrid1.loadedRowCount(), 0) << text;
    }
    search(form, "AdreSearchField", "Zander;");
    ASSERT_EQ(form.SSDBGrid1.loadedRowCount(), 1);
    EXPECT_EQ(form.SSDBGrid1.cell(0, 0).toText(), "900002");
}

TEST_F(AddrDemoTest, SearchByAddrIdThatIsNoNumberKeepsTheList) {
    AddrAuswahl form(toolkit);
    form.load();
    const int32_t before = form.SSDBGrid1.loadedRowCount();
    const std::string first = form.SSDBGrid1.cell(0, 2).toText();
    search(form, "AdreAddrId", "neun");
    EXPECT_EQ(session.errorBox->shown.size(), 1u);
    EXPECT_EQ(session.errorBox->ProcedurName, "MakeRS");
    EXPECT_EQ(form.SSDBGrid1.loadedRowCount(), before);
    EXPECT_EQ(form.SSDBGrid1.cell(0, 2).toText(), first);

    // The failed search leaves the dialog usable: a valid number right afterwards replaces the
    // list.
    search(form, "AdreAddrId", "900002");
    ASSERT_EQ(form.SSDBGrid1.loadedRowCount(), 1);
    EXPECT_EQ(form.SSDBGrid1.cell(0, 2).toText(), "Zzander");
}

struct Ending {
    const char* name;
    std::function<void(AddrAuswahl&)> act;  // what the user does on the row of "Zzander"
    // Whether the action itself unloads the form. It is false for the close box, whose action is
    // empty.
    bool closed;
    // Expected values of the AddrSel variables once showModal() has returned.
    int32_t addrId, contactId, companyId;
};

class AddrDemoEnding : public AddrDemoTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(AddrDemoEnding, TakesOverCancelsOrCloses) {
    const Ending& e = GetParam();
    AddrAuswahl form(toolkit);
    bool closedByScript = false;
    // The script has to be registered first, because showModal() comes back when the dialog is
    // over. It plays the user while the dialog is open.
    toolkit.whenShown("AddrAuswahl", [&](ui::Form&) {
        search(form, "AnspName", "Zz");
        const int32_t row = rowNamed(form, "Zzander");
        // Leaves the script alone, not the test. The action is then skipped, and closedByScript
        // stays false.
        ASSERT_GE(row, 0);
        form.SSDBGrid1.userMoveToRow(row);
        e.act(form);
        // Read inside the script, because after showModal() it could no longer be told whether the
        // action or the end of the showing closed the form.
        closedByScript = !form.isLoaded();
    });
    form.showModal(hostapi::WindowRef{});
    EXPECT_EQ(closedByScript, e.closed);
    EXPECT_EQ(AddrSelAddrId, e.addrId);
    EXPECT_EQ(AddrSelContactId, e.contactId);
    EXPECT_EQ(AddrSelCompanyId, e.companyId);
    EXPECT_EQ(session.errorBox->shown.size(), 0u);
}

void PrintTo(const Ending& c, std::ostream* os) { *os << c.name; }

// Double click and "OK" must give the same result. "Abbruch" writes 0 to all three variables,
// whereas the close box leaves the fixture's 0, -5, -5 untouched.
INSTANTIATE_TEST_SUITE_P(
    Endings, AddrDemoEnding,
    ::testing::Values(
        Ending{"DoubleClick", [](AddrAuswahl& f) { f.SSDBGrid1.userDoubleClick(); }, true, 900002,
               1, 1},
        Ending{"Ok",
               [](AddrAuswahl& f) { f.Toolbar1.userClickButton(f.Toolbar1.buttonNumber("EDIT")); },
               true, 900002, 1, 1},
        Ending{"Abbruch",
               [](AddrAuswahl& f) { f.Toolbar1.userClickButton(f.Toolbar1.buttonNumber("NEU")); },
               true, 0, 0, 0},
        Ending{"CloseBox", [](AddrAuswahl&) {}, false, 0, -5, -5}),
    [](const ::testing::TestParamInfo<Ending>& p) { return std::string(p.param.name); });

TEST_F(AddrDemoTest, TakeOverOnEmptyListDoesNothing) {
    AddrAuswahl form(toolkit);
    form.load();
    search(form, "AnspName", "Qqqq");
    ASSERT_EQ(form.SSDBGrid1.loadedRowCount(), 0);
    form.SSDBGrid1.userDoubleClick();
    // Button 2 is "OK". Like the double click, it finds no row to take over, so the dialog stays
    // open without an error.
    form.Toolbar1.userClickButton(2);
    EXPECT_TRUE(form.isLoaded());
    EXPECT_EQ(AddrSelAddrId, 0);
    EXPECT_EQ(session.errorBox->shown.size(), 0u);
}

TEST_F(AddrDemoTest, ExportDialogPicksACustomerThroughTheSearch) {
    AddrAuswahlChooser chooser;
    // The export dialog reaches the address search through the chooser, so this test covers the
    // whole way from the button to the customer text.
    SalesStatistic exportDialog(toolkit, &chooser);
    exportDialog.load();
    exportDialog.optExport[1].userClick();
    ASSERT_TRUE(exportDialog.cmdSelectClient.interactive());

    toolkit.whenShown("AddrAuswahl", [&](ui::Form&) {
        // The form is fetched while it is being shown, since the chooser, not the test, owns the
        // instance.
        AddrAuswahl& form = *chooser.dialog();
        search(form, "AnspName", "zz");
        const int32_t row = rowNamed(form, "Zzander");
        ASSERT_GE(row, 0);
        form.SSDBGrid1.userMoveToRow(row);
        form.SSDBGrid1.userDoubleClick();
    });
    exportDialog.cmdSelectClient.userClick();
    EXPECT_EQ(exportDialog.criteria.SelClientAddrId, 900002);
    // The text comes from the customer's record: name, postcode and town. Choosing a customer also
    // locks the postcode range, as the last check of this block shows.
    EXPECT_EQ(exportDialog.txtClient.text(), "Zzander, 80331 München");
    EXPECT_TRUE(exportDialog.txtClient.enabled());
    EXPECT_FALSE(exportDialog.txtPLZ[0].enabled());

    // A second showing uses the same instance; "Abbruch" keeps the customer.
    AddrAuswahl* instance = chooser.dialog();
    toolkit.whenShown("AddrAuswahl",
                      [&](ui::Form&) { chooser.dialog()->Toolbar1.userClickButton(1); });
    exportDialog.cmdSelectClient.userClick();
    EXPECT_EQ(chooser.dialog(), instance);
    // Cancelling sets the address ID to 0, which the export dialog reads as "nothing chosen", so
    // the earlier customer and its text stay.
    EXPECT_EQ(exportDialog.criteria.SelClientAddrId, 900002);
    EXPECT_EQ(exportDialog.txtClient.text(), "Zzander, 80331 München");
    EXPECT_EQ(session.errorBox->shown.size(), 0u);
}

}  // namespace
}  // namespace velmora::dialogs

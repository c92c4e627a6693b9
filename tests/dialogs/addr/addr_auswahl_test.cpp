// The address search dialog on a recording database: the statements it sends, its failures,
// its layout and its trace events.
#include "dialogs/addr/addr_auswahl.h"

#include <gtest/gtest.h>

#include "addr_fakes.h"
#include "host/settings_store.h"
#include "session/session_fakes.h"
#include "ui/scripted_toolkit.h"

namespace velmora::dialogs {
namespace {

using testing::contactRow;

// The dialog takes its settings store, database and preselection from session-wide variables, so
// the fixture installs its own and each test starts from the same state.
class AddrAuswahlTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so session's temporary directory already exists
    // when the settings path below it is formed.
    AddrAuswahlTest() {
        settings = std::make_shared<host::SettingsStore>(session.dir.path() / "settings");
        session::HostRegistry = settings;
        database = std::make_shared<testing::RecordingDatabase>();
        session::HostDatabase = database;
        // These variables outlive a test. Without the reset, a mode 2 left by one case would add a
        // contact filter to the next statement, and the take-over test could not tell an untouched
        // 0 from an old result.
        AddrListOwnCompanyOnly = AddrSelMode = AddrSelContactFilter = 0;
        AddrSelAddrId = AddrSelContactId = AddrSelCompanyId = 0;
    }

    // Call this before form.load(): the tests expect the value to show in the title and statement
    // that loading produces.
    void storeListSetting(const std::string& value) {
        settings->SaveSettingVB("2", "Adressen-Stammdaten", "Adressen-Liste", value);
    }

    // Enter in the search box with `field` chosen and `text` typed.
    void search(AddrAuswahl& form, const std::string& field, const std::string& text) {
        // Column 0 holds the database field name, column 1 the German caption. An unknown field
        // leaves the previous choice standing, which the assertion below catches.
        for (int32_t row = 0; row < form.SuchCombo.rowCount(); ++row) {
            if (form.SuchCombo.cell(row, 0) == field) form.SuchCombo.userChoose(row);
        }
        // A fatal assertion in a helper leaves just the helper, not the calling test. The caller
        // goes on without a search, and its own expectations then fail as well.
        ASSERT_EQ(form.SuchCombo.text(), field);
        form.Suchtext.userSetText(text);
        // 13 is the Enter key. The callers check statements and list right after this call, so the
        // search has to be complete when it returns.
        form.Suchtext.userKeyPress(13);
    }

    // Declared first because the constructor body needs its directory, and destroyed last. Forms
    // are locals of the tests, so they are gone before the toolkit they refer to.
    testing::SessionFixture session;
    std::shared_ptr<host::SettingsStore> settings;
    std::shared_ptr<testing::RecordingDatabase> database;
    ui::ScriptedToolkit toolkit;
};

// The part shared by all expected statements. The comparison is exact, so the cases append their
// own leading space, and a changed blank or letter case here fails the whole table.
const std::string kBase =
    "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
    "JOIN Company ON "
    "Q_Ansprechpartner2.AdtCCompId = Company.CompCompId";

// One row of the table: the state set before the dialog opens, an optional search, and the full
// statement expected last. When field is nullptr, text is not read.
struct StatementCase {
    const char* name;
    const char* setting;  // stored "Adressen-Liste", nullptr: none
    int32_t companyId;
    int32_t mode;
    int32_t filter;
    // Passed to AdressID() and, with mode 2 and filter 2, written as the excluded address: 17
    // gives "AnspAddrId <> 17".
    int32_t adressId;
    const char* field;  // nullptr: no search
    const char* text;
    std::string expected;
};

class MakeRSStatements : public AddrAuswahlTest,
                         public ::testing::WithParamInterface<StatementCase> {};

TEST_P(MakeRSStatements, SendsTheStatementLetterForLetter) {
    const StatementCase& c = GetParam();
    if (c.setting) storeListSetting(c.setting);
    // Company, mode and filter are set before the form is built, so it makes no difference whether
    // construction or loading reads them.
    session::CompanyID = c.companyId;
    AddrSelMode = c.mode;
    AddrSelContactFilter = c.filter;
    AddrAuswahl form(toolkit);
    form.AdressID(c.adressId);
    form.load();
    // Loading sends exactly one statement, so after a search back() is the search's own. Had the
    // search sent nothing, back() would still be the load statement, and the comparison would fail
    // for lack of the search condition.
    ASSERT_EQ(database->statements.size(), 1u);
    if (c.field) search(form, c.field, c.text);
    ASSERT_FALSE(database->statements.empty());
    EXPECT_EQ(database->statements.back(), c.expected);
    EXPECT_EQ(session.errorBox->shown.size(), 0u);
}

// GoogleTest finds this overload through the namespace of StatementCase and prints the case name
// in failure messages instead of the raw bytes of the struct.
void PrintTo(const StatementCase& c, std::ostream* os) { *os << c.name; }

// Numbers keep a place for the sign: 3 becomes "= 3", -4 becomes "=-4". With the own-company
// setting the company condition comes first; with "0" it appears just together with a contact
// filter, behind it. The filter needs mode 2. Text searches get a "*" at the end, quotes are
// doubled, and "#" and "[" are put in brackets, so 5*?#[a] becomes '5*?[#][[]a]*'. The ID searches
// compare a bare number: " 815 " becomes "= 815".
INSTANTIATE_TEST_SUITE_P(
    Table, MakeRSStatements,
    ::testing::Values(
        StatementCase{"OwnNoSearch", nullptr, 3, 0, 0, 0, nullptr, nullptr,
                      kBase + " WHERE [AdtCCompId]= 3 Order by AnspName"},
        StatementCase{"OwnExportDialogFilter", nullptr, 3, 2, 2, 0, nullptr, nullptr,
                      kBase + " WHERE [AdtCCompId]= 3 AND AnspContactID = 1 AND AnspAddrId <> 0 "
                              "Order by AnspName"},
        StatementCase{"OwnFilter1", "1", 3, 2, 1, 0, nullptr, nullptr,
                      kBase + " WHERE [AdtCCompId]= 3 AND AnspContactID > 1  Order by AnspName"},
        StatementCase{"OwnNegativeCompany", nullptr, -4, 2, 2, 9, nullptr, nullptr,
                      kBase + " WHERE [AdtCCompId]=-4 AND AnspContactID = 1 AND AnspAddrId <> 9 "
                              "Order by AnspName"},
        StatementCase{"OwnModeNot2IgnoresFilter", nullptr, 3, 1, 2, 0, nullptr, nullptr,
                      kBase + " WHERE [AdtCCompId]= 3 Order by AnspName"},
        StatementCase{"OwnSearchNameFilter2", nullptr, 3, 2, 2, 0, "AnspName", "me",
                      kBase + " WHERE [AdtCCompId]= 3 AND AnspName LIKE 'me*' AND AnspContactID = "
                              "1 AND AnspAddrId <> 0"
                              " Order by AnspName"},
        StatementCase{"OwnSearchAddrIdNumber", nullptr, 3, 0, 0, 0, "AdreAddrId", " 815 ",
                      kBase + " WHERE [AdtCCompId]= 3 AND AdreAddrId = 815 Order by AnspName"},
        StatementCase{"OwnSearchContactId", nullptr, 3, 0, 0, 0, "AnspContactID", "2",
                      kBase + " WHERE [AdtCCompId]= 3 AND AnspContactID = 2 Order by AnspName"},
        StatementCase{"AllNoSearch", "0", 3, 0, 0, 0, nullptr, nullptr,
                      kBase + " Order by AnspName"},
        StatementCase{"AllFilter1", "0", 3, 2, 1, 0, nullptr, nullptr,
                      kBase + " WHERE AnspContactID > 1 AND [AdtCCompId]= 3 Order by AnspName"},
        StatementCase{"AllFilter2", "0", 3, 2, 2, 17, nullptr, nullptr,
                      kBase + " WHERE AnspContactID = 1 AND [AdtCCompId]= 3 AND AnspAddrId <> 17 "
                              "Order by AnspName"},
        StatementCase{"AllSearchNoFilter", "0", 3, 0, 0, 0, "AdreOrt", "Ber",
                      kBase + " WHERE AdreOrt LIKE 'Ber*' Order by AnspName"},
        StatementCase{"AllSearchFilter1", "0", 3, 2, 1, 0, "AdrePlz", "10",
                      kBase + " WHERE AdrePlz LIKE '10*' AND AnspContactID > 1 AND [AdtCCompId]= 3 "
                              "Order by AnspName"},
        StatementCase{
            "AllSearchFilter2", "0", 3, 2, 2, 5, "AdreSearchField", "K",
            kBase +
                " WHERE AdreSearchField LIKE 'K*' AND AnspContactID = 1 AND [AdtCCompId]= 3 AND "
                "AnspAddrId <> 5 Order by AnspName"},
        StatementCase{"QuotesDoubled", "0", 3, 0, 0, 0, "AnspName", "O'Ne' OR ''='",
                      kBase + " WHERE AnspName LIKE 'O''Ne'' OR ''''=''*' Order by AnspName"},
        StatementCase{"StarAndQuestionMarkStayWildcardsDigitAndBracketAreCharacters", "0", 3, 0, 0,
                      0, "AdreStrasse", "5*?#[a]",
                      kBase + " WHERE AdreStrasse LIKE '5*?[#][[]a]*' Order by AnspName"},
        StatementCase{"TextSettingReadAsZero", "abc", 3, 0, 0, 0, nullptr, nullptr,
                      kBase + " Order by AnspName"},
        StatementCase{"SettingTwoIsOwnCompany", "2", 3, 0, 0, 0, nullptr, nullptr,
                      kBase + " WHERE [AdtCCompId]= 3 Order by AnspName"}),
    [](const ::testing::TestParamInfo<StatementCase>& p) { return std::string(p.param.name); });

// With no stored setting the list is limited to the own company, so the variable goes from the
// fixture's 0 to 1; a stored "0" has to bring it back to 0.
TEST_F(AddrAuswahlTest, TitleFollowsTheSetting) {
    {
        // The database returns no rows here, so the company name in the title cannot come from a
        // record. The block ends this form before the setting changes.
        AddrAuswahl form(toolkit);
        form.load();
        EXPECT_EQ(AddrListOwnCompanyOnly, 1);
        EXPECT_EQ(form.caption(), "Ansprechpartner von [Beispiel GmbH]");
    }
    storeListSetting("0");
    AddrAuswahl form(toolkit);
    form.load();
    EXPECT_EQ(AddrListOwnCompanyOnly, 0);
    EXPECT_EQ(form.caption(), "Ansprechpartnerliste");
}

TEST_F(AddrAuswahlTest, LoadSetsCaptionsSearchFieldsAndLook) {
    AddrAuswahl form(toolkit);
    form.load();
    const std::vector<std::string> captions{"AddrId",  "Suchfeld", "Name",    "Vorname",
                                            "Plz",     "Ort",      "Strasse", "ContactID",
                                            "Mandant", "CompanyID"};
    // Grid columns count from 0, while the toolbar buttons below count from 1.
    for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(form.SSDBGrid1.column(c).caption, captions[c]) << c;
    EXPECT_EQ(form.Toolbar1.button(1).caption, "Abbruch");
    // The keys do not match the captions: "NEU" is the cancel button and "EDIT" the one that takes
    // the row over. Code that looks buttons up by key depends on these two strings.
    EXPECT_EQ(form.Toolbar1.button(1).key, "NEU");
    EXPECT_EQ(form.Toolbar1.button(2).caption, "OK");
    EXPECT_EQ(form.Toolbar1.button(2).key, "EDIT");
    ASSERT_EQ(form.SuchCombo.rowCount(), 10);
    EXPECT_EQ(form.SuchCombo.cell(4, 0), "AdrePlz");
    // The search list spells the caption "Straße", the grid header above "Strasse"; both are
    // compared as they stand.
    EXPECT_EQ(form.SuchCombo.cell(6, 1), "Straße");
    EXPECT_EQ(form.SuchCombo.cell(9, 1), "CompanyID");
    // This field is chosen without any user action, so typing a text and pressing Enter right
    // after opening searches by name.
    EXPECT_EQ(form.SuchCombo.text(), "AnspName");
    EXPECT_EQ(form.SSDBGrid1.lookApplied(), 1);
    EXPECT_EQ(form.SuchCombo.lookApplied(), 1);
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
}

// A search can fail before a statement is sent or when the database refuses it. In both cases the
// old rows and title must survive and the mouse pointer must return to normal.
TEST_F(AddrAuswahlTest, FailedSearchKeepsListAndTitle) {
    database->rows = {contactRow(1, "Meier", 1, 3), contactRow(2, "Müller", 1, 3)};
    AddrAuswahl form(toolkit);
    form.load();
    ASSERT_EQ(form.SSDBGrid1.loadedRowCount(), 2);
    const std::string title = form.caption();
    // From here on a successful search would return an empty list, so a row count that stays at 2
    // proves that the old rows were not reloaded.
    database->rows.clear();

    search(form, "AdreAddrId", "12a");  // not a whole number: no statement is sent
    EXPECT_EQ(database->statements.size(), 1u);
    EXPECT_EQ(session.errorBox->shown.size(), 1u);
    // The error box keeps the module and procedure of the last report, which shows where the
    // failure was handled.
    EXPECT_EQ(session.errorBox->MODULNAME, "AddrAuswahl");
    EXPECT_EQ(session.errorBox->ProcedurName, "MakeRS");
    EXPECT_EQ(form.SSDBGrid1.loadedRowCount(), 2);
    EXPECT_EQ(form.caption(), title);
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);

    // The fake records a statement before it throws, so the refused search still raises the count
    // from 1 to 2.
    database->refuse = true;
    search(form, "AnspName", "x");
    EXPECT_EQ(database->statements.size(), 2u);
    EXPECT_EQ(session.errorBox->shown.size(), 2u);
    EXPECT_EQ(form.SSDBGrid1.loadedRowCount(), 2);
    EXPECT_EQ(form.caption(), title);
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
}

// A search needs both Enter and a text. The first half has the key without a text, the second a
// text without the key, and the one statement counted at the end is the one from loading.
TEST_F(AddrAuswahlTest, EnterOnEmptyTextAndOtherKeysDoNothing) {
    AddrAuswahl form(toolkit);
    form.load();
    form.Suchtext.userSetText("");
    EXPECT_EQ(form.Suchtext.userKeyPress(13), 13);  // Enter is not consumed
    form.Suchtext.userSetText("me");
    EXPECT_EQ(form.Suchtext.userKeyPress('x'), 'x');
    EXPECT_EQ(database->statements.size(), 1u);
}

TEST_F(AddrAuswahlTest, FailureWhileReadingKeepsRowsReadSoFar) {
    database->rows = {contactRow(1, "A", 1, 3), contactRow(2, "B", 1, 3), contactRow(3, "C", 1, 3)};
    // Rows count from 0, so reading fails at the third record, "C". Rows 0 and 1 are already in
    // the grid and stay there.
    database->failAtRow = 2;
    AddrAuswahl form(toolkit);
    form.load();
    EXPECT_EQ(session.errorBox->shown.size(), 1u);
    EXPECT_EQ(session.errorBox->ProcedurName, "MakeRS");
    ASSERT_EQ(form.SSDBGrid1.loadedRowCount(), 2);
    EXPECT_EQ(form.SSDBGrid1.cell(1, 2).toText(), "B");
    EXPECT_EQ(toolkit.mousePointer(), ui::MousePointer::Default);
}

TEST_F(AddrAuswahlTest, NullFieldIsAnEmptyColumnAndSeparatorStaysInItsColumn) {
    testing::Row row = contactRow(7, "Meier", 1, 3);
    testing::setField(row, "AdreSearchField", Value("Meier; Söhne"));
    // A null postcode must become an empty string in column 4. If the column were left out,
    // "Berlin" would move from 5 to 4 and the company from 9 to 8, which the later checks would
    // show.
    testing::setField(row, "AdrePlz", Value());
    database->rows = {row};
    AddrAuswahl form(toolkit);
    form.load();
    ASSERT_EQ(form.SSDBGrid1.loadedRowCount(), 1);
    EXPECT_EQ(form.SSDBGrid1.cell(0, 1).toText(), "Meier; Söhne");
    EXPECT_EQ(form.SSDBGrid1.cell(0, 2).toText(), "Meier");
    EXPECT_EQ(form.SSDBGrid1.cell(0, 4), Value(std::string()));
    EXPECT_EQ(form.SSDBGrid1.cell(0, 5).toText(), "Berlin");
    EXPECT_EQ(form.SSDBGrid1.cell(0, 9).toText(), "3");
}

TEST_F(AddrAuswahlTest, TakeOverWithUnconvertibleValueKeepsDialogOpenAndEarlierResults) {
    testing::Row row = contactRow(7, "Meier", 1, 3);
    // The address ID is taken over before the contact ID is converted. 7 is therefore already
    // stored when "x" fails, and AddrSelContactId keeps the fixture's 0.
    testing::setField(row, "AnspContactID", Value("x"));
    database->rows = {row};
    AddrAuswahl form(toolkit);
    form.load();
    form.SSDBGrid1.userMoveToRow(0);
    form.SSDBGrid1.userDoubleClick();
    EXPECT_TRUE(form.isLoaded());
    EXPECT_EQ(AddrSelAddrId, 7);
    EXPECT_EQ(AddrSelContactId, 0);
    EXPECT_EQ(session.errorBox->ProcedurName, "SSDBGrid1_DblClick");
}

TEST_F(AddrAuswahlTest, ResizeSkipsStepsWithoutValidSize) {
    AddrAuswahl form(toolkit);
    int layouts = 0;
    // Counts finished layouts. The total of 3 at the end shows that a resize with skipped steps
    // still reports its layout.
    form.onLayout = [&layouts] { ++layouts; };
    form.Form_Resize(9000, 6000);
    EXPECT_EQ(form.Frame1Place.width, 9000);
    // The toolbar is 80 narrower than the form, and the grid starts at 1125 + 60 = 1185 and fills
    // the rest of the height.
    EXPECT_EQ(form.Toolbar1Place.width, 8920);
    EXPECT_EQ(form.SSDBGrid1Place.left, 0);
    EXPECT_EQ(form.SSDBGrid1Place.top, 1185);
    EXPECT_EQ(form.SSDBGrid1Place.width, 9000);
    EXPECT_EQ(form.SSDBGrid1Place.height, 6000 - 1125 - 60);
    EXPECT_EQ(form.SuchtextPlace.width, 9000 - 2000 - 100);

    // The grid height would be 800 - 1185 = -385 and the search box width 1500 - 2100 = -600, so
    // both keep their old values. The toolbar still fits with 1500 - 80 = 1420.
    form.Form_Resize(1500, 800);  // lower than the frame, narrower than the search-field list
    EXPECT_EQ(form.Frame1Place.width, 1500);
    EXPECT_EQ(form.Toolbar1Place.width, 1420);
    EXPECT_EQ(form.SSDBGrid1Place.width, 9000);  // the grid's step failed as a whole
    EXPECT_EQ(form.SSDBGrid1Place.height, 6000 - 1125 - 60);
    EXPECT_EQ(form.SuchtextPlace.width, 6900);  // its last valid width

    // Now the toolbar is the one that fails, at 50 - 80 = -30, while the grid gets a height of
    // 3815 and takes the new width. An earlier failed step does not stop the later ones.
    form.Form_Resize(50, 5000);
    EXPECT_EQ(form.Frame1Place.width, 50);
    EXPECT_EQ(form.Toolbar1Place.width, 1420);
    EXPECT_EQ(form.SSDBGrid1Place.width, 50);
    EXPECT_EQ(form.SSDBGrid1Place.height, 5000 - 1125 - 60);
    EXPECT_EQ(layouts, 3);
}

TEST_F(AddrAuswahlTest, TracesInitialisationAndTermination) {
    // Switched on before the form exists, since the first record is written during its
    // construction.
    session::TraceEnabled = true;
    std::string stamp;
    {
        AddrAuswahl form(toolkit);
        // Copied because the form is gone when the log is read. The inner block ends its life
        // there, which writes the second record.
        stamp = form.TraceStamp;
        EXPECT_FALSE(stamp.empty());
    }
    std::vector<std::vector<std::string>> records;
    for (const std::string& line : testing::readLines(session.logFile))
        records.push_back(testing::splitTabs(line));
    ASSERT_EQ(records.size(), 2u);
    const char* kinds[] = {"6", "7"};
    for (int i = 0; i < 2; ++i) {
        // Fields are read up to index 12, so a shorter record has to end the test here.
        ASSERT_GE(records[i].size(), 13u);
        EXPECT_EQ(records[i][1], "trace");
        EXPECT_EQ(records[i][2], kinds[i]);
        EXPECT_EQ(records[i][9], "AddrAuswahl");
        EXPECT_EQ(records[i][10], "0");
        // Both records carry the stamp of the same form, which ties the start of an instance to
        // its end.
        EXPECT_EQ(records[i][12], stamp);
    }
}

}  // namespace
}  // namespace velmora::dialogs

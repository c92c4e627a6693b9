// Restricting a per-order export to one customer: choosing it, showing it, lifting it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_fixture.h"

namespace velmora::dialogs {
namespace {

using testing::DialogFixture;
using testing::kMeierSql;

// Brings the dialog to the per-order output, the one in which a customer restriction applies.
// Loading comes first, as it also restores stored choices.
void detailOutput(DialogFixture& f) {
    f.dialog.load();
    f.dialog.optExport[1].userClick();
}

// The controls that a customer restriction locks as a group. One left disabled makes this false.
bool criteriaEnabled(const SalesStatistic& d) {
    return d.Label1[1].enabled() && d.txtPLZ[0].enabled() && d.txtPLZ[1].enabled() &&
           d.chkGrpIndipendent.enabled() && d.SSDBGrid1.enabled();
}

// Not the plain opposite of criteriaEnabled(): with some controls on and others off both return
// false, so a half-finished switch fails either check.
bool criteriaDisabled(const SalesStatistic& d) {
    return !d.Label1[1].enabled() && !d.txtPLZ[0].enabled() && !d.txtPLZ[1].enabled() &&
           !d.chkGrpIndipendent.enabled() && !d.SSDBGrid1.enabled();
}

TEST(CustomerRestriction, ChoosingACustomerShowsItAndLocksTheOtherCriteria) {
    DialogFixture f;
    detailOutput(f);
    // The fake chooser gives this answer when the button is clicked, so it has to be set
    // beforehand.
    f.chooser.answerAddrId = 815;
    f.dialog.txtPLZ[0].setText("10000");
    f.dialog.cmdSelectClient.userClick();

    ASSERT_EQ(f.chooser.shown.size(), 1u);
    const auto& shown = f.chooser.shown[0];
    // The chooser notes the variables at the moment of showing. The address ID is cleared first,
    // so an ID left from an earlier choice cannot pass for a new one; 2 and 2 ask for main
    // records.
    EXPECT_EQ(shown.given.AddrSelAddrId, 0);
    EXPECT_EQ(shown.given.AddrSelContactFilter, 2);
    EXPECT_EQ(shown.given.AddrSelMode, 2);
    EXPECT_EQ(shown.ownerName, "SalesStatistic");
    EXPECT_EQ(shown.pointer, ui::MousePointer::Hourglass);

    EXPECT_EQ(f.dialog.criteria.SelClientAddrId, 815);
    EXPECT_EQ(f.dialog.txtClient.text(), "Meier, 12345 Musterstadt");
    EXPECT_TRUE(f.dialog.txtClient.enabled());
    EXPECT_TRUE(criteriaDisabled(f.dialog));
    EXPECT_EQ(f.dialog.txtPLZ[0].text(), "10000");  // kept for later
    EXPECT_EQ(f.statements().back(), kMeierSql);
    // Each record set opened up to here, by loading as well as by the look-up, has been closed
    // again.
    EXPECT_EQ(f.host.database->closed, static_cast<int>(f.host.database->opened.size()));
    EXPECT_TRUE(f.host.errorBox->shown.empty());
}

TEST(CustomerRestriction, CancellingTheSearchKeepsAnEarlierCustomer) {
    DialogFixture f;
    detailOutput(f);
    f.chooser.answerAddrId = 815;
    f.dialog.cmdSelectClient.userClick();
    f.chooser.answerAddrId = 0;  // "Abbruch" or the window closed
    // Taken after the first choice, whose look-up is already counted. An equal number later proves
    // that cancelling sends no statement.
    const size_t statements = f.host.database->opened.size();
    f.dialog.cmdSelectClient.userClick();
    EXPECT_EQ(f.dialog.criteria.SelClientAddrId, 815);
    EXPECT_EQ(f.dialog.txtClient.text(), "Meier, 12345 Musterstadt");
    EXPECT_EQ(f.host.database->opened.size(), statements);  // no look-up
}

TEST(CustomerRestriction, ACustomerWithoutMainRecordLiftsTheRestrictionSilently) {
    DialogFixture f;
    // Stored before load(), which reads the customer back and looks it up at once.
    f.host.registry->put("SelClient", Value(4711), 4);
    // The key must match the statement letter for letter, including the blank that stands in the
    // sign's place before 4711. The empty result means that no such record exists.
    f.host.database
        ->results["SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId= 4711 AND AnspContactID=1"] =
        {};
    f.dialog.load();  // restores "Detailausgabe je Auftrag" and customer 4711
    EXPECT_TRUE(f.dialog.optExport[1].value());
    EXPECT_EQ(f.dialog.criteria.SelClientAddrId, 0);
    EXPECT_EQ(f.dialog.txtClient.text(), "");
    EXPECT_FALSE(f.dialog.txtClient.enabled());
    EXPECT_TRUE(criteriaEnabled(f.dialog));
    EXPECT_TRUE(f.toolkit.messageBoxes().empty());
    EXPECT_TRUE(f.host.errorBox->shown.empty());
}

TEST(CustomerRestriction, AFailingLookUpIsReportedAndChangesNothing) {
    DialogFixture f;
    detailOutput(f);
    f.chooser.answerAddrId = 815;
    f.dialog.cmdSelectClient.userClick();
    // Customer 815 stays readable and just 816 fails, so the text still shown at the end can be
    // traced to the first choice.
    f.host.database->failing.insert(
        "SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId= 816 AND AnspContactID=1");
    f.chooser.answerAddrId = 816;
    f.dialog.cmdSelectClient.userClick();
    // The look-up reports the failure itself, and the click handler adds no second report.
    EXPECT_EQ(f.host.errorBox->procedures(),
              (std::vector<std::string>{"SalesStatistic.SetAddrData"}));
    EXPECT_EQ(f.dialog.criteria.SelClientAddrId, 816);  // taken over before the look-up failed
    // The text is written after the record has been read, so a failed look-up leaves the old one
    // standing.
    EXPECT_EQ(f.dialog.txtClient.text(), "Meier, 12345 Musterstadt");
}

TEST(CustomerRestriction, LookUpStatementWritesTheIdAsASignedNumber) {
    DialogFixture f;
    f.dialog.load();
    f.host.database
        ->results["SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId=-5 AND AnspContactID=1"] = {};
    // The ID is set directly and SetAddrData() called by hand, which tests the statement without
    // the chooser. A negative number fills the sign's place: "=-5", but "= 9" in the next test.
    f.dialog.criteria.SelClientAddrId = -5;
    f.dialog.SetAddrData();
    EXPECT_EQ(f.statements().back(),
              "SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId=-5 AND AnspContactID=1");
    EXPECT_TRUE(f.host.errorBox->shown.empty());
}

TEST(CustomerRestriction, EmptyFieldsStillGiveAText) {
    DialogFixture f;
    f.dialog.load();
    f.host.database
        ->results["SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId= 9 AND AnspContactID=1"] = {
        {{"AnspName", Value("Nowak")}, {"AdrePLZ", Value()}, {"AdreOrt", Value("Ort")}}};
    f.dialog.criteria.SelClientAddrId = 9;
    f.dialog.SetAddrData();
    // The null postcode counts as an empty text while its separators stay: "Nowak" + ", " + "" + "
    // " + "Ort" gives two blanks.
    EXPECT_EQ(f.dialog.txtClient.text(), "Nowak,  Ort");
}

TEST(CustomerRestriction, WithoutAnAddressDialogChoosingIsReported) {
    DialogFixture f;
    // A null chooser is allowed when the dialog is built. The failure comes with the click, is
    // reported under the click handler's name, and leaves the customer at 0.
    SalesStatistic lonely(f.toolkit, nullptr);
    lonely.load();
    lonely.optExport[1].userClick();
    lonely.cmdSelectClient.userClick();
    EXPECT_EQ(f.host.errorBox->procedures(),
              (std::vector<std::string>{"SalesStatistic.cmdSelectClient_Click"}));
    EXPECT_EQ(lonely.criteria.SelClientAddrId, 0);
}

TEST(CustomerRestriction, ThePopupMenuLiftsTheRestriction) {
    // The menu does not depend on the button, and the shift key and position passed below make no
    // difference either.
    for (int16_t button : {ui::kLeftButton, ui::kRightButton, ui::kMiddleButton}) {
        // A new fixture per button, so the menu counters start at 0 again and no customer is left
        // from the round before.
        DialogFixture f;
        detailOutput(f);
        f.chooser.answerAddrId = 815;
        f.dialog.cmdSelectClient.userClick();
        auto& menu = f.host.desktop->menu;
        // The menu returns the key of the chosen entry as text; "1" is the key of its single
        // entry.
        menu.answer = "1";
        f.dialog.txtClient.userMouseDown(button, ui::kShiftMask, 10, 20);
        ASSERT_EQ(menu.shows, 1);
        // Cleared once per showing, so that entries of an earlier use cannot appear beside this
        // one.
        EXPECT_EQ(menu.clears, 1);
        EXPECT_EQ(menu.entries, (std::vector<std::pair<std::string, std::string>>{
                                    {"Einschränkung auf Adresse aufheben", "1"}}));
        EXPECT_EQ(f.dialog.criteria.SelClientAddrId, 0);
        EXPECT_EQ(f.dialog.txtClient.text(), "");
        EXPECT_TRUE(f.dialog.txtClient.enabled());
        EXPECT_TRUE(criteriaEnabled(f.dialog));
        // Nothing left to lift: a further press shows no menu.
        f.dialog.txtClient.userMouseDown(button, 0, 0, 0);
        // Still 1 from the first press: with customer 0 the handler returns before it builds a
        // menu.
        EXPECT_EQ(menu.shows, 1);
    }
}

TEST(CustomerRestriction, OtherMenuResultsLeaveTheRestriction) {
    struct Case {
        const char* answer;
        bool reported;
    };
    // "0" and "2" are numbers but not the entry's key, so nothing happens. "kein" cannot be
    // converted to a number, which is reported under the mouse handler's name; the customer stays
    // in all three cases.
    const Case cases[] = {{"0", false}, {"2", false}, {"kein", true}};
    for (const Case& c : cases) {
        DialogFixture f;
        detailOutput(f);
        f.chooser.answerAddrId = 815;
        f.dialog.cmdSelectClient.userClick();
        f.host.desktop->menu.answer = c.answer;
        f.dialog.txtClient.userMouseDown(ui::kRightButton, 0, 0, 0);
        EXPECT_EQ(f.dialog.criteria.SelClientAddrId, 815) << c.answer;
        EXPECT_EQ(f.dialog.txtClient.text(), "Meier, 12345 Musterstadt") << c.answer;
        EXPECT_EQ(!f.host.errorBox->shown.empty(), c.reported) << c.answer;
        if (c.reported) {
            EXPECT_EQ(f.host.errorBox->procedures(),
                      (std::vector<std::string>{"SalesStatistic.txtClient_MouseDown"}));
        }
    }
}

TEST(CustomerRestriction, NoMenuWithTheGroupedOutput) {
    DialogFixture f;
    detailOutput(f);
    f.chooser.answerAddrId = 815;
    f.dialog.cmdSelectClient.userClick();
    // Switching to the grouped output suspends the restriction without deleting it: the field is
    // locked and the other criteria are free, but the customer ID is kept.
    f.dialog.optExport[0].userClick();
    EXPECT_FALSE(f.dialog.txtClient.enabled());
    EXPECT_TRUE(criteriaEnabled(f.dialog));
    // Even when a view passes the press on, the handler offers nothing.
    f.dialog.txtClient_MouseDown(ui::kRightButton, 0, 0, 0);
    // The handler checks the chosen output as well as the customer, so it does not rely on the
    // disabled field to hold the press back.
    EXPECT_EQ(f.host.desktop->menu.shows, 0);
    // Back on the per-order output the same customer counts again.
    f.dialog.optExport[1].userClick();
    // No new choice is made here; the kept customer alone locks the other criteria again.
    EXPECT_TRUE(f.dialog.txtClient.enabled());
    EXPECT_TRUE(criteriaDisabled(f.dialog));
}

}  // namespace
}  // namespace velmora::dialogs

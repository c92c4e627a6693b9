// CheckInput: the period's day numbers, the refusal, every hint and the OK/Cancel answer.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "export/criteria_validation.h"
#include "support/criteria_panel.h"
#include "test_support/fake_host.h"

namespace velmora::exporter {
namespace {

using testing::CriteriaPanel;
using testing::day;
using testing::HostFixture;
using ui::MsgButtons;
using ui::MsgIcon;
using ui::MsgResult;

// Runs CheckInput and periodInWords on panels filled case by case and compares the message boxes,
// the answer and the period's day numbers. CheckInput first turns the two date boxes into a
// period, refuses a text that is no date or a start after the end, and then gathers its hints into
// one OK/Cancel box. Hint cases begin with a fresh panel, mostly filled by allSet and then changed
// in one respect. The texts are compared in full, so blanks and line breaks in these constants
// matter.
const std::string kNoPeriod =
    " - Sie haben keinen Zeitraum angegeben! Der Export wird für den Gesamtzeitraum durchgeführt.";
const std::string kNoPostalCodes =
    " - Sie haben keine Einschränkung für den PLZ-Bereich angegeben! Der Export wird über alle "
    "Postleitzahlen "
    "durchgeführt.";
const std::string kNoGroup =
    " - Sie haben keinen gruppenübergreifenden Export ausgewählt, jedoch auch keine Kundengruppe "
    "für den Export "
    "selektiert. Mit dieser Auswahl erhalten Sie die Umsatzliste von Adressen, die keiner "
    "Kundengruppe zugeordnet "
    "sind!";
const std::string kNoClass =
    " - Sie die Einschränkung für den Export nur spezieller Produktklassen ausgewählt, jedoch "
    "keine Produktklasse "
    "selektiert. Mit dieser Auswahl erhalten Sie eine Umsatzliste ohne Detailsummen über "
    "Einzelproduktklassen!";
const std::string kBreak = "\r\n\r\n";

// Builds the expected box: the heading with its break, then the hints with a break between them
// and none after the last. Two hints thus give heading, break, first, break, second.
std::string hintBox(const std::vector<std::string>& hints) {
    std::string text = "Hinweise für den Export:" + kBreak;
    for (std::size_t i = 0; i < hints.size(); ++i) text += (i ? kBreak : "") + hints[i];
    return text;
}

// Every criterion set and consistent.
void allSet(CriteriaPanel& p) {
    p.Dates[0].setValue(day(2005, 1, 1));
    p.Dates[1].setValue(day(2005, 12, 1));
    p.txtPLZ[0].setText("10000");
    p.txtPLZ[1].setText("19999");
    p.addGroup("A", "3", true);
    // With this box checked a product class must be selected as well, or the class hint appears.
    // Left unchecked, as in the case with everything open, a missing class goes unmentioned.
    p.chkSpecProdClsSums.setValue(1);
    p.addClass("Obst", "100", true);
}

struct Case {
    // Also used as the test's name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    // Called once per answer, each time on a new panel, so a case must not rely on what an earlier
    // run left.
    std::function<void(CriteriaPanel&)> setup;
    std::vector<std::string> hints;  // empty: no hint box
};

// Lets GoogleTest print a case by its name instead of dumping its bytes. It is found through the
// argument's namespace, so it has to stay beside Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Hints are listed in the order CheckInput emits them: period, postal codes, groups, product
// classes. A case with several hints checks that order too.
const Case kHintCases[] = {
    {"everything_open", [](CriteriaPanel&) {}, {kNoPeriod, kNoPostalCodes, kNoGroup}},
    {"everything_set", allSet, {}},
    {"only_end_date",
     [](CriteriaPanel& p) {
         allSet(p);
         p.Dates[0].clear();
         // The entered 1 March stands for a period up to 31 March, and the hint names that last
         // day, not the entered one.
         p.Dates[1].setValue(day(2005, 3, 1));
     },
     {" - Sie haben beim Zeitraum nur ein Enddatum angegeben! Der Export der Umsatzliste wird für "
      "Umsätze bis "
      "31.03.2005  durchgeführt."}},
    {"only_start_date",
     [](CriteriaPanel& p) {
         allSet(p);
         p.Dates[1].clear();
     },
     {" - Sie haben beim Zeitraum nur ein Startdatum angegeben! Der Export der Umsatzliste wird "
      "für Umsätze ab "
      "01.01.2005  durchgeführt."}},
    {"postal_codes_only_blanks",
     [](CriteriaPanel& p) {
         allSet(p);
         // A text of blanks counts as no limit, the same as an empty one.
         p.txtPLZ[0].setText("   ");
         p.txtPLZ[1].setText("");
     },
     {kNoPostalCodes}},
    {"only_lower_postal_code_keeps_its_blanks",
     [](CriteriaPanel& p) {
         allSet(p);
         // The limit appears untrimmed, so its own blank follows the one after ">=". The upper box
         // holds just a blank and counts as empty.
         p.txtPLZ[0].setText(" 8");
         p.txtPLZ[1].setText(" ");
     },
     {" - Sie haben bei der PLZ-Einschränkung nur eine 'untere' Grenze angegeben! Der Export der "
      "Umsatzliste wird "
      "für PLZ >=  8  durchgeführt."}},
    {"only_upper_postal_code",
     [](CriteriaPanel& p) {
         allSet(p);
         p.txtPLZ[0].setText("");
         // The trailing blank is kept and adds to the two before the next word, which makes three.
         p.txtPLZ[1].setText("19999 ");
     },
     {" - Sie haben bei der PLZ-Einschränkung nur eine 'obere' Grenze angegeben! Der Export der "
      "Umsatzliste wird "
      "für PLZ <= 19999   durchgeführt."}},
    {"groups_independent_need_no_group",
     [](CriteriaPanel& p) {
         allSet(p);
         p.criteria.GroupTable.setCell(1, 0, "0");
         // An export across all groups needs no selected group, so the cleared flag causes no
         // hint.
         p.chkGrpIndipendent.setValue(1);
     },
     {}},
    {"no_group_and_no_class",
     [](CriteriaPanel& p) {
         allSet(p);
         p.criteria.GroupTable.setCell(1, 0, "0");
         // "x" has no leading number and counts as 0, so the class is not selected.
         p.criteria.ProdClsTable.setCell(1, 0, "x");
     },
     {kNoGroup, kNoClass}},
    {"single_customer_skips_postal_codes_and_groups",
     [](CriteriaPanel& p) {
         allSet(p);
         p.detail();
         // Together with the detail output this id limits the export to one customer. Postal codes
         // and groups then no longer matter, but the product class is still checked.
         p.criteria.SelClientAddrId = 4711;
         p.txtPLZ[0].setText("");
         p.txtPLZ[1].setText("");
         p.criteria.GroupTable.setCell(1, 0, "0");
         p.criteria.ProdClsTable.setCell(1, 0, "0");
     },
     {kNoClass}},
    {"customer_set_but_grouped_output_counts_nothing",
     [](CriteriaPanel& p) {
         allSet(p);
         // allSet leaves the grouped output on, so the customer is ignored and the postal code and
         // group hints appear as usual.
         p.criteria.SelClientAddrId = 4711;
         p.txtPLZ[1].setText("");
         p.criteria.GroupTable.setCell(1, 0, "0");
     },
     {" - Sie haben bei der PLZ-Einschränkung nur eine 'untere' Grenze angegeben! Der Export der "
      "Umsatzliste wird "
      "für PLZ >= 10000  durchgeführt.",
      kNoGroup}},
    {"equal_start_and_end_pass",
     [](CriteriaPanel& p) {
         allSet(p);
         p.Dates[0].setValue(day(2005, 3, 31));
         // The entered 1 March becomes 31 March, the same day as the start. A period of one day is
         // valid.
         p.Dates[1].setValue(day(2005, 3, 1));
     },
     {}},
    {"start_after_the_entered_end_day_within_its_month_passes",
     [](CriteriaPanel& p) {
         allSet(p);
         // 15 March lies after the entered 1 March but before the derived end of 31 March, which
         // is the one compared.
         p.Dates[0].setValue(day(2005, 3, 15));
         p.Dates[1].setValue(day(2005, 3, 1));
     },
     {}},
};

// Holds no shared state: the host and panel are built in the test body, new for each answer.
class CheckInputHints : public ::testing::TestWithParam<Case> {};

TEST_P(CheckInputHints, ShowsExactlyTheseHints) {
    // Both answers are tried for each case. Without hints the result must be true even if Cancel
    // is queued, because no box asks.
    for (MsgResult answer : {MsgResult::OK, MsgResult::Cancel}) {
        HostFixture host;
        CriteriaPanel panel;
        GetParam().setup(panel);
        // The answer has to be queued first, since CheckInput shows its box and uses the reply
        // within the call.
        panel.toolkit.queueAnswer(answer);
        const bool result = CheckInput(panel.criteria, panel.controls);
        const auto& boxes = panel.toolkit.messageBoxes();
        if (GetParam().hints.empty()) {
            EXPECT_TRUE(result);
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // Has to be an ASSERT: the lines below index the first box.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].request.text, hintBox(GetParam().hints));
        EXPECT_EQ(boxes[0].request.title, "Achtung:");
        EXPECT_EQ(boxes[0].request.icon, MsgIcon::Information);
        EXPECT_EQ(boxes[0].request.buttons, MsgButtons::OKCancel);
        EXPECT_EQ(result, answer == MsgResult::OK);
        EXPECT_TRUE(host.errorBox->shown.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckInputHints, ::testing::ValuesIn(kHintCases),
                         [](const ::testing::TestParamInfo<Case>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(CheckInput, StartAfterEndIsRefusedBeforeAnyHint) {
    HostFixture host;
    CriteriaPanel panel;  // everything else open: the hints would follow
    panel.Dates[0].setValue(day(2005, 4, 1));
    // The derived end is 31 March, one day before the start, so this is the closest pair that is
    // refused.
    panel.Dates[1].setValue(day(2005, 3, 1));
    EXPECT_FALSE(CheckInput(panel.criteria, panel.controls));
    // The day numbers are written even though the period is refused.
    EXPECT_EQ(panel.criteria.PeriodStart, day(2005, 4, 1));
    EXPECT_EQ(panel.criteria.PeriodEnd, day(2005, 3, 31));
    const auto& boxes = panel.toolkit.messageBoxes();
    // A single box means the refusal ended the check; the hints for the open criteria did not
    // follow.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, "Das Startdatum muss vor dem Enddatum liegen!");
    EXPECT_EQ(boxes[0].request.title, "Nicht möglich!");
    EXPECT_EQ(boxes[0].request.icon, MsgIcon::Exclamation);
    EXPECT_EQ(boxes[0].request.buttons, MsgButtons::OK);
}

TEST(CheckInput, ATypedTextThatIsNoDateIsRefusedBeforeAnyHint) {
    for (int box : {0, 1}) {
        HostFixture host;
        CriteriaPanel panel;  // everything else open: the hints would follow
        // The other box holds a valid date, so the message and the focus must single out the wrong
        // one.
        panel.Dates[1 - box].setValue(day(2005, 3, 1));
        // February has no 31st, so the text has the right form but names no day.
        panel.Dates[box].userSetText("31.02.2005");
        EXPECT_FALSE(CheckInput(panel.criteria, panel.controls));
        const auto& boxes = panel.toolkit.messageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].request.text,
                  std::string(box == 0 ? "Das Startdatum" : "Das Enddatum") +
                      " '31.02.2005' ist kein gültiges Datum. Geben Sie es als TT.MM.JJJJ, "
                      "T.M.JJ, TTMMJJJJ oder MM.JJJJ ein.");
        EXPECT_EQ(boxes[0].request.title, "Nicht möglich!");
        EXPECT_EQ(boxes[0].request.icon, MsgIcon::Exclamation);
        // The refused box gets the focus back, to be corrected.
        const auto& focus = panel.toolkit.focusRequests();
        ASSERT_EQ(focus.size(), 1u);
        EXPECT_EQ(focus[0].controlName, "Dates");
        EXPECT_EQ(focus[0].controlIndex, box);
        EXPECT_TRUE(host.errorBox->shown.empty());
    }
}

TEST(PeriodInWords, NamesThePeriodAsItIsExported) {
    struct PeriodCase {
        const char* start;
        const char* end;
        const char* words;
    };
    // A month alone, as in "12.2005", stands for its first day, and the year 05 for 2005. The end
    // is derived as for the export, so "01022005" gives 28 February. A start after that end is
    // worded as no period.
    const PeriodCase cases[] = {
        {"", "", "Zeitraum: alle Umsätze"},
        {"01.12.2005", "01.12.2005", "Zeitraum: 01.12.2005 bis 31.12.2005"},
        {"12.2005", "12.2005", "Zeitraum: 01.12.2005 bis 31.12.2005"},
        // An end typed as the last day of a month reaches into the next month.
        {"01.12.2005", "31.12.2005", "Zeitraum: 01.12.2005 bis 30.01.2006"},
        {"1.1.05", "", "Zeitraum: ab 01.01.2005"},
        {"", "01022005", "Zeitraum: bis 28.02.2005"},
        {"01.04.2005", "03.2005",
         "Zeitraum: keiner, der Start 01.04.2005 liegt nach dem Ende 31.03.2005"},
        {"01.12.2005", "31.2.05",
         "Zeitraum: '31.2.05' ist kein Datum (TT.MM.JJJJ, T.M.JJ, TTMMJJJJ oder MM.JJJJ)"},
    };
    for (const PeriodCase& c : cases) {
        CriteriaPanel panel;
        panel.Dates[0].userSetText(c.start);
        panel.Dates[1].userSetText(c.end);
        EXPECT_EQ(periodInWords(panel.Dates[0], panel.Dates[1]), c.words)
            << c.start << " / " << c.end;
    }
}

// A text still being typed counts as if entered now; one that is no date yet is incomplete,
// whatever the box held before.
TEST(PeriodInWords, FollowsTheTextBeingTyped) {
    struct TypingCase {
        const char* entered;  // the end box's text entered before
        const char* typing;   // what is being typed into it now
        const char* words;
    };
    // While typing, "1.1." and even "31.02.2005" are called incomplete rather than wrong. An
    // emptied box leaves the end open, and "1.1.06" already counts and gives 31 January 2006.
    const TypingCase cases[] = {
        {"01.12.2005", "1.1.06", "Zeitraum: 01.11.2005 bis 31.01.2006"},
        {"01.12.2005", "1.1.", "Zeitraum: Datum unvollständig"},
        {"01.12.2005", "", "Zeitraum: ab 01.11.2005"},
        {"31.02.2005", "02.2006", "Zeitraum: 01.11.2005 bis 28.02.2006"},
        {"31.02.2005", "31.02.2005", "Zeitraum: Datum unvollständig"},
    };
    for (const TypingCase& c : cases) {
        CriteriaPanel panel;
        panel.Dates[0].userSetText("01.11.2005");
        panel.Dates[1].userSetText(c.entered);
        // Taken after the text was entered and before typing starts, to show that typing leaves
        // the box's value alone.
        const int32_t before = panel.Dates[1].value();
        panel.Dates[1].userTyping(c.typing);
        EXPECT_EQ(periodInWords(panel.Dates[0], panel.Dates[1]), c.words) << c.typing;
        EXPECT_EQ(panel.Dates[1].value(), before) << "typing enters nothing";
        // Entering the text ends the typing: the period is the entered box's again.
        panel.Dates[1].userSetText(c.typing);
        // Entering ends the typing even when the text is no date, as with "1.1.".
        EXPECT_FALSE(panel.Dates[1].isTyping());
    }
    CriteriaPanel panel;
    panel.Dates[1].userTyping("1.1.");
    panel.Dates[1].setValue(day(2006, 1, 1));  // the program's value ends it as well
    EXPECT_EQ(periodInWords(panel.Dates[0], panel.Dates[1]), "Zeitraum: bis 31.01.2006");
}

TEST(CheckInput, PeriodDayNumbersAreRewrittenOnEveryCall) {
    HostFixture host;
    CriteriaPanel panel;
    allSet(panel);
    // One month after 31 January is cut to 28 February, so the period ends on the 27th.
    panel.Dates[1].setValue(day(2005, 1, 31));
    ASSERT_TRUE(CheckInput(panel.criteria, panel.controls));
    EXPECT_EQ(panel.criteria.PeriodStart, day(2005, 1, 1));
    EXPECT_EQ(panel.criteria.PeriodEnd, day(2005, 2, 27));
    // With both dates cleared, the second call must overwrite the earlier day numbers with 0, or
    // the old period would still apply.
    panel.Dates[0].clear();
    panel.Dates[1].clear();
    // The missing period now raises a hint box, and Cancel turns the result into false.
    panel.toolkit.queueAnswer(MsgResult::Cancel);
    EXPECT_FALSE(CheckInput(panel.criteria, panel.controls));
    EXPECT_EQ(panel.criteria.PeriodStart, 0);
    EXPECT_EQ(panel.criteria.PeriodEnd, 0);
}

TEST(CheckInput, TheHostsDatePatternWritesTheDate) {
    HostFixture host;
    host.desktop->translate.pattern = "yyyy-mm-dd";
    CriteriaPanel panel;
    allSet(panel);
    // A date is written into a hint only when one end of the period is open, so the start is
    // cleared.
    panel.Dates[0].clear();
    panel.Dates[1].setValue(day(2005, 2, 1));
    CheckInput(panel.criteria, panel.controls);
    ASSERT_EQ(panel.toolkit.messageBoxes().size(), 1u);
    EXPECT_NE(
        panel.toolkit.messageBoxes()[0].request.text.find("Umsätze bis 2005-02-28  durchgeführt."),
        std::string::npos);
}

TEST(CheckInput, AFailureIsReportedAndStopsTheExport) {
    HostFixture host;
    // Makes the host's date formatting fail, which CheckInput needs for the hint about the open
    // start.
    host.desktop->translate.fail = true;
    CriteriaPanel panel;
    allSet(panel);
    panel.Dates[0].clear();
    EXPECT_FALSE(CheckInput(panel.criteria, panel.controls));
    // The failure comes while the hint is being built, so no box appears; the user gets the error
    // report and the export does not run.
    EXPECT_TRUE(panel.toolkit.messageBoxes().empty());
    EXPECT_EQ(host.errorBox->procedures(), (std::vector<std::string>{"SalesStatistic.CheckInput"}));
}

}  // namespace
}  // namespace velmora::exporter

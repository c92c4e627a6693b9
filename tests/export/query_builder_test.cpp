// The query builder against golden statement texts: one file per case in
// golden/query_builder, holding every output of the call.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>

#include "export/query_builder.h"
#include "session/session.h"
#include "support/criteria_panel.h"
#include "test_support/fake_host.h"

namespace velmora::exporter {
namespace {

using testing::CriteriaPanel;
using testing::day;
using testing::HostFixture;

// A file that cannot be opened gives an empty string and no error, because a failed stream buffer
// adds no characters to text. MatchesTheGoldenText relies on this: it asserts that the text is not
// empty before it compares anything.
std::string readGolden(const std::string& name) {
    std::ifstream in(std::string(VELMORA_EXPORT_GOLDEN_DIR) + "/query_builder/" + name + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Outputs {
    bool ok = false;
    std::string MainSql, ClassAmountSql, FileNamePart, Headline, ClassListSql;
    // Stays -1 if a call returns without setting the form, so text() would show it.
    int16_t OutputForm = -1;

    // The labels and their order are the format of the golden files, so a change here means
    // rewriting each of them. ok is not part of the text and has to be checked beside it.
    std::string text() const {
        return "OutputForm: " + std::to_string(OutputForm) + "\nFileNamePart: " + FileNamePart +
               "\nHeadline: " + Headline + "\nMainSql: " + MainSql +
               "\nClassAmountSql: " + ClassAmountSql + "\nClassListSql: " + ClassListSql + "\n";
    }
};

// GenerateSQL takes its string outputs by position and they share one type, so two swapped
// arguments would still compile. The outputs start fresh here, so whatever they hold afterwards
// comes from this call.
Outputs build(CriteriaPanel& panel) {
    Outputs out;
    out.ok = GenerateSQL(panel.criteria, panel.controls, out.MainSql, out.ClassAmountSql,
                         out.FileNamePart, out.OutputForm, out.Headline, out.ClassListSql);
    return out;
}

// Line by line, so that a mismatch names the output that differs.
void expectSameLines(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string el, al;
    int line = 1;
    while (true) {
        const bool moreE = static_cast<bool>(std::getline(e, el));
        const bool moreA = static_cast<bool>(std::getline(a, al));
        if (!moreE && !moreA) break;
        EXPECT_EQ(moreE ? el : "<missing>", moreA ? al : "<missing>") << "line " << line;
        ++line;
    }
}

struct Case {
    // Serves as the golden file's base name and as the suffix of the test name, so it must be
    // unique and may hold only letters, digits and underscores.
    const char* name;
    std::function<void(CriteriaPanel&)> setup;
};

// GoogleTest finds this overload through the namespace of Case and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Adds exactly two selected groups. KeepsNothingBetweenCalls clears the flags in rows 1 and 2 by
// number, so a third group here would stay selected there.
void workedGroups(CriteriaPanel& p) {
    p.addGroup("A", "3", true);
    p.addGroup("B", "7", true);
}

const Case kCases[] = {
    {"worked_example",
     [](CriteriaPanel& p) {
         p.grouped();
         workedGroups(p);
         // Group C, like class Brot below, is listed but not selected, so the golden text would
         // differ if the selection flag were ignored.
         p.addGroup("C", "9", false);
         p.criteria.PeriodStart = day(2005, 1, 1);
         p.criteria.PeriodEnd = day(2005, 12, 31);
         p.txtPLZ[0].setText("10000");
         p.txtPLZ[1].setText("19999");
         p.chkSpecProdClsSums.setValue(1);
         p.addClass("Obst", "100", true);
         p.addClass("Gemüse", "200", true);
         p.addClass("Brot", "300", false);
     }},
    {"detail_single_customer",
     [](CriteriaPanel& p) {
         p.detail();
         p.criteria.SelClientAddrId = 4711;
         workedGroups(p);
         p.chkGrpIndipendent.setValue(1);
         p.criteria.PeriodStart = day(2005, 1, 1);
         p.criteria.PeriodEnd = day(2005, 3, 31);
         p.txtPLZ[0].setText("10000");
         p.txtPLZ[1].setText("19999");
     }},
    {"grouped_ignores_customer",
     [](CriteriaPanel& p) {
         p.grouped();
         // The same customer id as in detail_single_customer, this time with the grouped form; the
         // two golden texts together pin how the form changes its effect.
         p.criteria.SelClientAddrId = 4711;
         p.chkGrpIndipendent.setValue(1);
     }},
    {"no_group_selected",
     [](CriteriaPanel& p) {
         p.detail();
         p.addGroup("A", "3", false);
         p.criteria.PeriodStart = day(2005, 3, 1);
     }},
    {"no_groups_at_all_negative_company",
     [](CriteriaPanel& p) {
         // This is session state, not part of the panel. The setup runs after HostFixture has been
         // constructed, so the fixture's construction cannot overwrite the value.
         session::CompanyID = -2;
         p.txtPLZ[1].setText("19999");
     }},
    {"end_only",
     [](CriteriaPanel& p) {
         p.chkGrpIndipendent.setValue(1);
         p.criteria.PeriodEnd = day(2005, 3, 31);
     }},
    {"postal_code_trimmed_equal",
     [](CriteriaPanel& p) {
         p.chkGrpIndipendent.setValue(1);
         // The two entries are equal only once the blanks around the first are gone.
         p.txtPLZ[0].setText("  10115 ");
         p.txtPLZ[1].setText("10115");
     }},
    {"postal_codes_in_order_entered",
     [](CriteriaPanel& p) {
         p.chkGrpIndipendent.setValue(1);
         p.txtPLZ[0].setText("20000");
         p.txtPLZ[1].setText("10000");
     }},
    {"postal_code_with_quote",
     [](CriteriaPanel& p) {
         p.detail();
         p.chkGrpIndipendent.setValue(1);
         p.txtPLZ[0].setText("O'1");
     }},
    {"classes_checked_none_selected",
     [](CriteriaPanel& p) {
         p.detail();
         p.chkGrpIndipendent.setValue(1);
         p.chkSpecProdClsSums.setValue(1);
         p.addClass("Obst", "100", false);
     }},
    {"detail_restricted_classes",
     [](CriteriaPanel& p) {
         p.detail();
         p.chkGrpIndipendent.setValue(1);
         p.chkSpecProdClsSums.setValue(1);
         p.addClass("Obst", "100", false);
         p.addClass("Brot", "300", true);
         p.criteria.PeriodStart = day(2004, 12, 1);
         p.criteria.PeriodEnd = day(2005, 2, 28);
     }},
    {"empty_short_name_first",
     [](CriteriaPanel& p) {
         // The empty name stands first here and last in the next case, the two places where a
         // separator of the joined names could be left over.
         p.addGroup("", "3", true);
         p.addGroup("B", "7", true);
     }},
    {"empty_short_name_last",
     [](CriteriaPanel& p) {
         p.addGroup("A", "3", true);
         p.addGroup("", "7", true);
     }},
};

class QueryBuilderGolden : public ::testing::TestWithParam<Case> {};

TEST_P(QueryBuilderGolden, MatchesTheGoldenText) {
    HostFixture host;
    CriteriaPanel panel;
    GetParam().setup(panel);
    const Outputs out = build(panel);
    EXPECT_TRUE(out.ok);
    const std::string golden = readGolden(GetParam().name);
    // Stops here, so that a missing golden file gives one clear failure and not a mismatch for
    // each line.
    ASSERT_FALSE(golden.empty()) << "no golden file for " << GetParam().name;
    expectSameLines(golden, out.text());
    EXPECT_TRUE(host.errorBox->shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryBuilderGolden, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST(QueryBuilder, MonthTextsUseTheUsersDateSeparator) {
    HostFixture host;
    host.setUserLocale("de_DE.UTF-8");
    CriteriaPanel panel;
    panel.chkGrpIndipendent.setValue(1);
    panel.criteria.PeriodStart = day(2005, 3, 1);
    panel.criteria.PeriodEnd = day(2005, 12, 31);
    const Outputs out = build(panel);
    ASSERT_TRUE(out.ok);
    EXPECT_NE(out.Headline.find("; Umsätze zwischen 03.2005 und 12.2005;"), std::string::npos)
        << out.Headline;
    // Month and two-digit year stand together without a separator: March 2005 gives 0305 and
    // December 2005 gives 1205, whatever the locale.
    EXPECT_EQ(out.FileNamePart, "0305_1205_NoGrpRestrict");
    // The date literal is the database's, whatever the user's separator.
    EXPECT_NE(out.MainSql.find("BETWEEN #03/01/2005# AND #12/31/2005#"), std::string::npos);
}

TEST(QueryBuilder, KeepsNothingBetweenCalls) {
    HostFixture host;
    CriteriaPanel panel;
    workedGroups(panel);
    Outputs first = build(panel);
    // Column 0 holds the selection flag. With both rows cleared, the second call must speak of
    // customers without a group, although the first call on the same panel had A and B.
    panel.criteria.GroupTable.setCell(1, 0, "0");
    panel.criteria.GroupTable.setCell(2, 0, "0");
    panel.detail();
    Outputs second = build(panel);
    EXPECT_EQ(second.FileNamePart, "NoTimeRestrict_NoGroupRel");
    EXPECT_EQ(second.OutputForm, 3);
    EXPECT_EQ(second.Headline,
              "Umsatzliste (detaillliert; Kunden ohne Kundengruppe; alle Umsätze; alle PLZ)");
    EXPECT_NE(first.MainSql, second.MainSql);
}

TEST(QueryBuilder, AFailingDatePatternIsReportedAndGivesFalse) {
    HostFixture host;
    host.desktop->translate.fail = true;
    CriteriaPanel panel;
    panel.chkGrpIndipendent.setValue(1);
    panel.criteria.PeriodStart = day(2005, 1, 1);
    Outputs out = build(panel);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(host.errorBox->procedures(),
              (std::vector<std::string>{"SalesStatistic.GenerateSQL"}));
    EXPECT_TRUE(out.MainSql.empty());
    // The headline keeps what was built before the failure: the group part is there, the period
    // and the closing bracket are not.
    EXPECT_EQ(out.Headline, "Umsatzliste (gruppiert nach PLZ; alle Kundengruppen");
}

// Group ids and class codes go into the statement unquoted: only plain numbers may pass.
TEST(QueryBuilder, RefusesTableEntriesThatAreNoNumbers) {
    struct Bad {
        const char* groupId;
        const char* classCode;
    };
    // Each row pairs one bad entry with a valid one, so either check alone has to refuse the call.
    // "1e5" would pass a floating-point parser but is not made of digits only.
    const Bad cases[] = {
        {"3) OR (1=1", "100"}, {"", "100"}, {"3", "100); DROP TABLE x;--"}, {"3", "1e5"}};
    for (const Bad& bad : cases) {
        // A new host for each round, because the error box must list exactly one failed procedure.
        HostFixture host;
        CriteriaPanel panel;
        panel.addGroup("A", bad.groupId, true);
        panel.chkSpecProdClsSums.setValue(1);
        panel.addClass("Obst", bad.classCode, true);
        Outputs out = build(panel);
        EXPECT_FALSE(out.ok) << bad.groupId << " / " << bad.classCode;
        EXPECT_EQ(host.errorBox->procedures(),
                  (std::vector<std::string>{"SalesStatistic.GenerateSQL"}));
    }
}

// Each quote becomes two, so two quotes give four, and text without quotes comes back unchanged.
TEST(QueryBuilder, DoubledQuotes) {
    EXPECT_EQ(doubledQuotes("O'1"), "O''1");
    EXPECT_EQ(doubledQuotes("''"), "''''");
    EXPECT_EQ(doubledQuotes("10115"), "10115");
}

}  // namespace
}  // namespace velmora::exporter

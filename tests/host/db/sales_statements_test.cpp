// Every statement the plug-in sends, built for the demo company, gives the same rows on SQLite
// and on PostgreSQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "host/db/open_database.h"
#include "host/demo/demo_company.h"
#include "test_support/recordset_rows.h"
#include "test_support/pg_test_server.h"
#include "test_support/temp_dir.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<Value>>;

// The demo company on both engines, generated once per test program.
struct Databases {
    // Both engines are filled by the same generator with the same two numbers, so a difference
    // between rows comes from the engine or the translation of the statement and not from the
    // data. Each database is generated before it is opened, so the handles the tests share see it
    // complete. The body can use dir because members are set up before it runs.
    Databases() {
        const std::string file = "sqlite:" + (dir.path() / "demo.sqlite").string();
        demo::generate(file, 6000, 7);
        sqlite = openDatabase(file);
        const std::string pg = testing::PgTestServer::instance().createDatabase("demo");
        demo::generate(pg, 6000, 7);
        postgres = openDatabase(pg);
    }
    // Declared before the handles on purpose: members are destroyed in reverse order, so sqlite
    // lets go of its database before the directory object that holds the file goes away.
    testing::TempDir dir{"velmora-demo-test"};
    std::shared_ptr<hostapi::Database> sqlite, postgres;
};

// Built on the first call, so the costly generation and the PostgreSQL server are needed only once
// a test asks for them. The tests share the two handles and only read through them.
Databases& databases() {
    static Databases d;
    return d;
}

// The fields a statement's rows are compared by.
Rows read(hostapi::Database& db, const std::string& sql, const std::vector<std::string>& fields) {
    // A cell's position in a row is the position of its name in fields; the dialog test below
    // relies on this when it picks cells by number.
    return testing::recordsetRows(db, sql, fields);
}

// The export statements, composed as the query builder composes them.
struct Criteria {
    std::string name;
    // True gives one line per currency and postal code, false one per currency, postal code,
    // customer and process.
    bool byPostalCode;
    // Pasted directly after "SuPrAddrId=", so the leading blank of " 1000" stays in the statement.
    // When set, groupIds and the postal codes are ignored.
    std::string customer;  // signed number text, or empty
    std::string groupIds;  // "3,7", "" for customers in no group, "-" for all groups
    std::string from, to;  // #mm/dd/yyyy# or empty
    // Pasted between quotes as they stand, so a quote within a code must already be doubled here,
    // as in "O''1".
    std::string plzFrom, plzTo;
    std::string codes;  // "100,200" or empty
};

struct Statements {
    // All three share one set of conditions, but only classAmount and classList are narrowed by
    // the product classes; main keeps the total over every class.
    std::string main, classAmount, classList;
};

// Collects the shared FROM and WHERE in f and the class condition in r, then puts the select list,
// grouping and HAVING of each statement around them. The doubled and stray blanks belong to the
// composed text and do not change its meaning.
Statements build(const Criteria& c) {
    std::string f = "FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1)";
    // One customer goes before any group choice: DetailOneCustomer has the groups "3,7", yet its
    // statement holds only "SuPrAddrId= 1000". Of the other two special values, the empty text
    // asks for customers without a group and "-" adds no condition at all.
    if (!c.customer.empty())
        f += " AND (SuPrAddrId=" + c.customer + ")";
    else if (c.groupIds == "")
        f += " AND (SuPrAddrId NOT IN (SELECT DISTINCT AdtGAddrId FROM AddrToGroups WHERE "
             "(AdtGContactID=1)))";
    else if (c.groupIds != "-")
        f += " AND (SuPrAddrId IN (SELECT DISTINCT AdtGAddrId FROM AddrToGroups WHERE "
             "(AdtGContactID=1) AND (AdtGGroupId IN (" +
             c.groupIds + "))))";
    // Both ends count in every form, since BETWEEN includes its bounds just as >= and <= do. With
    // neither date there is no condition on the period.
    if (!c.from.empty() && !c.to.empty())
        f += " AND (SuPrPrintDate BETWEEN " + c.from + " AND " + c.to + ")";
    else if (!c.from.empty())
        f += " AND (SuPrPrintDate>=" + c.from + ")";
    else if (!c.to.empty())
        f += " AND (SuPrPrintDate<=" + c.to + ")";
    // A single customer is not narrowed by postal code, so the range 10000 to 19999 of
    // DetailOneCustomer never reaches the SQL. Otherwise the codes are compared as texts; the last
    // branch is left with two different bounds, because equal ones were turned into "=" just
    // before.
    if (c.customer.empty()) {
        if (c.plzFrom.empty() && !c.plzTo.empty())
            f += " AND (AdrePlz<='" + c.plzTo + "')";
        else if (!c.plzFrom.empty() && c.plzTo.empty())
            f += " AND (AdrePlz>='" + c.plzFrom + "')";
        else if (!c.plzFrom.empty() && c.plzFrom == c.plzTo)
            f += " AND (AdrePlz = '" + c.plzFrom + "')";
        else if (!c.plzFrom.empty())
            f += " AND (AdrePlz BETWEEN '" + c.plzFrom + "' AND '" + c.plzTo + "')";
    }
    std::string r = c.codes.empty() ? "" : " AND (PrAmProductClass IN (" + c.codes + "))";
    Statements s;
    if (c.byPostalCode) {
        s.main = "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz " + f +
                 " GROUP BY CompCurr2Symbol, AdrePlz " +
                 " HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) " + "ORDER BY AdrePlz";
        // Carries no ORDER BY, although the walk in the second test needs the class rows of one
        // postal code next to each other. That order has to come from the database layer's
        // handling of grouped statements.
        s.classAmount =
            "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, " +
            std::string("PrAmProductClass ") + f + r +
            " GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass" +
            " HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)";
    } else {
        s.main = "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, " +
                 std::string("AdreSearchField , SuPrAddrId, SuPrProcessId ") + f +
                 " GROUP BY CompCurr2Symbol, AdrePlz, AdreSearchField, SuPrAddrId, " +
                 "SuPrProcessId " + " HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) " +
                 "ORDER BY AdrePlz, SuPrProcessId";
        // Sorted by the same two columns as the main statement, which keeps the class rows of one
        // process together; the classes within a process have no stated order.
        s.classAmount =
            "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, " +
            std::string("PrAmProductClass, AdreSearchField, SuPrAddrId, ") + "SuPrProcessId " + f +
            r + " GROUP BY CompCurr2Symbol, AdrePlz, " +
            "PrAmProductClass , AdreSearchField, SuPrAddrId, SuPrProcessId " +
            " HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0) " + "ORDER BY AdrePlz, SuPrProcessId";
    }
    // HAVING works on the total of a class over all selected rows, so a class with 50 and -50 is
    // left out, as is one whose total is 0.00004 and rounds to zero.
    s.classList = "SELECT DISTINCT PrAmProductClass " + f + r + " GROUP BY PrAmProductClass" +
                  " HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)";
    return s;
}

// Together these rows take every branch of build: each form of the period, of the postal codes and
// of the group choice, one customer, and both groupings with and without classes. A new branch
// there needs a row here.
const Criteria kCriteria[] = {
    {"GroupsPeriodPostalRange", true, "", "3,7", "#01/01/2005#", "#12/31/2006#", "10000", "59999",
     "100,200"},
    {"AllGroupsNoPeriod", true, "", "-", "", "", "", "", ""},
    {"NoGroupStartOnly", true, "", "", "#03/01/2006#", "", "", "", ""},
    {"EqualPostalCodeEndOnly", true, "", "-", "", "#03/31/2007#", "10115", "10115", ""},
    {"UpperPostalCodeOnly", true, "", "1,2,3,4,5,6,7,8", "", "", "", "50000", "110,120,130"},
    {"QuoteInPostalCode", true, "", "-", "", "", "O''1", "", ""},
    {"DetailAllGroups", false, "", "-", "#01/01/2004#", "#06/30/2007#", "", "", ""},
    {"DetailGroupsClasses", false, "", "2,5", "", "", "20000", "69999", "100,200,300"},
    {"DetailOneCustomer", false, " 1000", "3,7", "", "#12/31/2008#", "10000", "19999", ""},
};

class SalesStatements : public ::testing::TestWithParam<Criteria> {};

TEST_P(SalesStatements, GiveTheSameRowsOnBothEngines) {
    Databases& d = databases();
    Statements s = build(GetParam());
    bool byPlz = GetParam().byPostalCode;
    // The postal variant asks for "AdrePLZ" although the statement selects AdrePlz, so the
    // comparison also depends on fields being found in any letter case.
    std::vector<std::string> mainFields =
        byPlz ? std::vector<std::string>{"CompCurr2Symbol", "SumAmount", "AdrePLZ"}
              : std::vector<std::string>{"CompCurr2Symbol", "SumAmount",  "AdrePlz",
                                         "AdreSearchField", "SuPrAddrId", "SuPrProcessId"};
    std::vector<std::string> classFields = mainFields;
    classFields.push_back("PrAmProductClass");
    Rows mainRows = read(*d.sqlite, s.main, mainFields);
    EXPECT_EQ(mainRows, read(*d.postgres, s.main, mainFields)) << s.main;
    // Two empty results would be equal and prove nothing, so the main statement must find rows.
    // Only the criterion with a quote is excused: what matters there is that both engines accept
    // the text and agree.
    if (GetParam().plzFrom.find('\'') == std::string::npos) {
        EXPECT_FALSE(mainRows.empty()) << s.main;
    }
    EXPECT_EQ(read(*d.sqlite, s.classAmount, classFields),
              read(*d.postgres, s.classAmount, classFields))
        << s.classAmount;
    EXPECT_EQ(read(*d.sqlite, s.classList, {"PrAmProductClass"}),
              read(*d.postgres, s.classList, {"PrAmProductClass"}));
}

TEST_P(SalesStatements, EveryMainLineFindsItsClassRowsInOrder) {
    // The row writer's search and walk: the class rows of one line follow each other.
    Databases& d = databases();
    Statements s = build(GetParam());
    bool byPlz = GetParam().byPostalCode;
    // Each engine is checked against itself here: its class rows must fit its own main rows.
    for (auto* db : {d.sqlite.get(), d.postgres.get()}) {
        auto main = db->OpenRecordset(s.main);
        auto cls = db->OpenRecordset(s.classAmount);
        for (; !main->IsEOF(); main->MoveNext()) {
            Value plz = main->Field("AdrePLZ");
            std::string crit;
            // A missing postal code needs IS NULL, because "=" finds no nulls. A detail line with
            // a postal code is looked up by customer and process instead.
            if (byPlz)
                crit = plz.isNull() ? "AdrePlz IS NULL" : "AdrePlz='" + plz.text() + "'";
            else if (plz.isNull())
                crit = "AdrePlz IS NULL AND SuPrProcessId=" + main->Field("SuPrProcessId").toText();
            else
                crit = "SuPrAddrId=" + main->Field("SuPrAddrId").toText() +
                       " AND SuPrProcessId=" + main->Field("SuPrProcessId").toText();
            std::string quoted;
            // Replaces the plain criterion from above with one whose quotes are doubled: the code
            // O'1 becomes AdrePlz='O''1'. Without this the quote would end the text early.
            if (byPlz && !plz.isNull()) {
                quoted = "AdrePlz='";
                for (char ch : plz.text()) {
                    quoted += ch;
                    if (ch == '\'') quoted += '\'';
                }
                crit = quoted + "'";
            }
            if (!cls->FindFirst(crit)) continue;  // a line whose classes are all filtered out
            double sum = 0;
            // The end is tested first, since past the last row there is no cell to compare. For
            // lines without a postal code the walk relies on two null values being equal. If a
            // line's class rows were scattered, it would stop early and the sum would fall short.
            while (!cls->IsEOF() && cls->Field("AdrePlz") == plz &&
                   (byPlz || cls->Field("SuPrProcessId") == main->Field("SuPrProcessId"))) {
                sum += cls->Field("SumAmount").toDouble();
                cls->MoveNext();
            }
            // With a class filter the sum covers only part of the line, so it is compared only
            // without one. Each class amount is rounded to four places and so off by at most
            // 0.00005, which lets 0.005 cover about a hundred classes.
            if (GetParam().codes.empty()) {
                EXPECT_NEAR(sum, main->Field("SumAmount").toDouble(), 0.005) << crit;
            }
        }
    }
}

// GoogleTest finds this by argument type and shows the name in place of the raw bytes of the
// struct.
void PrintTo(const Criteria& c, std::ostream* os) { *os << c.name; }

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Criteria, SalesStatements, ::testing::ValuesIn(kCriteria),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

struct Listing {
    const char* name;
    const char* sql;
};
// The test picks its fields and its way of comparing from pieces of these texts, letter case
// included: "TOP 1" and "Top 200" lead to different checks, and so do "ORDER BY" and "Order by
// AnspName". Respelling a statement can therefore change how it is checked.
const Listing kListings[] = {
    {"GroupList", "SELECT * FROM AddrGroups ORDER BY AdGrDescription"},
    {"ClassList", "SELECT * FROM ProduktKlassen WHERE PrKlCompId= 1"},
    {"ViewCheck", "SELECT TOP 1 * FROM Q9000_SalesStatistic"},
    {"CustomerLookup",
     "SELECT * FROM Q_Ansprechpartner WHERE AnspAddrId= 1000 AND AnspContactID=1"},
    {"AddressListOwnCompany",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 1 AND "
     "AnspContactID = 1 AND AnspAddrId <> 0 Order by AnspName"},
    {"AddressSearchName",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 1 AND "
     "AnspName LIKE '*Ü*' AND AnspContactID = 1 AND AnspAddrId <> 0 Order by AnspName"},
    {"AddressSearchQuote",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 1 AND "
     "AnspName LIKE 'd''a*' AND AnspContactID = 1 AND AnspAddrId <> 0 Order by AnspName"},
    {"AddressSearchIdAllCompanies",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdreAddrId = 1000 "
     "AND AnspContactID = 1 AND [AdtCCompId]= 1 AND AnspAddrId <> 0 Order by AnspName"},
    {"AddressSearchTownAllCompanies",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AdreOrt LIKE 'KÖ*' "
     "Order by AnspName"},
    // Every search field of the address dialog, "*" and "?" as the user's wildcards.
    {"AddressSearchCompanyName",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 1 AND "
     "CompDescription1 LIKE 'Velmora B*' AND AnspContactID = 1 AND AnspAddrId <> 0 Order by "
     "AnspName"},
    {"AddressSearchCompanyId",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 1 AND "
     "AdtCCompId LIKE '1*' AND AnspContactID = 1 AND AnspAddrId <> 0 Order by AnspName"},
    {"AddressSearchWildcards",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE [AdtCCompId]= 1 AND "
     "AnspName LIKE 'M?ll*r*' AND AnspContactID = 1 AND AnspAddrId <> 0 Order by AnspName"},
    {"FurtherContactsAllCompanies",
     "SELECT Top 200 Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER "
     "JOIN Company ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE AnspContactID > 1 "
     "AND [AdtCCompId]= 1 Order by AnspName"},
};

class DialogStatements : public ::testing::TestWithParam<Listing> {};

TEST_P(DialogStatements, GiveTheSameRowsOnBothEngines) {
    Databases& d = databases();
    std::string sql = GetParam().sql;
    std::vector<std::string> fields;
    // The blank and WHERE after Q_Ansprechpartner keep that lookup apart from the lists over
    // Q_Ansprechpartner2, which fall to the last branch. In that last list positions 0, 1 and 7
    // (name, address, contact) are used by number below and must stay where they are.
    if (sql.find("AddrGroups") != std::string::npos)
        fields = {"AdGrGroupId", "AdGrDescription", "AdGrDescriptionLong", "AdGrGroupName"};
    else if (sql.find("ProduktKlassen") != std::string::npos)
        fields = {"PrKlCompId", "PrKlProduktClass", "PrKlDescription"};
    else if (sql.find("TOP 1") != std::string::npos)
        fields = {"PrAmCompanyId"};
    else if (sql.find("Q_Ansprechpartner WHERE") != std::string::npos)
        fields = {"AnspAddrId", "AnspContactID", "AnspName", "AdrePLZ", "AdreOrt"};
    else
        fields = {"AnspName", "AdreAddrId",  "AdreSearchField", "AnspVorname",      "AdrePLZ",
                  "AdreOrt",  "AdreStrasse", "AnspContactID",   "CompDescription1", "AdtCCompId"};
    Rows a = read(*d.sqlite, sql, fields), b = read(*d.postgres, sql, fields);
    ASSERT_EQ(a.size(), b.size()) << sql;
    EXPECT_FALSE(a.empty()) << sql;
    if (sql.find("TOP 1") != std::string::npos) return;  // any one row
    // Fewer than 200 rows means the limit cut nothing, and the complete lists can be compared
    // further down.
    if (sql.find("Top 200") != std::string::npos && a.size() == 200) {
        // Names tied with the 200th may be cut at different rows: compare the names in order and
        // the rows of every name before the last one.
        Value last = a.back()[0];
        auto names = [](const Rows& r) {
            std::vector<Value> n;
            for (auto& x : r) n.push_back(x[0]);
            return n;
        };
        EXPECT_EQ(names(a), names(b));
        auto before = [&](Rows r) {
            // Drops the rows of the name at the cut, whose choice is left to the engine. If all
            // 200 rows had one name nothing would remain, and only the names would have been
            // compared.
            std::erase_if(r, [&](auto& x) { return x[0] == last; });
            std::sort(r.begin(), r.end(), [](auto& x, auto& y) {
                // Address and contact make one number: address 1000 with contact 2 gives 100002,
                // address 1001 with contact 1 gives 100101. The keys stay distinct as long as
                // contact numbers are below 100.
                return x[1].integer() * 100 + x[7].integer() <
                       y[1].integer() * 100 + y[7].integer();
            });
            return r;
        };
        EXPECT_EQ(before(a), before(b));
        return;
    }
    // Any fixed order will do as long as both sides get the same one, so comparing as text is
    // enough, even though "1000|10" comes before "1000|2". The bar keeps 1 and 11 apart from 11
    // and 1. It reads position 7, so it suits only the ten-field address lists.
    auto sorted = [](Rows r) {
        std::sort(r.begin(), r.end(), [](auto& x, auto& y) {
            return x[1].toText() + "|" + x[7].toText() < y[1].toText() + "|" + y[7].toText();
        });
        return r;
    };
    // Rows with the same name may come in either order, so the names are compared as they arrive
    // and the whole rows only after sorting.
    if (sql.find("Order by AnspName") != std::string::npos) {
        auto names = [](const Rows& r) {
            std::vector<Value> n;
            for (auto& x : r) n.push_back(x[0]);
            return n;
        };
        EXPECT_EQ(names(a), names(b));
        EXPECT_EQ(sorted(a), sorted(b));
    } else {
        // The remaining lists must agree row by row in the order they arrive.
        EXPECT_EQ(a, b);
    }
}

void PrintTo(const Listing& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogStatements, ::testing::ValuesIn(kListings),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

}  // namespace
}  // namespace velmora::host

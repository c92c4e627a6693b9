// The statements of one list opened together on PostgreSQL (the lines, the class amounts, then
// the class list) share one reading of the server's groups and are summed up here: every one must
// give the rows the server gives it alone, to the last bit: the same groups, sums, HAVING (a sum
// that is zero only once rounded; half a cent rounded away from zero) and order (postal codes in
// a German collation, where the server's order is not the bytes'), also where the reading cannot
// serve (a floating amount, a group of a few rows each) and a statement is read by the server.
// A later statement is answered from what the reading keeps, where that holds its keys.
#include <gtest/gtest.h>

#include "host/db/pg_connection.h"
#include "host/db/pg_database.h"
#include "host/db/pg_grouping.h"
#include "test_support/pg_test_server.h"
#include "test_support/recordset_rows.h"
#include "test_support/value_print.h"

namespace velmora::host {
namespace {

std::string database() {
    static const std::string location = [] {
        const std::string l = testing::PgTestServer::instance().createDatabase("grouping");
        PgConnection(l, false).exec(
            "CREATE TABLE Pos (Id INTEGER PRIMARY KEY, Plz TEXT COLLATE \"de-x-icu\","
            " Klasse INTEGER, Firma TEXT, Betrag NUMERIC(18,4),"
            " Beleg INTEGER);"
            "INSERT INTO Pos SELECT i,"
            "  CASE WHEN i % 97 = 0 THEN NULL WHEN i % 89 = 0 THEN '' ELSE"
            "   (ARRAY['a', 'B', 'ä', 'Z', 'Öl', 'oe', '10', '9'])[1 + (i * 7919) % 8] END,"
            "  CASE WHEN i % 31 = 0 THEN NULL ELSE i % 7 END,"
            "  CASE WHEN i % 13 = 0 THEN '€' ELSE 'EUR' END,"
            "  CASE WHEN i % 29 = 0 THEN NULL ELSE ((i * 37) % 2001 - 1000) * 0.0137 END,"
            "  i"
            " FROM generate_series(1, 6000) AS i;"
            // A group that sums to zero; one of half a cent below zero (-0.01 rounded to cents);
            // one of missing amounts only.
            "INSERT INTO Pos VALUES (6001, '88888', 2, 'EUR', 0.1, 1),"
            " (6002, '88888', 2, 'EUR', 0.2, 1), (6003, '88888', 2, 'EUR', -0.3, 1),"
            " (6004, '66666', 5, 'EUR', 0.005, 2), (6005, '66666', 5, 'EUR', -0.01, 2),"
            " (6006, '77777', 4, 'EUR', NULL, 3), (6007, '77777', 4, 'EUR', NULL, 3);"
            // Classes whose amounts cancel out over the list only: 9 to zero, 8 to 0.004 (zero
            // once rounded to cents), each position a document of its own.
            "INSERT INTO Pos VALUES (6008, '55555', 9, 'EUR', 1.5, 7001),"
            " (6009, '55556', 9, 'EUR', -1.5, 7002), (6010, '55555', 8, 'EUR', 0.504, 7003),"
            " (6011, '55556', 8, 'EUR', -0.5, 7004);"
            "ANALYZE Pos;");
        return l;
    }();
    return location;
}

struct ListCase {
    const char* name;
    const char* where;
    const char* amount;  // the column summed
    int places;
    const char* lineKey;  // a further group key of the lines, or ""
    const char* bothKey;  // a further group key of the lines and the class amounts, or ""
    const char* order;    // the lines' ORDER BY, before their further key
    enum Shared { Never, OnFewProcessors, Always } shared;  // one reading serves the statements
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

const ListCase kCases[] = {
    // One currency: the class amounts are sorted here by the rank of the postal codes.
    {"OneCurrency", "Firma = 'EUR'", "Betrag", 4, "", "", "Plz", ListCase::Always},
    {"RoundedToCents", "Firma = 'EUR'", "Betrag", 2, "", "", "Plz", ListCase::Always},
    // Two currencies ahead of the postal code: the class amounts' order is the server's to tell.
    {"TwoCurrencies", "Id > 0", "Betrag", 4, "", "", "Plz", ListCase::Always},
    {"WholeNumbers", "Firma = 'EUR'", "Id", 4, "", "", "Plz", ListCase::Always},
    // One line per document of one position: the class amounts are the reading's own groups, and
    // the lines are summed up from them, where the statements would not be read in parts side by
    // side.
    {"OnePerDocument", "Firma = 'EUR'", "Betrag", 4, "", ", Beleg", "Plz",
     ListCase::OnFewProcessors},
    // Neither statement is grouped by every key, and each group has one row: no reading.
    {"FewRowsPerGroup", "Firma = 'EUR'", "Betrag", 4, ", Beleg", "", "Plz", ListCase::Never},
    // Lines ordered by their sums, which the reading does not have (the server refuses it: its
    // session's transaction goes on).
    {"OrderedBySums", "Firma = 'EUR'", "Betrag", 4, "", "", "S DESC", ListCase::Never},
};

struct Statements {
    std::string lines, amounts, list, byPlz;
    std::vector<std::string> lineFields, amountFields;
};

Statements statementsOf(const ListCase& c) {
    const std::string sum =
        "ROUND(SUM(" + std::string(c.amount) + ")," + std::to_string(c.places) + ")";
    const std::string from = " FROM Pos WHERE (" + std::string(c.where) + ")";
    const std::string having = " HAVING (" + sum + "<>0)";
    const std::string lineKeys = std::string(c.lineKey) + c.bothKey, both = c.bothKey;
    Statements s;
    s.lines = "SELECT Firma, " + sum + " AS S, Plz" + lineKeys + from + " GROUP BY Firma, Plz" +
              lineKeys + having + " ORDER BY " + c.order + lineKeys;
    s.amounts = "SELECT Firma, " + sum + " AS S, Plz, Klasse" + both + from +
                " GROUP BY Firma, Plz, Klasse" + both + having;
    s.list = "SELECT DISTINCT Klasse" + from + " GROUP BY Klasse" + having;
    // Grouped by a key of the lines: answered from groups the reading keeps for later statements
    // only where it keeps all of them.
    s.byPlz = "SELECT Plz, " + sum + " AS S" + from + " GROUP BY Plz" + having;
    s.lineFields = {"Firma", "S", "Plz"};
    s.amountFields = {"Firma", "S", "Plz", "Klasse"};
    return s;
}

using Rows = std::vector<std::vector<Value>>;

class PgGrouping : public ::testing::TestWithParam<ListCase> {};

TEST_P(PgGrouping, EveryStatementGivesTheServersOwnRows) {
    const ListCase& c = GetParam();
    const Statements s = statementsOf(c);
    DatabaseOptions serverGroups;
    serverGroups.groupHere = false;
    serverGroups.parts = 1;
    Rows lines, amounts, list, byPlz;
    {
        PgDatabase reference(database(), serverGroups);
        auto rs = reference.OpenRecordset(s.lines);
        lines = testing::rowsOf(*rs, s.lineFields);
        rs = reference.OpenRecordset(s.amounts);
        amounts = testing::rowsOf(*rs, s.amountFields);
        rs = reference.OpenRecordset(s.list);
        list = testing::rowsOf(*rs, {"Klasse"});
        rs = reference.OpenRecordset(s.byPlz);
        byPlz = testing::rowsOf(*rs, {"Plz", "S"});
    }
    ASSERT_GT(lines.size(), 8u);
    ASSERT_GT(list.size(), 2u);

    DatabaseOptions whole;
    whole.parts = 1;
    whole.processors = 8;
    DatabaseOptions inParts;
    inParts.bytesPerPart = 0;
    inParts.processors = 8;
    DatabaseOptions oneConnection = whole;
    oneConnection.connections = 1;
    oneConnection.processors = 8;
    DatabaseOptions twoProcessors;
    twoProcessors.processors = 2;
    for (const DatabaseOptions& options : {whole, inParts, oneConnection, twoProcessors}) {
        SCOPED_TRACE(std::to_string(options.parts) + " parts, " +
                     std::to_string(options.connections) + " connections, " +
                     std::to_string(options.processors) + " processors");
        PgDatabase db(database(), options);
        const size_t before = sharedReadings(), answeredBefore = answeredFromKeptGroups();
        auto lineRows = db.OpenRecordset(s.lines);
        auto amountRows = db.OpenRecordset(s.amounts);
        EXPECT_EQ(testing::rowsOf(*lineRows, s.lineFields), lines);
        auto listRows = db.OpenRecordset(s.list);
        EXPECT_EQ(testing::rowsOf(*amountRows, s.amountFields), amounts);
        EXPECT_EQ(testing::rowsOf(*listRows, {"Klasse"}), list);
        auto plzRows = db.OpenRecordset(s.byPlz);
        EXPECT_EQ(testing::rowsOf(*plzRows, {"Plz", "S"}), byPlz);
        plzRows->CloseMe();
        const bool shared = c.shared == ListCase::Always ||
                            (c.shared == ListCase::OnFewProcessors && options.processors == 2);
        EXPECT_EQ(sharedReadings(), before + (shared ? 1 : 0));
        // The class list is answered from the reading's groups; per document from its groups
        // summed up by class, which it keeps once the lines and the class amounts have theirs,
        // and the statement by postal code is read by the server.
        const size_t answered = c.shared == ListCase::Always ? 2 : shared ? 1 : 0;
        EXPECT_EQ(answeredFromKeptGroups(), answeredBefore + answered);
        listRows->CloseMe();
        lineRows->CloseMe();
        amountRows->CloseMe();
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, PgGrouping, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A record set closed before it is read leaves no statement of its reading waiting: the class
// amounts opened beside it are read by the server.
TEST(PgGroupingAlone, AFirstStatementClosedAtOnceLeavesTheOtherToTheServer) {
    const Statements s = statementsOf(kCases[0]);
    DatabaseOptions serverGroups;
    serverGroups.groupHere = false;
    PgDatabase reference(database(), serverGroups);
    auto expected = reference.OpenRecordset(s.amounts);
    const Rows amounts = testing::rowsOf(*expected, s.amountFields);
    expected->CloseMe();
    PgDatabase db(database(), DatabaseOptions{});
    auto lineRows = db.OpenRecordset(s.lines);
    auto amountRows = db.OpenRecordset(s.amounts);
    lineRows->CloseMe();
    EXPECT_EQ(testing::rowsOf(*amountRows, s.amountFields), amounts);
    amountRows->CloseMe();
}

// The decimals as the server writes, adds and rounds them (NUMERIC: half away from zero).
TEST(PgDecimal, ReadsRoundsAndWritesAsTheServer) {
    struct Case {
        const char* text;
        int places;
        const char* rounded;  // nullptr: not read
    };
    const Case cases[] = {
        {"12.34565", 4, "12.3457"},
        {"-12.34565", 4, "-12.3457"},
        {"-0.005", 2, "-0.01"},
        {"0.0049", 2, "0.00"},
        {"7", 4, "7.0000"},
        {"-0.00001", 4, "0.0000"},
        {"123456789012345678.1234", 2, "123456789012345678.12"},
        {"NaN", 4, nullptr},
        {"Infinity", 4, nullptr},
        {"1e5", 4, nullptr},
        {"", 4, nullptr},
        {"1234567890123456789012345678901234567", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PgUnits units = 0;
        int scale = 0;
        const bool read = pgParseDecimal(c.text, units, scale);
        ASSERT_EQ(read, c.rounded != nullptr);
        if (!read) continue;
        ASSERT_TRUE(pgRoundDecimal(units, scale, c.places));
        // The server writes "-0.0000" as "0.0000".
        EXPECT_EQ(pgDecimalText(units, scale), c.rounded);
    }
}

}  // namespace
}  // namespace velmora::host

// Grouped statements read in parts by ranges of a group key, side by side, must come back exactly
// as the whole statement: the same rows, values, sums and order, on both engines. The fixture's
// keys have missing values, one value that a fifth of the rows share (so it meets a range bound),
// texts beside numbers, umlauts and lower case, and on SQLite a column of mixed kinds and a group
// whose floating sum comes out right only when its rows are added in reading order.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "host/db/open_database.h"
#include "host/db/pg_connection.h"
#include "host/db/sqlite_connection.h"
#include "host/db/sqlite_database.h"
#include "host/db/read_plan.h"
#include "host/db/sqlite_read_parts.h"
#include "test_support/pg_test_server.h"
#include "session/failure.h"
#include "test_support/recordset_rows.h"
#include "test_support/temp_dir.h"
#include "test_support/threads.h"
#include "test_support/value_print.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using testing::threadCount;
enum class Engine { Sqlite, Postgres };

std::string schema(Engine e) {
    const bool lite = e == Engine::Sqlite;
    const std::string text = lite ? "TEXT" : "TEXT COLLATE \"C\"";
    const std::string amount = lite ? "REAL" : "NUMERIC(18,4)";
    const std::string series = lite ? "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < %N) SELECT i FROM n"
                                    : "SELECT generate_series(1, %N) AS i";
    auto rows = [&](int n) {
        std::string s = series;
        return s.replace(s.find("%N"), 2, std::to_string(n));
    };
    const std::string fiveDigits =
        lite ? "printf('%05d', (i * 7919) % 99999)" : "lpad(((i * 7919) % 99999)::text, 5, '0')";
    std::string sql =
        "CREATE TABLE Kunde (Nr INTEGER PRIMARY KEY, Plz " + text + ", Ort " + text +
        ");"
        "INSERT INTO Kunde (Nr, Plz, Ort) SELECT i, CASE WHEN i % 23 = 0 THEN NULL WHEN i % 5 = 0 "
        "THEN '30159'"
        " WHEN i % 17 = 0 THEN 'ä' || (i % 3) WHEN i % 19 = 0 THEN 'a' || (i % 2) ELSE " +
        fiveDigits +
        " END,"
        " 'Ort' || (i % 7) FROM (" +
        rows(400) +
        ") n;"
        "CREATE TABLE Posten (Id INTEGER PRIMARY KEY, KundeNr INTEGER, Klasse INTEGER, Betrag " +
        amount + ", Waehrung " + text + ", Art " + (lite ? "" : text) +
        ");"
        "INSERT INTO Posten (Id, KundeNr, Klasse, Betrag, Waehrung, Art) SELECT i, (i * 31) % 400 "
        "+ 1,"
        " CASE WHEN i % 50 = 0 THEN NULL ELSE 100 + (i % 9) * 10 END, (i % 97) * 0.25 - 3, '€', " +
        (lite ? "CASE i % 5 WHEN 0 THEN i % 4 WHEN 1 THEN (i % 4) * 1.0 WHEN 2 THEN 'x' || (i % 3) "
                "WHEN 3 THEN NULL ELSE (i % 4) + 0.5 END"
              : "NULL") +
        " FROM (" + rows(4000) +
        ") n;"
        "CREATE VIEW Umsatz AS SELECT k.Plz AS Plz, k.Ort AS Ort, p.Klasse AS Klasse, p.Betrag AS "
        "Betrag,"
        " p.Waehrung AS Waehrung, p.KundeNr AS KundeNr FROM Posten p JOIN Kunde k ON k.Nr = "
        "p.KundeNr;";
    // Customers 5 and 10 live in 30159: its class 999 sums to 0 read position by position, to 1
    // read customer by customer (as a plan that starts from the customers' postal codes would).
    if (lite)
        sql +=
            "CREATE INDEX Kunde_Plz ON Kunde (Plz); CREATE INDEX Posten_Kunde ON Posten (KundeNr);"
            "INSERT INTO Posten (Id, KundeNr, Klasse, Betrag, Waehrung) VALUES (5001, 5, 999, "
            "1e16, '€'), (5002, 10, 999, 1, '€'),"
            " (5003, 5, 999, -1e16, '€');"
            // Bookings of 20,000 rowids, sampled every 4th from the first: the two in francs, of
            // high postal codes, are not in the sample of their currency.
            "CREATE TABLE Buchung (Id INTEGER PRIMARY KEY, Waehrung TEXT, Plz TEXT, Betrag REAL);"
            "INSERT INTO Buchung (Id, Waehrung, Plz, Betrag) SELECT i, CASE WHEN i IN (70, 71) "
            "THEN "
            "'CHF' ELSE '€' END, printf('%03d', (i * 7) % 500), i * 0.1 FROM (" +
            rows(20000) +
            ") n;"
            // Read by day (the whole statement's plan), account K207 sums to 1; read by its rowids
            // (a plan that seeks a range of accounts by Zahlung_Konto), to 0.
            "CREATE TABLE Zahlung (Id INTEGER PRIMARY KEY, Konto TEXT, Tag INTEGER, Betrag REAL);"
            "CREATE INDEX Zahlung_Tag ON Zahlung (Tag); CREATE INDEX Zahlung_Konto ON Zahlung "
            "(Konto);"
            "INSERT INTO Zahlung SELECT i, printf('K%03d', i % 300), (i * 7) % 1000, (i % 13) * "
            "0.25 FROM (" +
            rows(3000) +
            ") n;"
            "INSERT INTO Zahlung VALUES (3001, 'K207', 1, 1e16), (3002, 'K207', 3, 1), (3003, "
            "'K207', 2, -1e16);";
    return sql;
}

struct PartCase {
    const char* name;
    const char* sql;
    std::vector<std::string> fields;
    bool inParts;  // read in parts (otherwise whole, after a look at the key)
};

void PrintTo(const PartCase& c, std::ostream* os) { *os << c.name; }

const PartCase kCases[] = {
    {"GroupedByAViewColumn",
     "SELECT Plz, SUM(Betrag) AS S, COUNT(*) AS N FROM Umsatz GROUP BY Plz",
     {"Plz", "S", "N"},
     true},
    // The export's shapes: a leading key of one value, the split key after it.
    {"LeadingKeyOfOneValue",
     "SELECT Waehrung, ROUND(SUM(Betrag),4) AS S, Plz, Klasse FROM Umsatz GROUP BY Waehrung, Plz, "
     "Klasse"
     " HAVING (ROUND(SUM(Betrag),4)<>0)",
     {"Waehrung", "S", "Plz", "Klasse"},
     true},
    {"OrderedByTheKeySortedHere",
     "SELECT Waehrung, ROUND(SUM(Betrag),4) AS S, Plz FROM Umsatz GROUP BY Waehrung, Plz HAVING "
     "(ROUND(SUM(Betrag),4)<>0) ORDER BY Plz",
     {"Waehrung", "S", "Plz"},
     true},
    {"DescendingKey",
     "SELECT Plz, Klasse, COUNT(*) AS N FROM Umsatz GROUP BY Plz, Klasse ORDER BY Plz DESC, Klasse",
     {"Plz", "Klasse", "N"},
     true},
    {"NumberKeyWithMissingValues",
     "SELECT Klasse, SUM(Betrag) AS S FROM Posten GROUP BY Klasse ORDER BY Klasse DESC",
     {"Klasse", "S"},
     true},
    {"WhereAndHaving",
     "SELECT Ort, Plz, COUNT(*) AS N FROM Umsatz WHERE (Klasse > 120 OR Klasse IS NULL) GROUP BY "
     "Ort, Plz HAVING COUNT(*) > 1"
     " ORDER BY Ort, Plz",
     {"Ort", "Plz", "N"},
     true},
    {"OneKeyValueOnly",
     "SELECT Waehrung, SUM(Betrag) AS S FROM Posten GROUP BY Waehrung",
     {"Waehrung", "S"},
     false},
    // The order begins with a count, which differs from part to part: the whole is read instead.
    {"OrderNotBeginningWithAKey",
     "SELECT Plz, COUNT(*) AS N FROM Umsatz GROUP BY Plz ORDER BY N, Plz",
     {"Plz", "N"},
     false},
    {"KeyAliasedInTheResult",
     "SELECT Plz AS Ort, COUNT(*) AS N FROM Umsatz GROUP BY Plz ORDER BY Ort",
     {"Ort", "N"},
     false},
};

// A column of mixed kinds exists on SQLite only, and so does a sample of every n-th rowid.
const PartCase kSqliteCases[] = {
    // The leading currency looks like one value in its sample but is two in the rows: the parts
    // by postal code are merged by the order.
    {"LeadingKeyOfMoreValuesThanItsSample",
     "SELECT Waehrung, Plz, COUNT(*) AS N, SUM(Betrag) AS S FROM Buchung GROUP BY Waehrung, Plz",
     {"Waehrung", "Plz", "N", "S"},
     true},
    {"MixedKindsInOneColumn",
     "SELECT Art, Klasse, SUM(Betrag) AS S FROM Posten GROUP BY Art, Klasse",
     {"Art", "Klasse", "S"},
     true},
    // A part narrowed so that the engine could seek its range would be read by another index
    // than the whole statement: its parts do not seek, so every group adds up as in the whole.
    {"SeekingWouldChangeTheOrderOfAGroupsRows",
     "SELECT Konto, SUM(Betrag) AS S FROM Zahlung WHERE Tag BETWEEN 0 AND 500 GROUP BY Konto "
     "ORDER BY Konto",
     {"Konto", "S"},
     true},
};

std::string engineName(Engine e) { return e == Engine::Sqlite ? "Sqlite" : "Postgres"; }

std::string location(Engine e) {
    static std::string sqlite, postgres;
    static testing::TempDir dir("velmora-parts-test");
    if (e == Engine::Sqlite && sqlite.empty()) {
        const fs::path file = dir.path() / "parts.sqlite";
        SqliteConnection(file.string(), SqliteConnection::Mode::Create).exec(schema(e));
        sqlite = "sqlite:" + file.string();
    }
    if (e == Engine::Postgres && postgres.empty()) {
        postgres = testing::PgTestServer::instance().createDatabase("parts");
        PgConnection(postgres, false).exec(schema(e));
    }
    return e == Engine::Sqlite ? sqlite : postgres;
}

DatabaseOptions whole() {
    DatabaseOptions options;
    options.parts = 1;
    options.groupHere = false;
    return options;
}

// Parts on a database and a machine of any size.
DatabaseOptions inParts(size_t processors = 8) {
    DatabaseOptions options;
    options.bytesPerPart = 0;
    options.processors = processors;
    return options;
}

class StatementParts : public ::testing::TestWithParam<std::tuple<Engine, PartCase>> {};

TEST_P(StatementParts, GiveTheWholeStatementsRows) {
    const auto& [engine, c] = GetParam();
    auto reference = openDatabase(location(engine), whole());
    auto split = openDatabase(location(engine), inParts());
    const auto expected = testing::recordsetRows(*reference, c.sql, c.fields);
    ASSERT_FALSE(expected.empty());
    const size_t joinedBefore = readsInParts();
    EXPECT_EQ(testing::recordsetRows(*split, c.sql, c.fields), expected);
    EXPECT_EQ(readsInParts() > joinedBefore, c.inParts)
        << "read in parts or whole, not as the case expects";
}

INSTANTIATE_TEST_SUITE_P(Shapes, StatementParts,
                         ::testing::Combine(::testing::Values(Engine::Sqlite, Engine::Postgres),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& param) {
                             return engineName(std::get<0>(param.param)) +
                                    std::get<1>(param.param).name;
                         });
INSTANTIATE_TEST_SUITE_P(SqliteShapes, StatementParts,
                         ::testing::Combine(::testing::Values(Engine::Sqlite),
                                            ::testing::ValuesIn(kSqliteCases)),
                         [](const auto& param) {
                             return engineName(std::get<0>(param.param)) +
                                    std::get<1>(param.param).name;
                         });

// A part seeks its range only where its plan is the whole statement's with the range added to
// one loop over an index: anything else may read a group's rows in another order.
struct SeekCase {
    const char* name;
    std::vector<std::string> whole, seeking;
    size_t wholeBackwards, seekingBackwards;
    bool seeks;
    const char* column = "AdrePlz";  // the range key's
};

void PrintTo(const SeekCase& c, std::ostream* os) { *os << c.name; }

const std::string kScanPlz = "SCAN a USING COVERING INDEX Addresses_Plz";
const std::string kSeekPlz =
    "SEARCH a USING COVERING INDEX Addresses_Plz (AdrePlz>? AND AdrePlz<?)";
const std::string kPositions =
    "SEARCH p USING COVERING INDEX SalesPositions_Company (PrAmCompanyId=? AND PrAmProcessId=?)";
const std::string kClassScan =
    "SEARCH p USING COVERING INDEX SalesPositions_Class (PrAmCompanyId=?)";
const std::string kClassSeek =
    "SEARCH p USING COVERING INDEX SalesPositions_Class (PrAmCompanyId=? AND PrAmProductClass>?)";
const std::string kGroupSort = "USE TEMP B-TREE FOR GROUP BY";

const SeekCase kSeekCases[] = {
    {"ScanOfTheKeysIndexNarrowed",
     {kScanPlz, kPositions, kGroupSort},
     {kSeekPlz, kPositions, kGroupSort},
     0,
     0,
     true},
    {"RangeAfterTheLoopsOwnConstraint",
     {kClassScan, kPositions},
     {kClassSeek, kPositions},
     0,
     0,
     true,
     "PrAmProductClass"},
    {"LastPartOnlyALowerBound",
     {kScanPlz},
     {"SEARCH a USING COVERING INDEX Addresses_Plz (AdrePlz>?)"},
     0,
     0,
     true},
    {"NothingChanged", {kScanPlz, kPositions}, {kScanPlz, kPositions}, 0, 0, false},
    {"AnotherIndex",
     {"SEARCH b USING INDEX Buchung_Tag (Tag>? AND Tag<?)", kGroupSort},
     {"SEARCH b USING INDEX Buchung_Konto (Konto>? AND Konto<?)", kGroupSort},
     0,
     0,
     false,
     "Konto"},
    {"TheSortForTheGroupingGone", {kScanPlz, kGroupSort}, {kSeekPlz}, 0, 0, false},
    {"LoopsInAnotherOrder", {kScanPlz, kPositions}, {kPositions, kSeekPlz}, 0, 0, false},
    {"AnotherLoopChangedAsWell", {kScanPlz, kClassScan}, {kSeekPlz, kClassSeek}, 0, 0, false},
    {"RangeOfAnotherColumn",
     {kScanPlz},
     {"SEARCH a USING COVERING INDEX Addresses_Plz (AdreOrt>?)"},
     0,
     0,
     false},
    {"ALoopRunsTheOtherWay", {kScanPlz, kPositions}, {kSeekPlz, kPositions}, 0, 1, false},
    {"TableScanBecameAnIndex", {"SCAN a", kPositions}, {kSeekPlz, kPositions}, 0, 0, false},
};

class PartSeeks : public ::testing::TestWithParam<SeekCase> {};

TEST_P(PartSeeks, OnlyWhereThePlanIsTheWholeStatementsNarrowed) {
    const SeekCase& c = GetParam();
    EXPECT_EQ(sqliteSeeksInThePlan(SqlitePlan{c.whole, c.wholeBackwards},
                                   SqlitePlan{c.seeking, c.seekingBackwards}, c.column),
              c.seeks);
}

INSTANTIATE_TEST_SUITE_P(Plans, PartSeeks, ::testing::ValuesIn(kSeekCases),
                         [](const auto& param) { return std::string(param.param.name); });

class StatementPartsFaults : public ::testing::TestWithParam<Engine> {};

TEST_P(StatementPartsFaults, AFailureInOnePartIsTheStatementsFailure) {
    // Only the rows of class 130 overflow, in whichever part they fall.
    const std::string sql = GetParam() == Engine::Sqlite
                                ? "SELECT Plz, SUM(CASE WHEN Klasse = 130 THEN 9223372036854775807 "
                                  "ELSE 0 END) AS S FROM Umsatz GROUP BY Plz"
                                : "SELECT Plz, SUM(CASE WHEN Klasse = 130 THEN 9223372036854775807 "
                                  "ELSE 0 END)::bigint AS S FROM Umsatz GROUP BY Plz";
    auto db = openDatabase(location(GetParam()), inParts());
    EXPECT_THROW(testing::recordsetRows(*db, sql, {"Plz", "S"}), Failure);
    // The connections of the parts are fine for the next statement.
    auto reference = openDatabase(location(GetParam()), whole());
    const std::string next = "SELECT Plz, COUNT(*) AS N FROM Umsatz GROUP BY Plz";
    EXPECT_EQ(testing::recordsetRows(*db, next, {"Plz", "N"}),
              testing::recordsetRows(*reference, next, {"Plz", "N"}));
}

// The part of the highest postal codes fails at its first row; the others, every position
// against every other, run on until they are interrupted because of it. The failure reported is
// the cause, not an interrupt.
TEST_P(StatementPartsFaults, TheCauseOfAPartsFailureIsReportedNotTheOthersInterrupts) {
    const bool lite = GetParam() == Engine::Sqlite;
    const std::string sql =
        lite ? "SELECT Plz, SUM(CASE WHEN Plz >= '9' THEN 9223372036854775807 ELSE 0 END) + "
               "COUNT(q.Id) AS S FROM Umsatz, Posten q GROUP BY Plz"
             : "SELECT Plz, SUM(1 / CASE WHEN Plz >= '9' THEN 0 ELSE 1 END) + COUNT(q.Id) AS S "
               "FROM Umsatz, Posten q GROUP BY Plz";
    auto db = openDatabase(location(GetParam()), inParts());
    try {
        testing::recordsetRows(*db, sql, {"Plz", "S"});
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_NE(f.description().find(lite ? "integer overflow" : "division by zero"),
                  std::string::npos)
            << f.description();
    }
}

TEST_P(StatementPartsFaults, ClosingWhilePartsAreReadStopsThemAll) {
    const std::string where = location(GetParam());
    const size_t threadsBefore = threadCount();
    {
        auto db = openDatabase(where, inParts());
        // Every position against every other: far longer than the test may take.
        auto rs = db->OpenRecordset(
            "SELECT Plz, COUNT(*) AS N FROM Umsatz, Posten q, Posten r GROUP BY Plz");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rs->CloseMe();
        EXPECT_THROW(rs->Field("Plz"), Failure);
    }
    EXPECT_EQ(threadCount(), threadsBefore);
}

// Below four processors the statements read side by side fill them already: every read is whole.
TEST_P(StatementPartsFaults, FewerThanFourProcessorsReadEveryStatementWhole) {
    const std::string sql = "SELECT Plz, SUM(Betrag) AS S, COUNT(*) AS N FROM Umsatz GROUP BY Plz";
    auto reference = openDatabase(location(GetParam()), whole());
    for (size_t processors : {size_t{2}, size_t{3}}) {
        auto db = openDatabase(location(GetParam()), inParts(processors));
        const size_t joinedBefore = readsInParts();
        EXPECT_EQ(testing::recordsetRows(*db, sql, {"Plz", "S", "N"}),
                  testing::recordsetRows(*reference, sql, {"Plz", "S", "N"}));
        EXPECT_EQ(readsInParts(), joinedBefore) << processors << " processors";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, StatementPartsFaults,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& param) { return engineName(param.param); });

}  // namespace
}  // namespace velmora::host

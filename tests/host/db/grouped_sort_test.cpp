// Grouped statements that the SQLite database groups without their order and sorts in memory
// must come back exactly as the engine itself orders them: the same rows, values and order as on a
// database that leaves the ORDER BY to the engine. The fixture mixes what the two could disagree
// on: missing values, whole and floating numbers in one column (also beyond 2^53), numbers beside
// texts, umlauts and a NUL-free byte order, letter case, a column of another collation, dates,
// BLOBs and descending keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/db/sqlite_connection.h"
#include "host/db/sqlite_database.h"
#include "session/failure.h"
#include "test_support/temp_dir.h"
#include "test_support/value_print.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema =
    "CREATE TABLE Posten (Id INTEGER PRIMARY KEY, Plz TEXT, Art, Name TEXT COLLATE NOCASE, Tag "
    "DATE, Roh BLOB,"
    " Betrag REAL, Firma INTEGER);"
    "INSERT INTO Posten (Plz, Art, Name, Tag, Roh, Betrag, Firma) VALUES"
    " ('10115', 2, 'müller', '2005-01-01', x'00', 10.5, 1), ('10115', 2.0, 'Müller', '2005-01-01', "
    "x'01', 1.5, 1),"
    " ('1011', 2.5, 'meier', NULL, NULL, -2.25, 2), (NULL, '2', 'Meier', '2004-12-31', 'x', 3, 1),"
    " ('Z9', 9007199254740993, 'Öztürk', 'kein Datum', x'ff', 0.25, 2), ('a0', 9007199254740992.0, "
    "'ÖZTÜRK', '2003-02-28', NULL, 7, 1),"
    " ('ä', NULL, 'Zoë', '2006-01-01', 'a', 0.7, 2), ('10115', 'abc', 'zoë', '2006-01-01', x'61', "
    "1, 1),"
    " ('Z9', -0.0, 'Zoe', '2007-07-07', NULL, 2, 2), ('Z9', 0, '', NULL, NULL, 5, 1), ('', 'ABC', "
    "'b', NULL, NULL, 4, 2),"
    " ('10115', 2, 'müller', '2005-01-01', x'00', 0.5, 2);"
    // Grouped as the index reads it: split in halves. One group sums to 0 only in reading order.
    "CREATE TABLE Buchung (Id INTEGER PRIMARY KEY, Konto INTEGER, Plz TEXT, Betrag REAL, Wert "
    "INTEGER);"
    "CREATE INDEX Buchung_Konto ON Buchung (Konto, Plz);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
    " INSERT INTO Buchung (Konto, Plz, Betrag, Wert) SELECT i % 37, printf('%05d', (i * 7919) % "
    "1000), i * 0.1, i FROM n;"
    "INSERT INTO Buchung (Konto, Plz, Betrag, Wert) VALUES (7, 'x', 1e16, 0), (7, 'x', 1, 0), (7, "
    "'x', -1e16, 0),"
    " (NULL, 'x', 2, 0), (-3, NULL, 1.5, 0), (2.0, '00007', 4, 0);"
    "CREATE VIEW Gefaltet AS SELECT Id, Plz COLLATE NOCASE AS Plz, Betrag FROM Posten;"
    "CREATE VIEW Verbunden AS SELECT p.Plz AS Plz, p.Art AS Art, p.Betrag AS Betrag, q.Firma AS "
    "Firma"
    " FROM Posten p JOIN Posten q ON q.Id = p.Id;";

struct SortCase {
    const char* name;
    const char* sql;
    ReadPlan plan;  // the plan the read ran by
    std::vector<std::string> fields;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

const SortCase kCases[] = {
    // Ordered as grouped: the engine sorts no grouped rows.
    {"GroupKeysOnly",
     "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    {"OrderOfTheGroupKeys",
     "SELECT Plz, Art, SUM(Betrag) AS S FROM Posten GROUP BY Plz, Art ORDER BY Plz, Art",
     ReadPlan::asStated(),
     {"Plz", "Art", "S"}},
    // The descending key is completed by the same key ascending: more order items than group
    // keys, so the engine groups as without the order.
    {"DescendingGroupKey",
     "SELECT Konto, Plz, COUNT(*) AS N FROM Buchung GROUP BY Konto, Plz ORDER BY Konto DESC, Plz",
     ReadPlan::inHalves(),
     {"Konto", "Plz", "N"}},
    // A whole-number key to split by, but the engine sorts to group: no halves.
    {"SortsToGroup",
     "SELECT Plz, Firma, SUM(Betrag) AS S FROM Posten GROUP BY Plz, Firma ORDER BY Firma",
     ReadPlan::sorted(),
     {"Plz", "Firma", "S"}},
    {"MixedTypesAndExplicitOrder",
     "SELECT Art, Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz, Art ORDER BY Art",
     ReadPlan::sorted(),
     {"Art", "Plz", "S"}},
    {"Descending",
     "SELECT Art, Firma, COUNT(*) AS N FROM Posten GROUP BY Firma, Art ORDER BY Art DESC, Firma",
     ReadPlan::sorted(),
     {"Art", "Firma", "N"}},
    {"BracketsAndCase",
     "SELECT [Plz], Firma, ROUND(SUM(Betrag),4) AS S FROM Posten GROUP BY Firma, Plz HAVING "
     "(ROUND(SUM(Betrag),4)<>0) ORDER BY plz, FIRMA",
     ReadPlan::groupedHere(),
     {"Plz", "Firma", "S"}},
    {"ThroughAJoinedView",
     "SELECT Plz, Art, Firma, SUM(Betrag) AS S FROM Verbunden GROUP BY Firma, Art, Plz ORDER BY "
     "Plz, Art",
     ReadPlan::sorted(),
     {"Plz", "Art", "Firma", "S"}},
    // BLOBs in a key column sort after the texts, as the engine sorts them.
    {"BlobKeySortedHere",
     "SELECT Roh, Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz, Roh ORDER BY Roh",
     ReadPlan::sorted(),
     {"Roh", "Plz", "S"}},
    {"OtherCollation",
     "SELECT Name, SUM(Betrag) AS S FROM Posten GROUP BY Name",
     ReadPlan::asStated(),
     {"Name", "S"}},
    {"CollationInAView",
     "SELECT Plz, SUM(Betrag) AS S FROM Gefaltet GROUP BY Plz",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    {"DateColumn",
     "SELECT Tag, SUM(Betrag) AS S FROM Posten GROUP BY Tag",
     ReadPlan::asStated(),
     {"Tag", "S"}},
    {"OrderByAnAggregate",
     "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz ORDER BY SUM(Betrag)",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    {"OrderByAPosition",
     "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz ORDER BY 1",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    {"GroupKeyNotInTheResult",
     "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz, Firma",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    {"NameOfTwoResultColumns",
     "SELECT Plz, Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    {"Top",
     "SELECT TOP 3 Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    {"HalvesOfAnIndexedGrouping",
     "SELECT Konto, Plz, SUM(Betrag) AS S, COUNT(*) AS N FROM Buchung GROUP BY Konto, Plz ORDER BY "
     "Plz",
     ReadPlan::inHalves(),
     {"Konto", "Plz", "S", "N"}},
    {"HalvesWithAWhereThatHasAnOr",
     "SELECT Konto, Plz, SUM(Betrag) AS S FROM Buchung WHERE Plz > '00500' OR Konto = 7 GROUP BY "
     "Konto, Plz HAVING SUM(Betrag) <> 0 ORDER BY Plz DESC",
     ReadPlan::inHalves(),
     {"Konto", "Plz", "S"}},
    // A group key's name stands for a result column of another value: groups may tie in the sort
    // keys, so both are read as stated, decided before anything is read.
    {"OrderByAnAliasOfAnotherColumn",
     "SELECT Firma AS Plz, Art, COUNT(*) AS N FROM Posten GROUP BY Art, Plz ORDER BY Plz",
     ReadPlan::asStated(),
     {"Plz", "Art", "N"}},
    {"HalvesOrderedByAnAlias",
     "SELECT Konto, Konto AS Plz, SUM(Betrag) AS S FROM Buchung GROUP BY Konto, Plz ORDER BY Plz",
     ReadPlan::asStated(),
     {"Konto", "Plz", "S"}},
    {"NotGrouped",
     "SELECT Plz, Betrag FROM Posten ORDER BY Plz, Betrag",
     ReadPlan::asStated(),
     {"Plz", "Betrag"}},
};

class GroupedSort : public ::testing::TestWithParam<SortCase> {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<testing::TempDir>("velmora-sort-test");
        s_file = (s_dir->path() / "posten.sqlite").string();
        fs::remove(s_file);
        SqliteConnection(s_file, SqliteConnection::Mode::Create).exec(kSchema);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::vector<std::vector<Value>> rows(hostapi::Database& db, const SortCase& c) {
        auto rs = db.OpenRecordset(c.sql);
        std::vector<std::vector<Value>> out;
        for (; !rs->IsEOF(); rs->MoveNext()) {
            std::vector<Value> row;
            for (const auto& f : c.fields) row.push_back(rs->Field(f));
            out.push_back(std::move(row));
        }
        rs->CloseMe();
        return out;
    }

    static inline std::unique_ptr<testing::TempDir> s_dir;
    static inline std::string s_file;
};

TEST_P(GroupedSort, GivesTheEnginesOwnOrder) {
    const SortCase& c = GetParam();
    DatabaseOptions engineOrders;
    engineOrders.sortInMemory = false;
    engineOrders.groupHere = false;
    engineOrders.parts = 1;
    SqliteDatabase reference(s_file, engineOrders);
    DatabaseOptions whole;
    whole.parts = 1;
    SqliteDatabase sorting(s_file, whole);
    DatabaseOptions oneAfterTheOther = whole;
    oneAfterTheOther.concurrent = false;
    SqliteDatabase sortingInline(s_file, oneAfterTheOther);
    DatabaseOptions anySize;
    anySize.bytesPerPart = 0;
    SqliteDatabase inParts(s_file, anySize);

    EXPECT_EQ(sorting.readPlan(c.sql), c.plan);
    const auto expected = rows(reference, c);
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(rows(sorting, c), expected);
    EXPECT_EQ(rows(sortingInline, c), expected);
    EXPECT_EQ(rows(inParts, c), expected);
}

INSTANTIATE_TEST_SUITE_P(Statements, GroupedSort, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

using GroupedSortErrors = GroupedSort;

TEST_F(GroupedSortErrors, AStatementTheEngineRefusesStillFailsAtOpen) {
    // Without its order the statement would be fine; the order names a column that does not exist.
    SqliteDatabase db(s_file);
    EXPECT_THROW(db.OpenRecordset(
                     "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz ORDER BY Gibtsnicht"),
                 Failure);
}

TEST_F(GroupedSortErrors, AFailureInEitherHalfReachesTheRecordSet) {
    // abs() of the smallest whole number fails while the rows are read: account 11 falls into
    // the second half, 12 into the first.
    const char* sql =
        "SELECT Konto, Plz, SUM(abs(Wert)) AS S FROM Buchung GROUP BY Konto, Plz ORDER BY Plz";
    for (int account : {11, 12}) {
        SqliteConnection(s_file, SqliteConnection::Mode::ReadWrite)
            .exec("INSERT INTO Buchung (Konto, Plz, Betrag, Wert) VALUES (" +
                  std::to_string(account) + ", '00001', 0, -9223372036854775808)");
        for (bool concurrent : {true, false}) {
            SCOPED_TRACE("Konto " + std::to_string(account) +
                         (concurrent ? ", nebeneinander" : ", nacheinander"));
            DatabaseOptions options;
            options.concurrent = concurrent;
            options.parts = 1;
            SqliteDatabase db(s_file, options);
            EXPECT_EQ(db.readPlan(sql), concurrent ? ReadPlan::inHalves() : ReadPlan::sorted());
            EXPECT_THROW(
                {
                    auto rs = db.OpenRecordset(sql);
                    while (!rs->IsEOF()) rs->MoveNext();
                },
                Failure);
        }
        SqliteConnection(s_file, SqliteConnection::Mode::ReadWrite)
            .exec("DELETE FROM Buchung WHERE Konto = " + std::to_string(account));
    }
}

// The plan that runs is the best one the pool's connections allow, decided before reading, and
// the rows are the engine's own whichever it is: no parts and no halves on one connection, as
// many parts as connections above it.
TEST_F(GroupedSortErrors, ThePlanThatRunsIsTheOneThePoolAllows) {
    const char* sql =
        "SELECT Konto, Plz, SUM(Betrag) AS S, COUNT(*) AS N FROM Buchung GROUP BY Konto, Plz ORDER "
        "BY Plz";
    DatabaseOptions engineOrders;
    engineOrders.sortInMemory = false;
    engineOrders.groupHere = false;
    engineOrders.parts = 1;
    SqliteDatabase reference(s_file, engineOrders);
    const SortCase c{"", sql, {}, {"Konto", "Plz", "S", "N"}};
    const auto expected = rows(reference, c);
    const struct {
        size_t connections;
        ReadPlan plan;
    } cases[] = {
        {1, ReadPlan::sorted()},
        {2, ReadPlan::inParts(2, true, ReadPlan::Join::InOrder)},
        {3, ReadPlan::inParts(3, true, ReadPlan::Join::InOrder)},
    };
    for (const auto& [connections, plan] : cases) {
        DatabaseOptions options;
        options.connections = connections;
        options.bytesPerPart = 0;
        options.processors = 8;
        SqliteDatabase db(s_file, options);
        EXPECT_EQ(db.readPlan(sql), plan) << connections << " connections";
        EXPECT_EQ(rows(db, c), expected) << connections << " connections";
    }
}

}  // namespace
}  // namespace velmora::host

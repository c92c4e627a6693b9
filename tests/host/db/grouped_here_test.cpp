// Grouped statements that the SQLite database groups itself, from the rows of their FROM and
// WHERE, must give the engine's own rows to the last bit: the same groups, sums, HAVING and
// order as on a database that leaves every grouping to the engine, also where a group's floating
// sum depends on the order its values are added in, and where the rows hold what cannot be
// grouped here (those statements are read by the engine). A later statement grouped by some of
// the keys is answered from those groups only where that cannot change its rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/db/sqlite_connection.h"
#include "host/db/sqlite_database.h"
#include "host/db/sqlite_grouping.h"
#include "session/failure.h"
#include "test_support/recordset_rows.h"
#include "test_support/temp_dir.h"
#include "test_support/value_print.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// Pos has no index, so the engine sorts to group; Betrag has no affinity, so a whole number
// stays one beside floating ones. Klasse 3 holds whole numbers only, Klasse 9 (Plz '99999') a
// group of 1e16, 1 and -1e16 (0 in the order read, 1 in others) and 1 of Plz '99998' read between
// them (the class sums to 0 as read, to 1 from its groups' sums), Plz '88888' one of 0.1, 0.2
// and -0.3 (rounded to 0: HAVING drops it), Plz '77777' missing amounts only, Klasse 8 one
// amount of half a unit of the fourth decimal. The sums of Klasse 8 and 9 are not certain in
// another order.
constexpr const char* kSchema =
    "CREATE TABLE Pos (Id INTEGER PRIMARY KEY, Plz TEXT, Klasse INTEGER, Firma TEXT, Betrag);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
    " INSERT INTO Pos (Plz, Klasse, Firma, Betrag) SELECT"
    "  CASE WHEN i % 97 = 0 THEN NULL WHEN i % 89 = 0 THEN '' WHEN i % 83 = 0 THEN 'Ümlaut'"
    "   ELSE printf('%05d', (i * 7919) % 300) END,"
    "  CASE WHEN i % 31 = 0 THEN NULL ELSE i % 7 END,"
    "  CASE WHEN i % 13 = 0 THEN '€' ELSE 'EUR' END,"
    "  CASE WHEN i % 7 = 3 THEN i % 5 WHEN i % 29 = 0 THEN NULL"
    "   ELSE ((i * 37) % 2001 - 1000) * 0.0137 END"
    " FROM n;"
    "INSERT INTO Pos (Plz, Klasse, Firma, Betrag) VALUES"
    " ('99999', 9, 'EUR', 1e16), ('99998', 9, 'EUR', 1), ('00001', 1, 'EUR', 2.5),"
    " ('99999', 9, 'EUR', 1),"
    " ('99999', 9, 'EUR', -1e16), ('88888', 2, 'EUR', 0.1), ('88888', 2, 'EUR', 0.2),"
    " ('88888', 2, 'EUR', -0.3), ('77777', 4, 'EUR', NULL), ('77777', 4, 'EUR', NULL),"
    " ('66666', 8, 'EUR', 0.00005);"
    // What is not grouped here: a floating key, a text amount; and a grouping by an index.
    "CREATE TABLE Mix (Id INTEGER PRIMARY KEY, Plz TEXT, Art, Betrag);"
    "INSERT INTO Mix (Plz, Art, Betrag) VALUES ('1', 2, 1.5), ('1', 2.0, 2.5), ('2', 2.5, 1),"
    " ('2', 'x', 3), ('1', NULL, 4);"
    "CREATE TABLE Txt (Id INTEGER PRIMARY KEY, Plz TEXT, Betrag);"
    "INSERT INTO Txt (Plz, Betrag) VALUES ('1', 1.5), ('2', '12'), ('1', 2), ('2', 0.25);"
    "CREATE TABLE Big (Id INTEGER PRIMARY KEY, Plz TEXT, Betrag INTEGER);"
    "INSERT INTO Big (Plz, Betrag) VALUES ('1', 4611686018427387904), ('2', 1),"
    " ('1', 4611686018427387904), ('1', 1);"
    "CREATE TABLE Idx (Id INTEGER PRIMARY KEY, Plz TEXT, Betrag REAL);"
    "CREATE INDEX Idx_Plz ON Idx (Plz, Betrag);"
    "INSERT INTO Idx (Plz, Betrag) SELECT Plz, Betrag FROM Pos WHERE typeof(Betrag) = 'real';";

constexpr const char* kClassAmounts =
    "SELECT Firma, ROUND(SUM(Betrag),4) AS S, Plz, Klasse FROM Pos WHERE Klasse < 8 GROUP BY "
    "Firma, Plz, Klasse HAVING (ROUND(SUM(Betrag),4)<>0)";
constexpr const char* kClassList =
    "SELECT DISTINCT Klasse FROM Pos WHERE Klasse < 8 GROUP BY Klasse HAVING "
    "(ROUND(SUM(Betrag),4)<>0)";

struct HereCase {
    const char* name;
    const char* sql;
    ReadPlan plan;  // the plan the read ran by
    std::vector<std::string> fields;
};

void PrintTo(const HereCase& c, std::ostream* os) { *os << c.name; }

const HereCase kCases[] = {
    {"ClassAmounts", kClassAmounts, ReadPlan::groupedHere(), {"Firma", "S", "Plz", "Klasse"}},
    {"EveryClass",
     "SELECT Firma, ROUND(SUM(Betrag),4) AS S, Plz, Klasse FROM Pos GROUP BY Firma, Plz, Klasse "
     "HAVING (ROUND(SUM(Betrag),4)<>0) ORDER BY Plz",
     ReadPlan::groupedHere(),
     {"Firma", "S", "Plz", "Klasse"}},
    // No HAVING: the zero and the missing sums are rows.
    {"WithoutHaving",
     "SELECT Plz, ROUND(SUM(Betrag),2) AS S, Klasse FROM Pos GROUP BY Klasse, Plz",
     ReadPlan::groupedHere(),
     {"Plz", "S", "Klasse"}},
    {"DistinctAndDescending",
     "SELECT DISTINCT Klasse, Plz, ROUND(SUM(Betrag),1) AS S FROM Pos GROUP BY Plz, Klasse "
     "HAVING (ROUND(SUM(Betrag),1)<>0) ORDER BY Klasse DESC",
     ReadPlan::groupedHere(),
     {"Klasse", "Plz", "S"}},
    // Read by the engine after all: a key 2.5 beside 2 and 2.0, an amount '12'.
    {"FloatingKey",
     "SELECT Art, Plz, ROUND(SUM(Betrag),4) AS S FROM Mix GROUP BY Plz, Art ORDER BY Art",
     ReadPlan::sorted(),
     {"Art", "Plz", "S"}},
    {"TextAmount",
     "SELECT Plz, ROUND(SUM(Betrag),4) AS S FROM Txt GROUP BY Plz HAVING "
     "(ROUND(SUM(Betrag),4)<>0)",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    // Not what is grouped here: the engine groups by an index, or sums without ROUND.
    {"GroupedByAnIndex",
     "SELECT Plz, ROUND(SUM(Betrag),4) AS S FROM Idx GROUP BY Plz",
     ReadPlan::asStated(),
     {"Plz", "S"}},
    {"PlainSum",
     "SELECT Plz, SUM(Betrag) AS S FROM Pos GROUP BY Plz ORDER BY S",
     ReadPlan::asStated(),
     {"Plz", "S"}},
};

class GroupedHere : public ::testing::TestWithParam<HereCase> {
protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<testing::TempDir>("velmora-here-test");
        s_file = (s_dir->path() / "pos.sqlite").string();
        fs::remove(s_file);
        SqliteConnection(s_file, SqliteConnection::Mode::Create).exec(kSchema);
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static DatabaseOptions engineGroups() {
        DatabaseOptions options;
        options.groupHere = false;
        options.sortInMemory = false;
        options.parts = 1;
        return options;
    }
    static DatabaseOptions whole() {
        DatabaseOptions options;
        options.parts = 1;
        return options;
    }
    static DatabaseOptions anySize() {
        DatabaseOptions options;
        options.bytesPerPart = 0;
        options.processors = 8;
        return options;
    }

    static std::vector<std::vector<Value>> rows(hostapi::Database& db, const std::string& sql,
                                                const std::vector<std::string>& fields) {
        return testing::recordsetRows(db, sql, fields);
    }

    static inline std::unique_ptr<testing::TempDir> s_dir;
    static inline std::string s_file;
};

TEST_P(GroupedHere, GivesTheEnginesOwnRows) {
    const HereCase& c = GetParam();
    SqliteDatabase reference(s_file, engineGroups());
    SqliteDatabase here(s_file, whole());
    SqliteDatabase inParts(s_file, anySize());
    EXPECT_EQ(here.readPlan(c.sql), c.plan);
    const auto expected = rows(reference, c.sql, c.fields);
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(rows(here, c.sql, c.fields), expected);
    EXPECT_EQ(rows(inParts, c.sql, c.fields), expected);
}

INSTANTIATE_TEST_SUITE_P(Statements, GroupedHere, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(GroupedHere, TheEnginesSortKeepsTheOrderOfTheValuesItSums) {
    EXPECT_TRUE(sqliteGroupsAsHere());
}

// The group of 1e16, 1 and -1e16 sums to 0 only in the order the rows are read: a sum in another
// order (by the parts' ranges, or an order of the rows changed by the hash table) would show 1.
TEST_F(GroupedHere, AGroupSumsInTheOrderItsRowsAreRead) {
    const char* sql =
        "SELECT Firma, ROUND(SUM(Betrag),4) AS S, Plz, Klasse FROM Pos WHERE Plz = '99999' GROUP "
        "BY Firma, Plz, Klasse";
    SqliteDatabase reference(s_file, engineGroups());
    SqliteDatabase here(s_file, whole());
    ASSERT_EQ(here.readPlan(sql), ReadPlan::groupedHere());
    const auto expected = rows(reference, sql, {"S"});
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_EQ(expected[0][0], Value(0.0));
    EXPECT_EQ(rows(here, sql, {"S"}), expected);
}

TEST_F(GroupedHere, InPartsEachPartIsGroupedHere) {
    SqliteDatabase inParts(s_file, anySize());
    const ReadPlan ran = inParts.readPlan(kClassAmounts);
    EXPECT_EQ(ran.split, ReadPlan::Split::KeyRanges) << ran;
    EXPECT_EQ(ran.grouping, ReadPlan::Grouping::Here) << ran;
}

TEST_F(GroupedHere, AWholeNumberSumThatOverflowsFailsAsTheEngineFails) {
    const char* sql = "SELECT Plz, ROUND(SUM(Betrag),4) AS S FROM Big GROUP BY Plz";
    auto failure = [&](DatabaseOptions options) {
        SqliteDatabase db(s_file, options);
        try {
            rows(db, sql, {"S"});
        } catch (const Failure& f) {
            return std::string(f.what());
        }
        return std::string("no failure");
    };
    const std::string engine = failure(engineGroups());
    EXPECT_NE(engine.find("integer overflow"), std::string::npos) << engine;
    EXPECT_EQ(failure(whole()), engine);
}

// The class list, opened while the class amounts of the same rows are open, is answered from
// their groups; where a class's sum could round otherwise in another order of adding (Klasse 8,
// at the rounding's boundary; Klasse 9, of 1e16 and 1), and where no groups could be made here,
// by the engine.
TEST_F(GroupedHere, ALaterStatementIsAnsweredFromTheGroupsWhereThatIsCertain) {
    // The one result column of a list: the word after DISTINCT.
    auto fieldOf = [](const std::string& sql) {
        const size_t at = sql.find("DISTINCT ") + 9;
        return sql.substr(at, sql.find(' ', at) - at);
    };
    SqliteDatabase reference(s_file, engineGroups());
    struct Pair {
        std::string amounts;
        std::string list;
        bool shared;
    };
    auto amountsWhere = [](const std::string& where) {
        return "SELECT Firma, ROUND(SUM(Betrag),4) AS S, Plz, Klasse FROM Pos " + where +
               " GROUP BY Firma, Plz, Klasse HAVING (ROUND(SUM(Betrag),4)<>0)";
    };
    auto listWhere = [](const std::string& where) {
        return "SELECT DISTINCT Klasse FROM Pos " + where +
               " GROUP BY Klasse HAVING (ROUND(SUM(Betrag),4)<>0)";
    };
    const Pair pairs[] = {
        {kClassAmounts, kClassList, true},
        {amountsWhere("WHERE Klasse <> 8"), listWhere("WHERE Klasse <> 8"), false},
        {amountsWhere("WHERE Klasse <> 9"), listWhere("WHERE Klasse <> 9"), false},
        // Other rows: another WHERE.
        {kClassAmounts, listWhere("WHERE Klasse < 7"), false},
        // Groups that could not be made here (a floating key): none to answer from.
        {"SELECT Art, Plz, ROUND(SUM(Betrag),4) AS S FROM Mix GROUP BY Plz, Art",
         "SELECT DISTINCT Plz FROM Mix GROUP BY Plz HAVING (ROUND(SUM(Betrag),4)<>0)", false},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.list);
        const auto expected = rows(reference, p.list, {fieldOf(p.list)});
        ASSERT_GT(expected.size(), 1u);
        for (const bool options : {false, true}) {
            SqliteDatabase db(s_file, options ? anySize() : whole());
            auto amounts = db.OpenRecordset(p.amounts);
            const ReadPlan ran = db.readPlan(p.list);
            EXPECT_EQ(ran == ReadPlan::fromSharedGroups(), p.shared) << ran;
            EXPECT_EQ(rows(db, p.list, {fieldOf(p.list)}), expected);
            amounts->CloseMe();
        }
    }
}

// The lines and the class amounts of one list, opened back to back: one reading of the rows
// serves both, each exactly as the engine reads it; also where the scope has one connection
// (the second statement waits for it while the first is still to begin), and where the first
// record set is closed at once (the second is then read by the engine).
TEST_F(GroupedHere, StatementsOpenedTogetherShareOneReadingOfTheRows) {
    const char* lines =
        "SELECT Firma, ROUND(SUM(Betrag),4) AS S, Plz FROM Pos WHERE Klasse < 8 GROUP BY Firma, "
        "Plz HAVING (ROUND(SUM(Betrag),4)<>0) ORDER BY Plz";
    const std::vector<std::string> lineFields{"Firma", "S", "Plz"};
    const std::vector<std::string> amountFields{"Firma", "S", "Plz", "Klasse"};
    SqliteDatabase reference(s_file, engineGroups());
    const auto expectedLines = rows(reference, lines, lineFields);
    const auto expectedAmounts = rows(reference, kClassAmounts, amountFields);
    DatabaseOptions oneConnection = whole();
    oneConnection.connections = 1;
    for (const DatabaseOptions& options : {whole(), anySize(), oneConnection}) {
        SCOPED_TRACE(options.connections);
        SqliteDatabase db(s_file, options);
        const size_t before = sharedReadings();
        auto lineRows = db.OpenRecordset(lines);
        auto amountRows = db.OpenRecordset(kClassAmounts);
        EXPECT_EQ(testing::rowsOf(*lineRows, lineFields), expectedLines);
        EXPECT_EQ(testing::rowsOf(*amountRows, amountFields), expectedAmounts);
        EXPECT_EQ(sharedReadings(), before + 1);
        // The class list after them, from their groups.
        EXPECT_EQ(db.readPlan(kClassList), ReadPlan::fromSharedGroups());
        lineRows->CloseMe();
        amountRows->CloseMe();
    }
    SqliteDatabase db(s_file, whole());
    auto lineRows = db.OpenRecordset(lines);
    auto amountRows = db.OpenRecordset(kClassAmounts);
    lineRows->CloseMe();
    EXPECT_EQ(testing::rowsOf(*amountRows, amountFields), expectedAmounts);
    amountRows->CloseMe();
}

}  // namespace
}  // namespace velmora::host

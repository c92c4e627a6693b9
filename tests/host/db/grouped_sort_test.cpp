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

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSchema =
    "CREATE TABLE Posten (Id INTEGER PRIMARY KEY, Plz TEXT, Art, Name TEXT COLLATE NOCASE, Tag DATE, Roh BLOB,"
    " Betrag REAL, Firma INTEGER);"
    "INSERT INTO Posten (Plz, Art, Name, Tag, Roh, Betrag, Firma) VALUES"
    " ('10115', 2, 'müller', '2005-01-01', x'00', 10.5, 1), ('10115', 2.0, 'Müller', '2005-01-01', x'01', 1.5, 1),"
    " ('1011', 2.5, 'meier', NULL, NULL, -2.25, 2), (NULL, '2', 'Meier', '2004-12-31', 'x', 3, 1),"
    " ('Z9', 9007199254740993, 'Öztürk', 'kein Datum', x'ff', 0.25, 2), ('a0', 9007199254740992.0, 'ÖZTÜRK', '2003-02-28', NULL, 7, 1),"
    " ('ä', NULL, 'Zoë', '2006-01-01', 'a', 0.7, 2), ('10115', 'abc', 'zoë', '2006-01-01', x'61', 1, 1),"
    " ('Z9', -0.0, 'Zoe', '2007-07-07', NULL, 2, 2), ('Z9', 0, '', NULL, NULL, 5, 1), ('', 'ABC', 'b', NULL, NULL, 4, 2),"
    " ('10115', 2, 'müller', '2005-01-01', x'00', 0.5, 2);"
    "CREATE VIEW Gefaltet AS SELECT Id, Plz COLLATE NOCASE AS Plz, Betrag FROM Posten;"
    "CREATE VIEW Verbunden AS SELECT p.Plz AS Plz, p.Art AS Art, p.Betrag AS Betrag, q.Firma AS Firma"
    " FROM Posten p JOIN Posten q ON q.Id = p.Id;";

struct SortCase {
    const char* name;
    const char* sql;
    bool sortedInMemory;
    std::vector<std::string> fields;
};

void PrintTo(const SortCase& c, std::ostream* os) { *os << c.name; }

const SortCase kCases[] = {
    {"GroupKeysOnly", "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz", true, {"Plz", "S"}},
    {"MixedTypesAndExplicitOrder", "SELECT Art, Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz, Art ORDER BY Art", true, {"Art", "Plz", "S"}},
    {"Descending", "SELECT Art, Firma, COUNT(*) AS N FROM Posten GROUP BY Firma, Art ORDER BY Art DESC, Firma", true, {"Art", "Firma", "N"}},
    {"BracketsAndCase", "SELECT [Plz], Firma, ROUND(SUM(Betrag),4) AS S FROM Posten GROUP BY Firma, Plz HAVING (ROUND(SUM(Betrag),4)<>0) ORDER BY plz, FIRMA", true, {"Plz", "Firma", "S"}},
    {"ThroughAJoinedView", "SELECT Plz, Art, Firma, SUM(Betrag) AS S FROM Verbunden GROUP BY Firma, Art, Plz ORDER BY Plz, Art", true, {"Plz", "Art", "Firma", "S"}},
    {"BlobKeyFallsBackWhileReading", "SELECT Roh, SUM(Betrag) AS S FROM Posten GROUP BY Roh", true, {"Roh", "S"}},
    {"OtherCollation", "SELECT Name, SUM(Betrag) AS S FROM Posten GROUP BY Name", false, {"Name", "S"}},
    {"CollationInAView", "SELECT Plz, SUM(Betrag) AS S FROM Gefaltet GROUP BY Plz", false, {"Plz", "S"}},
    {"DateColumn", "SELECT Tag, SUM(Betrag) AS S FROM Posten GROUP BY Tag", false, {"Tag", "S"}},
    {"OrderByAnAggregate", "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz ORDER BY SUM(Betrag)", false, {"Plz", "S"}},
    {"OrderByAPosition", "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz ORDER BY 1", false, {"Plz", "S"}},
    {"GroupKeyNotInTheResult", "SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz, Firma", false, {"Plz", "S"}},
    {"NameOfTwoResultColumns", "SELECT Plz, Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz", false, {"Plz", "S"}},
    {"Top", "SELECT TOP 3 Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz", false, {"Plz", "S"}},
    {"NotGrouped", "SELECT Plz, Betrag FROM Posten ORDER BY Plz, Betrag", false, {"Plz", "Betrag"}},
};

class GroupedSort : public ::testing::TestWithParam<SortCase> {
protected:
    static void SetUpTestSuite() {
        s_dir = fs::temp_directory_path() / ("velmora-sort-test-" + std::to_string(getpid()));
        fs::create_directories(s_dir);
        s_file = (s_dir / "posten.sqlite").string();
        fs::remove(s_file);
        SqliteConnection(s_file, SqliteConnection::Mode::Create).exec(kSchema);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }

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

    static inline fs::path s_dir;
    static inline std::string s_file;
};

TEST_P(GroupedSort, GivesTheEnginesOwnOrder) {
    const SortCase& c = GetParam();
    DatabaseOptions engineOrders;
    engineOrders.sortInMemory = false;
    SqliteDatabase reference(s_file, engineOrders);
    SqliteDatabase sorting(s_file);
    DatabaseOptions oneAfterTheOther;
    oneAfterTheOther.concurrent = false;
    SqliteDatabase sortingInline(s_file, oneAfterTheOther);

    EXPECT_EQ(sorting.sortsInMemory(c.sql), c.sortedInMemory);
    const auto expected = rows(reference, c);
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(rows(sorting, c), expected);
    EXPECT_EQ(rows(sortingInline, c), expected);
}

INSTANTIATE_TEST_SUITE_P(Statements, GroupedSort, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(GroupedSortErrors, AStatementTheEngineRefusesStillFailsAtOpen) {
    // Without its order the statement would be fine; the order names a column that does not exist.
    const fs::path dir = fs::temp_directory_path() / ("velmora-sort-err-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "p.sqlite").string();
    fs::remove(file);
    SqliteConnection(file, SqliteConnection::Mode::Create).exec(kSchema);
    SqliteDatabase db(file);
    EXPECT_THROW(db.OpenRecordset("SELECT Plz, SUM(Betrag) AS S FROM Posten GROUP BY Plz ORDER BY Gibtsnicht"), Failure);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace velmora::host

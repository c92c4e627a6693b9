// The same record-set suite on both engines: value types, LIKE without regard to letter case,
// byte-wise order of postal codes with missing values first, grouped rows in group-key order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/db/open_database.h"
#include "host/db/pg_connection.h"
#include "host/db/sqlite_connection.h"
#include "test_support/pg_test_server.h"
#include "test_support/temp_dir.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
enum class Engine { Sqlite, Postgres };

std::string schema(Engine e) {
    std::string text = e == Engine::Postgres ? "TEXT COLLATE \"C\"" : "TEXT";
    std::string amount = e == Engine::Postgres ? "NUMERIC(18,4)" : "REAL";
    return "CREATE TABLE Kunden (Id INTEGER, Name " + text + ", Plz " + text + ", Betrag " +
           amount +
           ", Datum DATE);"
           "INSERT INTO Kunden VALUES (1, 'Müller', '10115', 10.5, '2005-01-01'), (2, 'MÜLLER', "
           "'1011', -2.25, NULL),"
           "(3, 'Meier', NULL, 3, '2008-12-31'), (4, 'Öztürk', '10115', 1.125, '2003-02-28'), (5, "
           "'O''Brien', 'a0', 0.1, '2004-06-30'),"
           "(6, '50%_Rabatt', 'Z9', 0.2, '2004-07-01'), (7, 'Zoë', NULL, 0.7, '2006-01-01');";
}

class EngineRecordset : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Sqlite) {
            fs::path file = m_dir.path() / "kunden.sqlite";
            fs::remove(file);
            SqliteConnection(file.string(), SqliteConnection::Mode::Create)
                .exec(schema(Engine::Sqlite));
            m_db = openDatabase("sqlite:" + file.string());
        } else {
            std::string conn = testing::PgTestServer::instance().createDatabase("kunden");
            PgConnection(conn, false).exec(schema(Engine::Postgres));
            m_db = openDatabase(conn);
        }
    }
    void TearDown() override { m_db.reset(); }
    std::vector<int64_t> ids(const std::string& sql, const char* field = "Id") {
        auto rs = m_db->OpenRecordset(sql);
        std::vector<int64_t> out;
        for (; !rs->IsEOF(); rs->MoveNext()) out.push_back(rs->Field(field).integer());
        rs->CloseMe();
        return out;
    }
    std::shared_ptr<hostapi::Database> m_db;
    testing::TempDir m_dir{"velmora-db-test"};
};

TEST_P(EngineRecordset, ReadsEveryValueKind) {
    auto rs = m_db->OpenRecordset("SELECT * FROM Kunden WHERE Id = 1 OR Id = 2 ORDER BY Id", 4);
    ASSERT_EQ(rs->RecordCount(), 2);
    // Field names are found whatever their letter case: the column is Id, asked for as id.
    EXPECT_EQ(rs->Field("id"), Value(int64_t{1}));
    EXPECT_EQ(rs->Field("NAME"), Value("Müller"));
    EXPECT_EQ(rs->Field("Betrag"), Value(10.5));
    // Day 38353 is 1 January 2005, the date stored for row 1; it corresponds to counting from 30
    // December 1899.
    EXPECT_EQ(rs->Field("Datum"), Value(DayNumber{38353}));
    rs->MoveNext();
    // A NULL reads as an empty Value, not as day 0.
    EXPECT_EQ(rs->Field("Datum"), Value());
    EXPECT_EQ(rs->Field("Betrag"), Value(-2.25));
}

TEST_P(EngineRecordset, LikeIgnoresLetterCaseUmlautsIncluded) {
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Name LIKE 'mü*' ORDER BY Id"),
              (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Name LIKE 'ö*' ORDER BY Id"),
              (std::vector<int64_t>{4}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Name LIKE '*ER' ORDER BY Id"),
              (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Name LIKE 'M??er' ORDER BY Id"),
              (std::vector<int64_t>{3}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Name LIKE 'o''b*' ORDER BY Id"),
              (std::vector<int64_t>{5}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Name LIKE '50%_*' ORDER BY Id"),
              (std::vector<int64_t>{6}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Name LIKE '5%*' ORDER BY Id"),
              (std::vector<int64_t>{}));  // % is a character
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Name LIKE 'zoë' ORDER BY Id"),
              (std::vector<int64_t>{7}));
}

// The address search compares a number or date column with LIKE by its text (its company id,
// its address id), as any other field.
TEST_P(EngineRecordset, LikeComparesTheTextOfNumbersAndDates) {
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Id LIKE '5*' ORDER BY Id"),
              (std::vector<int64_t>{5}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE [Id] NOT LIKE '?' OR Id LIKE '7' ORDER BY Id"),
              (std::vector<int64_t>{7}));
    EXPECT_EQ(
        ids("SELECT Id FROM Kunden WHERE (Id + 10) LIKE '1*' AND Datum LIKE '2004-0*' ORDER BY Id"),
        (std::vector<int64_t>{5, 6}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Betrag LIKE '1*' AND Name LIKE 'm*' ORDER BY Id"),
              (std::vector<int64_t>{1}));
}

TEST_P(EngineRecordset, OrdersPostalCodesByteWiseWithMissingOnesFirst) {
    EXPECT_EQ(ids("SELECT Id FROM Kunden ORDER BY Plz, Id"),
              (std::vector<int64_t>{3, 7, 2, 1, 4, 6, 5}));
    EXPECT_EQ(ids("SELECT Id FROM Kunden WHERE Plz BETWEEN '1' AND 'Z' ORDER BY Id"),
              (std::vector<int64_t>{1, 2, 4}));
    EXPECT_EQ(
        ids("SELECT Id FROM Kunden WHERE Datum BETWEEN #01/01/2005# AND #12/31/2008# ORDER BY Id"),
        (std::vector<int64_t>{1, 3, 7}));
}

TEST_P(EngineRecordset, GroupedRowsComeInGroupKeyOrderWithRoundedSums) {
    auto rs = m_db->OpenRecordset(
        "SELECT  Plz, ROUND(SUM(Betrag),4) AS SumAmount, COUNT(*) AS N FROM Kunden GROUP BY Plz");
    std::vector<std::pair<Value, Value>> rows;
    for (; !rs->IsEOF(); rs->MoveNext())
        rows.emplace_back(rs->Field("plz"), rs->Field("sumamount"));
    std::vector<std::pair<Value, Value>> expected = {{Value(), Value(3.7)},
                                                     {Value("1011"), Value(-2.25)},
                                                     {Value("10115"), Value(11.625)},
                                                     {Value("Z9"), Value(0.2)},
                                                     {Value("a0"), Value(0.1)}};
    EXPECT_EQ(rows, expected);
    ASSERT_TRUE(rs->FindFirst("Plz IS NULL"));
    EXPECT_EQ(rs->Field("N"), Value(int64_t{2}));
}

TEST_P(EngineRecordset, TopGivesAtMostThatManyRows) {
    EXPECT_EQ(ids("SELECT TOP 3 Id FROM Kunden ORDER BY Id DESC"), (std::vector<int64_t>{7, 6, 5}));
    EXPECT_EQ(ids("SELECT Top 200 [Id] FROM [Kunden] Order by Id"),
              (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_P(EngineRecordset, RefusedStatementsFailWithTheEngineMessage) {
    try {
        m_db->OpenRecordset("SELECT Nichtda FROM Kunden");
        FAIL();
    } catch (const Failure& f) {
        EXPECT_EQ(f.category(), FailureCategory::Database);
        EXPECT_EQ(f.number(), failure_number::kDatabase);
        EXPECT_NE(f.description().find("abgelehnt"), std::string::npos) << f.description();
        // The first letter is left out because PostgreSQL folds the unquoted name to nichtda,
        // while SQLite reports it as written.
        EXPECT_NE(f.description().find("ichtda"), std::string::npos) << f.description();
    }
    EXPECT_THROW(m_db->OpenRecordset("SELECT Id FROM Kunden WHERE Name = 'x"), Failure);
    // The connection is read-only: a statement that would write is refused.
    EXPECT_THROW(m_db->OpenRecordset("SELECT Id FROM Kunden; DROP TABLE Kunden"), Failure);
    // After the refusals the same connection must still work, and the table must still hold its
    // seven rows.
    EXPECT_EQ(ids("SELECT COUNT(*) AS N FROM Kunden", "N"), (std::vector<int64_t>{7}));
}

void PrintTo(Engine e, std::ostream* os) { *os << (e == Engine::Sqlite ? "Sqlite" : "Postgres"); }

INSTANTIATE_TEST_SUITE_P(Engines, EngineRecordset,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& caseInfo) {
                             return caseInfo.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace velmora::host

// ROUND worked out without the engine must be the engine's ROUND bit for bit wherever it answers,
// and statements rewritten to use it must give what the engine gives for the statements as
// written: compared here with SQLite's own round() on values at every boundary the quick way
// declines at, on random sums, and on grouped statements over a fixture whose sums lie on and
// next to halves.
#include "host/db/quick_round.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/db/dialect_translator.h"
#include "host/db/sqlite_connection.h"
#include "host/db/sqlite_database.h"
#include "session/failure.h"
#include "test_support/temp_dir.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// SQLite's own round(value, places), through a statement on a database of its own.
class EngineRound {
public:
    EngineRound() {
        sqlite3_open(":memory:", &m_db);
        sqlite3_prepare_v2(m_db, "SELECT round(?1, ?2)", -1, &m_st, nullptr);
    }
    ~EngineRound() {
        sqlite3_finalize(m_st);
        sqlite3_close(m_db);
    }
    double operator()(double value, int places) {
        sqlite3_bind_double(m_st, 1, value);
        sqlite3_bind_int(m_st, 2, places);
        EXPECT_EQ(sqlite3_step(m_st), SQLITE_ROW);
        const double r = sqlite3_column_double(m_st, 0);
        sqlite3_reset(m_st);
        return r;
    }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_st = nullptr;
};

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(QuickRound, AnswersOnlyWhereItIsTheEnginesRound) {
    EngineRound engine;
    struct Case {
        double value;
        int places;
        bool answered;
    };
    const Case cases[] = {
        {1234.5678, 4, true},
        {-1234.5678, 4, true},
        {1234.56781234, 4, true},
        {0.1 + 0.2, 2, true},
        {2.675, 2, false},  // stored a hair below the half: too near it to tell
        {2.6751, 2, true},
        {1.00005, 4, false},  // a half of the last decimal
        {0.125, 2, false},
        {std::nextafter(0.125, 1.0), 2, false},
        {0.00004, 4, false},  // rounds to zero: the engine decides its sign
        {-0.00004, 4, false},
        {0.0, 4, false},
        {-0.0, 4, false},
        {0.00006, 4, true},
        {879609302.2207, 4, true},   // just below 2^43 units of 10^-4
        {879609302.2209, 4, false},  // beyond them
        {1e300, 4, false},
        {INFINITY, 4, false},
        {-INFINITY, 4, false},
        {NAN, 4, false},
        {17.0, 1, true},
        {123.456, 0, false},  // places outside 1 .. 8
        {123.456, 9, false},
        {0.123456789, 8, true},
    };
    for (const Case& c : cases) {
        const std::optional<double> quick = quickRound(c.value, c.places);
        EXPECT_EQ(quick.has_value(), c.answered) << c.value << " to " << c.places;
        if (quick) {
            EXPECT_TRUE(sameBits(*quick, engine(c.value, c.places)))
                << c.value << " to " << c.places << ": " << *quick;
        }
    }
    EXPECT_TRUE(quickRoundAgreesWithEngine());
}

TEST(QuickRound, AgreesWithTheEngineOnRandomSumsAndBitPatterns) {
    EngineRound engine;
    std::mt19937_64 random(20261222);
    std::uniform_real_distribution<double> unit(-1, 1);
    size_t answered = 0, asked = 0;
    for (int i = 0; i < 200000; ++i) {
        const int places = i % 3 == 0 ? 4 : 1 + static_cast<int>(random() % 8);
        double v = 0;
        switch (i % 5) {
            case 0:  // a sum of prices in cents, as a grouping adds them up
                for (int k = static_cast<int>(random() % 40); k >= 0; --k)
                    v += static_cast<double>(random() % 100000) / 100.0;
                break;
            case 1:
                v = unit(random) * std::pow(10.0, static_cast<int>(random() % 14) - 5);
                break;
            case 2: {  // next to a half of the last decimal
                const double half =
                    (static_cast<double>(random() % 100000000) + 0.5) / std::pow(10.0, places);
                v = std::nextafter(half, (random() & 1) ? INFINITY : 0.0);
                if (random() & 1)
                    v += (static_cast<double>(random() % 41) - 20) * 1e-3 / std::pow(10.0, places);
                break;
            }
            case 3: {
                const uint64_t bits = random();
                std::memcpy(&v, &bits, sizeof v);
                break;
            }
            default:
                v = -static_cast<double>(random() % 1000000000000ULL) / std::pow(10.0, places);
        }
        const std::optional<double> quick = quickRound(v, places);
        if (i % 5 == 0) ++asked;
        if (!quick) continue;
        if (i % 5 == 0) ++answered;
        const double expected = engine(v, places);
        ASSERT_TRUE(sameBits(*quick, expected))
            << std::hexfloat << v << " to " << places << ": " << *quick << " vs " << expected;
    }
    // Sums of prices are what the export rounds: nearly all of them are answered.
    EXPECT_GT(answered * 10, asked * 9);
}

TEST(QuickRound, RewritesRoundedSumsOnlyWhereTheStatementStaysTheSame) {
    struct Case {
        const char* sql;
        const char* expected;  // null: unchanged
    };
    const Case cases[] = {
        {"SELECT a, ROUND(SUM(b),4) AS s FROM t GROUP BY a HAVING (ROUND(SUM(b),4)<>0)",
         "SELECT a, COALESCE(velmora_round(SUM(b), 4), ROUND(SUM(b),4)) AS s FROM t GROUP BY a "
         "HAVING (COALESCE(velmora_round(SUM(b), 4), ROUND(SUM(b),4))<>0) ORDER BY a"},
        {"SELECT round ( sum ( b ) , 2 ) AS s FROM t",
         "SELECT COALESCE(velmora_round(sum ( b ), 2), round ( sum ( b ) , 2 )) AS s FROM t"},
        // Without an alias the column would change its name.
        {"SELECT a, ROUND(SUM(b),4) FROM t GROUP BY a", nullptr},
        {"SELECT a, ROUND(SUM(b),4) + 1 AS s FROM t GROUP BY a", nullptr},
        {"SELECT a, (ROUND(SUM(b),4)) AS s FROM t GROUP BY a", nullptr},
        {"SELECT a FROM (SELECT a, ROUND(SUM(b),4) AS s FROM t GROUP BY a) WHERE s > 1", nullptr},
        {"SELECT a, ROUND(SUM(DISTINCT b),4) AS s FROM t GROUP BY a", nullptr},
        {"SELECT a, ROUND(SUM(t.b),4) AS s FROM t GROUP BY a", nullptr},
        {"SELECT a, ROUND(SUM(b),0) AS s FROM t GROUP BY a", nullptr},
        {"SELECT a, ROUND(SUM(b),9) AS s FROM t GROUP BY a", nullptr},
        {"SELECT a, ROUND(SUM(b),-1) AS s FROM t GROUP BY a", nullptr},
        {"SELECT a, ROUND(SUM(b)) AS s FROM t GROUP BY a", nullptr},
        {"SELECT a, ROUND(AVG(b),4) AS s FROM t GROUP BY a", nullptr},
        {"SELECT a, ROUND(SUM(b),4) AS s FROM t GROUP BY a EXCEPT SELECT 1, 2", nullptr},
        {"SELECT a FROM t WHERE ROUND(b, 4) > 1", nullptr},
        {"SELECT a, 'ROUND(SUM(b),4)' AS s FROM t", nullptr},
        {"SELECT a FROM t GROUP BY a ORDER BY ROUND(SUM(b),4)", nullptr},
    };
    for (const Case& c : cases) {
        const StatementModel m = StatementModel::parse(c.sql, SqlEngine::Sqlite);
        StatementModel::RenderOptions quick;
        quick.quickRound = true;
        EXPECT_EQ(m.render(quick), c.expected ? c.expected : m.render()) << c.sql;
    }
}

// Grouped statements with rounded sums, on and next to halves, in results and in HAVING: the same
// rows and bits with the quick rounding as without it.
TEST(QuickRound, RewrittenStatementsGiveTheEnginesResults) {
    const testing::TempDir dir{"velmora-round-test"};
    const std::string file = (dir.path() / "summen.sqlite").string();
    fs::remove(file);
    SqliteConnection(file, SqliteConnection::Mode::Create)
        .exec(
            "CREATE TABLE Posten (Id INTEGER PRIMARY KEY, Gruppe INTEGER, Betrag, Anzahl INTEGER);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)"
            " INSERT INTO Posten (Gruppe, Betrag, Anzahl) SELECT i % 211, (i * 7919 % 100000) / "
            "100.0 - 400, i % 7 FROM n;"
            "INSERT INTO Posten (Gruppe, Betrag, Anzahl) VALUES (500, 0.00005, 1), (501, -0.00005, "
            "1), (502, 0.00004, 0),"
            " (503, 1.00005, 2), (504, 2.675, 3), (505, NULL, NULL), (506, 'zwölf', 4), (507, "
            "'12.34565', 5),"
            " (508, 1e300, 6), (508, 1e300, 6), (509, 0.1, 1), (509, 0.2, 1), (509, -0.3, 1), "
            "(510, 9007199254740993, 1);");
    const char* statements[] = {
        "SELECT Gruppe, ROUND(SUM(Betrag),4) AS S, ROUND(SUM(Anzahl),2) AS A FROM Posten GROUP BY "
        "Gruppe "
        "HAVING (ROUND(SUM(Betrag),4)<>0) ORDER BY Gruppe",
        "SELECT Gruppe, ROUND(SUM(Betrag),2) AS S, ROUND(SUM(Anzahl),1) AS A FROM Posten GROUP BY "
        "Gruppe ORDER BY Gruppe",
        "SELECT Gruppe, ROUND(SUM(Betrag),8) AS S, ROUND(SUM(Anzahl),3) AS A FROM Posten GROUP BY "
        "Gruppe "
        "HAVING (ROUND(SUM(Betrag),8)<>0) ORDER BY S, Gruppe",
    };
    DatabaseOptions engineRounds;
    engineRounds.quickRound = false;
    engineRounds.groupHere = false;
    SqliteDatabase reference(file, engineRounds);
    SqliteDatabase quick(file);
    for (const char* sql : statements) {
        auto expected = reference.OpenRecordset(sql);
        auto got = quick.OpenRecordset(sql);
        ASSERT_EQ(got->RecordCount(), expected->RecordCount()) << sql;
        for (; !expected->IsEOF(); expected->MoveNext(), got->MoveNext()) {
            for (const char* field : {"Gruppe", "S", "A"}) {
                const Value e = expected->Field(field), g = got->Field(field);
                ASSERT_EQ(g.kind(), e.kind()) << sql << " " << field << " " << e.toText();
                if (e.kind() == Value::Kind::Double) {
                    EXPECT_TRUE(sameBits(g.real(), e.real()))
                        << sql << " " << field << " " << e.toText() << " / " << g.toText();
                } else {
                    EXPECT_EQ(g, e) << sql << " " << field;
                }
            }
        }
    }
    // A refused statement with a rounded sum fails with the engine's words for what was sent.
    const char* refused =
        "SELECT Gruppe, ROUND(SUM(Nichtda),4) AS S FROM Posten GROUP BY Gruppe HAVING "
        "(ROUND(SUM(Nichtda),4)<>0)";
    auto failureOf = [&](SqliteDatabase& db) {
        try {
            db.OpenRecordset(refused);
        } catch (const Failure& f) {
            return f.description();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failureOf(quick), failureOf(reference));
    EXPECT_NE(failureOf(quick).find("Nichtda"), std::string::npos);
}

}  // namespace
}  // namespace velmora::host

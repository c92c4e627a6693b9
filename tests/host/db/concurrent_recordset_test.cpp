// Statements read on connections and threads of their own: on both engines they give the rows,
// order, record counts and failures of statements read one after the other; a statement the
// engine refuses fails inside OpenRecordset; closing or dropping a record set early cancels its
// statement; no thread outlives its record set.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <filesystem>

#include "host/db/open_database.h"
#include "host/db/pg_connection.h"
#include "host/db/sqlite_connection.h"
#include "host/demo/demo_company.h"
#include "test_support/pg_test_server.h"
#include "test_support/temp_dir.h"
#include "test_support/threads.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using testing::threadCount;
// Checks concurrent reading through openDatabase against sequential reading on the same engine,
// for SQLite and PostgreSQL. ConcurrentRecordsets creates a small database for each test and looks
// at failures, cancelling and thread counts. ConcurrentDemo sends three related statements through
// both modes on generated data and compares what was read. Expected failures and demo rows come
// from the sequential run, so no engine's message text is fixed here. This enum is the parameter
// that selects location, schema and failing statement.
enum class Engine { Sqlite, Postgres };

// The result also becomes part of generated test names, so it must stay free of blanks and
// punctuation.
std::string engineName(Engine e) { return e == Engine::Sqlite ? "Sqlite" : "Postgres"; }

// Four times 3,000 rows cross-joined: a statement that does not end within any test's time.
constexpr const char* kEndless = "SELECT COUNT(*) AS N FROM Big a, Big b, Big c, Big d";

// Each engine gets the same rows. Kunden has umlauts and one NULL name, Big feeds kEndless, and
// Huge holds the largest 64-bit integer plus 1, so that arithmetic on it overflows.
std::string schema(Engine e) {
    if (e == Engine::Sqlite) {
        return "CREATE TABLE Kunden (Id INTEGER, Name TEXT);"
               "INSERT INTO Kunden VALUES (1, 'Müller'), (2, 'Meier'), (3, NULL), (4, 'Öztürk');"
               "CREATE TABLE Big (V INTEGER);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
               "INSERT INTO Big SELECT i FROM n;"
               "CREATE TABLE Huge (V INTEGER); INSERT INTO Huge VALUES (9223372036854775807), (1);";
    }
    // COLLATE "C" compares text by bytes, as SQLite does by default; otherwise the order of names
    // would depend on the server's locale.
    return "CREATE TABLE Kunden (Id INTEGER, Name TEXT COLLATE \"C\");"
           "INSERT INTO Kunden VALUES (1, 'Müller'), (2, 'Meier'), (3, NULL), (4, 'Öztürk');"
           "CREATE TABLE Big (V INTEGER); INSERT INTO Big SELECT generate_series(1, 3000);"
           "CREATE TABLE Huge (V BIGINT); INSERT INTO Huge VALUES (9223372036854775807), (1);";
}

// A statement each engine accepts and then fails while it runs.
std::string failingWhileRead(Engine e) {
    // The engines need different statements: PostgreSQL sums BIGINT as NUMERIC and would not
    // overflow, while SQLite turns an overflowing V + V into a floating-point number instead of
    // failing.
    return e == Engine::Sqlite ? "SELECT SUM(V) AS S FROM Huge"  // integer overflow
                               : "SELECT V + V AS S FROM Huge";  // bigint out of range
}

class ConcurrentRecordsets : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Sqlite) {
            fs::path file = m_dir.path() / "kunden.sqlite";
            fs::remove(file);
            // The creating connection is a temporary, destroyed at the end of this statement,
            // before a test opens the file through openDatabase.
            SqliteConnection(file.string(), SqliteConnection::Mode::Create)
                .exec(schema(Engine::Sqlite));
            m_location = "sqlite:" + file.string();
        } else {
            m_location = testing::PgTestServer::instance().createDatabase("concurrent");
            PgConnection(m_location, false).exec(schema(Engine::Postgres));
        }
    }
    void TearDown() override {}
    std::shared_ptr<hostapi::Database> open(bool concurrent, size_t connections = 4) {
        return openDatabase(m_location, DatabaseOptions{concurrent, connections});
    }
    // Runs f and hands back a copy of the Failure it throws. If nothing is thrown, the test is
    // marked failed but goes on with an Internal failure of number 0; exceptions of other types
    // pass through to GoogleTest.
    static Failure failureOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const Failure& e) {
            return e;
        }
        ADD_FAILURE() << "no failure";
        return Failure(FailureCategory::Internal, 0, "");
    }
    // Rewinds first, so it gives all rows wherever the record set stands. The statement must
    // select Name; a NULL name arrives as an empty Value.
    static std::vector<Value> names(hostapi::Recordset& rs) {
        std::vector<Value> out;
        for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) out.push_back(rs.Field("Name"));
        return out;
    }
    std::string m_location;
    // Holds the SQLite file. The databases are locals of the test bodies, so they are gone before
    // this member is destroyed.
    testing::TempDir m_dir{"velmora-concurrent-test"};
};

TEST_P(ConcurrentRecordsets, ARefusedStatementFailsInsideOpenRecordsetAsItDoesReadAtOnce) {
    auto concurrent = open(true);
    auto sequential = open(false);
    // An unknown column, an unknown table, an unterminated text and a GROUP BY without an
    // expression.
    for (const char* sql :
         {"SELECT Nichtda FROM Kunden", "SELECT Id FROM Fehlt",
          "SELECT Id FROM Kunden WHERE Name = 'x", "SELECT Id FROM Kunden GROUP BY"}) {
        Failure expected = failureOf([&] { sequential->OpenRecordset(sql); });
        // The record set is never accessed, so the failure has to come from opening it.
        Failure got = failureOf([&] { concurrent->OpenRecordset(sql); });
        EXPECT_EQ(got.description(), expected.description()) << sql;
        EXPECT_EQ(got.number(), expected.number()) << sql;
        EXPECT_EQ(got.category(), FailureCategory::Database) << sql;
    }
}

TEST_P(ConcurrentRecordsets, AFailureWhileReadingComesFirstAsItWouldOneAfterTheOther) {
    auto sequential = open(false);
    const std::string failing = failingWhileRead(GetParam());
    Failure expected = failureOf([&] { sequential->OpenRecordset(failing); });
    // Stops the test if the engine did not fail, since everything below is compared with this
    // failure.
    ASSERT_EQ(expected.category(), FailureCategory::Database);

    auto concurrent = open(true);
    {
        // The statement's own first access throws what reading it at once threw.
        auto rs = concurrent->OpenRecordset(failing);
        EXPECT_EQ(failureOf([&] { rs->IsEOF(); }).description(), expected.description());
        // The failure stays with the record set: a second access, through another method, throws
        // it again.
        EXPECT_EQ(failureOf([&] { rs->RecordCount(); }).description(), expected.description());
    }
    {
        // A statement opened after the failing one: its first access throws the earlier failure,
        // afterwards it serves its own rows.
        auto failed = concurrent->OpenRecordset(failing);
        auto later = concurrent->OpenRecordset("SELECT Name FROM Kunden ORDER BY Id");
        EXPECT_EQ(failureOf([&] { later->IsEOF(); }).description(), expected.description());
        EXPECT_EQ(later->RecordCount(), 4);
        EXPECT_EQ(names(*later),
                  (std::vector<Value>{Value("Müller"), Value("Meier"), Value(), Value("Öztürk")}));
    }
    {
        // A refused statement opened after the failing one: OpenRecordset throws the earlier
        // failure.
        auto failed = concurrent->OpenRecordset(failing);
        // The unknown column would give a description of its own. Read one after the other, the
        // second statement would never have been reached, hence the earlier failure wins.
        EXPECT_EQ(failureOf([&] {
                      concurrent->OpenRecordset("SELECT Nichtda FROM Kunden");
                  }).description(),
                  expected.description());
    }
}

TEST_P(ConcurrentRecordsets, ClosingOrDroppingEarlyCancelsAndFreesTheConnection) {
    // One connection: the statements after a cancelled one run on the very connection it used.
    auto db = open(true, 1);
    // Counted after the database is open, so threads that opening it may have started belong to
    // the baseline.
    const size_t before = threadCount();
    // 3,000 to the fourth power is 81 million million combinations, so a return from here shows
    // that opening does not wait for the result.
    auto endless = db->OpenRecordset(kEndless);
    endless->CloseMe();
    // Compared without waiting: the thread must have ended by the time CloseMe returns.
    EXPECT_EQ(threadCount(), before);
    EXPECT_EQ(failureOf([&] { endless->IsEOF(); }).number(), 3420);  // closed
    endless->CloseMe();                                              // twice is fine

    db->OpenRecordset(kEndless).reset();  // dropped unread
    EXPECT_EQ(threadCount(), before);

    // Could not be answered if a cancelled statement still occupied the only connection.
    // Descending Ids 4, 3, 2 give Öztürk, NULL and Meier.
    auto rs = db->OpenRecordset("SELECT Name FROM Kunden WHERE Id > 1 ORDER BY Id DESC");
    EXPECT_EQ(names(*rs), (std::vector<Value>{Value("Öztürk"), Value(), Value("Meier")}));

    if (GetParam() == Engine::Postgres) {
        // The server runs nothing of ours any more.
        PgConnection watcher(m_location, true);
        // The state filter is needed because an idle session still shows its last query. The pid
        // filter leaves out this query itself, whose own text contains the pattern it searches
        // for.
        PGresult* r = PQexec(watcher.handle(),
                             "SELECT COUNT(*) FROM pg_stat_activity WHERE state = 'active' AND "
                             "query ILIKE '%big a%' "
                             "AND pid <> pg_backend_pid()");
        ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK);
        EXPECT_STREQ(PQgetvalue(r, 0, 0), "0");
        PQclear(r);
    }
}

TEST_P(ConcurrentRecordsets, NoThreadOutlivesItsRecordset) {
    auto db = open(true);
    const size_t before = threadCount();
    {
        auto read = db->OpenRecordset("SELECT Name FROM Kunden ORDER BY Id");
        auto closed = db->OpenRecordset(kEndless);
        auto dropped = db->OpenRecordset(kEndless);
        // Opened last on purpose: ahead of the others, its failure would be thrown by their first
        // access, as the test above shows.
        auto failed = db->OpenRecordset(failingWhileRead(GetParam()));
        // Answered while the two endless statements opened after it are still unfinished, so a
        // record set does not wait for later ones.
        EXPECT_EQ(read->RecordCount(), 4);
        closed->CloseMe();
        dropped.reset();
        EXPECT_THROW(failed->IsEOF(), Failure);
        // The record sets still exist; only the rows of the one read are held.
        EXPECT_EQ(threadCount(), before);
    }
    {
        // Record sets nobody ever touched.
        auto a = db->OpenRecordset("SELECT Id FROM Kunden");
        // Nothing closes this one explicitly; its destructor alone has to cancel the statement, or
        // the scope would not end within the test's time.
        auto b = db->OpenRecordset(kEndless);
    }
    EXPECT_EQ(threadCount(), before);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Engine.
// Failure messages then show the name instead of a number.
void PrintTo(Engine e, std::ostream* os) { *os << engineName(e); }

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentRecordsets,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const auto& param) { return engineName(param.param); });

// The export's statements on the demo company, opened as the export opens them: the main and the
// class-amount statement back to back, the class list once the main rows were counted. Every
// field of every row, the record counts and the row writer's searches equal those of the same
// statements read one after the other.
struct DemoStatements {
    const char* name;
    // Order matters: main statement, class amounts, class list. The entry of fields at the same
    // index names the columns to read from each.
    std::vector<std::string> sql;
    std::vector<std::vector<std::string>> fields;
};

// Has no blank at either end, so the text joined to it must bring its own.
const std::string kWhere = "FROM Q9000_SalesStatistic WHERE (PrAmCompanyId = 1)";
// Drops groups whose sum rounds to zero at four decimals: 0.00004 goes, 0.00006 becomes 0.0001 and
// stays.
const std::string kHaving = " HAVING (ROUND(SUM(PrAmPriceEuro),4)<>0)";
// Date literals in Access style, month first. Neither engine accepts this form itself, so the
// statement has to be translated behind OpenRecordset.
const std::string kPeriod = " AND (SuPrPrintDate BETWEEN #01/01/2005# AND #12/31/2006#)";

// Built from the strings above during dynamic initialization, which follows the order of
// definition within a source file; those constants must stay above this table.
const DemoStatements kDemo[] = {
    {"ByPostalCode",
     {"SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz " + kWhere +
          " GROUP BY CompCurr2Symbol, AdrePlz " + kHaving + " ORDER BY AdrePlz",
      "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, "
      "PrAmProductClass " +
          kWhere + " GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass" + kHaving,
      "SELECT DISTINCT PrAmProductClass " + kWhere + " GROUP BY PrAmProductClass" + kHaving},
     {{"CompCurr2Symbol", "SumAmount", "AdrePlz"},
      {"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass"},
      {"PrAmProductClass"}}},
    {"PerOrderInAPeriod",
     {"SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, AdreSearchField "
      ", SuPrAddrId, SuPrProcessId " +
          kWhere + kPeriod +
          " GROUP BY CompCurr2Symbol, AdrePlz, AdreSearchField, SuPrAddrId, SuPrProcessId " +
          kHaving + " ORDER BY AdrePlz, SuPrProcessId",
      "SELECT  CompCurr2Symbol, ROUND(SUM(PrAmPriceEuro),4) AS SumAmount, AdrePlz, "
      "PrAmProductClass, AdreSearchField, SuPrAddrId, SuPrProcessId " +
          kWhere + kPeriod +
          " GROUP BY CompCurr2Symbol, AdrePlz, PrAmProductClass , AdreSearchField, SuPrAddrId, "
          "SuPrProcessId " +
          kHaving + " ORDER BY AdrePlz, SuPrProcessId",
      "SELECT DISTINCT PrAmProductClass " + kWhere + kPeriod + " GROUP BY PrAmProductClass" +
          kHaving},
     {{"CompCurr2Symbol", "SumAmount", "AdrePlz", "AdreSearchField", "SuPrAddrId", "SuPrProcessId"},
      {"CompCurr2Symbol", "SumAmount", "AdrePlz", "PrAmProductClass", "AdreSearchField",
       "SuPrAddrId", "SuPrProcessId"},
      {"PrAmProductClass"}}},
};

struct Read {
    // In the order of reading, not of the statements: class list, main rows, class amounts.
    std::vector<std::vector<std::vector<Value>>> rows;
    // Again an order of its own: main rows, class list, class amounts.
    std::vector<int32_t> counts;
    std::vector<Value> found;  // SumAmount at the first class row of each main row's key
    bool operator==(const Read&) const = default;
};

std::vector<std::vector<Value>> rowsOf(hostapi::Recordset& rs,
                                       const std::vector<std::string>& fields) {
    std::vector<std::vector<Value>> out;
    if (rs.RecordCount() == 0) return out;
    // Rewinding is essential, as callers pass record sets that stand at the end or on the last
    // search hit.
    for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
        std::vector<Value> row;
        for (const auto& f : fields) row.push_back(rs.Field(f));
        out.push_back(std::move(row));
    }
    return out;
}

Read readAsTheExportDoes(hostapi::Database& db, const DemoStatements& s) {
    Read r;
    auto main = db.OpenRecordset(s.sql[0]);
    auto cls = db.OpenRecordset(s.sql[1]);
    main->MoveLast();
    r.counts.push_back(main->RecordCount());
    // The loop over the main rows below does not rewind, so it depends on this step back from the
    // last row.
    main->MoveFirst();
    // Opened while main and cls are both still open, so with a single connection three open record
    // sets have to share it.
    auto list = db.OpenRecordset(s.sql[2]);
    r.rows.push_back(rowsOf(*list, s.fields[2]));
    r.counts.push_back(list->RecordCount());
    list->CloseMe();
    // The main statement by postal code has three fields, the one per order six, and only the
    // latter can be searched by process.
    const bool perOrder = s.fields[0].size() > 3;
    for (; !main->IsEOF(); main->MoveNext()) {
        Value plz = main->Field("AdrePlz");
        // NULL never equals anything in SQL, so it needs its own form. Postal code 10115 with
        // process 42 gives AdrePlz='10115' AND SuPrProcessId=42.
        std::string crit = plz.isNull() ? "AdrePlz IS NULL" : "AdrePlz='" + plz.text() + "'";
        if (perOrder) crit += " AND SuPrProcessId=" + main->Field("SuPrProcessId").toText();
        // A miss is recorded as an empty Value, which keeps one entry per main row and lets a
        // differing miss show up in the comparison.
        r.found.push_back(cls->FindFirst(crit) ? cls->Field("SumAmount") : Value());
    }
    r.rows.push_back(rowsOf(*main, s.fields[0]));
    r.rows.push_back(rowsOf(*cls, s.fields[1]));
    r.counts.push_back(cls->RecordCount());
    main->CloseMe();
    cls->CloseMe();
    return r;
}

struct DemoCase {
    Engine engine;
    // Four connections are enough for the three statements that are open together; one forces them
    // to share.
    size_t connections;
};

class ConcurrentDemo : public ::testing::TestWithParam<DemoCase> {
protected:
    // Generates each engine's database on first use and keeps its location in a static, so the
    // cases with four connections and with one read the same data. Both engines are generated with
    // the same arguments.
    static std::string location(Engine e) {
        static std::string sqlite, postgres;
        if (e == Engine::Sqlite && sqlite.empty()) {
            // Static, because the file must outlast this call and serve later tests.
            static const testing::TempDir dir{"velmora-concurrent-demo"};
            sqlite = "sqlite:" + (dir.path() / "demo.sqlite").string();
            demo::generate(sqlite, 8000, 3);
        }
        if (e == Engine::Postgres && postgres.empty()) {
            postgres = testing::PgTestServer::instance().createDatabase("concurrent_demo");
            demo::generate(postgres, 8000, 3);
        }
        return e == Engine::Sqlite ? sqlite : postgres;
    }
};

TEST_P(ConcurrentDemo, GivesTheRowsCountsAndSearchesOfReadingOneAfterTheOther) {
    const std::string where = location(GetParam().engine);
    // The reference reads one statement after the other and leaves every ORDER BY to the engine.
    auto sequential = openDatabase(where, DatabaseOptions{false, 1, false});
    auto concurrent = openDatabase(where, DatabaseOptions{true, GetParam().connections});
    for (const DemoStatements& s : kDemo) {
        Read expected = readAsTheExportDoes(*sequential, s);
        // Index 1 holds the main rows. Without this check, two empty results would pass as equal.
        ASSERT_FALSE(expected.rows[1].empty()) << s.name;
        Read got = readAsTheExportDoes(*concurrent, s);
        // Compared separately, although the next line covers the counts too, because a mismatch
        // here prints the numbers and not merely false.
        EXPECT_EQ(got.counts, expected.counts) << s.name;
        EXPECT_TRUE(got == expected) << s.name;
    }
}

void PrintTo(const DemoCase& c, std::ostream* os) {
    *os << engineName(c.engine) << " with " << c.connections << " connections";
}

INSTANTIATE_TEST_SUITE_P(Engines, ConcurrentDemo,
                         ::testing::Values(DemoCase{Engine::Sqlite, 4}, DemoCase{Engine::Sqlite, 1},
                                           DemoCase{Engine::Postgres, 4},
                                           DemoCase{Engine::Postgres, 1}),
                         [](const auto& param) {
                             // Gives names such as SqliteWith4Connections; engine and connection
                             // count together keep them unique, which GoogleTest requires.
                             return engineName(param.param.engine) + "With" +
                                    std::to_string(param.param.connections) + "Connections";
                         });

}  // namespace
}  // namespace velmora::host

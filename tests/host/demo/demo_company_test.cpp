/*
 * Generates demo company databases and checks what comes out: row counts and spreads,
 * repeatability by seed, refused sizes, the default location and creation on first use. The tests
 * share a fixture that turns file names into database locations inside a temporary directory and
 * reads single values back through openDatabase. A test therefore generates first, then opens the
 * same location and asks SQL questions of it. The last test uses the host to generate only, and
 * reads the file with the plain SQLite library, the sqlite3 shell and Python, comparing their
 * results.
 */
#include "host/demo/demo_company.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "host/db/open_database.h"
#include "session/failure.h"
#include "test_support/temp_dir.h"
#include "test_support/xls_readers.h"

namespace velmora::host::demo {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so no test relies on a database generated
// by another, though several use the name a.sqlite.
class DemoCompany : public ::testing::Test {
protected:
    std::string file(const std::string& name) { return "sqlite:" + (m_dir / name).string(); }
    // The statement must name its result column V, the one field read here. Without a row the
    // result is an empty Value, so a comparison with a number fails instead of reading past the
    // end.
    static Value scalar(hostapi::Database& db, const std::string& sql) {
        auto rs = db.OpenRecordset(sql);
        return rs->IsEOF() ? Value() : rs->Field("V");
    }
    // Must stay declared before m_dir, which is initialised from it: members are initialised in
    // the order of their declaration.
    testing::TempDir m_temp{"velmora-demo-gen"};
    const fs::path m_dir = m_temp.path();
};

// Takes 5000 positions with seed 3. The counts below are those of this size and seed; where the
// number depends on chance, the check gives a range.
TEST_F(DemoCompany, HoldsTheDataTheExportNeeds) {
    DemoSummary s = generate(file("a.sqlite"), 5000, 3);
    EXPECT_EQ(s.positions, 5000);
    auto db = openDatabase(file("a.sqlite"));
    // Both bounds are inclusive; equal bounds, such as 8 and 8 for the groups, demand an exact
    // count.
    struct Check {
        const char* what;
        const char* sql;
        int64_t min, max;
    };
    // The positions are counted in the view, not in their table: exactly 5000 means that its joins
    // neither drop a position nor repeat one. A minimum of 1 shows that a special case (no postal
    // code, no group, several groups) occurs at all. The date literals between # signs are the
    // host's SQL dialect, so these statements have to go through openDatabase.
    const Check checks[] = {
        {"companies", "SELECT COUNT(*) AS V FROM Company", 2, 2},
        {"groups", "SELECT COUNT(*) AS V FROM AddrGroups", 8, 8},
        {"named classes of company 1",
         "SELECT COUNT(*) AS V FROM ProduktKlassen WHERE PrKlCompId= 1 AND PrKlDescription <> ''",
         40, 40},
        {"classes of company 2", "SELECT COUNT(*) AS V FROM ProduktKlassen WHERE PrKlCompId= 2", 1,
         39},
        {"positions in the view", "SELECT COUNT(*) AS V FROM Q9000_SalesStatistic", 5000, 5000},
        {"credit notes", "SELECT COUNT(*) AS V FROM Q9000_SalesStatistic WHERE PrAmPriceEuro < 0",
         1, 2000},
        {"outside 2003..2008",
         "SELECT COUNT(*) AS V FROM Q9000_SalesStatistic WHERE SuPrPrintDate < #01/01/2003# OR "
         "SuPrPrintDate > #12/31/2008#",
         0, 0},
        {"customers without postal code",
         "SELECT COUNT(*) AS V FROM Q_Ansprechpartner WHERE AdrePLZ IS NULL AND AnspContactID=1", 1,
         100},
        {"main records", "SELECT COUNT(*) AS V FROM Q_Ansprechpartner WHERE AnspContactID=1", 60,
         1000},
        {"further contacts", "SELECT COUNT(*) AS V FROM Q_Ansprechpartner WHERE AnspContactID>1", 1,
         10000},
        {"customers in no group",
         "SELECT COUNT(*) AS V FROM Q_Ansprechpartner WHERE AnspContactID=1 AND AnspAddrId NOT IN "
         "(SELECT AdtGAddrId FROM AddrToGroups WHERE AdtGContactID=1)",
         1, 1000},
        {"customers in several groups",
         "SELECT COUNT(*) AS V FROM (SELECT AdtGAddrId FROM AddrToGroups WHERE AdtGContactID=1 "
         "GROUP BY AdtGAddrId HAVING COUNT(*) > 1) AS m",
         1, 1000},
        {"largest order",
         "SELECT MAX(N) AS V FROM (SELECT COUNT(*) AS N FROM SalesPositions GROUP BY "
         "PrAmProcessId) AS o",
         2, 10},
    };
    for (const Check& c : checks) {
        int64_t v = scalar(*db, c.sql).toInteger();
        EXPECT_GE(v, c.min) << c.what;
        EXPECT_LE(v, c.max) << c.what;
    }
    // The address view carries the contact's columns; the company's name comes from the join with
    // Company that the address search makes, so the view has no column of that name.
    auto rs = db->OpenRecordset(
        "SELECT * FROM Q_Ansprechpartner2 WHERE AdtCCompId = 1 ORDER BY AdreAddrId");
    for (const char* f : {"AdreAddrId", "AdreSearchField", "AnspName", "AnspVorname", "AdrePlz",
                          "AdreOrt", "AdreStrasse", "AnspContactID", "AdtCCompId", "AnspAddrId"})
        EXPECT_NO_THROW(rs->Field(f)) << f;
    EXPECT_THROW(rs->Field("CompDescription1"), Failure);
    // The pattern's wildcard is the asterisk of the host's SQL dialect, where plain SQLite would
    // expect a percent sign.
    rs = db->OpenRecordset(
        "SELECT Q_Ansprechpartner2.*, Company.CompDescription1 FROM Q_Ansprechpartner2 INNER JOIN "
        "Company "
        "ON Q_Ansprechpartner2.AdtCCompId = Company.CompCompId WHERE CompDescription1 LIKE "
        "'Velmora*'");
    // Stops the test here if the join finds nothing, so that the field below is read from an
    // actual row.
    ASSERT_FALSE(rs->IsEOF());
    EXPECT_EQ(rs->Field("CompDescription1"), Value("Velmora Bürobedarf GmbH"));
}

// The customers of a large company lie in thousands of postal codes of every zone, the busy
// codes of the cities far busier than the typical one; one in 33 has no code.
TEST_F(DemoCompany, SpreadsLargeCompaniesOverThePostalCodesOfAllZones) {
    // The customer count is the default for a million positions, but only kMinPositions are
    // generated: the spread over postal codes is a matter of the addresses, not of the positions.
    const int64_t customers = defaultCustomers(1000000);
    const DemoSummary s = generate(file("a.sqlite"), kMinPositions, 4, customers);
    EXPECT_EQ(s.customers, customers);
    auto db = openDatabase(file("a.sqlite"));
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) AS V FROM Addresses"), Value(customers));
    const int64_t codes =
        scalar(*db, "SELECT COUNT(DISTINCT AdrePlz) AS V FROM Addresses").toInteger();
    EXPECT_GE(codes, 5000);
    EXPECT_LE(codes, 9000);
    EXPECT_EQ(s.postalCodes, codes);
    // Adding 16 before the integer division rounds to the nearest whole number: 49 customers give
    // 65 / 33 = 1 without a code, 50 give 66 / 33 = 2.
    EXPECT_EQ(scalar(*db, "SELECT COUNT(*) AS V FROM Addresses WHERE AdrePlz IS NULL").toInteger(),
              (customers + 16) / 33);
    // Counts the rows that break the rule and expects none. The range is compared as text, in
    // which '1' also lies between '01000' and '99999', so the length is tested as well.
    EXPECT_EQ(scalar(*db,
                     "SELECT COUNT(*) AS V FROM Addresses WHERE AdrePlz IS NOT NULL AND "
                     "(LENGTH(AdrePlz) <> 5 OR "
                     "AdrePlz NOT BETWEEN '01000' AND '99999' OR AdreOrt IS NULL)"),
              Value(int64_t{0}));
    // Each zone (first digit) holds between 3 % and 20 % of the customers.
    auto zones = db->OpenRecordset(
        "SELECT SUBSTR(AdrePlz, 1, 1) AS Z, COUNT(*) AS N FROM Addresses WHERE AdrePlz IS NOT NULL "
        "GROUP BY SUBSTR(AdrePlz, 1, 1) ORDER BY SUBSTR(AdrePlz, 1, 1)");
    // Counts the rows and is at the same time the digit expected next. If zone 3 were missing, the
    // fourth row would bring "4" where "3" is expected; the final count of 10 catches zones
    // missing at the end.
    int zone = 0;
    for (; !zones->IsEOF(); zones->MoveNext(), ++zone) {
        EXPECT_EQ(zones->Field("Z"), Value(std::to_string(zone)));
        EXPECT_GE(zones->Field("N").toInteger(), customers * 3 / 100) << zone;
        EXPECT_LE(zones->Field("N").toInteger(), customers * 20 / 100) << zone;
    }
    EXPECT_EQ(zone, 10);
    const int64_t busiest = scalar(*db,
                                   "SELECT MAX(N) AS V FROM (SELECT COUNT(*) AS N FROM Addresses "
                                   "WHERE AdrePlz IS NOT NULL GROUP BY AdrePlz) AS c")
                                .toInteger();
    // The busiest code holds at least five times the average. Multiplying first loses less to
    // integer division: 20000 customers in 6000 codes give 100000 / 6000 = 16, whereas 5 * (20000
    // / 6000) would give 15.
    EXPECT_GE(busiest, 5 * customers / codes);
}

TEST_F(DemoCompany, IsTheSameForTheSameSeed) {
    generate(file("a.sqlite"), 2000, 11);
    generate(file("b.sqlite"), 2000, 11);
    generate(file("c.sqlite"), 2000, 12);
    // One number that depends on prices, product classes and the customers' postal codes together,
    // so a difference in any of these is likely to show. The code is compared as text: '50000'
    // comes after '5', and missing codes drop out.
    const char* sql =
        "SELECT ROUND(SUM(PrAmPriceEuro * PrAmProductClass),4) AS V FROM Q9000_SalesStatistic "
        "WHERE AdrePlz >= '5'";
    Value a = scalar(*openDatabase(file("a.sqlite")), sql);
    EXPECT_EQ(a, scalar(*openDatabase(file("b.sqlite")), sql));
    EXPECT_NE(a, scalar(*openDatabase(file("c.sqlite")), sql));
}

// Tries the values one step beyond each of the four limits.
TEST_F(DemoCompany, RefusesSizesOutsideItsRange) {
    struct Size {
        int64_t positions, customers;
    };
    for (const Size& size :
         {Size{kMinPositions - 1, 100}, Size{kMaxPositions + 1, 100},
          Size{kMinPositions, kMinCustomers - 1}, Size{kMinPositions, kMaxCustomers + 1}}) {
        EXPECT_THROW(generate(file("a.sqlite"), size.positions, 1, size.customers), Failure)
            << size.positions << " " << size.customers;
    }
    // A refused size must be noticed before the file is created; a file left by any of the four
    // calls would be found here.
    EXPECT_FALSE(fs::exists(m_dir / "a.sqlite"));
    // The limits themselves are allowed: both minimums together generate a database.
    EXPECT_EQ(generate(file("a.sqlite"), kMinPositions, 1, kMinCustomers).customers, kMinCustomers);
}

TEST_F(DemoCompany, DefaultPlaceFollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before the first setenv, which may invalidate the pointer from getenv. After that,
    // saved only tells whether the variable was set.
    std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
    EXPECT_EQ(defaultDemoLocation(), "sqlite:" + (m_dir / "velmora" / "demo.sqlite").string());
    // An empty value counts as not set, so the location falls back to .local/share.
    setenv("XDG_DATA_HOME", "", 1);
    EXPECT_NE(defaultDemoLocation().find("/.local/share/velmora/demo.sqlite"), std::string::npos);
    setenv("XDG_DATA_HOME", "relative/data", 1);  // ignored, as the host's configuration ignores it
    EXPECT_NE(defaultDemoLocation().find("/.local/share/velmora/demo.sqlite"), std::string::npos);
    // The environment belongs to the whole process, so later tests would see the changed value. A
    // variable that was not set is removed again, not left empty.
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(DemoCompany, IsCreatedOnFirstUseOnly) {
    // The directory "sub" does not exist yet, so the first call has to create it along with the
    // file.
    std::string where = "sqlite:" + (m_dir / "sub" / "demo.sqlite").string();
    ensureDemoDatabase(where);
    ASSERT_TRUE(fs::exists(m_dir / "sub" / "demo.sqlite"));
    // An unchanged modification time after the second call shows that the existing database was
    // not written again.
    auto firstWrite = fs::last_write_time(m_dir / "sub" / "demo.sqlite");
    ensureDemoDatabase(where);
    EXPECT_EQ(fs::last_write_time(m_dir / "sub" / "demo.sqlite"), firstWrite);
    EXPECT_EQ(scalar(*openDatabase(where), "SELECT COUNT(*) AS V FROM SalesPositions"),
              Value(int64_t{kDefaultPositions}));
}

// The company database is shared data: SQLite clients that know nothing of the host (the plain
// library, the sqlite3 shell, Python's sqlite3) read every table and view of it, ordered by each
// of its text columns.
TEST_F(DemoCompany, OtherSqliteClientsReadEveryTableAndViewOrderedByItsTexts) {
    // Ordering by text is the critical part: a column declared with a collation that only the host
    // registers would make SQLite refuse the statement in any other client.
    const fs::path path = m_dir / "a.sqlite";
    generate("sqlite:" + path.string(), kMinPositions, 5);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Steps through all rows, since an error may come up only while reading, and returns their
    // number. The error text is set only if the statement does not end with SQLITE_DONE.
    auto rowsOf = [&](const std::string& sql, std::string& error) {
        sqlite3_stmt* st = nullptr;
        int rows = 0, rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) ++rows;
        }
        // rc holds the failure of either the prepare or the last step. The message is fetched
        // before the statement is finalized, as later calls on the connection may replace it.
        if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return rows;
    };
    // Every table and view with its text columns (as PRAGMA table_info declares them).
    std::vector<std::string> statements;
    std::string error;
    std::vector<std::string> objects;
    {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') AND "
                           "name NOT LIKE 'sqlite_%' ORDER BY name",
                           -1, &st, nullptr);
        // The name is copied into a string at once: SQLite's text pointer is valid only until the
        // next step or the finalize.
        while (sqlite3_step(st) == SQLITE_ROW)
            objects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    for (const std::string& object : objects) {
        statements.push_back("SELECT COUNT(*) FROM \"" + object + "\"");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + object + "\")").c_str(), -1, &st, nullptr);
        // In the rows of table_info, column 1 is the name and column 2 the declared type. A view's
        // computed column has no declared type and gets no ORDER BY statement.
        while (sqlite3_step(st) == SQLITE_ROW) {
            const std::string column = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
            if (type && std::string(type) == "TEXT")
                statements.push_back("SELECT * FROM \"" + object + "\" ORDER BY \"" + column +
                                     "\"");
        }
        sqlite3_finalize(st);
    }
    // Guards the collection itself: with an empty or incomplete list, the loops below would pass
    // without having read these objects.
    for (const char* expected : {"SELECT * FROM \"Q_Ansprechpartner2\" ORDER BY \"AnspName\"",
                                 "SELECT * FROM \"Q_Ansprechpartner\" ORDER BY \"AnspName\"",
                                 "SELECT * FROM \"AddrGroups\" ORDER BY \"AdGrDescription\"",
                                 "SELECT * FROM \"Q9000_SalesStatistic\" ORDER BY \"AdrePlz\""})
        EXPECT_NE(std::find(statements.begin(), statements.end(), expected), statements.end())
            << expected;

    // The row counts in statement order, separated by spaces, just as Python prints them below. A
    // table of two rows with one text column adds "1 2": one row from its COUNT(*), two from the
    // ordered SELECT.
    std::string counts;
    for (const std::string& sql : statements) {
        const int rows = rowsOf(sql, error);
        EXPECT_EQ(error, "") << sql;
        counts += (counts.empty() ? "" : " ") + std::to_string(rows);
    }
    sqlite3_close(db);

    const fs::path script = m_dir / "statements.sql";
    {
        // The stream lives in its own block so that the file is flushed and closed before the
        // shell reads it.
        std::ofstream shell(script);
        // With .bail on the shell stops at the first error. The rows go to /dev/null; output is
        // switched back only for the closing marker, so the marker alone in the output means that
        // every statement ran and nothing was reported.
        shell << ".bail on\n.output /dev/null\n";
        for (const std::string& sql : statements) shell << sql << ";\n";
        shell << ".output stdout\nSELECT 'gelesen';\n";
    }
    const testing::CommandResult shell =
        testing::runCommand("sqlite3 -readonly " + testing::shellQuote(path.string()) + " < " +
                            testing::shellQuote(script.string()) + " 2>&1");
    EXPECT_EQ(shell.status, 0) << shell.out;
    EXPECT_EQ(shell.out, "gelesen\n");

    // One statement per line and no semicolon, because the Python script splits the file by lines
    // and executes each line on its own.
    const fs::path lines = m_dir / "statements.txt";
    {
        std::ofstream out(lines);
        for (const std::string& sql : statements) out << sql << "\n";
    }
    // The script stands in single quotes for the shell and therefore uses only double quotes
    // inside. fetchall reads each result to its end, so errors during stepping surface too.
    const testing::CommandResult python = testing::runCommand(
        testing::shellQuote(VELMORA_PYTHON) +
        " -c 'import sqlite3, sys; c = sqlite3.connect(\"file:\" + sys.argv[1] + \"?mode=ro\", "
        "uri=True); print(*[len(c.execute(s).fetchall()) for s in "
        "open(sys.argv[2]).read().splitlines()])' " +
        testing::shellQuote(path.string()) + " " + testing::shellQuote(lines.string()) + " 2>&1");
    EXPECT_EQ(python.status, 0) << python.out;
    // Python must find the same number of rows for each statement, in the same order, as the
    // library did above; print adds the newline.
    EXPECT_EQ(python.out, counts + "\n");
}

}  // namespace
}  // namespace velmora::host::demo

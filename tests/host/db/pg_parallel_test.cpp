// The server's own parallel workers on PostgreSQL: a parallel aggregate adds each group's rows in
// another order than a serial plan. On NUMERIC amounts that changes nothing, so the server may
// plan such a statement with workers, and its rows are those of a serial read; on floating
// amounts the sums would change in their last bits, so such a statement is always planned
// serially. The fixture's database makes parallel plans as cheap as they can be (the planner
// takes them for any table), and each group's floating amounts alternate between 1e16, 1 and
// -1e16, whose sum depends on the order they are added in.
#include <gtest/gtest.h>

#include "host/db/open_database.h"
#include "host/db/pg_connection.h"
#include "host/db/pg_database.h"
#include "test_support/pg_test_server.h"
#include "test_support/value_print.h"

namespace velmora::host {
namespace {

std::string database() {
    static const std::string location = [] {
        const std::string l = testing::PgTestServer::instance().createDatabase("parallel");
        PgConnection(l, false).exec(
            "ALTER DATABASE parallel SET parallel_setup_cost = 0;"
            "ALTER DATABASE parallel SET parallel_tuple_cost = 0;"
            "ALTER DATABASE parallel SET min_parallel_table_scan_size = 0;"
            "ALTER DATABASE parallel SET max_parallel_workers_per_gather = 4;"
            "CREATE TABLE Posten (Id INTEGER PRIMARY KEY, Gruppe INTEGER, Betrag NUMERIC(18,4),"
            " BetragF DOUBLE PRECISION);"
            "INSERT INTO Posten SELECT i, i % 7, CASE i % 3 WHEN 0 THEN 98765432109.8765 WHEN 1"
            " THEN 0.0001 ELSE -98765432109.8765 END + (i % 101) * 0.0103,"
            " CASE i % 3 WHEN 0 THEN 1e16 WHEN 1 THEN 1 ELSE -1e16 END + (i % 101) * 0.1"
            " FROM generate_series(1, 60000) AS i;"
            "ANALYZE Posten;");
        return l;
    }();
    return location;
}

// The same database in sessions whose plans are never parallel: the reference.
std::string serialSessions() {
    return database() + " options='-c max_parallel_workers_per_gather=0'";
}

std::vector<std::vector<Value>> allRows(const std::string& location, const std::string& sql,
                                        const std::vector<std::string>& fields) {
    DatabaseOptions whole;
    whole.parts = 1;
    auto db = openDatabase(location, whole);
    auto rs = db->OpenRecordset(sql);
    std::vector<std::vector<Value>> rows;
    for (; !rs->IsEOF(); rs->MoveNext()) {
        std::vector<Value> row;
        for (const auto& f : fields) row.push_back(rs->Field(f));
        rows.push_back(std::move(row));
    }
    return rows;
}

struct ParallelCase {
    const char* name;
    const char* sql;
    std::vector<std::string> fields;
    bool parallel;  // planned with workers
};

void PrintTo(const ParallelCase& c, std::ostream* os) { *os << c.name; }

const ParallelCase kCases[] = {
    {"NumericSums",
     "SELECT Gruppe, SUM(Betrag) AS S, COUNT(*) AS N FROM Posten GROUP BY Gruppe",
     {"Gruppe", "S", "N"},
     true},
    {"RoundedNumericSumsAsTheExportAsks",
     "SELECT Gruppe, ROUND(SUM(Betrag),4) AS S FROM Posten GROUP BY Gruppe HAVING "
     "(ROUND(SUM(Betrag),4)<>0) ORDER BY Gruppe",
     {"Gruppe", "S"},
     true},
    {"FloatingSums",
     "SELECT Gruppe, SUM(BetragF) AS S FROM Posten GROUP BY Gruppe",
     {"Gruppe", "S"},
     false},
    // One floating column beside exact ones: the whole statement is planned serially.
    {"FloatingBesideNumeric",
     "SELECT Gruppe, SUM(Betrag) AS S, MAX(BetragF) AS M FROM Posten GROUP BY Gruppe",
     {"Gruppe", "S", "M"},
     false},
};

class ParallelPlans : public ::testing::TestWithParam<ParallelCase> {};

TEST_P(ParallelPlans, AreTakenOnlyWhereTheRowsStayThoseOfASerialRead) {
    const ParallelCase& c = GetParam();
    const std::string plan = PgDatabase(database()).explainRead(c.sql);
    EXPECT_EQ(plan.find("Workers Planned") != std::string::npos, c.parallel) << plan;
    EXPECT_EQ(PgDatabase(serialSessions()).explainRead(c.sql).find("Workers Planned"),
              std::string::npos)
        << "the reference plans with workers";
    const auto expected = allRows(serialSessions(), c.sql, c.fields);
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_EQ(allRows(database(), c.sql, c.fields), expected);
}

INSTANTIATE_TEST_SUITE_P(Sums, ParallelPlans, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace velmora::host

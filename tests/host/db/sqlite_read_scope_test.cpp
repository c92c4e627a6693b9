// A connection handed back to its read scope stays open for the scope's next statement, and then
// in the pool: it keeps none of the pages it read meanwhile, and reads as before when it is taken
// again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "host/db/connection_pool.h"
#include "host/db/read_scope.h"
#include "host/db/sqlite_connection.h"
#include "host/db/sqlite_database.h"
#include "host/db/sqlite_read_scope.h"
#include "test_support/temp_dir.h"

namespace velmora::host {
namespace {

int cacheBytes(SqliteConnection& c) {
    int current = 0;
    int highest = 0;
    sqlite3_db_status(c.handle(), SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0);
    return current;
}

int64_t count(SqliteConnection& c) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(c.handle(), "SELECT COUNT(DISTINCT V) FROM T", -1, &statement, nullptr);
    const int64_t n =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return n;
}

TEST(SqliteReadScope, AConnectionHandedBackKeepsNoPagesAndReadsAsBefore) {
    testing::TempDir dir;
    const std::string path = (dir.path() / "rows.sqlite").string();
    // About 2.5 MB of rows: more than a connection's page cache holds.
    SqliteConnection(path, SqliteConnection::Mode::Create)
        .exec(
            "CREATE TABLE T (V TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
            "INSERT INTO T SELECT printf('%0120d', i) FROM n;");
    auto pool = ConnectionPool<SqliteConnection>::create(
        1, [&] { return SqliteDatabase::openReadConnection(path); });
    auto scope = ReadScope<SqliteConnection>::create(
        pool, sqliteScopeEntry(std::make_shared<SqliteStateWatch>(path)));

    auto lease = scope->acquire("rows");
    ASSERT_EQ(count(*lease), 20000);
    EXPECT_GT(cacheBytes(*lease), 1 << 20);
    SqliteConnection* used = &*lease;
    lease.end();

    auto again = scope->acquire("rows again");
    ASSERT_EQ(&*again, used);  // the scope's idle connection, in the same read transaction
    EXPECT_LT(cacheBytes(*again), 128 << 10);
    EXPECT_EQ(count(*again), 20000);
}

}  // namespace
}  // namespace velmora::host

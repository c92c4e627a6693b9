#pragma once
// The host database over an SQLite file: statements in the host's dialect are translated
// (dialect_translator.h), prepared at once and read whole into a MemoryRecordset, on a pooled
// read-only connection and a thread of their own (concurrent_recordset.h) unless the options say
// otherwise. Field values: INTEGER as whole numbers, REAL as floating numbers, TEXT as texts, and
// texts 'YYYY-MM-DD' of columns declared DATE as dates (day numbers). Every connection is
// read-only with SQLite's own settings (README.md, "Engine settings"). How a statement is
// read (as stated, or grouped without its order and sorted here) is the read planner's
// (sqlite_read_plan.h).

#include <memory>
#include <string>

#include "host/db/connection_pool.h"
#include "host/db/database_options.h"
#include "host/db/sqlite_connection.h"
#include "host/db/sqlite_read_plan.h"
#include "host/db/sqlite_read_scope.h"
#include "host/db/statement_order.h"
#include "session/host_api.h"

namespace velmora::host {

class SqliteDatabase : public hostapi::Database {
public:
    explicit SqliteDatabase(const std::string& path, DatabaseOptions options = {});
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql,
                                                      int type = 0) override;

    // Opens a read-only connection with the engine settings of this database.
    static std::unique_ptr<SqliteConnection> openReadConnection(const std::string& path);

    // How OpenRecordset reads `sql`: the plan the read of it ran by (SqliteRead::ran), read once
    // here; for tests and diagnostics.
    ReadPlan readPlan(const std::string& sql);

private:
    using Pool = ConnectionPool<SqliteConnection>;
    std::unique_ptr<hostapi::Recordset> open(const std::string& sql);
    // The read scope of the record sets open now (read_scope.h), or a new one.
    std::shared_ptr<ReadScope<SqliteConnection>> scope();

    DatabaseOptions m_options;
    std::shared_ptr<Pool> m_pool;
    std::shared_ptr<SqliteStateWatch> m_watch;
    CurrentReadScope<SqliteConnection> m_scope;
    StatementOrder m_order;
};

}  // namespace velmora::host

#pragma once
// The host database on a PostgreSQL server: statements in the host's dialect are translated
// (dialect_translator.h), prepared at once (so that a statement the server refuses fails inside
// OpenRecordset) and streamed row by row into a MemoryRecordset, on a pooled read-only connection
// and a thread of their own (concurrent_recordset.h) unless the options say otherwise; a
// statement closed early is cancelled with PQcancel. The statements read together (read_scope.h)
// read one snapshot: a session of the scope's own exports it (REPEATABLE READ, READ ONLY,
// pg_export_snapshot) and every session of the scope sets it (SET TRANSACTION SNAPSHOT), as
// parallel dumps do; that session is one beyond DatabaseOptions::connections. Field values: integer
// types as whole numbers, NUMERIC and floating types as floating numbers, DATE as dates (day
// numbers), boolean as Booleans, everything else as text. Every session is read-only.

#include <memory>
#include <string>

#include "host/db/connection_pool.h"
#include "host/db/database_options.h"
#include "host/db/pg_connection.h"
#include "host/db/read_scope.h"
#include "host/db/statement_order.h"
#include "session/host_api.h"

namespace velmora::host {

class PgDatabase : public hostapi::Database {
public:
    explicit PgDatabase(const std::string& connection, DatabaseOptions options = {});
    std::unique_ptr<hostapi::Recordset> OpenRecordset(const std::string& sql,
                                                      int type = 0) override;

    // The server's plan of `sql` read whole, as its read plans it (pg_parallel.h: serially where
    // a result column is floating): EXPLAIN ANALYZE's lines. For tests and diagnostics.
    std::string explainRead(const std::string& sql);

    // One statement's read on its thread (pg_database.cpp).
    struct StatementRead;

private:
    using Pool = ConnectionPool<PgConnection>;
    using Scope = ReadScope<PgConnection>;
    std::unique_ptr<hostapi::Recordset> open(const std::string& sql);

    DatabaseOptions m_options;
    std::shared_ptr<Pool> m_pool;
    CurrentReadScope<PgConnection> m_scope;
    StatementOrder m_order;
};

}  // namespace velmora::host

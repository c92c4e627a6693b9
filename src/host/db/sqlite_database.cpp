#include "host/db/sqlite_database.h"

#include "host/db/concurrent_recordset.h"
#include "host/db/memory_recordset.h"
#include "session/failure.h"

namespace velmora::host {

std::unique_ptr<SqliteConnection> SqliteDatabase::openReadConnection(const std::string& path) {
    // SQLite's own settings (README.md, "Engine settings"): no larger page cache, and no
    // memory-mapped reads (mmap_size stays 0), since a company file that another process
    // truncates or rewrites would end the whole host with SIGBUS; with read() it is an error of
    // the statement (tests/reliability, SqliteFault.OverwrittenOrEmptiedFileTakesTheErrorPath).
    return std::make_unique<SqliteConnection>(path, SqliteConnection::Mode::ReadOnly);
}

SqliteDatabase::SqliteDatabase(const std::string& path, DatabaseOptions options)
    : m_options(options),
      m_pool(Pool::create(
          options.concurrent ? options.connections : 1, [path] { return openReadConnection(path); },
          openReadConnection(path))),
      m_watch(std::make_shared<SqliteStateWatch>(path)) {}

std::shared_ptr<ReadScope<SqliteConnection>> SqliteDatabase::scope() {
    return m_scope.get(m_pool, [&] { return sqliteScopeEntry(m_watch); });
}

std::unique_ptr<hostapi::Recordset> SqliteDatabase::OpenRecordset(const std::string& sql, int) {
    try {
        return open(sql);
    } catch (...) {
        // A statement opened before this one that failed would have failed first.
        StatementOrder::rethrowFirstFailure(m_order.earlier());
        throw;
    }
}

ReadPlan SqliteDatabase::readPlan(const std::string& sql) {
    std::unique_ptr<SqliteRead> read = SqliteRead::prepare(sql, scope(), m_options);
    try {
        read->read();
    } catch (const Failure&) {
        // The way that failed is the one that ran.
    }
    return read->ran();
}

std::unique_ptr<hostapi::Recordset> SqliteDatabase::open(const std::string& sql) {
    std::shared_ptr<ReadScope<SqliteConnection>> scope = this->scope();
    std::shared_ptr<SqliteRead> job = SqliteRead::prepare(sql, scope, m_options);
    if (!m_options.concurrent) {
        auto rows = std::make_unique<MemoryRecordset>(job->read());
        rows->holdUntilClosed(std::move(scope));
        return rows;
    }

    // The load's reader owns the job, and with it the connection, until the load lets it go.
    StatementOrder::Earlier earlier = m_order.earlier();
    SqliteRead* reader = job.get();
    reader->waitForCompanions();
    auto load = std::make_shared<StatementLoad>([job = std::move(job)] { return job->read(); },
                                                [reader] { reader->interrupt(); },
                                                [reader] { reader->hurry(); });
    m_order.add(load);
    return std::make_unique<ConcurrentRecordset>(std::move(load), std::move(earlier),
                                                 std::move(scope));
}

}  // namespace velmora::host

#include "host/db/sqlite_database.h"

#include <sqlite3.h>

#include <cstring>

#include "host/db/concurrent_recordset.h"
#include "host/db/dialect_translator.h"
#include "host/db/memory_recordset.h"
#include "session/dates.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

// Engine settings of every connection; README.md ("Engine settings") gives the measurements.
constexpr const char* kReadSettings =
    // No memory-mapped reads (mmap_size stays 0): a company file that another process truncates
    // or rewrites would end the whole host with SIGBUS; with read() it is an error of the statement
    // (tests/reliability, SqliteFault.OverwrittenOrEmptiedFileTakesTheErrorPath).
    "PRAGMA cache_size = -65536;";    // 64 MiB: the sorts of large groupings stay in memory

bool isDateType(const char* declared) {
    if (!declared) return false;
    return strcasecmp(declared, "DATE") == 0;
}

// "YYYY-MM-DD" to a day number; false when the text is no such date.
bool isoDay(const unsigned char* p, int n, int32_t& day) {
    if (n != 10 || p[4] != '-' || p[7] != '-') return false;
    auto num = [&](int from, int len) {
        int v = 0;
        for (int i = from; i < from + len; ++i) {
            if (p[i] < '0' || p[i] > '9') return -1;
            v = v * 10 + (p[i] - '0');
        }
        return v;
    };
    dates::CivilDate d{num(0, 4), num(5, 2), num(8, 2)};
    if (d.year < 0 || d.month < 0 || d.day < 0 || !dates::isValidCivil(d)) return false;
    day = dates::dayNumberFromCivil(d);
    return true;
}

struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement prepare(SqliteConnection& connection, const std::string& translated, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), translated.c_str(), static_cast<int>(translated.size()), &s, &tail) != SQLITE_OK) {
        sqlite3_finalize(s);
        connection.fail("Die Datenbank hat die Anweisung abgelehnt (" + sql + ")");
    }
    return Statement(s);
}

// Steps the statement to its end; every row into the table.
RecordTable readRows(sqlite3_stmt* st, SqliteConnection& connection, const std::string& sql) {
    int columns = sqlite3_column_count(st);
    RecordTable table;
    std::vector<bool> dateColumn;
    for (int c = 0; c < columns; ++c) {
        table.addColumn(sqlite3_column_name(st, c));
        dateColumn.push_back(isDateType(sqlite3_column_decltype(st, c)));
    }
    for (;;) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) connection.fail("Die Anweisung kann nicht gelesen werden (" + sql + ")");
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: table.pushNull(c); break;
            case SQLITE_INTEGER: table.pushInteger(c, sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: table.pushDouble(c, sqlite3_column_double(st, c)); break;
            default: {
                const unsigned char* p = sqlite3_column_text(st, c);
                int n = sqlite3_column_bytes(st, c);
                int32_t day = 0;
                if (dateColumn[c] && isoDay(p, n, day)) table.pushDate(c, day);
                else table.pushText(c, std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
            }
            }
        }
        table.endRow();
    }
    table.shrink();
    return table;
}

}  // namespace

std::unique_ptr<SqliteConnection> SqliteDatabase::openReadConnection(const std::string& path) {
    auto c = std::make_unique<SqliteConnection>(path, SqliteConnection::Mode::ReadOnly);
    c->exec(kReadSettings);
    return c;
}

SqliteDatabase::SqliteDatabase(const std::string& path, DatabaseOptions options)
    : m_options(options),
      m_pool(Pool::create(options.concurrent ? options.connections : 1, [path] { return openReadConnection(path); },
                          openReadConnection(path))) {}

std::unique_ptr<hostapi::Recordset> SqliteDatabase::OpenRecordset(const std::string& sql, int) {
    try {
        return open(sql);
    } catch (...) {
        // A statement opened before this one that failed would have failed first.
        StatementOrder::rethrowFirstFailure(m_order.earlier());
        throw;
    }
}

std::unique_ptr<hostapi::Recordset> SqliteDatabase::open(const std::string& sql) {
    std::string translated = translateStatement(sql, SqlEngine::Sqlite);
    Pool::Lease lease = m_pool->acquire();
    Statement st = prepare(*lease, translated, sql);
    if (!m_options.concurrent) return std::make_unique<MemoryRecordset>(readRows(st.get(), *lease, sql));

    // The load's reader owns the job: the statement is finalized before its connection goes back
    // to the pool (members end in reverse order), both when the load lets the reader go.
    struct Job {
        Pool::Lease lease;
        Statement statement;
        std::string sql;
    };
    sqlite3* handle = lease->handle();
    auto job = std::make_shared<Job>(Job{std::move(lease), std::move(st), sql});
    StatementOrder::Earlier earlier = m_order.earlier();
    auto load = std::make_shared<StatementLoad>(
        [job = std::move(job)] { return readRows(job->statement.get(), *job->lease, job->sql); },
        [handle] { sqlite3_interrupt(handle); });
    m_order.add(load);
    return std::make_unique<ConcurrentRecordset>(std::move(load), std::move(earlier));
}

}  // namespace velmora::host

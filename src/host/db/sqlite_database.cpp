#include "host/db/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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

// A result column the rows are sorted by in memory, in place of the engine's ORDER BY.
struct SortKey {
    int column;
    bool descending;
};

// The result columns of `order` when the rows can be sorted in memory exactly as the engine's
// ORDER BY would sort them: each name is exactly one result column (letter case ignored, as the
// engine resolves an ORDER BY name against the result's names first), which comes straight from a
// table column of the BINARY collation not declared DATE (whose texts are read as dates).
// Anything else (an expression, another collation, a name found twice or not at all): nothing.
std::optional<std::vector<SortKey>> sortKeys(sqlite3* db, sqlite3_stmt* st, const std::vector<TranslatedStatement::OrderKey>& order) {
    const int columns = sqlite3_column_count(st);
    std::vector<SortKey> keys;
    for (const auto& key : order) {
        int found = -1;
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_stricmp(sqlite3_column_name(st, c), key.name.c_str()) != 0) continue;
            if (found >= 0) return std::nullopt;
            found = c;
        }
        if (found < 0 || isDateType(sqlite3_column_decltype(st, found))) return std::nullopt;
        const char* database = sqlite3_column_database_name(st, found);
        const char* table = sqlite3_column_table_name(st, found);
        const char* origin = sqlite3_column_origin_name(st, found);
        if (!database || !table || !origin) return std::nullopt;
        const char* collation = nullptr;
        if (sqlite3_table_column_metadata(db, database, table, origin, nullptr, &collation, nullptr, nullptr, nullptr) != SQLITE_OK ||
            !collation || sqlite3_stricmp(collation, "BINARY") != 0)
            return std::nullopt;
        keys.push_back(SortKey{found, key.descending});
    }
    return keys;
}

bool sameColumns(sqlite3_stmt* a, sqlite3_stmt* b) {
    const int columns = sqlite3_column_count(a);
    if (columns != sqlite3_column_count(b)) return false;
    for (int c = 0; c < columns; ++c) {
        if (std::strcmp(sqlite3_column_name(a, c), sqlite3_column_name(b, c)) != 0) return false;
    }
    return true;
}

void sortRows(RecordTable& table, const std::vector<SortKey>& keys) {
    std::vector<RecordTable::OrderColumn> columns;
    for (const SortKey& k : keys) columns.push_back(RecordTable::OrderColumn{static_cast<size_t>(k.column), k.descending});
    table.sortRows(columns);
}

// Steps the statement to its end; every row into the table. With `keys`, nothing when a key
// column holds a BLOB (which the table keeps as a text, and which the engine orders after texts).
std::optional<RecordTable> readRows(sqlite3_stmt* st, SqliteConnection& connection, const std::string& sql,
                                    const std::vector<SortKey>* keys = nullptr) {
    int columns = sqlite3_column_count(st);
    RecordTable table;
    std::vector<bool> dateColumn, keyColumn(static_cast<size_t>(columns), false);
    for (int c = 0; c < columns; ++c) {
        table.addColumn(sqlite3_column_name(st, c));
        dateColumn.push_back(isDateType(sqlite3_column_decltype(st, c)));
    }
    if (keys) for (const SortKey& k : *keys) keyColumn[static_cast<size_t>(k.column)] = true;
    for (;;) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) connection.fail("Die Anweisung kann nicht gelesen werden (" + sql + ")");
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: table.pushNull(c); break;
            case SQLITE_INTEGER: table.pushInteger(c, sqlite3_column_int64(st, c)); break;
            case SQLITE_FLOAT: table.pushDouble(c, sqlite3_column_double(st, c)); break;
            case SQLITE_BLOB:
                if (keyColumn[static_cast<size_t>(c)]) return std::nullopt;
                [[fallthrough]];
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
    if (keys) sortRows(table, *keys);
    table.shrink();
    return table;
}

// One statement prepared for reading. A grouped statement whose order the rows can be sorted by
// in memory is also prepared without that order: the engine can then often group the rows in the
// order it reads them instead of sorting all of them first, which on large groupings costs more
// than sorting the grouped rows here. The whole statement is prepared all the same, so that one
// the engine refuses still fails at once, and it is read instead when a key column turns out to
// hold a BLOB. Members end in reverse order: the statements are finalized before the connection
// they belong to goes back to the pool.
}  // namespace

struct PreparedRead {
    std::string sql;
    ConnectionPool<SqliteConnection>::Lease lease;
    Statement whole;
    Statement unordered;
    std::vector<SortKey> keys;

    RecordTable read() {
        if (unordered) {
            if (auto rows = readRows(unordered.get(), *lease, sql, &keys)) return std::move(*rows);
        }
        return std::move(*readRows(whole.get(), *lease, sql));
    }
};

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

std::shared_ptr<PreparedRead> SqliteDatabase::prepareRead(const std::string& sql) {
    const TranslatedStatement translated = translateStatementParts(sql, SqlEngine::Sqlite);
    auto job = std::make_shared<PreparedRead>();
    job->sql = sql;
    job->lease = m_pool->acquire();
    job->whole = prepare(*job->lease, translated.sql, sql);
    if (translated.unordered.empty() || !m_options.sortInMemory) return job;
    sqlite3* db = job->lease->handle();
    auto keys = sortKeys(db, job->whole.get(), translated.order);
    if (!keys) return job;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, translated.unordered.c_str(), static_cast<int>(translated.unordered.size()), &s, nullptr) == SQLITE_OK &&
        s && sameColumns(job->whole.get(), s)) {
        job->unordered.reset(s);
        job->keys = std::move(*keys);
    } else {
        sqlite3_finalize(s);
    }
    return job;
}

bool SqliteDatabase::sortsInMemory(const std::string& sql) { return prepareRead(sql)->unordered != nullptr; }

std::unique_ptr<hostapi::Recordset> SqliteDatabase::open(const std::string& sql) {
    std::shared_ptr<PreparedRead> job = prepareRead(sql);
    if (!m_options.concurrent) return std::make_unique<MemoryRecordset>(job->read());

    // The load's reader owns the job, and with it the connection, until the load lets it go.
    sqlite3* handle = job->lease->handle();
    StatementOrder::Earlier earlier = m_order.earlier();
    auto load = std::make_shared<StatementLoad>([job = std::move(job)] { return job->read(); },
                                                [handle] { sqlite3_interrupt(handle); });
    m_order.add(load);
    return std::make_unique<ConcurrentRecordset>(std::move(load), std::move(earlier));
}

}  // namespace velmora::host

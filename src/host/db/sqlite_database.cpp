#include "host/db/sqlite_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <cstring>
#include <optional>
#include <vector>

#include "host/db/concurrent_recordset.h"
#include "host/db/dialect_translator.h"
#include "host/db/memory_recordset.h"
#include "host/db/quick_round.h"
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

// Nice steps a statement yields while one opened before it still runs: at 5 steps the scheduler
// gives it about a third of the time of the one before. One step only, however many run: the
// thread keeps it for its whole read (an unprivileged thread cannot take it back), also against
// other programs.
constexpr int kYieldSteps = 5;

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

using Order = std::vector<RecordTable::OrderColumn>;

// The result columns of `order` when the rows can be sorted in memory exactly as the engine's
// ORDER BY would sort them: each name is exactly one result column (letter case ignored, as the
// engine resolves an ORDER BY name against the result's names first), which comes straight from a
// table column of the BINARY collation not declared DATE (whose texts are read as dates).
// Anything else (an expression, another collation, a name found twice or not at all): nothing.
std::optional<Order> sortKeys(sqlite3* db, sqlite3_stmt* st, const std::vector<TranslatedStatement::OrderKey>& order) {
    const int columns = sqlite3_column_count(st);
    Order keys;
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
        keys.push_back(RecordTable::OrderColumn{static_cast<size_t>(found), key.descending});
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

// The statement prepared, or null when the engine refuses it.
Statement tryPrepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    return Statement(s);
}

// The loops of the engine's plan for `sql` (EXPLAIN QUERY PLAN, a line each: which table, how
// searched), without the lines of temporary b-trees for sorting; set when such a line was there.
// Empty when the plan cannot be read.
std::string loopsOfPlan(sqlite3* db, const std::string& sql, bool* sorts = nullptr) {
    Statement plan = tryPrepare(db, "EXPLAIN QUERY PLAN " + sql);
    if (!plan) return {};
    std::string loops;
    while (sqlite3_step(plan.get()) == SQLITE_ROW) {
        const unsigned char* detail = sqlite3_column_text(plan.get(), 3);
        const std::string line = detail ? reinterpret_cast<const char*>(detail) : "";
        if (line.rfind("USE TEMP B-TREE", 0) == 0) {
            if (sorts) *sorts = true;
            continue;
        }
        loops += line + '\n';
    }
    return loops;
}

// The last group key that is a plain name of a whole-number result column (declared with INT):
// the key the rows are split by to be grouped in two halves.
std::optional<std::string> splitKey(sqlite3_stmt* st, const std::vector<std::string>& groupKeys) {
    for (auto it = groupKeys.rbegin(); it != groupKeys.rend(); ++it) {
        const std::string& key = *it;
        bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9');
        for (char c : key) plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
        if (!plain) continue;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const char* declared = sqlite3_column_decltype(st, c);
            if (sqlite3_stricmp(sqlite3_column_name(st, c), key.c_str()) == 0 && declared && strcasestr(declared, "INT"))
                return key;
        }
    }
    return std::nullopt;
}

// Steps the statement to its end; every row into the table. With `keys`, the rows sorted by them,
// and nothing when a key column holds a BLOB (which the table keeps as a text, and which the
// engine orders after texts) or when two rows are equal in every key: the engine's order of such
// rows is its own (an order key that names a result column standing for another column than the
// group key of that name leaves groups it does not tell apart).
std::optional<RecordTable> readRows(sqlite3_stmt* st, SqliteConnection& connection, const std::string& sql,
                                    const std::vector<RecordTable::OrderColumn>* keys = nullptr) {
    int columns = sqlite3_column_count(st);
    RecordTable table;
    std::vector<bool> dateColumn, keyColumn(static_cast<size_t>(columns), false);
    for (int c = 0; c < columns; ++c) {
        table.addColumn(sqlite3_column_name(st, c));
        dateColumn.push_back(isDateType(sqlite3_column_decltype(st, c)));
    }
    if (keys) for (const auto& k : *keys) keyColumn[k.column] = true;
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
    if (keys) {
        table.sortRows(*keys);
        if (table.hasNeighboursEqualIn(*keys)) return std::nullopt;
    }
    table.shrink();
    return table;
}

}  // namespace

// One statement prepared for reading. A grouped statement whose order the rows can be sorted by
// in memory is also prepared without that order (`first`): the engine can then often group the
// rows in the order it reads them instead of sorting all of them first, which on large groupings
// costs more than sorting the grouped rows here. Where it does group them as it reads them, the
// rows are split in two halves by a hash of a whole-number group key (`first` takes one, `second`
// on a connection of its own the other), read side by side, each sorted, and merged; every group
// lies wholly in one half, and each half runs the same plan, so its groups are summed from the same
// rows in the same order as the whole statement's. The whole statement is prepared all the same,
// so that one the engine refuses still fails at once, and it is read instead when a key column
// turns out to hold a BLOB. Members end in reverse order: the statements are finalized before the
// connections they belong to go back to the pool.
struct PreparedRead {
    std::string sql;
    ConnectionPool<SqliteConnection>::Lease lease;
    Statement whole;
    Statement first;
    Order order;
    ConnectionPool<SqliteConnection>::Lease secondLease;
    Statement second;

    RecordTable read() {
        if (second) {
            std::optional<RecordTable> secondRows;
            std::exception_ptr secondFailure;
            std::thread other([&] {
                try {
                    secondRows = readRows(second.get(), *secondLease, sql, &order);
                } catch (...) {
                    secondFailure = std::current_exception();
                }
            });
            std::optional<RecordTable> rows;
            try {
                rows = readRows(first.get(), *lease, sql, &order);
            } catch (...) {
                sqlite3_interrupt(secondLease->handle());
                other.join();
                throw;
            }
            other.join();
            if (secondFailure) std::rethrow_exception(secondFailure);
            if (rows && secondRows) {
                const size_t firstRun = rows->rowCount();
                rows->appendRows(*secondRows);
                secondRows.reset();
                rows->mergeRuns(firstRun, order);
                if (!rows->hasNeighboursEqualIn(order)) {
                    rows->shrink();
                    return std::move(*rows);
                }
            }
        } else if (first) {
            if (auto rows = readRows(first.get(), *lease, sql, &order)) return std::move(*rows);
        }
        return std::move(*readRows(whole.get(), *lease, sql));
    }

    void interrupt() const {
        sqlite3_interrupt(lease->handle());
        if (secondLease) sqlite3_interrupt(secondLease->handle());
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
    sqlite3* db = job->lease->handle();
    // A statement with quick rounding that the engine refuses is prepared as translated, so that
    // it fails with the engine's own words for what was sent.
    if (const std::string quick = engineText(translated.sql); quick != translated.sql) job->whole = tryPrepare(db, quick);
    if (!job->whole) job->whole = prepare(*job->lease, translated.sql, sql);
    if (translated.unordered.empty() || !m_options.sortInMemory) return job;
    auto keys = sortKeys(db, job->whole.get(), translated.order);
    if (!keys) return job;
    // The same loops as the whole statement, so that every group is summed in the same order.
    bool sorts = false;
    const std::string unorderedText = engineText(translated.unordered);
    const std::string loops = loopsOfPlan(db, unorderedText, &sorts);
    if (loops.empty() || loops != loopsOfPlan(db, translated.sql)) return job;
    job->order = std::move(*keys);
    // Where the engine sorts to group, halves would each do most of the work.
    if (!sorts && prepareHalves(*job, translated, loops)) return job;
    Statement unordered = tryPrepare(db, unorderedText);
    if (unordered && sameColumns(job->whole.get(), unordered.get())) job->first = std::move(unordered);
    return job;
}

bool SqliteDatabase::prepareHalves(PreparedRead& job, const TranslatedStatement& translated, const std::string& loops) {
    const auto key = splitKey(job.whole.get(), translated.groupKeys);
    if (!key) return false;
    auto secondLease = m_pool->tryAcquire();
    if (!secondLease) return false;
    sqlite3* db = job.lease->handle();
    // Whole numbers and their floating equals hash alike; "+" keeps the engine from an index.
    const std::string hash = "(+" + *key + " * 40503 % 65536 < 32768)";
    const std::string firstHalf = engineText(translated.restrictTo(hash + " IS TRUE"));
    const std::string secondHalf = engineText(translated.restrictTo(hash + " IS NOT TRUE"));
    if (loopsOfPlan(db, firstHalf) != loops || loopsOfPlan(secondLease->handle(), secondHalf) != loops) return false;
    Statement a = tryPrepare(db, firstHalf);
    Statement b = tryPrepare(secondLease->handle(), secondHalf);
    if (!a || !b || !sameColumns(job.whole.get(), a.get()) || !sameColumns(job.whole.get(), b.get())) return false;
    job.first = std::move(a);
    job.secondLease = std::move(secondLease);
    job.second = std::move(b);
    return true;
}

std::string SqliteDatabase::engineText(const std::string& translated) const {
    return m_options.quickRound ? withQuickRound(translated) : translated;
}

SqliteDatabase::ReadPlan SqliteDatabase::readPlan(const std::string& sql) {
    std::shared_ptr<PreparedRead> job = prepareRead(sql);
    return job->second ? ReadPlan::SortedInHalves : (job->first ? ReadPlan::Sorted : ReadPlan::AsStated);
}

std::unique_ptr<hostapi::Recordset> SqliteDatabase::open(const std::string& sql) {
    std::shared_ptr<PreparedRead> job = prepareRead(sql);
    if (!m_options.concurrent) return std::make_unique<MemoryRecordset>(job->read());

    // The load's reader owns the job, and with it the connection, until the load lets it go.
    StatementOrder::Earlier earlier = m_order.earlier();
    PreparedRead* reader = job.get();
    // A statement opened while others still run yields to them: the caller needs their rows first.
    bool running = false;
    for (const auto& w : earlier) {
        if (auto l = w.lock(); l && l->running()) running = true;
    }
    auto load = std::make_shared<StatementLoad>([job = std::move(job)] { return job->read(); },
                                                [reader] { reader->interrupt(); }, running ? kYieldSteps : 0);
    m_order.add(load);
    return std::make_unique<ConcurrentRecordset>(std::move(load), std::move(earlier));
}

}  // namespace velmora::host

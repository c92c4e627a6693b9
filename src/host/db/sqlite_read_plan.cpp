#include "host/db/sqlite_read_plan.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "host/db/dialect_translator.h"
#include "host/db/quick_round.h"
#include "host/db/sqlite_read_parts.h"
#include "host/db/statement_parts.h"
#include "session/dates.h"

namespace velmora::host {
namespace {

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

using Statement = SqliteStatement;

// Files a connection of a part may open: the database, its WAL and shared memory, and the
// temporary files of the engine's sort and of its temporary b-trees.
constexpr size_t kFilesPerConnection = 5;

// The page cache of a statement read whole on one connection, while it reads: a fortieth of the
// database, at least SQLite's default (2,000 KiB) and at most 8 MiB. README.md, "Engine
// settings", has what it gains and costs.
int wholeReadCacheKiB(uint64_t databaseBytes) {
    return static_cast<int>(std::clamp<uint64_t>(databaseBytes / 40 / 1024, 2000, 8192));
}

Statement prepareOrFail(SqliteConnection& connection, const std::string& translated,
                        const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), translated.c_str(),
                           static_cast<int>(translated.size()), &s, &tail) != SQLITE_OK) {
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
std::optional<Order> sortKeys(sqlite3* db, sqlite3_stmt* st,
                              const std::vector<StatementModel::OrderKey>& order) {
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
        if (sqlite3_table_column_metadata(db, database, table, origin, nullptr, &collation, nullptr,
                                          nullptr, nullptr) != SQLITE_OK ||
            !collation || sqlite3_stricmp(collation, "BINARY") != 0)
            return std::nullopt;
        keys.push_back(RecordTable::OrderColumn{static_cast<size_t>(found), key.descending});
    }
    return keys;
}

// True where the rows of the grouping cannot tie in `order` (sortKeys): every group key is a
// plain name whose result column is that name itself, written without AS, so that the sort keys
// hold every group key and two groups, which differ in one, differ there. Where a group key's
// name stands for a result column of another value (`SELECT Firma AS Plz ... GROUP BY Plz`), the
// groups the sort keys do not tell apart are ordered by the engine alone: such a statement is
// read as stated, decided here before anything is read.
bool groupsDifferInTheSortKeys(sqlite3_stmt* st, const StatementModel& model) {
    const std::vector<std::string> plain = model.resultColumnNames();
    const int columns = sqlite3_column_count(st);
    if (plain.size() != static_cast<size_t>(columns)) return false;
    for (const std::string& key : model.groupKeyNames()) {
        if (key.empty()) return false;
        const int c = keyranges::onlyColumnNamed(
            columns, [&](int i) { return sqlite3_column_name(st, i); }, key);
        if (c < 0 || sqlite3_stricmp(plain[static_cast<size_t>(c)].c_str(), key.c_str()) != 0)
            return false;
    }
    return true;
}

bool sameColumns(sqlite3_stmt* a, sqlite3_stmt* b) {
    const int columns = sqlite3_column_count(a);
    if (columns != sqlite3_column_count(b)) return false;
    for (int c = 0; c < columns; ++c) {
        if (std::strcmp(sqlite3_column_name(a, c), sqlite3_column_name(b, c)) != 0) return false;
    }
    return true;
}

// The last group key that is a plain name of a whole-number result column (declared with INT):
// the key the rows are split by to be grouped in two halves.
std::optional<std::string> halvesKey(sqlite3_stmt* st, const std::vector<std::string>& groupKeys) {
    for (auto it = groupKeys.rbegin(); it != groupKeys.rend(); ++it) {
        const std::string& key = *it;
        bool plain = !key.empty() && !(key[0] >= '0' && key[0] <= '9');
        for (char c : key)
            plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '_');
        if (!plain) continue;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const char* declared = sqlite3_column_decltype(st, c);
            if (sqlite3_stricmp(sqlite3_column_name(st, c), key.c_str()) == 0 && declared &&
                strcasestr(declared, "INT"))
                return key;
        }
    }
    return std::nullopt;
}

// Steps the statement to its end (`stepped`: the code of a first step already taken); every row
// into the table. With `keys`, the rows sorted by them (no two rows tie in them:
// groupsDifferInTheSortKeys), and nothing when a key column holds a BLOB (which the table keeps
// as a text, and which the engine orders after texts).
std::optional<RecordTable> readRows(sqlite3_stmt* st, SqliteConnection& connection,
                                    const std::string& sql,
                                    const std::vector<RecordTable::OrderColumn>* keys = nullptr,
                                    int stepped = 0) {
    int columns = sqlite3_column_count(st);
    RecordTable table;
    std::vector<bool> dateColumn, keyColumn(static_cast<size_t>(columns), false);
    for (int c = 0; c < columns; ++c) {
        table.addColumn(sqlite3_column_name(st, c));
        dateColumn.push_back(isDateType(sqlite3_column_decltype(st, c)));
    }
    if (keys)
        for (const auto& k : *keys) keyColumn[k.column] = true;
    for (;;) {
        const int rc = stepped ? std::exchange(stepped, 0) : sqlite3_step(st);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW)
            connection.fail("Die Anweisung kann nicht gelesen werden (" + sql + ")");
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL:
                    table.pushNull(c);
                    break;
                case SQLITE_INTEGER:
                    table.pushInteger(c, sqlite3_column_int64(st, c));
                    break;
                case SQLITE_FLOAT:
                    table.pushDouble(c, sqlite3_column_double(st, c));
                    break;
                case SQLITE_BLOB:
                    if (keyColumn[static_cast<size_t>(c)]) return std::nullopt;
                    [[fallthrough]];
                default: {
                    const unsigned char* p = sqlite3_column_text(st, c);
                    int n = sqlite3_column_bytes(st, c);
                    int32_t day = 0;
                    if (dateColumn[c] && isoDay(p, n, day))
                        table.pushDate(c, day);
                    else
                        table.pushText(c, std::string_view(reinterpret_cast<const char*>(p),
                                                           static_cast<size_t>(n)));
                }
            }
        }
        table.endRow();
    }
    if (keys) {
        table.sortRows(*keys);
    }
    table.shrink();
    return table;
}

// True when the statement has sorted rows so far (for a grouping: before its first row).
bool hasSorted(sqlite3_stmt* st) { return sqlite3_stmt_status(st, SQLITE_STMTSTATUS_SORT, 0) > 0; }

}  // namespace

// The statement without its order, its rows sorted here by `order` (`statement`, on the read's
// own connection); with `firstHalf` (on that connection) and `secondHalf` (on `secondLease`,
// leased when the halves are read) as well, read in two halves by a hash of a whole-number group
// key where the engine groups `statement` as it reads. Members end in reverse order: each
// statement is finalized before its connection goes back to the pool.
struct SqliteSortedHere {
    Statement statement;
    Order order;
    Statement firstHalf;
    std::string secondHalfSql;
    SqliteRead::Pool::Lease secondLease;
    Statement secondHalf;
    int firstStep = 0;  // the code of the first step of `statement`, once taken
};

// The statement read in parts by ranges of one of its keys (statement_parts.h): the keys it may
// be split by, best first, and what a part is rendered from.
struct SqliteKeyRangeParts {
    std::vector<SqliteRangeKey> keys;
    std::optional<StatementModel> model;
    bool quick = false;
    size_t most = 1;
    uint64_t bytesPerPart = 0;
    size_t processors = 0;  // DatabaseOptions::processors
};

// What one read holds: the statement as stated (`whole`) on the read's own connection, the way
// it is read sorted here, and the way it is read in parts by key ranges. Members end in reverse
// order: the statements are finalized before the connections they belong to go back to the pool.
struct SqliteRead::Statements {
    std::string sql;
    std::shared_ptr<Pool> pool;  // the read scope: first to come, last to go
    Pool::Lease lease;
    Statement whole;
    SqliteSortedHere sorted;
    SqliteKeyRangeParts inParts;
    Plan ran = Plan::AsStated;  // the way read() took last (the one that gave the rows)
    keyranges::PartInterrupts partInterrupts;

    // The statement in parts by ranges of the first range key whose sample makes more than one,
    // side by side on connections of their own, each read as the whole statement would be (sorted
    // here where `sorted` holds the statement without its order); nothing where fewer than two
    // parts can be had or the parts' rows do not make the statement's order.
    std::optional<RecordTable> readInKeyRanges();
    size_t partsWanted() const {
        return inParts.bytesPerPart
                   ? keyranges::partsForSize(inParts.most, sqliteFileBytes(lease->handle()),
                                             inParts.bytesPerPart)
                   : inParts.most;
    }

    void interruptParts() {
        sqlite3_interrupt(lease->handle());
        partInterrupts.interruptAll();
    }

    // Takes the first step of the statement without its order: the engine's grouping sorts before
    // it gives a row.
    bool groupsAsItReads() {
        if (!sorted.firstStep) sorted.firstStep = sqlite3_step(sorted.statement.get());
        return sorted.firstStep == SQLITE_ROW && !hasSorted(sorted.statement.get());
    }

    // A connection of the scope for the second half, and the half prepared on it; false where
    // none is to be had now.
    bool leaseSecondHalf() {
        try {
            sorted.secondLease = pool->tryAcquire();
        } catch (...) {
            return false;  // the engine cannot open one
        }
        if (!sorted.secondLease) return false;
        sorted.secondHalf = tryPrepare(sorted.secondLease->handle(), sorted.secondHalfSql);
        return sorted.secondHalf && sameColumns(whole.get(), sorted.secondHalf.get());
    }

    // Both halves side by side, merged; nothing when a half holds what the sort cannot take,
    // or when a half sorted to group (so its rows reached the sums in another order): seen at
    // the first steps, before the rows are read, or after them where a sort came later.
    std::optional<RecordTable> readSortedHalves() {
        // A grouping that sorts does so before its first row: each half's first step tells,
        // before the rows are read, whether its plan is that of the whole.
        const int firstStep = sqlite3_step(sorted.firstHalf.get());
        const int secondStep = sqlite3_step(sorted.secondHalf.get());
        auto stepped = [](int rc) { return rc == SQLITE_ROW || rc == SQLITE_DONE; };
        if (stepped(firstStep) && stepped(secondStep) &&
            (hasSorted(sorted.firstHalf.get()) || hasSorted(sorted.secondHalf.get()))) {
            sqlite3_reset(sorted.firstHalf.get());
            sqlite3_reset(sorted.secondHalf.get());
            return std::nullopt;
        }
        std::optional<RecordTable> secondRows;
        std::exception_ptr secondFailure;
        std::thread other([&] {
            try {
                secondRows = readRows(sorted.secondHalf.get(), *sorted.secondLease, sql,
                                      &sorted.order, secondStep);
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
        std::optional<RecordTable> rows;
        try {
            rows = readRows(sorted.firstHalf.get(), *lease, sql, &sorted.order, firstStep);
        } catch (...) {
            sqlite3_interrupt(sorted.secondLease->handle());
            other.join();
            throw;
        }
        other.join();
        if (secondFailure) std::rethrow_exception(secondFailure);
        if (!rows || !secondRows || hasSorted(sorted.firstHalf.get()) ||
            hasSorted(sorted.secondHalf.get()))
            return std::nullopt;
        const size_t firstRun = rows->rowCount();
        rows->appendRows(*secondRows);
        secondRows.reset();
        rows->mergeRuns(firstRun, sorted.order);
        rows->shrink();
        return rows;
    }
};

namespace {

// The SQLite side of reading one statement in parts (statement_parts.h): ranges from a sample
// of the key's table column on the statement's own connection, each part the statement narrowed
// to its range, prepared on a connection of the read scope.
class SqlitePartReader final : public keyranges::PartReader {
public:
    explicit SqlitePartReader(SqliteRead::Statements& s) : m_s(s) {}

    size_t chooseRanges(size_t count) override {
        for (const auto& k : m_s.inParts.keys) {
            m_ranges = SqliteKeyRanges::sample(m_s.lease->handle(), k, count);
            if (m_ranges.parts() > 1) {
                m_key = &k;
                if (m_parts.size() < m_ranges.parts()) m_parts.resize(m_ranges.parts());
                return m_ranges.parts();
            }
        }
        return 1;
    }
    bool leaseConnection(size_t index) override {
        try {
            m_parts[index].connection = m_s.pool->tryAcquire();
        } catch (...) {
            // No connection to be had (the engine cannot open one).
        }
        return static_cast<bool>(m_parts[index].connection);
    }
    bool preparePart(size_t index) override {
        Statement& st = m_parts[index].statement;
        sqlite3* db = connection(index).handle();
        if (index > 0 && wholePlan()) {
            // Seeking its range by an index, where that leaves the plan the whole statement's.
            const std::string seeking = text(m_ranges.condition(m_key->name, index, true));
            const auto plan =
                sqlitePlan(db, seeking, [&](sqlite3_stmt* s) { return m_ranges.bind(s, index); });
            if (plan && sqliteSeeksInThePlan(*m_wholePlan, *plan, m_key->column)) {
                st = tryPrepare(db, seeking);
                if (st && sameColumns(m_s.whole.get(), st.get()) && m_ranges.bind(st.get(), index))
                    return true;
            }
        }
        st = tryPrepare(db, text(m_ranges.condition(m_key->name, index)));
        return st && sameColumns(m_s.whole.get(), st.get()) && m_ranges.bind(st.get(), index);
    }
    std::optional<RecordTable> readPart(size_t index) override {
        return readRows(m_parts[index].statement.get(), connection(index), m_s.sql,
                        m_s.sorted.statement ? &m_s.sorted.order : nullptr);
    }
    void interruptPart(size_t index) override { sqlite3_interrupt(connection(index).handle()); }
    const std::vector<size_t>& leadingColumns() const override { return m_key->leading; }
    bool descending() const override { return m_key->descending; }

private:
    SqliteConnection& connection(size_t index) {
        return index ? *m_parts[index].connection : *m_s.lease;
    }
    // The statement as a part reads it, narrowed by `condition`.
    std::string text(std::string condition) const {
        return m_s.inParts.model->render({.order = !m_s.sorted.statement,
                                          .condition = std::move(condition),
                                          .quickRound = m_s.inParts.quick});
    }
    // The plan of the statement as a part reads it, without a range: asked once.
    const SqlitePlan* wholePlan() {
        if (!m_wholeAsked) {
            m_wholeAsked = true;
            m_wholePlan = sqlitePlan(m_s.lease->handle(), text({}));
        }
        return m_wholePlan ? &*m_wholePlan : nullptr;
    }
    // Members end in reverse order: each statement before its connection.
    struct Part {
        SqliteRead::Pool::Lease connection;
        Statement statement;
    };
    SqliteRead::Statements& m_s;
    const SqliteRangeKey* m_key = nullptr;
    SqliteKeyRanges m_ranges;
    std::vector<Part> m_parts;
    bool m_wholeAsked = false;
    std::optional<SqlitePlan> m_wholePlan;
};

}  // namespace

std::optional<RecordTable> SqliteRead::Statements::readInKeyRanges() {
    SqlitePartReader reader(*this);
    return keyranges::readInParts(reader, partsWanted(), inParts.processors, kFilesPerConnection,
                                  partInterrupts);
}

SqliteRead::SqliteRead() : m_s(std::make_unique<Statements>()) {}
SqliteRead::~SqliteRead() = default;

std::unique_ptr<SqliteRead> SqliteRead::prepare(const std::string& sql, std::shared_ptr<Pool> scope,
                                                const DatabaseOptions& options) {
    const StatementModel model = StatementModel::parse(sql, SqlEngine::Sqlite);
    std::unique_ptr<SqliteRead> read(new SqliteRead);
    Statements& s = *read->m_s;
    s.sql = sql;
    s.pool = std::move(scope);
    Pool& pool = *s.pool;
    s.lease = pool.acquire(sql);
    sqlite3* db = s.lease->handle();
    const bool quick = options.quickRound && quickRoundAgreesWithEngine();
    auto text = [&](bool order, std::string condition = {}) {
        return model.render(
            {.order = order, .condition = std::move(condition), .quickRound = quick});
    };
    const std::string translated = model.render();
    // A statement with quick rounding that the engine refuses is prepared as translated, so that
    // it fails with the engine's own words for what was sent.
    if (const std::string rounded = text(true); rounded != translated)
        s.whole = tryPrepare(db, rounded);
    if (!s.whole) s.whole = prepareOrFail(*s.lease, translated, sql);

    // The engine plans the loops of a grouping for the GROUP BY, taking the directions of an
    // ORDER BY of as many items, and no longer sorts the grouped rows when the ORDER BY is the
    // GROUP BY itself. Without such an ORDER BY the statement without its order is planned as the
    // whole one, so every group is summed from the same rows in the same order.
    if (!model.grouped() || model.hasTop() || !model.plainClauses()) return read;
    if (options.parts > 1) {
        s.inParts.keys = sqliteRangeKeys(s.whole.get(), model);
        s.inParts.model = model;
        s.inParts.quick = quick;
        s.inParts.most = std::min(options.parts, pool.limit());
        s.inParts.bytesPerPart = options.bytesPerPart;
        s.inParts.processors = options.processors;
    }
    if (!options.sortInMemory || model.orderIsTheGrouping()) return read;
    const auto orderKeys = model.orderKeys();
    if (!orderKeys) return read;
    const std::vector<std::string> groupKeys = model.groupKeyNames();
    if (orderKeys->size() == groupKeys.size()) {
        for (const auto& key : *orderKeys) {
            if (key.descending) return read;
        }
    }
    auto keys = sortKeys(db, s.whole.get(), *orderKeys);
    if (!keys || !groupsDifferInTheSortKeys(s.whole.get(), model)) return read;
    Statement unordered = tryPrepare(db, text(false));
    if (!unordered || !sameColumns(s.whole.get(), unordered.get())) return read;
    s.sorted.statement = std::move(unordered);
    s.sorted.order = std::move(*keys);

    // Halves: split by a hash of the last group key declared as a whole number, so that each
    // group lies wholly in one half; "+" keeps the engine from an index for the condition, and
    // whole numbers and their floating equals hash alike.
    // The second half's connection is leased only when the halves are read.
    const auto key = halvesKey(s.whole.get(), groupKeys);
    if (!key || pool.limit() < 2) return read;
    const std::string hash = "(+" + *key + " * 40503 % 65536 < 32768)";
    Statement a = tryPrepare(db, text(false, hash + " IS TRUE"));
    if (!a || !sameColumns(s.whole.get(), a.get())) return read;
    s.sorted.firstHalf = std::move(a);
    s.sorted.secondHalfSql = text(false, hash + " IS NOT TRUE");
    return read;
}

SqliteRead::Plan SqliteRead::ran() const { return m_s->ran; }

// Each way below that does not give its rows (a BLOB in a key column, found only as the rows are
// read; parts whose leading keys vary) hands over to the next, and what it read is lost; rows
// that could tie in the sort keys are decided as stated in prepare(), and a half that sorts to
// group is seen at its first step, before its rows are read.
// What a fallback costs where it happens, measured once on the per-order class amounts of
// 1,000,000 positions with a BLOB class in the positions of the last document, which that
// document's rows bring last (`velmora_db_bench --benchmark_filter=BM_Fallback`, best of three,
// wall time at a load of about 9): in parts, then the rest 2.49 s; halves, then the rest 2.39 s;
// sorted here, then as stated 2.05 s; as stated alone 1.26 s. So the fallback from parts costs
// 0.10 s (the parts are read side by side), from halves 0.34 s, from the sort here 0.79 s; a BLOB
// met sooner costs less.
RecordTable SqliteRead::read() {
    Statements& s = *m_s;
    if (!s.inParts.keys.empty()) {
        s.ran = Plan::InParts;
        if (auto rows = s.readInKeyRanges()) return std::move(*rows);
    }
    // Not in parts: a page cache sized for the database, for what the statement's inner loops
    // look up on its own connection (README.md, "Engine settings"); the halves, which read in
    // the order of the file, keep the default.
    std::optional<SqliteCacheSize> cache;
    cache.emplace(s.lease->handle(), wholeReadCacheKiB(sqliteFileBytes(s.lease->handle())));
    if (s.sorted.statement) {
        // Halves only where the engine groups as it reads: where it sorts to group, each half
        // would cost most of the whole.
        if (s.sorted.firstHalf && s.groupsAsItReads() && s.leaseSecondHalf()) {
            cache.reset();
            sqlite3_reset(s.sorted.statement.get());
            s.sorted.firstStep = 0;
            keyranges::PartInterrupts::ClearOnExit forget{s.partInterrupts};
            s.partInterrupts.add([h = s.sorted.secondLease->handle()] { sqlite3_interrupt(h); });
            s.ran = Plan::SortedInHalves;
            if (auto rows = s.readSortedHalves()) return std::move(*rows);
        }
    }
    if (s.sorted.statement) {
        s.ran = Plan::Sorted;
        if (auto rows = readRows(s.sorted.statement.get(), *s.lease, s.sql, &s.sorted.order,
                                 std::exchange(s.sorted.firstStep, 0)))
            return std::move(*rows);
    }
    s.ran = Plan::AsStated;
    return std::move(*readRows(s.whole.get(), *s.lease, s.sql));
}

void SqliteRead::interrupt() const { m_s->interruptParts(); }

}  // namespace velmora::host

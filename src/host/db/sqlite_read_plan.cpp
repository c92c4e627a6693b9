#include "host/db/sqlite_read_plan.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "host/db/dialect_translator.h"
#include "host/db/quick_round.h"
#include "host/db/sqlite_grouping.h"
#include "host/db/sqlite_read_parts.h"
#include "host/db/read_plan.h"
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

// The order of a grouped statement prepared as `st` by which its rows can be sorted here
// exactly as the engine orders them (sortKeys, groupsDifferInTheSortKeys); nothing otherwise.
std::optional<Order> exactOrder(sqlite3* db, sqlite3_stmt* st, const StatementModel& model) {
    const auto orderKeys = model.orderKeys();
    if (!orderKeys || !groupsDifferInTheSortKeys(st, model)) return std::nullopt;
    return sortKeys(db, st, *orderKeys);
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

// Steps the statement to its end; every row into the table, with `keys` sorted by them (no two
// rows tie in them: groupsDifferInTheSortKeys). A BLOB is kept as one (RecordTable::pushBlob), so
// the sort puts it after the texts, as the engine does.
RecordTable readRows(sqlite3_stmt* st, SqliteConnection& connection, const std::string& sql,
                     const Order* keys) {
    int columns = sqlite3_column_count(st);
    RecordTable table;
    std::vector<bool> dateColumn;
    for (int c = 0; c < columns; ++c) {
        table.addColumn(sqlite3_column_name(st, c));
        dateColumn.push_back(isDateType(sqlite3_column_decltype(st, c)));
    }
    for (;;) {
        const int rc = sqlite3_step(st);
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
                case SQLITE_BLOB: {
                    const void* p = sqlite3_column_blob(st, c);
                    table.pushBlob(
                        c, std::string_view(static_cast<const char*>(p),
                                            static_cast<size_t>(sqlite3_column_bytes(st, c))));
                    break;
                }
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
    if (keys) table.sortRows(*keys);
    table.shrink();
    return table;
}

// True where the program the engine compiled for `sql` sorts (SqlitePlan::sorts): for a
// statement without an ORDER BY, a grouping that sorts before its first row, whose rows reach
// the sums in the sorter's order, not the reading's. True also where the program cannot be had.
bool programSorts(sqlite3* db, const std::string& sql) {
    const std::optional<SqlitePlan> plan = sqlitePlan(db, sql);
    return !plan || plan->sorts;
}

// The engine sorts the rows to group them (EXPLAIN QUERY PLAN).
bool groupsBySorting(const SqlitePlan& plan) {
    for (const std::string& line : plan.lines) {
        if (line == "USE TEMP B-TREE FOR GROUP BY") return true;
    }
    return false;
}

// The same loops in the same order over the same tables and indexes in the same directions; the
// engine's temporary b-trees for a grouping, a DISTINCT or an order aside.
bool sameLoops(const SqlitePlan& a, const SqlitePlan& b) {
    auto loops = [](const SqlitePlan& plan) {
        std::vector<std::string> lines;
        for (const std::string& line : plan.lines) {
            if (line.rfind("USE TEMP B-TREE", 0) != 0) lines.push_back(line);
        }
        return lines;
    };
    return a.backwards == b.backwards && loops(a) == loops(b);
}

}  // namespace

// What one read holds: the statement as stated (`whole`) on the read's own connection; where its
// rows can be sorted here, the statement without its order (`unordered`) and the order (`order`,
// which also merges parts); what its renderings are made from; and the plans, best first.
// Members end in reverse order: the statements are finalized before the connections they belong
// to go back to the pool.
struct SqliteRead::Statements {
    std::string sql;
    std::shared_ptr<Pool> pool;  // the read scope: first to come, last to go
    Pool::Lease lease;
    Statement whole;
    Statement unordered;
    Order order;
    std::optional<StatementModel> model;
    bool quick = false;
    std::vector<SqliteRangeKey> rangeKeys;
    std::string halvesHash;  // the condition of the first half; the second is its negation
    std::vector<ReadPlan> plans;
    uint64_t bytesPerPart = 0;
    size_t processors = 0;  // DatabaseOptions::processors
    ReadPlan ran;
    keyranges::PartInterrupts partInterrupts;
    // Grouped here (sqlite_grouping.h): the grouping, the columns of its rows (the group keys,
    // then the summed name) and their rendering prepared on the read's own connection, the
    // result's column names; the member of another statement's reading whose groups this one
    // is answered from.
    std::optional<StatementModel::HostGrouping> grouping;
    std::vector<std::string> scanColumns;
    Statement scan;
    std::vector<std::string> names;
    std::optional<SqliteSharedGroups::Taken> taken;
    // The reading of the rows this statement shares with others of the scope (it runs it as
    // member 0), the members it serves (those the engine would read by the scan's loops), and
    // whether it waits for statements to join before it starts.
    std::shared_ptr<SqliteSharedGroups::Scan> rowsScan;
    size_t member = 0;
    struct Served {
        size_t member;
        StatementModel::HostGrouping grouping;
        std::vector<std::string> names;
        Order order;
    };
    std::vector<Served> served;
    bool deferred = false;
    std::atomic<bool> interrupted{false};

    std::string render(bool withOrder, std::string condition = {}) const {
        return model->render(
            {.order = withOrder, .condition = std::move(condition), .quickRound = quick});
    }
    std::string renderScan(std::string condition = {}) const {
        return model->render(
            {.order = false, .condition = std::move(condition), .columns = scanColumns});
    }
    // The rendering of `plan`'s rows, narrowed by `condition`.
    std::string renderFor(const ReadPlan& plan, std::string condition = {}) const {
        return plan.grouping == ReadPlan::Grouping::Here
                   ? renderScan(std::move(condition))
                   : render(!plan.sortedHere, std::move(condition));
    }
};

namespace {

// Files a connection of a rendering may open: the database, its WAL and shared memory, and the
// temporary files of the engine's sort and of its temporary b-trees.
constexpr size_t kFilesPerConnection = 5;

// The page cache of a statement read whole on one connection, while it reads: a fortieth of the
// database, at least SQLite's default (2,000 KiB) and at most 8 MiB. README.md, "Engine
// settings", has what it gains and costs.
int wholeReadCacheKiB(uint64_t databaseBytes) {
    return static_cast<int>(std::clamp<uint64_t>(databaseBytes / 40 / 1024, 2000, 8192));
}

// The SQLite side of the renderings of one read: the statement as prepared, or narrowed to a hash
// half or a key range (its ranges from a sample of the key's table column on the statement's own
// connection), each but the first prepared on a connection of the read scope.
class SqliteRenderings final : public RenderingReader {
public:
    // `databaseBytes`: the size of the company's database file (sqliteFileBytes), asked once.
    SqliteRenderings(SqliteRead::Statements& s, uint64_t databaseBytes)
        : m_s(s), m_databaseBytes(databaseBytes) {}

    size_t chooseRanges(size_t most) override {
        for (const auto& k : m_s.rangeKeys) {
            m_ranges = SqliteKeyRanges::sample(m_s.lease->handle(), k, most);
            if (m_ranges.parts() > 1) {
                m_key = &k;
                return m_ranges.parts();
            }
        }
        return 1;
    }
    ReadPlan::Join rangesJoin() const override {
        return m_key->leading.empty() ? ReadPlan::Join::InOrder : ReadPlan::Join::Merged;
    }
    bool leaseConnection(size_t index) override {
        if (m_parts.size() <= index) m_parts.resize(index + 1);
        if (m_parts[index].connection) return true;
        try {
            m_parts[index].connection = m_s.pool->tryAcquire();
        } catch (...) {
            // No connection to be had (the engine cannot open one).
        }
        return static_cast<bool>(m_parts[index].connection);
    }
    bool prepareRendering(const ReadPlan& plan, size_t index) override {
        if (m_parts.size() <= index) m_parts.resize(index + 1);
        Statement& st = m_parts[index].statement;
        sqlite3_stmt* like =
            plan.grouping == ReadPlan::Grouping::Here ? m_s.scan.get() : m_s.whole.get();
        switch (plan.split) {
            case ReadPlan::Split::None:
                return true;  // prepared with the read
            case ReadPlan::Split::Halves:
                st = tryPrepare(
                    connection(index).handle(),
                    m_s.render(false, m_s.halvesHash + (index ? " IS NOT TRUE" : " IS TRUE")));
                return st && sameColumns(like, st.get());
            case ReadPlan::Split::KeyRanges: {
                sqlite3* db = connection(index).handle();
                if (index > 0 && wholePlan(plan)) {
                    // Seeking its range by an index, where that leaves the plan the whole's.
                    const std::string seeking =
                        m_s.renderFor(plan, m_ranges.condition(m_key->name, index, true));
                    const auto narrowed = sqlitePlan(
                        db, seeking, [&](sqlite3_stmt* s) { return m_ranges.bind(s, index); });
                    if (narrowed && sqliteSeeksInThePlan(*m_wholePlan, *narrowed, m_key->column)) {
                        st = tryPrepare(db, seeking);
                        if (st && sameColumns(like, st.get()) && m_ranges.bind(st.get(), index))
                            return true;
                    }
                }
                st = tryPrepare(db, m_s.renderFor(plan, m_ranges.condition(m_key->name, index)));
                return st && sameColumns(like, st.get()) && m_ranges.bind(st.get(), index);
            }
        }
        return false;
    }
    RecordTable readRendering(const ReadPlan& plan, size_t index) override {
        const bool here = plan.grouping == ReadPlan::Grouping::Here;
        sqlite3_stmt* st = plan.split != ReadPlan::Split::None ? m_parts[index].statement.get()
                           : here                              ? m_s.scan.get()
                           : plan.sortedHere                   ? m_s.unordered.get()
                                                               : m_s.whole.get();
        // Read whole on its own connection: a page cache sized for the database, for what the
        // statement's inner loops look up (README.md, "Engine settings"); halves and parts, which
        // read beside each other, keep the default.
        std::optional<SqliteCacheSize> cache;
        if (plan.split == ReadPlan::Split::None)
            cache.emplace(connection(index).handle(), wholeReadCacheKiB(m_databaseBytes));
        if (here) return groupHere(st, index);
        return readRows(st, connection(index), m_s.sql, plan.sortedHere ? &m_s.order : nullptr);
    }
    // The groups of the renderings grouped here, one after the other (each group lies wholly in
    // one rendering).
    std::vector<SqliteGroups> takeGroups() {
        std::vector<SqliteGroups> all;
        for (Part& part : m_parts) {
            // Parts leased for a plan that gave way hold no groups.
            if (part.groups.empty()) continue;
            if (all.empty()) {
                all = std::move(part.groups);
                continue;
            }
            for (size_t g = 0; g < all.size(); ++g) {
                all[g].keys.appendRows(part.groups[g].keys);
                all[g].sums.insert(all[g].sums.end(), part.groups[g].sums.begin(),
                                   part.groups[g].sums.end());
            }
            part.groups.clear();
        }
        return all;
    }
    // The rows of served member `i` (> 0), its parts' rows merged by its order.
    RecordTable takeRows(size_t i) {
        RecordTable all;
        std::vector<size_t> runEnds;
        for (Part& part : m_parts) {
            if (part.rows.size() <= i) continue;
            if (runEnds.empty())
                all = std::move(part.rows[i]);
            else
                all.appendRows(part.rows[i]);
            part.rows[i] = RecordTable();
            runEnds.push_back(all.rowCount());
        }
        if (runEnds.size() > 1) all.mergeRuns(runEnds, m_s.served[i].order);
        all.shrink();
        return all;
    }
    void interruptRendering(size_t index) override {
        sqlite3_interrupt(connection(index).handle());
    }
    const Order& order() const override { return m_s.order; }
    bool descending() const override { return m_key && m_key->descending; }
    const std::vector<size_t>& leadingColumns() const override { return kNone; }

private:
    SqliteConnection& connection(size_t index) {
        return index ? *m_parts[index].connection : *m_s.lease;
    }
    // Groups the rows by the keys of every member served, and makes each one's rows of them,
    // sorted, on this part's thread; the rows of this statement (member 0).
    RecordTable groupHere(sqlite3_stmt* st, size_t index) {
        SqliteConnection& c = connection(index);
        const SqliteSharedGroups::Scan& scan = *m_s.rowsScan;
        std::vector<std::vector<size_t>> groupings;
        for (const auto& served : m_s.served) groupings.push_back(scan.members[served.member].keys);
        Part& part = m_parts[index];
        part.groups =
            groupRows(st, scan.columns.size(), !m_s.grouping->summed.empty(), groupings,
                      [&] { c.fail("Die Anweisung kann nicht gelesen werden (" + m_s.sql + ")"); });
        part.rows.clear();
        for (size_t i = 0; i < m_s.served.size(); ++i) {
            const auto& served = m_s.served[i];
            RecordTable rows =
                groupedResult(part.groups[i], served.grouping, served.names, c.handle(), m_s.quick);
            rows.sortRows(served.order);
            rows.shrink();
            part.rows.push_back(std::move(rows));
        }
        return std::move(part.rows.front());
    }
    // The engine's plan for the statement as the parts of `plan` read it, without a range:
    // asked once for each rendering.
    const SqlitePlan* wholePlan(const ReadPlan& plan) {
        const std::string whole = m_s.renderFor(plan);
        if (!m_wholeAsked || m_wholeFor != whole) {
            m_wholeAsked = true;
            m_wholeFor = whole;
            m_wholePlan = sqlitePlan(m_s.lease->handle(), whole);
        }
        return m_wholePlan ? &*m_wholePlan : nullptr;
    }
    // Members end in reverse order: each statement before its connection.
    struct Part {
        SqliteRead::Pool::Lease connection;
        Statement statement;
        std::vector<SqliteGroups> groups;  // grouped here, per member served
        std::vector<RecordTable> rows;     // and those members' rows
    };
    static inline const std::vector<size_t> kNone;
    SqliteRead::Statements& m_s;
    const uint64_t m_databaseBytes;
    const SqliteRangeKey* m_key = nullptr;
    SqliteKeyRanges m_ranges;
    std::vector<Part> m_parts;
    bool m_wholeAsked = false;
    std::string m_wholeFor;
    std::optional<SqlitePlan> m_wholePlan;
};

}  // namespace

SqliteRead::SqliteRead() : m_s(std::make_unique<Statements>()) {}
SqliteRead::~SqliteRead() {
    // A reading this one was to run and did not (the record set closed first): the statements
    // that joined it, and the later ones, are read by the engine.
    if (m_s->rowsScan && m_s->member == 0) m_s->rowsScan->fail();
}

void SqliteRead::waitForCompanions() { m_s->deferred = true; }

void SqliteRead::hurry() const {
    if (m_s->rowsScan && m_s->member == 0) m_s->rowsScan->start();
}

std::unique_ptr<SqliteRead> SqliteRead::prepare(const std::string& sql, std::shared_ptr<Pool> scope,
                                                const DatabaseOptions& options) {
    const StatementModel model = StatementModel::parse(sql, SqlEngine::Sqlite);
    std::unique_ptr<SqliteRead> read(new SqliteRead);
    Statements& s = *read->m_s;
    s.sql = sql;
    s.pool = std::move(scope);
    Pool& pool = *s.pool;
    s.model = model;
    s.quick = options.quickRound && quickRoundAgreesWithEngine();

    // Grouped here (sqlite_grouping.h), as far as the model tells, before a connection is
    // leased: answered from the groups an earlier statement of the same rows made, or one of
    // the statements of a reading of those rows. Opened, this statement starts the readings
    // that the statements before it wait with (in a scope of one connection as well: such a
    // reading ends and hands its connection back).
    std::optional<StatementModel::HostGrouping> grouping;
    if (options.groupHere && model.grouped() && !model.hasTop() && model.plainClauses())
        grouping = model.hostGrouping();
    auto shelf = s.pool->shared<SqliteSharedGroups>();
    std::string rows;
    if (grouping) {
        rows = model.render({.order = false, .columns = {"1"}});
        bool sums = false;
        for (int c : grouping->columns) sums = sums || c < 0;
        if (!sums && grouping->nonZero)
            s.taken = shelf->find(rows, grouping->keys, grouping->summed);
        if (!s.taken && sqliteGroupsAsHere())
            s.rowsScan = shelf->join(rows, grouping->summed, grouping->keys, s.render(true), model,
                                     s.member);
    }
    shelf->startOpenScans(s.rowsScan && s.member == 0 ? s.rowsScan.get() : nullptr);

    s.lease = pool.acquire(sql);
    sqlite3* db = s.lease->handle();
    const std::string translated = model.render();
    // A statement with quick rounding that the engine refuses is prepared as translated, so that
    // it fails with the engine's own words for what was sent.
    if (const std::string rounded = s.render(true); rounded != translated)
        s.whole = tryPrepare(db, rounded);
    if (!s.whole) s.whole = prepareOrFail(*s.lease, translated, sql);
    s.plans = {ReadPlan::asStated()};

    // The engine plans the loops of a grouping for the GROUP BY, taking the directions of an
    // ORDER BY of as many items, and no longer sorts the grouped rows when the ORDER BY is the
    // GROUP BY itself. Without such an ORDER BY the statement without its order is planned as the
    // whole one, so every group is summed from the same rows in the same order.
    if (!model.grouped() || model.hasTop() || !model.plainClauses()) return read;
    const auto orderKeys = model.orderKeys();
    const std::vector<std::string> groupKeys = model.groupKeyNames();
    // The order the rows can be sorted and merged by here exactly as the engine orders them.
    const std::optional<Order> exact = exactOrder(db, s.whole.get(), model);
    if (exact) s.order = *exact;

    bool sortHere = options.sortInMemory && exact && !model.orderIsTheGrouping();
    if (sortHere && orderKeys->size() == groupKeys.size()) {
        for (const auto& key : *orderKeys) sortHere = sortHere && !key.descending;
    }
    if (sortHere) {
        s.unordered = tryPrepare(db, s.render(false));
        sortHere = s.unordered && sameColumns(s.whole.get(), s.unordered.get());
        if (!sortHere) s.unordered.reset();
    }
    if (sortHere) s.plans.insert(s.plans.begin(), ReadPlan::sorted());

    // Grouped here where the rows can be sorted here exactly; the reading decides when it
    // starts whether the engine would read each of its statements by its loops.
    const bool groupHere = grouping && exact && s.rowsScan && s.member == 0;
    if (grouping && exact && (s.rowsScan || s.taken)) {
        s.grouping = grouping;
        for (int c = 0; c < sqlite3_column_count(s.whole.get()); ++c)
            s.names.push_back(sqlite3_column_name(s.whole.get(), c));
    } else {
        if (s.rowsScan && s.member == 0) s.rowsScan->fail();
        s.rowsScan.reset();
        s.taken.reset();
    }
    if (groupHere) s.plans.insert(s.plans.begin(), ReadPlan::groupedHere());

    // Halves: split by a hash of the last group key declared as a whole number, so that each
    // group lies wholly in one half; "+" keeps the engine from an index for the condition, and
    // whole numbers and their floating equals hash alike. Only where the engine groups as it
    // reads, without a sort, the statement and each half (where it sorts to group, each half
    // would cost most of the whole), told by the programs the engine compiled for them.
    const auto key = sortHere ? halvesKey(s.whole.get(), groupKeys) : std::nullopt;
    if (key && pool.limit() >= 2) {
        s.halvesHash = "(+" + *key + " * 40503 % 65536 < 32768)";
        if (!programSorts(db, s.render(false)) &&
            !programSorts(db, s.render(false, s.halvesHash + " IS TRUE")) &&
            !programSorts(db, s.render(false, s.halvesHash + " IS NOT TRUE")))
            s.plans.insert(s.plans.begin(), ReadPlan::inHalves());
    }

    // Parts by ranges of a group key: a key after other order keys only where the parts can be
    // merged by the order (their leading keys may hold more than one value).
    if (options.parts > 1) {
        for (SqliteRangeKey& k : sqliteRangeKeys(s.whole.get(), model)) {
            if (k.leading.empty() || exact) s.rangeKeys.push_back(std::move(k));
        }
    }
    if (!s.rangeKeys.empty()) {
        s.bytesPerPart = options.bytesPerPart;
        s.processors = options.processors;
        s.plans.insert(s.plans.begin(), ReadPlan::inParts(std::min(options.parts, pool.limit()),
                                                          sortHere, ReadPlan::Join::InOrder));
        if (groupHere)
            s.plans.insert(s.plans.begin(),
                           ReadPlan::inParts(std::min(options.parts, pool.limit()), true,
                                             ReadPlan::Join::InOrder, ReadPlan::Grouping::Here));
    }
    return read;
}

const ReadPlan& SqliteRead::ran() const { return m_s->ran; }

// Every plan is decided before its rows are read (readByPlan), and none gives way to another
// once it reads: what the sort here cannot tell apart is read as stated (decided in prepare()), a
// BLOB in a key column is sorted as the engine sorts it, parts whose leading keys may vary are
// merged, and halves are taken only where the compiled programs show that neither sorts.
std::vector<ReadPlan> SqliteRead::sizedPlans(bool groupedHere, size_t statements,
                                             uint64_t bytes) const {
    const Statements& s = *m_s;
    std::vector<ReadPlan> plans;
    for (ReadPlan plan : s.plans) {
        if ((plan.grouping == ReadPlan::Grouping::Here) != groupedHere) continue;
        if (plan.split == ReadPlan::Split::KeyRanges) {
            plan.renderings = std::min(plan.renderings * statements, s.pool->limit());
            if (s.bytesPerPart)
                plan.renderings = keyranges::partsForSize(plan.renderings, bytes, s.bytesPerPart);
        }
        plans.push_back(plan);
    }
    return plans;
}

RecordTable SqliteRead::read() {
    Statements& s = *m_s;
    if (s.taken) {
        if (auto rows = fromSharedGroups()) return std::move(*rows);
    }
    const uint64_t bytes = sqliteFileBytes(s.lease->handle());
    if (s.rowsScan) {
        if (auto rows = s.member == 0 ? runScan(bytes) : fromScan()) return std::move(*rows);
    }
    // Read by the engine's grouping, which also fails as the engine fails.
    const std::vector<ReadPlan> plans = sizedPlans(false, 1, bytes);
    SqliteRenderings renderings(s, bytes);
    return readByPlan(renderings, plans, {s.processors, kFilesPerConnection}, s.partInterrupts,
                      s.ran);
}

std::optional<RecordTable> SqliteRead::runScan(uint64_t bytes) {
    Statements& s = *m_s;
    SqliteSharedGroups::Scan& scan = *s.rowsScan;
    using State = SqliteSharedGroups::Scan::State;
    {
        std::unique_lock lock(scan.mutex);
        if (!s.deferred && scan.state == State::Open) scan.state = State::Started;
        while (scan.state == State::Open && !s.interrupted)
            scan.settled.wait_for(lock, std::chrono::milliseconds(20));
        if (scan.state != State::Started) {
            scan.state = State::Failed;
            scan.settled.notify_all();
            return std::nullopt;
        }
    }
    // Started: no statement joins any more. The members the engine would read by the loops of
    // the scan are served; it is worth it where more than this one are, or where the engine
    // sorts to group one of them.
    sqlite3* db = s.lease->handle();
    s.scanColumns = scan.columns;
    if (!s.grouping->summed.empty()) s.scanColumns.push_back(s.grouping->summed);
    const std::string sql = s.renderScan();
    s.scan = tryPrepare(db, sql);
    const auto scanPlan = s.scan ? sqlitePlan(db, sql) : std::nullopt;
    bool sorts = false;
    s.served.clear();
    for (size_t m = 0; scanPlan && m < scan.members.size(); ++m) {
        const SqliteSharedGroups::Scan::Member& member = scan.members[m];
        const auto plan = sqlitePlan(db, member.sql);
        if (!plan || !sameLoops(*plan, *scanPlan)) continue;
        const Statement st = tryPrepare(db, member.sql);
        const auto grouping = member.model.hostGrouping();
        const auto order = st ? exactOrder(db, st.get(), member.model) : std::nullopt;
        if (!grouping || !order) continue;
        Statements::Served served{m, *grouping, {}, *order};
        for (int c = 0; c < sqlite3_column_count(st.get()); ++c)
            served.names.push_back(sqlite3_column_name(st.get(), c));
        s.served.push_back(std::move(served));
        sorts = sorts || groupsBySorting(*plan);
    }
    if (!s.scan || s.served.empty() || s.served.front().member != 0 ||
        (s.served.size() < 2 && !sorts) ||
        sqlite3_column_count(s.scan.get()) != static_cast<int>(s.scanColumns.size())) {
        s.scan.reset();
        scan.fail();
        return std::nullopt;
    }
    // The parts each statement served would have had, as far as the pool has connections.
    const std::vector<ReadPlan> plans = sizedPlans(true, s.served.size(), bytes);
    // Serving statements that would otherwise be read side by side, the reading may have parts
    // on two processors.
    const PlanLimits limits{s.processors, kFilesPerConnection, s.served.size() > 1 ? 2u : 4u};
    try {
        SqliteRenderings renderings(s, bytes);
        RecordTable rows = readByPlan(renderings, plans, limits, s.partInterrupts, s.ran);
        std::vector<SqliteGroups> served = renderings.takeGroups();
        std::vector<RecordTable> results(scan.members.size());
        std::vector<SqliteGroups> groups(scan.members.size());
        std::vector<bool> to(scan.members.size(), false);
        for (size_t i = 0; i < s.served.size() && i < served.size(); ++i) {
            const size_t m = s.served[i].member;
            if (i > 0) results[m] = renderings.takeRows(i);
            groups[m] = std::move(served[i]);
            to[m] = true;
        }
        if (s.served.size() > 1) countSharedReading();
        scan.done(std::move(results), std::move(groups), std::move(to), s.ran);
        return rows;
    } catch (const GroupingDeclined&) {
        // Rows that cannot be grouped here after all (a floating or BLOB key, a summed text, an
        // overflow): every statement of the scan is read by the engine.
        scan.fail();
        return std::nullopt;
    } catch (...) {
        scan.fail();
        throw;
    }
}

std::optional<RecordTable> SqliteRead::fromScan() {
    Statements& s = *m_s;
    SqliteSharedGroups::Scan& scan = *s.rowsScan;
    scan.start();
    std::unique_lock lock(scan.mutex);
    if (!scan.awaitServed(lock, s.member, s.interrupted)) return std::nullopt;
    s.ran = scan.ran;
    return std::move(scan.results[s.member]);
}

std::optional<RecordTable> SqliteRead::fromSharedGroups() {
    Statements& s = *m_s;
    SqliteSharedGroups::Scan& scan = *s.taken->scan;
    const size_t member = s.taken->member;
    std::vector<std::string> keys;
    {
        std::unique_lock lock(scan.mutex);
        if (!scan.awaitServed(lock, member, s.interrupted)) return std::nullopt;
        for (size_t c : scan.members[member].keys) keys.push_back(scan.columns[c]);
    }
    // Done is for good: the groups no longer change.
    std::optional<RecordTable> rows = nonZeroGroups(scan.kept[member], keys, *s.grouping, s.names);
    if (!rows) return std::nullopt;
    rows->sortRows(s.order);
    rows->shrink();
    s.ran = ReadPlan::fromSharedGroups();
    countAnswerFromKeptGroups();
    return rows;
}

void SqliteRead::interrupt() const {
    m_s->interrupted = true;
    sqlite3_interrupt(m_s->lease->handle());
    m_s->partInterrupts.interruptAll();
}

}  // namespace velmora::host

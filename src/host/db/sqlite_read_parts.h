#pragma once
// The SQLite side of reading a grouped statement in parts (statement_parts.h): which group keys a
// statement can be split by, where the ranges of one begin (a sample of the key's table column,
// read on the statement's own connection) and the condition that narrows the statement to one
// part. The condition is `likelihood(+key >= :lo AND +key < :hi, 1.0)`: the "+" keeps the engine
// from an index for it and, with the likelihood of 1.0, leaves every estimate of the planner as
// it was, so each part is planned as the whole statement and every group's rows reach its sums in
// the same order; the "+" also leaves the comparison without affinity and with the key column's
// collation, as the engine compares the key in the ORDER BY.
//
// A part may also seek its range by an index (the same condition without the "+"), where the
// engine's plan for it is the whole statement's with only the range added to the loop over the
// key's index (sqliteSeeksInThePlan): that loop then reads a stretch of the rows it reads for the
// whole, in the same order, and every other loop is the same.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/db/dialect_translator.h"

namespace velmora::host {

struct SqliteRangeKey {
    std::string name;                     // the group key, a plain identifier
    std::string database, table, column;  // the table column its values come from
    std::vector<size_t> leading;          // result columns of the order keys before it
    bool descending = false;              // its direction in the statement's order
};

// The keys `whole` (the statement as prepared) may be split by, best first: order keys that are
// group keys and result columns named plainly (no alias, no expression) coming straight from a
// table column, each after the order keys before it, which must be result columns as well.
std::vector<SqliteRangeKey> sqliteRangeKeys(sqlite3_stmt* whole, const StatementModel& model);

// The size of the database file of `db`'s main schema (page count times page size); 0 where the
// engine does not tell.
uint64_t sqliteFileBytes(sqlite3* db);

// The values that begin parts 2 .. n of `key`, each as the engine holds it, ascending in the
// engine's order; empty where no more than one part can be made (one value, an empty table, a
// table without rowid).
class SqliteKeyRanges {
public:
    SqliteKeyRanges() = default;
    SqliteKeyRanges(SqliteKeyRanges&&) noexcept = default;
    SqliteKeyRanges& operator=(SqliteKeyRanges&&) noexcept = default;
    static SqliteKeyRanges sample(sqlite3* db, const SqliteRangeKey& key, size_t parts);
    size_t parts() const { return m_starts.empty() ? 1 : m_starts.size() + 1; }

    // The condition of part `index` (0 .. parts() - 1), with its parameters to bind; with `seek`
    // one the engine may answer by an index on the key (for the first part, which also takes
    // the missing values, always the one without).
    std::string condition(const std::string& key, size_t index, bool seek = false) const;
    // Binds part `index`'s bounds to a statement prepared with condition(key, index).
    bool bind(sqlite3_stmt* statement, size_t index) const;

private:
    struct FreeValue {
        void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
    };
    std::vector<std::unique_ptr<sqlite3_value, FreeValue>> m_starts;
};

// The lines of the engine's plan for `sql` (EXPLAIN QUERY PLAN, outermost loop first), how many
// of its loops run backwards (its program's Prev steps) and whether its program sorts (the
// operations SQLITE_STMTSTATUS_SORT counts), with its parameters bound by `bind`; nothing where
// the engine refuses it.
struct SqlitePlan {
    std::vector<std::string> lines;
    size_t backwards = 0;
    bool sorts = false;
};
std::optional<SqlitePlan> sqlitePlan(sqlite3* db, const std::string& sql,
                                     const std::function<bool(sqlite3_stmt*)>& bind = {});

// True where `seeking` is the plan `whole` with a range of `column` added to the constraints of
// one loop over an index, and nothing else: the same loops in the same order, over the same
// tables and indexes, in the same directions.
bool sqliteSeeksInThePlan(const SqlitePlan& whole, const SqlitePlan& seeking,
                          const std::string& column);

}  // namespace velmora::host

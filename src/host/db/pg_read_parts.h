#pragma once
// The PostgreSQL side of reading a grouped statement in parts (statement_parts.h): which group
// keys a prepared statement can be split by, where the ranges of one begin (a sample of the table
// column behind it, ordered by the server in the collation the statement compares the key in),
// and the condition that narrows the statement to one part (`key >= $1 AND key < $2`, the bounds
// bound as texts of the key's type). The server may plan a part otherwise than the whole
// statement, so a statement with a floating result column (whose sums depend on the order their
// rows come in) is not split; NUMERIC and whole-number sums are exact in any order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/db/dialect_translator.h"

struct pg_conn;
struct pg_result;

namespace velmora::host {

struct PgRangeKey {
    std::string name;       // the group key, a plain identifier
    unsigned relation = 0;  // the table or view and column of the result column
    int attribute = 0;
    std::vector<size_t> leading;  // result columns of the order keys before it
    std::vector<std::pair<unsigned, int>> leadingOrigins;  // their tables' columns
    bool descending = false;
};

// The keys the statement described by `described` (PQdescribePrepared) may be split by, best
// first; none when a result column is floating.
std::vector<PgRangeKey> pgRangeKeys(const pg_result* described, const StatementModel& model);

// The size of the database `conn` is connected to; 0 where the server does not tell.
uint64_t pgDatabaseBytes(pg_conn* conn);

// True where every leading key of `key` comes from a table column that holds one value (or none)
// in its table, so that the parts follow one another in the statement's order: the parts are
// joined in order and the rows still checked (an outer join may leave the value missing).
bool pgLeadingKeysHoldOneValue(pg_conn* conn, const PgRangeKey& key);

// The texts of the values that begin parts 2 .. n of `key`, ascending as the statement compares
// them; empty where no more than one part can be made or the column behind a view's column is
// not found. Runs its queries on `conn`, which ends its unnamed prepared statement.
std::vector<std::string> pgPartStarts(pg_conn* conn, const PgRangeKey& key, size_t parts);

// The condition of part `index` of starts.size() + 1, and its parameters ($1, $2).
std::string pgPartCondition(const std::string& key, size_t index, size_t parts);
std::vector<std::string> pgPartParameters(const std::vector<std::string>& starts, size_t index);

}  // namespace velmora::host

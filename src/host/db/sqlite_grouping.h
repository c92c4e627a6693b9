#pragma once
// Grouped statements grouped here (SQLite). Where the engine would sort a grouped statement's
// rows to group them, the rows its FROM and WHERE give (StatementModel::hostGrouping, rendered
// with the group keys and the summed name as columns) can be read as the engine reads them and
// grouped in a hash table instead: each group's values reach its sum in the order they were
// read, which is the order the engine's sort hands them to SUM, since its sort keeps rows of
// equal keys in the order they came (checked once per process: sqliteGroupsAsHere). The sum is
// SQLite's own (SqliteSum), so every group comes out as the engine's to the last bit.
//
// Statements of one read scope opened together over the same rows share one reading of them
// (SqliteSharedGroups::Scan): the first runs it once the others have joined, with every member's
// keys as columns, and groups each row by each member's keys at once; a member is served where
// the engine would read it by the reading's loops.
//
// The groups a statement made here are left in its read scope (SqliteSharedGroups) for a later
// statement of the same FROM and WHERE grouped by some of the same keys with only
// HAVING ROUND(SUM(x), n) <> 0 to decide: whether a sum is zero once rounded is decided from the
// groups' sums in another order where no order of adding could change it, otherwise that
// statement is read by the engine. README.md ("Grouped here") has the rules and figures.

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/db/dialect_translator.h"
#include "host/db/read_plan.h"
#include "host/db/record_table.h"
#include "host/db/shared_reading.h"
#include "host/db/sqlite_connection.h"

namespace velmora::host {

// SUM as SQLite adds up: the values' count, whole numbers exactly while no floating value has
// come (an overflow is the engine's error "integer overflow"), and every value added to a double
// in the order they come; a sum of no values is null.
struct SqliteSum {
    int64_t count = 0;
    int64_t whole = 0;
    double real = 0;
    bool approx = false;    // a floating value came: the sum is `real`
    bool overflow = false;  // the whole numbers overflowed before one came
    // Beside the engine's: the sum of the values' magnitudes, and of the whole ones', which bound
    // what another order of adding could change.
    double magnitude = 0;
    double wholeMagnitude = 0;

    void add(int64_t v) {
        ++count;
        real += static_cast<double>(v);
        const double m = v < 0 ? -static_cast<double>(v) : static_cast<double>(v);
        magnitude += m;
        wholeMagnitude += m;
        if (!approx && !overflow && __builtin_add_overflow(whole, v, &whole))
            approx = overflow = true;
    }
    void add(double v) {
        ++count;
        real += v;
        magnitude += v < 0 ? -v : v;
        approx = true;
    }
};

// The groups of one reading, in the order they first came: a row of `keys` (one column per
// group key) and a sum each.
struct SqliteGroups {
    RecordTable keys;
    std::vector<SqliteSum> sums;
};

// Thrown where the rows cannot be grouped here after all: a key that is a floating number or a
// BLOB (the engine's equality of 1 and 1.0 and its choice between them are not made here), a
// summed value that is a text or a BLOB, a whole-number sum that overflows (the engine's error).
// The statement is then read by the engine.
struct GroupingDeclined {};

// Steps `scan` (columns: `keyCount` group keys, then the summed value where `summed`) and groups
// its rows by each of `groupings` (the columns of its keys, in their order), each row once for
// every grouping; where the engine fails, `failed` throws its failure.
std::vector<SqliteGroups> groupRows(sqlite3_stmt* scan, size_t keyCount, bool summed,
                                    const std::vector<std::vector<size_t>>& groupings,
                                    const std::function<void()>& failed);

// The statement's rows from `groups`, unsorted: one per group that HAVING keeps, its result
// columns `names` as `grouping` says (a key, or ROUND(SUM(x), n) worked out by quickRound where
// `quick` and that is certain, else by the engine on `db`).
RecordTable groupedResult(const SqliteGroups& groups, const StatementModel::HostGrouping& grouping,
                          const std::vector<std::string>& names, sqlite3* db, bool quick);

// The self-check: the engine's sort for a grouping hands every group's values to SUM in the order
// they came, and its SUM adds as SqliteSum does, on a table that the sort spills to disk. Done
// once per process.
bool sqliteGroupsAsHere();

// The readings statements of one read scope share (shared_reading.h), and the groups each
// member made, for the scope's later statements.
using SqliteSharedGroups = SharedReadings<std::vector<SqliteGroups>>;

// The rows of a statement grouped by `grouping`'s keys (a subset of `groupKeys`, the keys of
// `groups`) whose only sums are its HAVING ROUND(SUM(x), n) <> 0: nothing where the rounding of a
// group's sum might come out otherwise in the engine's order of adding (or its whole numbers
// overflow), so that the engine reads it.
std::optional<RecordTable> nonZeroGroups(const SqliteGroups& groups,
                                         const std::vector<std::string>& groupKeys,
                                         const StatementModel::HostGrouping& grouping,
                                         const std::vector<std::string>& names);

}  // namespace velmora::host

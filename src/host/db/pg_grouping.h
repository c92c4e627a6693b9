#pragma once
// Grouped statements summed up here from one reading of the server's groups (PostgreSQL).
//
// The statements of one read scope opened together over the same FROM and WHERE, each grouped by
// plain keys with ROUND(SUM(x), n) (StatementModel::hostGrouping), share one reading
// (shared_reading.h): the server groups the rows once by every member's keys, `SUM(x)` unrounded,
// ordered as one member is (its ORDER BY completed with its group keys), and each member's rows
// are summed up here from those groups. A NUMERIC or whole-number sum is exact in any order, so
// the sum of a member's groups is the server's own; its ROUND (half away from zero) and HAVING
// are worked out exactly on the decimal, and the value is the double of the decimal's text, as
// the record set reads the server's. A later statement of the scope grouped by some of a
// member's keys is answered from the same groups while the reading keeps them.
//
// Only where that is certain: the keys are whole numbers, dates, Booleans or texts (no floating
// or NUMERIC key, whose equal values the server may write apart), texts compared byte by byte
// (no non-deterministic collation in the database), and the sum is NUMERIC or whole (a floating
// sum depends on the order its rows come in). The rows of the member whose order the reading has
// come in the reading's order; another's are sorted here where its order can be told: by the rank
// the server gave the values of the reading's first order key, by whole numbers, dates and
// Booleans, and by texts only where they are equal. Otherwise a member is read by the server as
// stated. README.md ("Summed up here") has the rules and figures.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/db/dialect_translator.h"
#include "host/db/record_table.h"
#include "host/db/shared_reading.h"

namespace velmora::host {

// A decimal's units: 127 bits and a sign (GCC's and Clang's 128-bit integer).
__extension__ using PgUnits = __int128;
__extension__ using PgMagnitude = unsigned __int128;

// A decimal as its units of 10^-scale; false where `text` is no plain decimal (NaN, Infinity,
// an exponent) or does not fit.
bool pgParseDecimal(std::string_view text, PgUnits& units, int& scale);
// The text of `units` at `scale` ("-12.3400"), as the server writes a NUMERIC.
std::string pgDecimalText(PgUnits units, int scale);
// ROUND(units at scale, places) as the server rounds a NUMERIC (half away from zero), at scale
// max(scale, places); false where it does not fit.
bool pgRoundDecimal(PgUnits& units, int& scale, int places);

// Thrown where the groups cannot be summed up here after all (a sum that is no plain decimal or
// does not fit): the statements are read by the server.
struct PgGroupingDeclined {};

// The reading's groups: its key columns (each as the record set holds it) and each group's sum as
// units of one scale.
struct PgGroups {
    RecordTable keys;
    std::vector<int64_t> units;  // a group's sum of more units is not summed up here
    std::vector<bool> present;   // the sum is not null
    int scale = 0;
    size_t ordered = 0;  // the member whose order the reading has
};

// The groups from the reading's rows: its key columns, then the sum as the server's text.
PgGroups pgGroups(RecordTable rows);

// `groups` summed up by their key columns `columns` (in that order), each group where it first
// comes, so that a reading ordered by one of those still is; nothing where a sum does not fit.
std::optional<PgGroups> pgGroupsBy(const PgGroups& groups, const std::vector<size_t>& columns);

// How a member's rows are ordered: in the reading's order (its order is the reading's, or
// begins it), else sorted by `keys` (reading columns), each by the rank of the reading's first
// order key where `ranked`, else by value.
struct PgMemberOrder {
    bool asRead = false;
    struct Key {
        size_t column = 0;
        bool descending = false;
        bool ranked = false;
    };
    std::vector<Key> keys;
};

// The order of `member` (an order of plain names) in a reading ordered by `first`'s order (the
// member whose order the reading has), whose columns are `columns`; nothing where it cannot be
// told here.
std::optional<PgMemberOrder> pgMemberOrder(const StatementModel& member,
                                           const StatementModel& first,
                                           const std::vector<std::string>& columns);

// The rows of a statement grouped by `grouping` (its keys the reading's columns `keys`) with the
// result column names `names`, in `order`; nothing where its order cannot be told here.
std::optional<RecordTable> pgMemberRows(const PgGroups& groups, const std::vector<size_t>& keys,
                                        const StatementModel::HostGrouping& grouping,
                                        const std::vector<std::string>& names,
                                        const PgMemberOrder& order);

// What a reading keeps: its groups, while a member has still to take its rows from them or, where
// they are few beside the rows they sum (`forLater`), for the scope's later statements; a reading
// of about one row per group (one line per order) is let go once its members have their rows,
// and keeps for later statements its groups summed up by the keys that only its members grouped
// by every key have (`later`, by `laterColumns`: per order the class, for the class list).
struct PgReading {
    std::shared_ptr<const PgGroups> groups;
    size_t pending = 0;  // members yet to take their rows
    bool forLater = true;
    std::shared_ptr<const PgGroups> later;
    std::vector<std::string> laterColumns;
};

using PgSharedGroups = SharedReadings<PgReading>;

}  // namespace velmora::host

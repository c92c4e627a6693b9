#pragma once
// Translation of one statement of the host's SQL dialect into the SQL of the engine behind the
// host database (SQLite or PostgreSQL). The rules are written down in DIALECT.md beside this file:
// TOP n becomes LIMIT n, [names] plain or quoted identifiers, LIKE with * and ? a LIKE (SQLite,
// case folded by the host's own like() function) or ILIKE (PostgreSQL) with an ESCAPE, #dates#
// ISO literals, "strings" single-quoted ones; a grouped statement is ordered by its group keys,
// missing values first. Only SELECT statements are accepted; whatever the translator cannot read
// fails with a Failure (Database) instead of being sent in another form.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::host {

enum class SqlEngine { Sqlite, Postgres };

std::string translateStatement(std::string_view sql, SqlEngine engine);

// The translation, and for a grouped statement whose order (its own ORDER BY, completed with the
// group keys) consists of plain names only: the same statement without that order, and the names.
// An engine that can group the rows faster without the order may run `unordered` and sort the rows
// itself by `order`, provided every name is a result column it can compare as the engine would.
struct TranslatedStatement {
    struct OrderKey {
        std::string name;
        bool descending = false;
    };
    std::string sql;
    std::string unordered;  // empty: the statement has no such order
    std::vector<OrderKey> order;
    // With `unordered`: the group keys as translated, and the unordered statement with one more
    // condition on its rows (ANDed with its WHERE condition, or as its WHERE).
    std::vector<std::string> groupKeys;
    std::function<std::string(const std::string& condition)> restrictTo;
};
TranslatedStatement translateStatementParts(std::string_view sql, SqlEngine engine);

}  // namespace velmora::host

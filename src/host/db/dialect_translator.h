#pragma once
// Translation of one statement of the host's SQL dialect into the SQL of the engine behind the
// host database (SQLite or PostgreSQL). The rules are written down in DIALECT.md beside this file:
// TOP n becomes LIMIT n, [names] plain or quoted identifiers, LIKE with * and ? a LIKE (SQLite,
// case folded by the host's own like() function) or ILIKE (PostgreSQL) with an ESCAPE, #dates#
// ISO literals, "strings" single-quoted ones; a grouped statement is ordered by its group keys,
// missing values first. Only SELECT statements are accepted; whatever the translator cannot read
// fails with a Failure (Database) instead of being sent in another form.

#include <string>
#include <string_view>

namespace velmora::host {

enum class SqlEngine { Sqlite, Postgres };

std::string translateStatement(std::string_view sql, SqlEngine engine);

}  // namespace velmora::host

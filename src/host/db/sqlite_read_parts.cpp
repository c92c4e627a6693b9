/*
 * Works out how a grouped statement can be cut into key ranges and checks that a cut leaves the
 * engine's plan intact. The candidates come from the prepared statement's result columns. One
 * candidate's table column is then sampled for boundary values, which the range object owns and
 * turns into a condition and its bound parameters for each part. Plans are compared as the text
 * SQLite prints for them, so that comparison depends on SQLite's wording. A failure here yields no
 * keys, a single part, a zero size, no plan or false rather than an exception.
 */
#include "host/db/sqlite_read_parts.h"

#include <algorithm>

#include "host/db/sqlite_connection.h"
#include "host/db/statement_parts.h"

namespace velmora::host {
namespace {

// Tables up to this many rowids are sampled whole; larger ones at about this many rows spread
// evenly over their rowids (a look-up each).
constexpr int64_t kSampleRows = 4096;
// The limit is four times kSampleRows, so the stepped sample below starts with a step of at least
// 4.
constexpr int64_t kWholeSample = 16384;
// Order keys tried as the range key: the first whose sample has values enough.
constexpr size_t kKeysTried = 3;

// Doubles embedded quotes, so a"b becomes "a""b" and stays one identifier in the SQL built below.
std::string quoted(const std::string& name) {
    std::string out = "\"";
    for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

std::vector<SqliteRangeKey> sqliteRangeKeys(sqlite3_stmt* whole, const StatementModel& model) {
    std::vector<SqliteRangeKey> keys;
    const auto order = model.orderKeys();
    const std::vector<std::string> groups = model.groupKeyNames();
    const std::vector<std::string> results = model.resultColumnNames();
    // The model's names are used by column position below, so a differing count, as an expanded *
    // could cause, would pair names with the wrong columns.
    if (!order || results.size() != static_cast<size_t>(sqlite3_column_count(whole))) return keys;
    std::vector<size_t> leading;
    for (size_t k = 0; k < order->size() && k < kKeysTried; ++k) {
        const StatementModel::OrderKey& key = (*order)[k];
        const int column = keyranges::onlyColumnNamed(
            sqlite3_column_count(whole), [&](int c) { return sqlite3_column_name(whole, c); },
            key.name);
        // Stops rather than skips: a later key needs every order key before it as a result column
        // in `leading`.
        if (column < 0) break;
        bool grouped = false;
        for (const auto& g : groups)
            grouped = grouped || sqlite3_stricmp(g.c_str(), key.name.c_str()) == 0;
        // The column is the key itself, as the WHERE and the GROUP BY name it.
        const bool plain =
            keyranges::plainIdentifier(key.name) &&
            sqlite3_stricmp(results[static_cast<size_t>(column)].c_str(), key.name.c_str()) == 0;
        // SQLite gives null for these where the result column is an expression, which leaves no
        // table column to sample.
        const char* database = sqlite3_column_database_name(whole, column);
        const char* table = sqlite3_column_table_name(whole, column);
        const char* origin = sqlite3_column_origin_name(whole, column);
        if (grouped && plain && database && table && origin)
            keys.push_back(
                SqliteRangeKey{key.name, database, table, origin, leading, key.descending});
        // Added even when the key itself was not accepted, since the keys after it are still
        // ordered behind it.
        leading.push_back(static_cast<size_t>(column));
    }
    return keys;
}

uint64_t sqliteFileBytes(sqlite3* db) {
    auto pragma = [&](const char* sql) -> uint64_t {
        SqliteStatement st = tryPrepare(db, sql);
        if (!st || sqlite3_step(st.get()) != SQLITE_ROW) return 0;
        return static_cast<uint64_t>(std::max<sqlite3_int64>(0, sqlite3_column_int64(st.get(), 0)));
    };
    return pragma("PRAGMA main.page_count") * pragma("PRAGMA main.page_size");
}

SqliteKeyRanges SqliteKeyRanges::sample(sqlite3* db, const SqliteRangeKey& key, size_t parts) {
    SqliteKeyRanges bounds;
    if (parts < 2) return bounds;
    const std::string table = quoted(key.database) + "." + quoted(key.table);
    const std::string column = quoted(key.column);
    SqliteStatement last = tryPrepare(db, "SELECT max(rowid) FROM " + table);
    // max(rowid) is NULL for an empty table, and the statement does not prepare for a table
    // without rowid; both leave a single part.
    if (!last || sqlite3_step(last.get()) != SQLITE_ROW ||
        sqlite3_column_type(last.get(), 0) != SQLITE_INTEGER)
        return bounds;
    const int64_t rowids = sqlite3_column_int64(last.get(), 0);
    std::string sql;
    if (rowids <= kWholeSample) {
        sql = "SELECT " + column + ", COUNT(*) FROM " + table + " WHERE " + column +
              " IS NOT NULL GROUP BY 1 ORDER BY 1";
    } else {
        // With 100000 as the highest rowid the step is 24, so rowids 1, 25, 49 and so on are
        // looked up, about 4167 of them. Gaps in the rowids make the sample smaller.
        const int64_t step = rowids / kSampleRows;
        sql = "WITH RECURSIVE velmora_r(i) AS (SELECT 1 UNION ALL SELECT i + " +
              std::to_string(step) + " FROM velmora_r WHERE i + " + std::to_string(step) +
              " <= " + std::to_string(rowids) + ") SELECT " + column + ", COUNT(*) FROM " + table +
              " WHERE rowid IN (SELECT i FROM velmora_r) AND " + column +
              " IS NOT NULL GROUP BY 1 ORDER BY 1";
    }
    SqliteStatement values = tryPrepare(db, sql);
    if (!values) return bounds;
    // Each value is duplicated because the one a column hands out is valid only until the next
    // step.
    std::vector<std::unique_ptr<sqlite3_value, FreeValue>> distinct;
    std::vector<uint64_t> counts;
    int rc;
    while ((rc = sqlite3_step(values.get())) == SQLITE_ROW) {
        distinct.emplace_back(sqlite3_value_dup(sqlite3_column_value(values.get(), 0)));
        if (!distinct.back()) return bounds;
        counts.push_back(static_cast<uint64_t>(sqlite3_column_int64(values.get(), 1)));
    }
    // An interrupted or failed sample is dropped whole, since boundaries from a partial one would
    // be lopsided.
    if (rc != SQLITE_DONE) return bounds;
    for (size_t start : keyranges::rangeStarts(counts, parts))
        bounds.m_starts.push_back(std::move(distinct[start]));
    return bounds;
}

// Expects at least two parts. With starts 10 and 20, part 0 takes NULL and keys below 10, part 1
// takes 10 up to but not including 20, and part 2 takes 20 and above. Each key therefore falls in
// exactly one part; without the IS NULL test, rows with a missing key would be in none.
std::string SqliteKeyRanges::condition(const std::string& key, size_t index, bool seek) const {
    const std::string k = (seek && index > 0 ? "" : "+") + key;
    std::string c;
    if (index == 0)
        c = k + " IS NULL OR " + k + " < :velmora_hi";
    else if (index + 1 == parts())
        c = k + " >= :velmora_lo";
    else
        c = k + " >= :velmora_lo AND " + k + " < :velmora_hi";
    return "likelihood(" + c + ", 1.0)";
}

// Part `index` runs from m_starts[index - 1] to m_starts[index]; the first has no lower bound and
// the last no upper, matching the parameters condition() writes. The index lookup gives 0 for a
// name the statement lacks, which fails the bind.
bool SqliteKeyRanges::bind(sqlite3_stmt* statement, size_t index) const {
    auto bindOne = [&](const char* name, size_t start) {
        const int at = sqlite3_bind_parameter_index(statement, name);
        return at > 0 && sqlite3_bind_value(statement, at, m_starts[start].get()) == SQLITE_OK;
    };
    if (index > 0 && !bindOne(":velmora_lo", index - 1)) return false;
    if (index + 1 < parts() && !bindOne(":velmora_hi", index)) return false;
    return true;
}

std::optional<SqlitePlan> sqlitePlan(sqlite3* db, const std::string& sql,
                                     const std::function<bool(sqlite3_stmt*)>& bind) {
    SqlitePlan plan;
    // Two passes are needed: the query plan gives the loops as text, while backward steps and
    // sorts are read from the opcodes of the compiled program.
    for (const bool program : {false, true}) {
        SqliteStatement st = tryPrepare(db, (program ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql);
        if (!st || (bind && !bind(st.get()))) return std::nullopt;
        int rc;
        while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
            // EXPLAIN QUERY PLAN: id, parent, notused, detail; EXPLAIN: addr, opcode, ...
            const auto* text =
                reinterpret_cast<const char*>(sqlite3_column_text(st.get(), program ? 1 : 3));
            const std::string line = text ? text : "";
            if (!program)
                plan.lines.push_back(line);
            else if (line == "Prev")
                ++plan.backwards;
            else if (line == "SorterSort" || line == "Sort")
                plan.sorts = true;
        }
        if (rc != SQLITE_DONE) return std::nullopt;
    }
    return plan;
}

namespace {

// "SCAN t USING INDEX i" or "SEARCH t USING COVERING INDEX i (a=? AND b>?)": what reads the
// loop, and its constraints (empty for a scan).
struct PlanLoop {
    std::string over;         // "t USING [COVERING ]INDEX i"
    std::string constraints;  // "a=? AND b>?"
};

// Splits "SEARCH t USING INDEX i (a=?)" into "t USING INDEX i" and "a=?". Dropping the leading
// word lets a SCAN compare equal to a SEARCH over the same index.
std::optional<PlanLoop> indexLoop(const std::string& line) {
    std::string rest;
    if (line.rfind("SCAN ", 0) == 0)
        rest = line.substr(5);
    else if (line.rfind("SEARCH ", 0) == 0)
        rest = line.substr(7);
    else
        return std::nullopt;
    const size_t index = rest.find(" USING ");
    // A loop without an index, or one that looks up by rowid, is turned down.
    if (index == std::string::npos || rest.find("INDEX ", index) == std::string::npos ||
        rest.find(" USING INTEGER PRIMARY KEY") != std::string::npos)
        return std::nullopt;
    const size_t open = rest.find(" (");
    if (open == std::string::npos) return PlanLoop{rest, {}};
    // Text after the closing parenthesis would end up in the constraints, so such a line is
    // refused.
    if (rest.back() != ')') return std::nullopt;
    return PlanLoop{rest.substr(0, open), rest.substr(open + 2, rest.size() - open - 3)};
}

}  // namespace

bool sqliteSeeksInThePlan(const SqlitePlan& whole, const SqlitePlan& seeking,
                          const std::string& column) {
    // The line texts do not show a loop's direction, hence the separate count of backward steps.
    if (whole.lines.size() != seeking.lines.size() || whole.backwards != seeking.backwards)
        return false;
    size_t changed = 0;
    for (size_t i = 0; i < whole.lines.size(); ++i) {
        if (whole.lines[i] == seeking.lines[i]) continue;
        const auto before = indexLoop(whole.lines[i]);
        const auto after = indexLoop(seeking.lines[i]);
        if (!before || !after || before->over != after->over || ++changed > 1) return false;
        // The range comes after the loop's own constraints: `column>?`, `column<?` or both.
        std::string added = after->constraints;
        if (!before->constraints.empty()) {
            // The loop's old constraints must remain as a prefix: "a=?" becoming "a=? AND b>?"
            // leaves "b>?" once the prefix and the 5 characters of " AND " are cut.
            if (added.rfind(before->constraints + " AND ", 0) != 0) return false;
            added = added.substr(before->constraints.size() + 5);
        }
        // SQLite prints >= as ">" in these lines, so the lower bound appears as `column>?`.
        if (added != column + ">?" && added != column + "<?" &&
            added != column + ">? AND " + column + "<?")
            return false;
    }
    // Identical plans give false too: the range then reached no index loop, and seeking would gain
    // nothing.
    return changed == 1;
}

}  // namespace velmora::host

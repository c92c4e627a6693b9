#include "host/db/sqlite_read_parts.h"

#include <algorithm>

#include "host/db/sqlite_connection.h"
#include "host/db/statement_parts.h"

namespace velmora::host {
namespace {

// Tables up to this many rowids are sampled whole; larger ones at about this many rows spread
// evenly over their rowids (a look-up each).
constexpr int64_t kSampleRows = 4096;
constexpr int64_t kWholeSample = 16384;
// Order keys tried as the range key: the first whose sample has values enough.
constexpr size_t kKeysTried = 3;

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
    if (!order || results.size() != static_cast<size_t>(sqlite3_column_count(whole))) return keys;
    std::vector<size_t> leading;
    for (size_t k = 0; k < order->size() && k < kKeysTried; ++k) {
        const StatementModel::OrderKey& key = (*order)[k];
        const int column = keyranges::onlyColumnNamed(
            sqlite3_column_count(whole), [&](int c) { return sqlite3_column_name(whole, c); },
            key.name);
        if (column < 0) break;
        bool grouped = false;
        for (const auto& g : groups)
            grouped = grouped || sqlite3_stricmp(g.c_str(), key.name.c_str()) == 0;
        // The column is the key itself, as the WHERE and the GROUP BY name it.
        const bool plain =
            keyranges::plainIdentifier(key.name) &&
            sqlite3_stricmp(results[static_cast<size_t>(column)].c_str(), key.name.c_str()) == 0;
        const char* database = sqlite3_column_database_name(whole, column);
        const char* table = sqlite3_column_table_name(whole, column);
        const char* origin = sqlite3_column_origin_name(whole, column);
        if (grouped && plain && database && table && origin)
            keys.push_back(
                SqliteRangeKey{key.name, database, table, origin, leading, key.descending});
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
    if (!last || sqlite3_step(last.get()) != SQLITE_ROW ||
        sqlite3_column_type(last.get(), 0) != SQLITE_INTEGER)
        return bounds;
    const int64_t rowids = sqlite3_column_int64(last.get(), 0);
    std::string sql;
    if (rowids <= kWholeSample) {
        sql = "SELECT " + column + ", COUNT(*) FROM " + table + " WHERE " + column +
              " IS NOT NULL GROUP BY 1 ORDER BY 1";
    } else {
        const int64_t step = rowids / kSampleRows;
        sql = "WITH RECURSIVE velmora_r(i) AS (SELECT 1 UNION ALL SELECT i + " +
              std::to_string(step) + " FROM velmora_r WHERE i + " + std::to_string(step) +
              " <= " + std::to_string(rowids) + ") SELECT " + column + ", COUNT(*) FROM " + table +
              " WHERE rowid IN (SELECT i FROM velmora_r) AND " + column +
              " IS NOT NULL GROUP BY 1 ORDER BY 1";
    }
    SqliteStatement values = tryPrepare(db, sql);
    if (!values) return bounds;
    std::vector<std::unique_ptr<sqlite3_value, FreeValue>> distinct;
    std::vector<uint64_t> counts;
    int rc;
    while ((rc = sqlite3_step(values.get())) == SQLITE_ROW) {
        distinct.emplace_back(sqlite3_value_dup(sqlite3_column_value(values.get(), 0)));
        if (!distinct.back()) return bounds;
        counts.push_back(static_cast<uint64_t>(sqlite3_column_int64(values.get(), 1)));
    }
    if (rc != SQLITE_DONE) return bounds;
    for (size_t start : keyranges::rangeStarts(counts, parts))
        bounds.m_starts.push_back(std::move(distinct[start]));
    return bounds;
}

std::string SqliteKeyRanges::condition(const std::string& key, size_t index) const {
    const std::string k = "+" + key;
    std::string c;
    if (index == 0)
        c = k + " IS NULL OR " + k + " < :velmora_hi";
    else if (index + 1 == parts())
        c = k + " >= :velmora_lo";
    else
        c = k + " >= :velmora_lo AND " + k + " < :velmora_hi";
    return "likelihood(" + c + ", 1.0)";
}

bool SqliteKeyRanges::bind(sqlite3_stmt* statement, size_t index) const {
    auto bindOne = [&](const char* name, size_t start) {
        const int at = sqlite3_bind_parameter_index(statement, name);
        return at > 0 && sqlite3_bind_value(statement, at, m_starts[start].get()) == SQLITE_OK;
    };
    if (index > 0 && !bindOne(":velmora_lo", index - 1)) return false;
    if (index + 1 < parts() && !bindOne(":velmora_hi", index)) return false;
    return true;
}

}  // namespace velmora::host

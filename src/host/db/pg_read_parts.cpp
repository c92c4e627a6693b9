/*
 * Works out how a grouped statement can be cut into ranges of one of its group keys. pgRangeKeys
 * picks the candidate keys from the statement's description, and pgPartStarts samples the table
 * column behind a key to find where the ranges begin. pgPartCondition and pgPartParameters then
 * turn those starts into one condition with its bounds per part, and have to be given the same
 * index. pgLeadingKeysHoldOneValue tells whether the order keys before the chosen one are
 * constant. A failing query here does not throw; it ends as an empty list, false or 0.
 */
#include "host/db/pg_read_parts.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <strings.h>

#include "host/db/pg_parallel.h"
#include "host/db/statement_parts.h"

namespace velmora::host {
namespace {

// Tables of up to this many rows are sampled whole; larger ones by pages (TABLESAMPLE SYSTEM) at
// about this many rows.
constexpr double kSampleRows = 65536;
// Order keys looked at from the front; later ones are not offered.
constexpr size_t kKeysTried = 3;

struct Clear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, Clear>;

// The rows of a query with text parameters, or null when it fails.
Result query(PGconn* conn, const std::string& sql,
             const std::vector<std::string>& parameters = {}) {
    // Points into the strings of `parameters`, which outlive the call. No types are given, so the
    // server infers them or takes them from casts such as $1::oid.
    std::vector<const char*> values;
    for (const auto& p : parameters) values.push_back(p.c_str());
    Result r(PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                          values.data(), nullptr, nullptr, 0));
    // PQresultStatus reports a fatal error for a null result too, so that case also ends here.
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return nullptr;
    return r;
}

// A number the server wrote (reltuples, a size), read without the process's locale; 0 if none.
double number(const char* text) {
    double v = 0;
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, v).ec != std::errc()) return 0;
    return v;
}

}  // namespace

std::vector<PgRangeKey> pgRangeKeys(const pg_result* described, const StatementModel& model) {
    std::vector<PgRangeKey> keys;
    const auto order = model.orderKeys();
    const std::vector<std::string> groups = model.groupKeyNames();
    const std::vector<std::string> results = model.resultColumnNames();
    // The names in `results` are indexed by the statement's column numbers below, so the two
    // counts have to agree.
    if (!order || results.size() != static_cast<size_t>(PQnfields(described))) return keys;
    if (pgFloatingResult(described)) return keys;
    std::vector<size_t> leading;
    std::vector<std::pair<unsigned, int>> origins;
    for (size_t k = 0; k < order->size() && k < kKeysTried; ++k) {
        const StatementModel::OrderKey& key = (*order)[k];
        const int column = keyranges::onlyColumnNamed(
            PQnfields(described), [&](int c) { return PQfname(described, c); }, key.name);
        // Without a column of its own this key could not be listed as a leading one for the keys
        // after it, so the search ends.
        if (column < 0) break;
        bool grouped = false;
        for (const auto& g : groups)
            grouped = grouped || strcasecmp(g.c_str(), key.name.c_str()) == 0;
        // The name goes into the text of a condition as it stands, so one that would need quotes
        // is not offered.
        const bool plain =
            keyranges::plainIdentifier(key.name) &&
            strcasecmp(results[static_cast<size_t>(column)].c_str(), key.name.c_str()) == 0;
        const Oid relation = PQftable(described, column);
        // libpq reports a table and column only for a plain reference to one; an expression has
        // nothing to sample. `leading` and `origins` are copied before this key joins them: for
        // ORDER BY a, b the key a gets none and b gets a.
        if (grouped && plain && relation != InvalidOid && PQftablecol(described, column) > 0)
            keys.push_back(PgRangeKey{key.name, relation, PQftablecol(described, column), leading,
                                      origins, key.descending});
        // Done for a key that was not offered as well, since it still orders the rows ahead of the
        // next one.
        leading.push_back(static_cast<size_t>(column));
        // A leading key whose column is no table's cannot be shown to hold one value.
        if (relation == InvalidOid || PQftablecol(described, column) <= 0) break;
        origins.emplace_back(relation, PQftablecol(described, column));
    }
    return keys;
}

uint64_t pgDatabaseBytes(pg_conn* conn) {
    Result size = query(conn, "SELECT pg_database_size(current_database())");
    if (!size || PQntuples(size.get()) != 1) return 0;
    return std::strtoull(PQgetvalue(size.get(), 0, 0), nullptr, 10);
}

namespace {

// The table column behind result column `attribute` of `relation` (a table's own; a view's: the
// one column of that name and type among the tables the view reads), as the statement sees it:
// its name quoted, its table, its collation (empty: the column's own) and its size.
struct BaseColumn {
    std::string table, column, collation;
    // An estimate from the server's statistics or the table's size, used only to choose the
    // sample.
    double rows = 0;
};

// Looks up the column's type, collation and kind of relation, follows a view to its table, then
// fetches names ready for SQL text. Other kinds of relation, and columns that are gone, give
// nothing.
std::optional<BaseColumn> baseColumn(pg_conn* conn, unsigned relationId, int attributeNumber) {
    const std::string relation = std::to_string(relationId),
                      attribute = std::to_string(attributeNumber);
    Result seen =
        query(conn,
              "SELECT a.atttypid, a.attcollation, c.relkind, a.attname FROM pg_attribute a JOIN "
              "pg_class c ON c.oid = a.attrelid"
              " WHERE a.attrelid = $1::oid AND a.attnum = $2::int2 AND NOT a.attisdropped",
              {relation, attribute});
    if (!seen || PQntuples(seen.get()) != 1) return std::nullopt;
    const std::string type = PQgetvalue(seen.get(), 0, 0), collation = PQgetvalue(seen.get(), 0, 1);
    const std::string kind = PQgetvalue(seen.get(), 0, 2);
    std::string table = relation, column = attribute;
    if (kind == "v") {
        Result base =
            query(conn,
                  "SELECT DISTINCT d.refobjid, d.refobjsubid FROM pg_rewrite r"
                  " JOIN pg_depend d ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid"
                  " AND d.refclassid = 'pg_class'::regclass AND d.refobjsubid > 0"
                  " JOIN pg_attribute a ON a.attrelid = d.refobjid AND a.attnum = d.refobjsubid"
                  " JOIN pg_class c ON c.oid = d.refobjid"
                  " WHERE r.ev_class = $1::oid AND a.attname = $2 AND a.atttypid = $3::oid AND "
                  "c.relkind IN ('r', 'p', 'm')",
                  {relation, PQgetvalue(seen.get(), 0, 3), type});
        // Two tables of the view may have a column of this name and type; then it is unclear which
        // one is meant, and none is taken.
        if (!base || PQntuples(base.get()) != 1) return std::nullopt;
        // Table and column now point behind the view, but `collation` remains that of the view's
        // column, which is the one the statement compares in.
        table = PQgetvalue(base.get(), 0, 0);
        column = PQgetvalue(base.get(), 0, 1);
    } else if (kind != "r" && kind != "p" && kind != "m") {
        return std::nullopt;
    }
    // The regclass cast and quote_ident quote the names where needed, so they can be put into a
    // query directly. A type without collation has no row in pg_collation, which gives null and
    // leaves `collation` empty.
    Result names = query(
        conn,
        "SELECT c.oid::regclass::text, quote_ident(a.attname), c.reltuples, "
        "pg_relation_size(c.oid),"
        " (SELECT quote_ident(n.nspname) || '.' || quote_ident(o.collname) FROM pg_collation o"
        " JOIN pg_namespace n ON n.oid = o.collnamespace WHERE o.oid = $3::oid)"
        " FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid WHERE c.oid = $1::oid AND "
        "a.attnum = $2::int2",
        {table, column, collation});
    if (!names || PQntuples(names.get()) != 1) return std::nullopt;
    BaseColumn found;
    found.table = PQgetvalue(names.get(), 0, 0);
    found.column = PQgetvalue(names.get(), 0, 1);
    if (!PQgetisnull(names.get(), 0, 4)) found.collation = PQgetvalue(names.get(), 0, 4);
    found.rows = number(PQgetvalue(names.get(), 0, 2));
    // Takes 64 bytes per row: a table of 6,553,600 bytes counts as 102,400 rows, enough to be
    // sampled by pages.
    if (found.rows <= 0)
        found.rows = number(PQgetvalue(names.get(), 0, 3)) / 64;  // never analysed: a guess
    return found;
}

}  // namespace

// With no leading keys the answer is true without a query.
bool pgLeadingKeysHoldOneValue(pg_conn* conn, const PgRangeKey& key) {
    for (const auto& [relation, attribute] : key.leadingOrigins) {
        const std::optional<BaseColumn> base = baseColumn(conn, relation, attribute);
        if (!base) return false;
        // LIMIT 2 lets the server stop at the second value, so the count is 0, 1 or 2. DISTINCT
        // treats null as a value, so a column holding one value and nulls counts 2 and fails.
        Result distinct = query(conn, "SELECT count(*) FROM (SELECT DISTINCT " + base->column +
                                          " FROM " + base->table + " LIMIT 2) v");
        if (!distinct || PQntuples(distinct.get()) != 1 ||
            std::strcmp(PQgetvalue(distinct.get(), 0, 0), "2") == 0)
            return false;
    }
    return true;
}

std::vector<std::string> pgPartStarts(pg_conn* conn, const PgRangeKey& key, size_t parts) {
    std::vector<std::string> starts;
    if (parts < 2) return starts;
    const std::optional<BaseColumn> base = baseColumn(conn, key.relation, key.attribute);
    if (!base) return starts;
    const double rows = base->rows;
    std::string value = base->column;
    // Sorting the sample in another collation than the statement's would give starts that are out
    // of order for its comparisons.
    if (!base->collation.empty()) value += " COLLATE " + base->collation;
    std::string sql = "SELECT " + value + ", count(*) FROM " + base->table;
    // For 10,000,000 estimated rows this gives 655 thousandths, written "0.655"; adding 1000 and
    // cutting the first digit keeps leading zeros. The lower bound of 1 keeps the percentage of a
    // huge table above zero.
    if (rows > kSampleRows) {
        // The percentage of pages, written without the process's locale: thousandths of a percent.
        const long thousandths = std::max(1L, std::lround(100000 * kSampleRows / rows));
        const std::string fraction = std::to_string(1000 + thousandths % 1000).substr(1);
        sql += " TABLESAMPLE SYSTEM (" + std::to_string(thousandths / 1000) + "." + fraction + ")";
    }
    // Nulls are left out because they have no place in a range; pgPartCondition gives them to the
    // first part.
    sql += " WHERE " + base->column + " IS NOT NULL GROUP BY 1 ORDER BY 1";
    Result sample = query(conn, sql);
    if (!sample) return starts;
    std::vector<uint64_t> counts;
    for (int r = 0; r < PQntuples(sample.get()); ++r)
        counts.push_back(std::strtoull(PQgetvalue(sample.get(), r, 1), nullptr, 10));
    // rangeStarts answers with positions in `counts`, which are also the row numbers of the
    // sample, so each start is a value that occurs in the table.
    for (size_t start : keyranges::rangeStarts(counts, parts))
        starts.emplace_back(PQgetvalue(sample.get(), static_cast<int>(start), 0));
    return starts;
}

// With starts 10 and 20 the three parts are null or below 10, from 10 to below 20, and from 20 on,
// so each row falls into exactly one. It needs at least two parts. The first condition holds an OR
// without brackets, so it has to be bracketed before it is joined to others by AND.
std::string pgPartCondition(const std::string& key, size_t index, size_t parts) {
    if (index == 0) return key + " IS NULL OR " + key + " < $1";
    if (index + 1 == parts) return key + " >= $1";
    return key + " >= $1 AND " + key + " < $2";
}

// Matches the placeholders of pgPartCondition: with starts 10 and 20, part 0 gets 10, part 1 gets
// 10 and 20, and part 2 gets 20 as its $1.
std::vector<std::string> pgPartParameters(const std::vector<std::string>& starts, size_t index) {
    std::vector<std::string> p;
    if (index > 0) p.push_back(starts[index - 1]);
    if (index < starts.size()) p.push_back(starts[index]);
    return p;
}

}  // namespace velmora::host

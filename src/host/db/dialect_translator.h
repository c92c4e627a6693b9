#pragma once
// Translation of one statement of the host's SQL dialect into the SQL of the engine behind the
// host database (SQLite or PostgreSQL). The rules are written down in DIALECT.md beside this file:
// TOP n becomes LIMIT n, [names] plain or quoted identifiers, LIKE with * and ? a LIKE (SQLite,
// case folded by the host's own like() function) or ILIKE (PostgreSQL) with an ESCAPE, #dates#
// ISO literals, "strings" single-quoted ones; a grouped statement is ordered by its group keys,
// missing values first; the host's names are ordered in German (COLLATE "de-x-icu"). Only SELECT
// statements are accepted; whatever the translator cannot read fails with a Failure (Database)
// instead of being sent in another form.
//
// A statement is read once into a StatementModel: its query levels (the statement and each pair
// of parentheses in it), each cut into its clauses, with the result columns, group keys and order
// items of the outermost one, every piece already in the engine's words. render() writes the
// engine's SQL from it, also without the order or narrowed by one more condition, which is what
// the read planner (sqlite_read_plan.h) asks for.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::host {

enum class SqlEngine { Sqlite, Postgres };

class StatementModel {
public:
    // Reads `sql`; throws Failure (Database) where the dialect cannot be translated.
    static StatementModel parse(std::string_view sql, SqlEngine engine);

    // A plain name in the statement: a word or a [name], as the engine resolves it.
    struct OrderKey {
        std::string name;
        bool descending = false;
    };

    // The outermost level's shape, as the planner needs it.
    bool grouped() const;
    bool hasTop() const;
    // One SELECT with its clauses in their order (FROM, WHERE, GROUP BY, HAVING, ORDER BY), each
    // once: only such a statement can be read without its order or narrowed.
    bool plainClauses() const;
    // The order of the grouped rows: the statement's own ORDER BY completed with the group keys
    // (DIALECT.md), as plain names; nothing when an item is anything else, also a name ordered
    // in German (not the byte order of its column).
    std::optional<std::vector<OrderKey>> orderKeys() const;
    // The group keys as plain names; an entry is empty where the key is anything else.
    std::vector<std::string> groupKeyNames() const;
    // The result columns that are one plain name each; an entry is empty where the column is
    // anything else (an expression, a name with AS, a qualified name).
    std::vector<std::string> resultColumnNames() const;
    // The ORDER BY was written as the group keys themselves, each ascending, in their order.
    bool orderIsTheGrouping() const;

    // A grouping the host can make itself from the rows of the statement's FROM and WHERE
    // (render with `columns`): group keys that are plain names; every result column one of them,
    // written as that name, or ROUND(SUM(name), n) AS alias, of one plain name and one n for all;
    // a HAVING that is absent or (ROUND(SUM(name), n) <> 0) of the same; DISTINCT only where the
    // result holds every group key (each group is then one distinct row). No TOP, clauses in
    // their order.
    struct HostGrouping {
        std::vector<std::string> keys;  // the group keys, as written
        std::vector<int> columns;       // per result column: the index of its key, or -1: the sum
        std::string summed;             // the name summed; empty where nothing is
        int places = 0;                 // the n of its ROUND
        bool nonZero = false;           // HAVING (ROUND(SUM(summed), places) <> 0)
    };
    std::optional<HostGrouping> hostGrouping() const;

    struct RenderOptions {
        bool order = true;  // false: without the ORDER BY (and without the one added to a grouping)
        std::string condition{};  // ANDed with the WHERE condition, or made the WHERE; engine SQL
        // ROUND(SUM(name), n) (n 1 .. 8) in an aliased result column or in HAVING of the
        // outermost level as COALESCE(velmora_round(SUM(name), n), ROUND(SUM(name), n)): the same
        // value, worked out by quick_round.h where that is certain (SQLite only).
        bool quickRound = false;
        // Not empty: the statement's rows as its FROM and WHERE give them (with `condition`),
        // each with these engine expressions, without grouping, HAVING and order.
        std::vector<std::string> columns{};
        // With `columns`: those rows grouped by these engine expressions, and where `order`,
        // ordered by the statement's own order completed with its group keys.
        std::vector<std::string> groupBy{};
    };
    std::string render() const { return render(RenderOptions{}); }
    std::string render(const RenderOptions& options) const;

    // Parts of the model (public for the parser in the source).
    struct Piece {
        std::string text;  // engine text; empty for a group
        std::string name;  // a word as written, or the name inside [ ]
        int group = -1;    // a pair of parentheses: the level inside it
        // ROUND(SUM(name), n): `text` is all of it, `sum` its SUM(name) part.
        std::string sum;
        int places = 0;
        // A column of the host's names in German order (german_collation.h): rendered with
        // COLLATE "de-x-icu" in an order, and always where `collated` (an operand of <, <=, >,
        // >= or BETWEEN).
        bool germanName = false;
        bool collated = false;
    };
    using Pieces = std::vector<Piece>;
    enum class ClauseKind { Start, From, Where, GroupBy, Having, OrderBy };
    struct Item {
        Pieces pieces;
        bool empty() const;
        std::optional<std::string>
            name;  // the item is one plain name (with ASC or DESC in an order)
        bool descending = false;
        bool quickRoundable = false;  // a result column ROUND(SUM(name), n) AS alias
    };
    struct Clause {
        ClauseKind kind = ClauseKind::Start;
        std::string
            keyword;  // as written: "SELECT", "FROM", "WHERE", "GROUP BY", "HAVING", "ORDER BY"
        std::string modifier;     // Start: blanks, DISTINCT or ALL after SELECT, as written
        Pieces body;              // FROM, WHERE, HAVING, or an expression level's whole text
        std::vector<Item> items;  // result columns, group keys, order items
    };
    struct Level {
        bool select = false;    // begins with SELECT
        bool compound = false;  // INTERSECT or EXCEPT at this level
        std::string top;        // TOP n: n
        std::vector<Clause> clauses;
    };

private:
    std::string renderLevel(size_t level, const RenderOptions* options, bool quickRound) const;
    // `ordering`: the pieces are an order item, where German names take their collation.
    std::string renderPieces(const Pieces& pieces, bool quickRound, bool ordering = false) const;
    std::string orderItemText(const Item& item) const;
    const Clause* clause(ClauseKind kind) const;
    // The outermost level's order items: its own, then the group keys not among them.
    std::vector<std::string> completedOrder() const;

    SqlEngine m_engine = SqlEngine::Sqlite;
    std::vector<Level> m_levels;  // [0] is the statement
    friend class StatementParser;
};

// The engine's SQL for `sql`: StatementModel::parse(sql, engine).render().
std::string translateStatement(std::string_view sql, SqlEngine engine);

}  // namespace velmora::host

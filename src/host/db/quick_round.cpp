#include "host/db/quick_round.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "host/db/sql_tokenizer.h"

namespace velmora::host {
namespace {

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr int kMostPlaces = 8;

void quickRoundFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int kind = sqlite3_value_type(argv[0]);
    if ((kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) || sqlite3_value_type(argv[1]) != SQLITE_INTEGER) return;
    const sqlite3_int64 places = sqlite3_value_int64(argv[1]);
    if (places < 1 || places > kMostPlaces) return;
    if (auto rounded = quickRound(sqlite3_value_double(argv[0]), static_cast<int>(places))) sqlite3_result_double(ctx, *rounded);
}

// Values at and around every boundary quickRound declines at, each with its number of places.
std::vector<std::pair<double, int>> checkValues() {
    std::vector<std::pair<double, int>> values;
    uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&] {  // xorshift: the same values in every process
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int places = 1; places <= kMostPlaces; ++places) {
        const double scale = kPowersOfTen[places];
        for (int i = 0; i < 4; ++i) {
            const double units = static_cast<double>(next() % (i < 2 ? 100000 : 1000000000000ULL));
            for (double offset : {0.5, 0.49, 0.51, 0.5 + 0.0101, 0.5 - 0.0101, 0.011}) {
                const double v = (units + offset) / scale;
                values.emplace_back(v, places);
                values.emplace_back(-std::nextafter(v, INFINITY), places);
            }
        }
        for (double small : {0.06, 0.5, 0.51, 1.01}) values.emplace_back(small / scale, places);
    }
    double sum = 0;  // sums of prices in cents, as a grouping adds them up
    for (int i = 0; i < 32; ++i) {
        sum += static_cast<double>(next() % 100000) / 100.0;
        values.emplace_back(sum, 4);
        values.emplace_back(-sum / 7.0, 2);
    }
    return values;
}

bool agreesWithEngine() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* st = nullptr;
    bool agrees = sqlite3_prepare_v2(db, "SELECT round(?1, ?2)", -1, &st, nullptr) == SQLITE_OK;
    for (const auto& [v, places] : checkValues()) {
        if (!agrees) break;
        const std::optional<double> quick = quickRound(v, places);
        if (!quick) continue;
        sqlite3_bind_double(st, 1, v);
        sqlite3_bind_int(st, 2, places);
        const bool row = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_FLOAT;
        const double engine = row ? sqlite3_column_double(st, 0) : 0.0;
        sqlite3_reset(st);
        agrees = row && std::memcmp(&engine, &*quick, sizeof engine) == 0;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return agrees;
}

bool isWordToken(const SqlToken& t, const char* word) {
    return t.kind == SqlTokenKind::Word && sqlite3_stricmp(t.text.c_str(), word) == 0;
}
bool isSymbol(const SqlToken& t, const char* symbol) { return t.kind == SqlTokenKind::Symbol && t.text == symbol; }

// The tokens without blanks, each with its source text; the blanks go with the token after them.
struct Scan {
    std::vector<SqlToken> tokens;
    std::vector<std::string> before;  // blanks before each token
    std::string trailing;
};

Scan scan(const std::string& sql) {
    Scan s;
    std::string blanks;
    for (SqlToken& t : tokenizeSql(sql)) {
        if (t.kind == SqlTokenKind::Space) {
            blanks += t.text;
            continue;
        }
        s.before.push_back(std::move(blanks));
        blanks.clear();
        s.tokens.push_back(std::move(t));
    }
    s.trailing = std::move(blanks);
    return s;
}

// At i: ROUND ( SUM ( name ) , n ) with n 1 .. 8. The index after it, or 0.
size_t roundOfSumAt(const std::vector<SqlToken>& t, size_t i) {
    if (i + 9 > t.size()) return 0;
    if (!isWordToken(t[i], "ROUND") || !isSymbol(t[i + 1], "(") || !isWordToken(t[i + 2], "SUM") || !isSymbol(t[i + 3], "(") ||
        t[i + 4].kind != SqlTokenKind::Word || !isSymbol(t[i + 5], ")") || !isSymbol(t[i + 6], ",") ||
        t[i + 7].kind != SqlTokenKind::Number || !isSymbol(t[i + 8], ")"))
        return 0;
    for (const char* keyword : {"DISTINCT", "ALL", "SELECT", "FROM", "NULL", "CASE"}) {
        if (isWordToken(t[i + 4], keyword)) return 0;
    }
    const std::string& n = t[i + 7].text;
    if (n.size() != 1 || n[0] < '1' || n[0] > '0' + kMostPlaces) return 0;
    return i + 9;
}

}  // namespace

std::optional<double> quickRound(double value, int places) {
    if (places < 1 || places > kMostPlaces) return std::nullopt;
    const double scale = kPowersOfTen[places];
    const double magnitude = std::fabs(value);
    const double units = magnitude * scale;
    if (!(units < 0x1p43)) return std::nullopt;  // also NaN and the infinities
    // magnitude * scale == units + error exactly.
    const double error = std::fma(magnitude, scale, -units);
    const double whole = std::floor(units);
    const double fraction = (units - whole) + error;  // units - whole is exact
    if (std::fabs(fraction - 0.5) < 0.01) return std::nullopt;
    const double digits = fraction > 0.5 ? whole + 1 : whole;
    if (digits == 0) return std::nullopt;
    // The quotient is the double nearest to digits / 10^places; it must be clearly the nearest,
    // not near the middle between it and its neighbour on the side of the exact value.
    const double rounded = digits / scale;
    const double residual = std::fma(rounded, scale, -digits);  // (rounded - exact) * scale
    // rounded is positive and normal: its neighbours are one step of its bits away.
    const uint64_t bits = std::bit_cast<uint64_t>(rounded);
    const double neighbour = std::bit_cast<double>(residual > 0 ? bits - 1 : bits + 1);
    if (std::fabs(residual) > 0.49 * std::fabs(rounded - neighbour) * scale) return std::nullopt;
    return value < 0 ? -rounded : rounded;
}

bool registerQuickRound(sqlite3* db) {
    return sqlite3_create_function(db, "velmora_round", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   quickRoundFunction, nullptr, nullptr) == SQLITE_OK;
}

bool quickRoundAgreesWithEngine() {
    static std::once_flag once;
    static bool agrees = false;
    std::call_once(once, [] { agrees = agreesWithEngine(); });
    return agrees;
}

std::string withQuickRound(const std::string& sql) {
    Scan s;
    try {
        s = scan(sql);
    } catch (...) {
        return sql;  // a text the dialect's scan does not read stays as it is
    }
    const std::vector<SqlToken>& t = s.tokens;
    // Top-level clauses: the result columns run from the first SELECT to FROM, HAVING to ORDER BY,
    // LIMIT or the end.
    enum class Clause { Other, Columns, Having };
    std::vector<Clause> clause(t.size(), Clause::Other);
    int depth = 0;
    Clause current = Clause::Other;
    bool rewritable = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (isSymbol(t[i], "(")) ++depth;
        if (isSymbol(t[i], ")")) --depth;
        if (depth == 0 && t[i].kind == SqlTokenKind::Word) {
            for (const char* compound : {"UNION", "INTERSECT", "EXCEPT"}) {
                if (isWordToken(t[i], compound)) return sql;
            }
            if (isWordToken(t[i], "SELECT") && i == 0) current = Clause::Columns;
            else if (isWordToken(t[i], "FROM") || isWordToken(t[i], "WHERE") || isWordToken(t[i], "GROUP") ||
                     isWordToken(t[i], "ORDER") || isWordToken(t[i], "LIMIT") || isWordToken(t[i], "WINDOW"))
                current = Clause::Other;
            else if (isWordToken(t[i], "HAVING")) current = Clause::Having;
        }
        clause[i] = current;
        rewritable = rewritable || (current != Clause::Other && isWordToken(t[i], "ROUND"));
    }
    if (!rewritable || !quickRoundAgreesWithEngine()) return sql;

    auto text = [&](size_t from, size_t to) {
        std::string out;
        for (size_t k = from; k < to; ++k) out += (k == from ? std::string() : s.before[k]) + t[k].text;
        return out;
    };
    std::string out;
    depth = 0;
    for (size_t i = 0; i < t.size();) {
        const size_t end = clause[i] == Clause::Other ? 0 : roundOfSumAt(t, i);
        bool rewrite = end != 0;
        if (rewrite && clause[i] == Clause::Columns) {
            // A whole result column with an alias: its name stays the alias.
            const bool starts = i > 0 && (isSymbol(t[i - 1], ",") || isWordToken(t[i - 1], "SELECT") ||
                                          isWordToken(t[i - 1], "DISTINCT") || isWordToken(t[i - 1], "ALL"));
            rewrite = depth == 0 && starts && end < t.size() && isWordToken(t[end], "AS");
        }
        if (!rewrite) {
            if (isSymbol(t[i], "(")) ++depth;
            if (isSymbol(t[i], ")")) --depth;
            out += s.before[i] + t[i].text;
            ++i;
            continue;
        }
        const std::string round = text(i, end);
        const std::string sum = text(i + 2, i + 6);
        out += s.before[i] + "COALESCE(velmora_round(" + sum + ", " + t[i + 7].text + "), " + round + ")";
        i = end;
    }
    return out + s.trailing;
}

}  // namespace velmora::host

#include "host/db/quick_round.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "host/db/xorshift.h"

namespace velmora::host {
namespace {

constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
constexpr int kMostPlaces = 8;

void quickRoundFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int kind = sqlite3_value_type(argv[0]);
    if ((kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) ||
        sqlite3_value_type(argv[1]) != SQLITE_INTEGER)
        return;
    const sqlite3_int64 places = sqlite3_value_int64(argv[1]);
    if (places < 1 || places > kMostPlaces) return;
    if (auto rounded = quickRound(sqlite3_value_double(argv[0]), static_cast<int>(places)))
        sqlite3_result_double(ctx, *rounded);
}

// Values at and around every boundary quickRound declines at, each with its number of places.
std::vector<std::pair<double, int>> checkValues() {
    std::vector<std::pair<double, int>> values;
    Xorshift random(0x9E3779B97F4A7C15ULL);
    auto next = [&] { return random.next(); };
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
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) !=
        SQLITE_OK) {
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
        const bool row =
            sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_FLOAT;
        const double engine = row ? sqlite3_column_double(st, 0) : 0.0;
        sqlite3_reset(st);
        agrees = row && std::memcmp(&engine, &*quick, sizeof engine) == 0;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return agrees;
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
    return sqlite3_create_function(db, "velmora_round", 2,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                   quickRoundFunction, nullptr, nullptr) == SQLITE_OK;
}

bool quickRoundAgreesWithEngine() {
    static std::once_flag once;
    static bool agrees = false;
    std::call_once(once, [] { agrees = agreesWithEngine(); });
    return agrees;
}

}  // namespace velmora::host

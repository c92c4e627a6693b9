#pragma once
// The demo company database: the base tables (companies, addresses and their companies, contact
// persons, address groups and members, product classes, sales documents and positions) and the
// views the plug-in reads (Q9000_SalesStatistic, Q_Ansprechpartner, Q_Ansprechpartner2), created
// on SQLite or PostgreSQL and filled deterministically from a seed with German sample data: two
// companies, eight customer groups, 40 named product classes for company 1 (some for company 2),
// customers with postal code, town and street (one in 33 without postal code) spread over about
// 8,700 five-digit codes of all 95 postal regions as the population is, main records
// (AnspContactID 1) and further contact persons, orders of one to ten positions from 2003 to 2008,
// and credit notes with negative amounts. The same seed and size give the same data on both.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::host::demo {

struct DemoSummary {
    int64_t positions = 0;
    int64_t documents = 0;
    int64_t customers = 0;
    int64_t postalCodes = 0;  // distinct postal codes of the customers
};

inline constexpr int64_t kMinPositions = 1000;
inline constexpr int64_t kMaxPositions = 3000000;
inline constexpr int64_t kDefaultPositions = 20000;
// Changes whenever the same seed and sizes give other data (caches of generated companies name it).
inline constexpr int kDataRevision = 2;
inline constexpr int64_t kMinCustomers = 1;
inline constexpr int64_t kMaxCustomers = 200000;

// The customers of a demo company of `positions` positions unless told otherwise: one per 40
// positions, at least 60 and at most 100,000.
int64_t defaultCustomers(int64_t positions);

// Creates (or replaces) the demo company at `location` ("sqlite:PATH", a path, or a PostgreSQL
// connection text) with `positions` sales positions (kMinPositions..kMaxPositions) and
// `customers` customers (kMinCustomers..kMaxCustomers; defaultCustomers(positions) when not
// given). An SQLite file is written beside its place and renamed into it. Throws velmora::Failure.
DemoSummary generate(const std::string& location, int64_t positions, uint64_t seed,
                     std::optional<int64_t> customers = std::nullopt);

// "sqlite:" + $XDG_DATA_HOME/velmora/demo.sqlite (~/.local/share when XDG_DATA_HOME is unset).
std::string defaultDemoLocation();

// Generates the demo company (kDefaultPositions, seed 1) when `location` has none yet: an SQLite
// file that does not exist, or a PostgreSQL database without the sales view.
void ensureDemoDatabase(const std::string& location);

}  // namespace velmora::host::demo

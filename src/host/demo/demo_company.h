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
    bool created = false;     // false: a database that was there is kept (ExistingDemo::KeepAny)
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

// What generate does with a database that is there already.
enum class ExistingDemo {
    ReplaceOwn,  // replaces a demo database generate made (its marker table); refuses any other
    Force,       // replaces (SQLite) or drops the demo tables of (PostgreSQL) any database
    KeepAny,     // creates only where there is none: no file, or a PostgreSQL database without
                 // tables; keeps any file, and a database with the demo's marker or the sales
                 // view; refuses a database with other tables
};

// Creates (or replaces) the demo company at `location` ("sqlite:PATH", a path, or a PostgreSQL
// connection text) with `positions` sales positions (kMinPositions..kMaxPositions) and
// `customers` customers (kMinCustomers..kMaxCustomers; defaultCustomers(positions) when not
// given), with the marker that tells it from any other database. An SQLite file is written under
// a unique temporary name beside its place and then given the name; writers of one folder take
// turns (a lock on the folder), as do generators of one PostgreSQL server (an advisory lock), so
// that processes that need the demo database at once all find it made once. Throws
// velmora::Failure with a German message, also for a refused database; `created` tells whether
// anything was made.
DemoSummary generate(const std::string& location, int64_t positions, uint64_t seed,
                     std::optional<int64_t> customers = std::nullopt,
                     ExistingDemo existing = ExistingDemo::ReplaceOwn);

// "sqlite:" + $XDG_DATA_HOME/velmora/demo.sqlite (~/.local/share when XDG_DATA_HOME is unset).
std::string defaultDemoLocation();

// Generates the demo company (kDefaultPositions, seed 1) when `location` has none yet
// (ExistingDemo::KeepAny); true when it did.
bool ensureDemoDatabase(const std::string& location);

}  // namespace velmora::host::demo

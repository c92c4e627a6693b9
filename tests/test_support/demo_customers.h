#pragma once
// The demo company for the address search tests: generated into an SQLite file, with two
// customers of our own added to company 1 — 900001 "O'Neill" (a quote in the name) and 900002
// "Zzander" of "Zander; Söhne" (a search field holding ";").

#include <cstdint>
#include <filesystem>

namespace velmora::testing {

// Writes the demo company (the smallest size, `seed`) to `file` and adds the two customers.
// Throws (Failure or std::runtime_error) when the file cannot be made or written.
void generateDemoWithOwnCustomers(const std::filesystem::path& file, uint64_t seed = 7);

}  // namespace velmora::testing

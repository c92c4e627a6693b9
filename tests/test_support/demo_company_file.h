#pragma once
// Demo companies in SQLite files for the tests that run on a real database: one in a temporary
// folder of its own, and one with the address search tests' two customers added to company 1 —
// 900001 "O'Neill" (a quote in the name) and 900002 "Zzander" of "Zander; Söhne" (a search field
// holding ";").

#include <cstdint>
#include <filesystem>
#include <string>

#include "test_support/temp_dir.h"

namespace velmora::testing {

// The demo company (the smallest size, `seed`) generated into demo.sqlite of a temporary folder
// that goes with the object; location() is its connection text ("sqlite:/…/demo.sqlite").
class DemoCompanyFile {
public:
    explicit DemoCompanyFile(uint64_t seed);
    const std::string& location() const { return m_location; }

private:
    TempDir m_dir{"velmora-demo"};
    std::string m_location;
};

// Writes the demo company (the smallest size, `seed`) to `file` and adds the two customers.
// Throws (Failure or std::runtime_error) when the file cannot be made or written.
void generateDemoWithOwnCustomers(const std::filesystem::path& file, uint64_t seed = 7);

}  // namespace velmora::testing

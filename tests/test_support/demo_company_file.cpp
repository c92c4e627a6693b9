/*
 * Generates demo companies into SQLite files. The class fills a file in its own temporary folder
 * while it is constructed; the free function generates into the caller's file first, then opens it
 * through the SQLite C API to insert rows under fixed numbers.
 */
#include "test_support/demo_company_file.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "host/demo/demo_company.h"

namespace velmora::testing {

DemoCompanyFile::DemoCompanyFile(uint64_t seed)
    : m_location("sqlite:" + (m_dir.path() / "demo.sqlite").string()) {
    host::demo::generate(m_location, host::demo::kMinPositions, seed);
}

void generateDemoWithOwnCustomers(const std::filesystem::path& file, uint64_t seed) {
    host::demo::generate("sqlite:" + file.string(), host::demo::kMinPositions, seed);
    sqlite3* db = nullptr;
    // A failed open can still leave a handle that has to be closed, hence the close before the
    // throw.
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    char* error = nullptr;
    const int rc = sqlite3_exec(
        db,
        "INSERT INTO Addresses VALUES (900001, 'ONEILL', '20095', 'Hamburg', 'Kai 1');"
        "INSERT INTO AddrToCompany VALUES (900001, 1);"
        "INSERT INTO Contacts VALUES (900001, 1, 'O''Neill', 'Sean', NULL);"
        "INSERT INTO Addresses VALUES (900002, 'Zander; Söhne', '80331', 'München', 'Gasse 2');"
        "INSERT INTO AddrToCompany VALUES (900002, 1);"
        "INSERT INTO Contacts VALUES (900002, 1, 'Zzander', 'Zoe', NULL);",
        nullptr, nullptr, &error);
    // The text is copied before sqlite3_free releases it; `error` stays null when every statement
    // succeeded.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot add the test customers: " + message);
}

}  // namespace velmora::testing

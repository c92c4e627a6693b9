#pragma once
// A PostgreSQL server for tests: initdb and pg_ctl from /usr/lib/postgresql/*/bin, on a Unix
// socket in a temporary directory, no TCP. Started on first use, once per test process, stopped
// and removed at the process's end. As root (CI) the server runs as the unprivileged account
// velmora-pg (scripts/setup.sh creates it). A watchdog child stops the server also when the test
// process dies without its destructors. Without PostgreSQL installed every use fails the test.

#include <string>
#include <vector>

namespace velmora::testing {

class PgTestServer {
public:
    // The running server (started on the first call); throws std::runtime_error when it cannot
    // start.
    static PgTestServer& instance();

    // Connection text of the maintenance database "postgres".
    std::string connectionString() const { return connectionFor("postgres"); }
    // Creates a fresh, empty database (dropped first when it exists) and returns its connection
    // text.
    std::string createDatabase(const std::string& name);
    // The same, owned by the login role `owner` (created when missing), who is no superuser; the
    // connection text logs in as that role.
    std::string createDatabaseOwnedBy(const std::string& name, const std::string& owner);
    std::string connectionFor(const std::string& database) const;

    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

private:
    PgTestServer();
    void startWatchdog();
    std::string createDatabaseAs(const std::string& name, const std::vector<std::string>& creation,
                                 const std::string& connection);
    std::string m_dir;
    std::string m_bin;
    bool m_asServiceUser = false;
    bool m_started = false;
};

}  // namespace velmora::testing

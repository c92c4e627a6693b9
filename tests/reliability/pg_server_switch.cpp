/*
 * Asks the running server for its data directory and socket folder once, at construction, since a
 * stopped server cannot answer. Stopping and starting then both go through one pg_ctl command that
 * throws on any status but 0. A flag set by a successful stop tells the destructor to bring the
 * server back.
 */
#include "pg_server_switch.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "reliability_host.h"

namespace velmora::reliability {

PgServerSwitch::PgServerSwitch(const std::string& connection) {
    PGconn* c = PQconnectdb(connection.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        PQfinish(c);
        throw std::runtime_error("no connection to " + connection);
    }
    PGresult* r = PQexec(c, "SHOW data_directory");
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) m_dataDir = PQgetvalue(r, 0, 0);
    PQclear(r);
    // PQhost returns memory owned by the connection, so it is copied before PQfinish frees it.
    m_socketDir = PQhost(c);
    PQfinish(c);
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(e.path() / "bin" / "pg_ctl")) found.push_back(e.path() / "bin");
    std::sort(found.begin(), found.end());
    if (m_dataDir.empty() || found.empty())
        throw std::runtime_error("PostgreSQL's data directory or pg_ctl not found");
    m_bin = found.back().string();
}

PgServerSwitch::~PgServerSwitch() {
    if (m_stopped) start();
}

void PgServerSwitch::pgCtl(const std::string& arguments) {
    // pg_ctl refuses to run as root, hence the change of account.
    const std::string prefix = ::geteuid() == 0 ? "/usr/sbin/runuser -u velmora-pg -- " : "";
    const std::string command =
        prefix + m_bin + "/pg_ctl -D '" + m_dataDir + "' -w -s " + arguments + " >/dev/null 2>&1";
    if (shell(command) != 0) throw std::runtime_error("failed: " + command);
}

void PgServerSwitch::stop() {
    pgCtl("-m fast stop");
    // Reached only when pg_ctl succeeded; a failed stop throws and leaves the flag alone.
    m_stopped = true;
}

void PgServerSwitch::start() {
    pgCtl("-l '" + m_socketDir + "/server.log' -o \"-k " + m_socketDir +
          " -c listen_addresses= -c fsync=off -c full_page_writes=off -c shared_buffers=16MB -c "
          "max_connections=20\" start");
    m_stopped = false;
}

}  // namespace velmora::reliability

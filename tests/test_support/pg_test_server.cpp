/*
 * Sets up a throwaway PostgreSQL cluster in a temporary directory and hands out libpq connection
 * texts for databases on it. The constructor finds the binaries, makes the directory, runs initdb
 * and pg_ctl start, and then forks the watchdog; run() collects the output of these commands in
 * setup.log for the error texts. The create functions then work over a connection to the
 * maintenance database. m_dir ties it together: it holds the data, the logs and the socket, and it
 * is the host in the connection texts.
 */
#include "test_support/pg_test_server.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
constexpr const char* kServiceUser = "velmora-pg";

// Runs a program without a shell, output appended to `log`; returns its exit status.
int run(const std::vector<std::string>& argv, const std::string& log) {
    // execv does not search PATH, so argv[0] must be a full path. A program that cannot be started
    // gives 127, one ended by a signal -1.
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        FILE* f = std::fopen(log.c_str(), "a");
        if (f) {
            dup2(fileno(f), 1);
            dup2(fileno(f), 2);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit keeps the forked copy from running static destructors and flushing output buffers
        // inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string findBinaries() {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
        if (fs::exists(e.path() / "bin" / "initdb")) found.push_back(e.path() / "bin");
    if (found.empty())
        throw std::runtime_error(
            "PostgreSQL ist nicht installiert (kein /usr/lib/postgresql/*/bin/initdb)");
    // The paths sort as text and the last one wins: with 15 and 16 side by side, the directory of
    // 16 is returned.
    std::sort(found.begin(), found.end());
    return found.back().string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

PgTestServer& PgTestServer::instance() {
    static PgTestServer server;
    return server;
}

PgTestServer::PgTestServer() {
    m_bin = findBinaries();
    // initdb and the server refuse to run as root, so root hands the commands to the service
    // account through runuser.
    m_asServiceUser = geteuid() == 0;
    // The service account must reach the directory: as root, /tmp rather than a private TMPDIR.
    fs::path base = m_asServiceUser ? fs::path("/tmp") : fs::temp_directory_path();
    std::string pattern = (base / "velmora-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("kein temporäres Verzeichnis für PostgreSQL");
    m_dir = pattern;
    std::vector<std::string> prefix;
    if (m_asServiceUser) {
        passwd* pw = getpwnam(kServiceUser);
        if (!pw)
            throw std::runtime_error("Das Konto velmora-pg fehlt: scripts/setup.sh legt es an");
        // mkdtemp gives the directory to the caller with mode 0700; without the new owner the
        // service account could not create the data, the socket or server.log in it.
        if (chown(m_dir.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("chown " + m_dir);
        prefix = {"/usr/sbin/runuser", "-u", kServiceUser, "--"};
    }
    std::string log = m_dir + "/setup.log";
    auto cmd = [&](std::vector<std::string> args) {
        std::vector<std::string> all = prefix;
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    if (run(cmd({m_bin + "/initdb", "-D", m_dir + "/data", "-A", "trust", "-U", "velmora",
                 "--encoding=UTF8", "--locale=C.UTF-8", "--no-sync"}),
            log) != 0)
        throw std::runtime_error("initdb ist gescheitert:\n" + readFile(log));
    // -w waits until the server accepts connections, so a database can be created as soon as the
    // constructor is done.
    if (run(cmd({m_bin + "/pg_ctl", "-D", m_dir + "/data", "-l", m_dir + "/server.log", "-w", "-s",
                 "-o",
                 "-k " + m_dir +
                     " -c listen_addresses= -c fsync=off -c full_page_writes=off -c "
                     "shared_buffers=16MB -c max_connections=20",
                 "start"}),
            log) != 0)
        throw std::runtime_error("pg_ctl start ist gescheitert:\n" + readFile(log) +
                                 readFile(m_dir + "/server.log"));
    m_started = true;
    startWatchdog();
}

// A child process that waits until this process is gone (its end of the pipe closes, also when
// the test crashes) and then stops the server and removes the directory.
void PgTestServer::startWatchdog() {
    int fds[2];
    // O_CLOEXEC keeps programs the test process starts later from inheriting the write end, which
    // would hold the pipe open after the test is gone.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        // With its own copy of the write end open, the child would never see the end of the pipe.
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) > 0) {}
        std::vector<std::string> args;
        if (m_asServiceUser) args = {"/usr/sbin/runuser", "-u", kServiceUser, "--"};
        args.insert(args.end(), {m_bin + "/pg_ctl", "-D", m_dir + "/data", "-w", "-s", "-m",
                                 "immediate", "stop"});
        // After a normal exit the destructor has already stopped the server and removed the
        // directory, so this stop may fail and setup.log may be gone; the status is ignored.
        run(args, "/dev/null");
        std::error_code ec;
        fs::remove_all(m_dir, ec);
        _exit(0);
    }
    close(fds[0]);
    if (pid < 0) close(fds[1]);
}

PgTestServer::~PgTestServer() {
    if (m_started) {
        std::vector<std::string> args;
        if (m_asServiceUser) args = {"/usr/sbin/runuser", "-u", kServiceUser, "--"};
        args.insert(args.end(), {m_bin + "/pg_ctl", "-D", m_dir + "/data", "-w", "-s", "-m",
                                 "immediate", "stop"});
        run(args, m_dir + "/setup.log");
    }
    std::error_code ec;
    if (!m_dir.empty()) fs::remove_all(m_dir, ec);
}

std::string PgTestServer::connectionFor(const std::string& database) const {
    return "host=" + m_dir + " user=velmora dbname=" + database;
}

std::string PgTestServer::createDatabase(const std::string& name) {
    return createDatabaseAs(name, {"CREATE DATABASE \"" + name + "\""}, connectionFor(name));
}

std::string PgTestServer::createDatabaseOwnedBy(const std::string& name, const std::string& owner) {
    // CREATE ROLE has no IF NOT EXISTS, hence the DO block. Roles belong to the whole server, so
    // one made for an earlier database is still there.
    return createDatabaseAs(
        name,
        {"DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" + owner +
             "') THEN CREATE ROLE \"" + owner + "\" LOGIN NOSUPERUSER; END IF; END$$",
         "CREATE DATABASE \"" + name + "\" OWNER \"" + owner + "\""},
        "host=" + m_dir + " user=" + owner + " dbname=" + name);
}

std::string PgTestServer::createDatabaseAs(const std::string& name,
                                           const std::vector<std::string>& creation,
                                           const std::string& connection) {
    // DROP DATABASE fails on the session's own database and on one with other sessions open, so
    // this connects to postgres, and earlier connections to `name` must be closed.
    PGconn* c = PQconnectdb(connectionString().c_str());
    if (PQstatus(c) != CONNECTION_OK) {
        std::string m = PQerrorMessage(c);
        PQfinish(c);
        throw std::runtime_error("Verbindung zum Testserver: " + m);
    }
    std::vector<std::string> statements = {"DROP DATABASE IF EXISTS \"" + name + "\""};
    statements.insert(statements.end(), creation.begin(), creation.end());
    // Each statement goes in its own PQexec: several in one string would run as one transaction,
    // in which DROP and CREATE DATABASE are refused.
    for (const std::string& sql : statements) {
        PGresult* r = PQexec(c, sql.c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        std::string m = PQresultErrorMessage(r);
        PQclear(r);
        if (!ok) {
            PQfinish(c);
            throw std::runtime_error(sql + ": " + m);
        }
    }
    PQfinish(c);
    return connection;
}

}  // namespace velmora::testing

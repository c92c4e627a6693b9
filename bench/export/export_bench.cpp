// The export's cost beside its floor and beside an analyst's script: for demo companies of
// growing size, on SQLite and on PostgreSQL, the time of a whole export ("&Exportieren" on the
// export dialog, from the statements to the saved workbook) next to
//  - its floor: the same three statements, as the plug-in sends them (translated into the
//    engine's SQL), run and read column by column one after the other by the engine alone, on one
//    read-only connection with the host's engine settings;
//  - the peer: analyst_export.py, the same list made with pandas and written with xlwt from the
//    same database (its own time from connecting to the saved workbook);
//  - "Host seq.": the three statements opened and read one after the other through the host's
//    record sets, every field of every row;
// with the ratios and the peak memory of each. Every measurement runs in a process of its own
// whose peak resident size is its own (VmHWM reset at its start; the peer's from wait4).
//
//   velmora_bench_export --cache DIR [--repeat N] [--quick] [--form plz|order]
//                        [--engine sqlite|postgres|both] [--positions N,N,...]
//                        [--cores all|two|both] [--two-cores A,B]
//
// Every case runs on all the processors the benchmark may use and on two of them (the same two
// for the export, the floor, the script and the PostgreSQL server); beside the wall times the
// processor time (user + system, of all threads; on PostgreSQL with the server's processes).
//
// The SQLite demo databases are generated once into DIR (demo-<positions>-r<revision>.sqlite, the
// revision of the generated data) and reused; the
// PostgreSQL ones are generated on a server of the benchmark's own, started for the run.
#include <libpq-fe.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/sales_statistic.h"
#include "host/db/database_location.h"
#include "host/db/dialect_translator.h"
#include "host/db/open_database.h"
#include "host/db/pg_connection.h"
#include "host/db/read_plan.h"
#include "host/db/sqlite_database.h"
#include "host/demo/demo_company.h"
#include "host/desktop.h"
#include "host/error_box.h"
#include "host/settings_store.h"
#include "test_support/pg_test_server.h"
#include "session/session.h"
#include "ui/scripted_toolkit.h"

namespace {

namespace fs = std::filesystem;
using namespace velmora;
using Clock = std::chrono::steady_clock;

struct Case {
    const char* name;
    int64_t positions;
    bool perOrder;
    bool xlsx;
};

struct Sample {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system of the child's threads (and the server's, PostgreSQL)
    long peakKiB = 0;
    long lines = 0;  // sheet lines written (or the main statement's rows)
    bool ok = false;
    long inParts = 0;  // statements the host read in parts by key ranges
};

// What one child reports back through its pipe.
struct Report {
    double seconds;
    long lines;
    int ok;
    long peakKiB;
    double cpuSeconds;
    long inParts = 0;
};

double processorSeconds(const rusage& u) {
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The processor time this process has used so far, all its threads.
double ownProcessorSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return processorSeconds(u);
}

// The fields of /proc/PID/stat after the command name (which may hold blanks), from the state
// on; empty when the process is gone.
std::string statFields(pid_t pid) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return {};
    char buffer[1024];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    const char* p = std::strrchr(buffer, ')');
    return p && p[1] ? std::string(p + 2) : std::string();
}

// The processor time of process `pid` and of its children that have ended (fields 14-17 of
// /proc/PID/stat); for the PostgreSQL server's postmaster that includes every backend and parallel
// worker that has ended.
double processTreeSeconds(pid_t pid) {
    unsigned long long ticks[4] = {};
    // state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt, cmajflt, then these
    if (std::sscanf(statFields(pid).c_str(),
                    "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu", &ticks[0],
                    &ticks[1], &ticks[2], &ticks[3]) != 4)
        return 0;
    return static_cast<double>(ticks[0] + ticks[1] + ticks[2] + ticks[3]) /
           static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The parent of process `pid` (field 4 of /proc/PID/stat), 0 when unknown.
pid_t parentOf(pid_t pid) {
    int parent = 0;
    if (std::sscanf(statFields(pid).c_str(), "%*c %d", &parent) != 1) return 0;
    return parent;
}

// The processors a run is confined to: all the benchmark started with, or two of them.
struct CoreSet {
    const char* name;  // "alle" or "2"
    cpu_set_t set;
};

// Confines this process (and so every child and spawned script after it) and the PostgreSQL
// server's postmaster (whose backends are forked from it) to `cores`.
void confine(const CoreSet& cores, pid_t postmaster) {
    if (sched_setaffinity(0, sizeof cores.set, &cores.set) != 0) {
        std::perror("sched_setaffinity");
        std::exit(2);
    }
    if (postmaster > 0 && sched_setaffinity(postmaster, sizeof cores.set, &cores.set) != 0)
        std::perror("sched_setaffinity (PostgreSQL)");
}

// The peak resident size starts anew in the child: what the parent had does not count.
void resetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

long peakKiB() {
    long kib = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
        }
        std::fclose(f);
    }
    return kib;
}

// A plug-in session over the database at `location`, settings in a temporary folder.
struct BenchSession {
    fs::path dir;
    BenchSession(const std::string& location, const fs::path& work) : dir(work) {
        using namespace velmora::session;
        resetSessionValues();
        CompanyID = 1;
        SettingsScopeID = 1;
        LanguageID = 49;
        HostDesktop = std::make_shared<host::Desktop>();
        HostDatabase = host::openDatabase(location);
        HostRegistry = std::make_shared<host::SettingsStore>(dir / "settings");
        HostErrorBox = std::make_shared<host::ErrorBox>(stderr);
        SupportServices = std::make_unique<support::Services>();
        TextCatalog = std::make_unique<support::Catalog>();
    }
};

// The export dialog loaded, criteria set: all groups, whole period, all classes, the format.
void prepareDialog(dialogs::SalesStatistic& dialog, bool perOrder, const fs::path& out,
                   bool xlsx = false) {
    dialog.load();
    dialog.optFileFormat[xlsx ? 1 : 0].setValue(true);
    dialog.chkGrpIndipendent.setValue(ui::kChecked);
    dialog.chkSpecProdClsSums.setValue(ui::kUnchecked);
    dialog.optExport[perOrder ? 1 : 0].setValue(true);
    dialog.criteria.SelClientAddrId = 0;
    dialog.Dates[0].setValue(0);
    dialog.Dates[1].setValue(0);
    dialog.txtPLZ[0].setText("");
    dialog.txtPLZ[1].setText("");
    dialog.txtTargetDir.setText(out.string());
    dialog.exportRun().setRememberCriteria(false);
}

// Child: one whole export.
Report measureExport(const std::string& location, bool perOrder, const fs::path& work,
                     bool xlsx = false) {
    BenchSession session(location, work);
    ui::ScriptedToolkit toolkit;  // hints answered OK, an existing file: "No" gives a new name
    dialogs::SalesStatistic dialog(toolkit);
    const fs::path out = work / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    prepareDialog(dialog, perOrder, out, xlsx);
    const double cpu = ownProcessorSeconds();
    const auto start = Clock::now();
    dialog.cmdFunctions_Click(0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpuSeconds = ownProcessorSeconds() - cpu;
    const bool ok = dialog.exportRun().lastExportSucceeded();
    long lines = 0;
    for (const auto& row : dialog.fpSpread1.rows()) lines += row.empty() ? 0 : 1;
    return Report{seconds, std::max(0L, lines - 2), ok ? 1 : 0, 0, cpuSeconds};
}

// Runs a statement and reads every named field of every row (as values, without converting them).
long readAll(const std::string& sql, const std::vector<std::string>& fields) {
    auto rs = session::HostDatabase->OpenRecordset(sql);
    long rows = 0;
    long sink = 0;
    for (; !rs->IsEOF(); rs->MoveNext(), ++rows) {
        for (const auto& f : fields) sink += static_cast<long>(rs->Field(f).kind());
    }
    rs->CloseMe();
    if (sink < 0) std::puts("");
    return rows;
}

// Child: the floor, or the main statement alone.
Report measureFloor(const std::string& location, bool perOrder, const fs::path& work,
                    bool mainOnly) {
    BenchSession session(location, work);
    ui::ScriptedToolkit toolkit;
    dialogs::SalesStatistic dialog(toolkit);
    prepareDialog(dialog, perOrder, work);
    exporter::PreparedExport plan;
    if (!dialog.exportRun().buildStatements(plan)) return Report{0, 0, 0, 0, 0};
    const std::vector<std::string> mainFields =
        perOrder ? std::vector<std::string>{"SumAmount", "AdrePlz", "AdreSearchField", "SuPrAddrId",
                                            "SuPrProcessId"}
                 : std::vector<std::string>{"SumAmount", "AdrePlz"};
    std::vector<std::string> classFields = mainFields;
    classFields.push_back("PrAmProductClass");
    const double cpu = ownProcessorSeconds();
    const auto start = Clock::now();
    const long lines = readAll(plan.MainSql, mainFields);
    if (!mainOnly) {
        readAll(plan.ClassAmountSql, classFields);
        readAll(plan.ClassListSql, {"PrAmProductClass"});
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return Report{seconds, lines, 1, 0, ownProcessorSeconds() - cpu};
}

// Steps one statement to its end on `db`, reading every column of every row; returns the rows.
long stepAll(sqlite3* db, const std::string& sql) {
    const std::string translated = host::translateStatement(sql, host::SqlEngine::Sqlite);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, translated.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return -1;
    }
    const int columns = sqlite3_column_count(st);
    long rows = 0;
    long sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    sink += static_cast<long>(sqlite3_column_int64(st, c) & 1);
                    break;
                case SQLITE_FLOAT:
                    sink += sqlite3_column_double(st, c) > 0;
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    sqlite3_column_text(st, c);
                    sink += sqlite3_column_bytes(st, c);
            }
        }
    }
    sqlite3_finalize(st);
    if (sink < 0) std::puts("");
    return rows;
}

// Runs one statement on `db` to its end, row by row, reading every column of every row; returns
// the rows (-1 when the server refuses it).
long fetchAll(host::PgConnection& db, const std::string& sql) {
    const std::string translated = host::translateStatement(sql, host::SqlEngine::Postgres);
    PGconn* conn = db.handle();
    if (!PQsendQuery(conn, translated.c_str())) return -1;
    PQsetSingleRowMode(conn);
    long rows = 0;
    long sink = 0;
    bool failed = false;
    while (PGresult* r = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE) {
            ++rows;
            for (int c = 0; c < PQnfields(r); ++c)
                sink += PQgetlength(r, 0, c) + PQgetvalue(r, 0, c)[0];
        } else if (status != PGRES_TUPLES_OK) {
            failed = true;
        }
        PQclear(r);
    }
    if (sink < 0) std::puts("");
    return failed ? -1 : rows;
}

// Child: the engine's own floor, the three statements one after the other by the engine alone.
Report measureEngineFloor(const std::string& location, bool perOrder, const fs::path& work,
                          bool mainOnly = false) {
    exporter::PreparedExport plan;
    {
        BenchSession session(location, work);
        ui::ScriptedToolkit toolkit;
        dialogs::SalesStatistic dialog(toolkit);
        prepareDialog(dialog, perOrder, work);
        if (!dialog.exportRun().buildStatements(plan)) return Report{0, 0, 0, 0, 0};
        session::HostDatabase.reset();
    }
    const bool classes = !mainOnly && !plan.ClassAmountSql.empty();
    const host::DatabaseLocation where = host::parseDatabaseLocation(location);
    long lines = 0, classRows = 0, classList = 0;
    Clock::time_point start;
    double cpu = 0;
    if (where.engine == host::DatabaseLocation::Engine::Postgres) {
        host::PgConnection connection(where.target, true);
        cpu = ownProcessorSeconds();
        start = Clock::now();
        lines = fetchAll(connection, plan.MainSql);
        classRows = classes ? fetchAll(connection, plan.ClassAmountSql) : 0;
        classList = classes ? fetchAll(connection, plan.ClassListSql) : 0;
    } else {
        auto connection = host::SqliteDatabase::openReadConnection(where.target);
        cpu = ownProcessorSeconds();
        start = Clock::now();
        lines = stepAll(connection->handle(), plan.MainSql);
        classRows = classes ? stepAll(connection->handle(), plan.ClassAmountSql) : 0;
        classList = classes ? stepAll(connection->handle(), plan.ClassListSql) : 0;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return Report{seconds, lines, lines >= 0 && classRows >= 0 && classList >= 0 ? 1 : 0, 0,
                  ownProcessorSeconds() - cpu};
}

// The PostgreSQL server's postmaster while its cases run (0 on SQLite): its processor time and
// that of its ended children count as the measurement's.
pid_t g_server = 0;

// The server's processor time so far, once the backends of a child that has ended have ended
// too (a backend ends right after its client has gone; the postmaster then reaps it).
double serverSeconds() {
    if (g_server <= 0) return 0;
    usleep(200 * 1000);
    return processTreeSeconds(g_server);
}

// Runs `work` in a child process and returns its report with its peak resident size.
template <typename Work>
Sample inChild(Work&& work) {
    const double server = serverSeconds();
    int fds[2];
    if (pipe(fds) != 0) std::exit(2);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        resetPeak();
        const size_t inPartsBefore = host::readsInParts();
        Report report = work();
        report.peakKiB = peakKiB();
        report.inParts = static_cast<long>(host::readsInParts() - inPartsBefore);
        if (write(fds[1], &report, sizeof report) != static_cast<ssize_t>(sizeof report)) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    Report report{};
    const bool got = read(fds[0], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Sample s;
    s.seconds = report.seconds;
    s.cpuSeconds = report.cpuSeconds + (serverSeconds() - server);
    s.lines = report.lines;
    s.ok = got && report.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    s.peakKiB = report.peakKiB;
    s.inParts = report.inParts;
    return s;
}

// The best of `repeat` runs (time), with the peak memory of that run.
template <typename Work>
Sample best(int repeat, Work&& work) {
    Sample bestSample;
    for (int i = 0; i < repeat; ++i) {
        Sample s = inChild(work);
        if (i == 0 || (s.ok && s.seconds < bestSample.seconds)) bestSample = s;
    }
    return bestSample;
}

// The analyst's script on `location`: its own time and lines from its output, its peak resident
// size from wait4. Spawned (no copy of this process before the exec), so the peak is the script's.
Sample measurePeer(const std::string& location, bool perOrder, const fs::path& work) {
    const std::string out = (work / "peer.xls").string();
    std::vector<std::string> args = {VELMORA_PEER_PYTHON,
                                     VELMORA_PEER_SCRIPT,
                                     "--db",
                                     location,
                                     "--form",
                                     perOrder ? "order" : "plz",
                                     "--out",
                                     out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) std::exit(2);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    std::fflush(stdout);
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    Sample s;
    if (spawned != 0) return s;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    s.cpuSeconds = processorSeconds(usage);
    double seconds = 0;
    long lines = 0;
    const size_t at = output.rfind("seconds=");
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && at != std::string::npos &&
           std::sscanf(output.c_str() + at, "seconds=%lf lines=%ld", &seconds, &lines) == 2;
    s.seconds = seconds;
    s.lines = lines;
    s.peakKiB = usage.ru_maxrss;
    std::error_code ec;
    fs::remove(out, ec);
    return s;
}

// Generates a demo company in a child, so that the generator's memory never becomes part of a
// measurement.
void generateInChild(const std::string& location, int64_t positions) {
    std::fprintf(stderr, "Erzeuge %s ...\n", host::maskedLocation(location).c_str());
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            host::demo::generate(location, positions, 1);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "Die Demo-Datenbank %s konnte nicht erzeugt werden.\n",
                     host::maskedLocation(location).c_str());
        std::exit(1);
    }
}

// The demo companies of each engine and size: SQLite files kept in the cache folder, PostgreSQL
// databases on a server of this run's own (started on first use, stopped at the end).
class Databases {
public:
    explicit Databases(fs::path cache) : m_cache(std::move(cache)) {}

    std::string sqlite(int64_t positions) {
        const fs::path file = m_cache / ("demo-" + std::to_string(positions) + "-r" +
                                         std::to_string(host::demo::kDataRevision) + ".sqlite");
        if (!fs::exists(file)) generateInChild("sqlite:" + file.string(), positions);
        return "sqlite:" + file.string();
    }

    std::string postgres(int64_t positions) {
        auto known = m_postgres.find(positions);
        if (known != m_postgres.end()) return known->second;
        const std::string location =
            testing::PgTestServer::instance().createDatabase("demo_" + std::to_string(positions));
        generateInChild(location, positions);
        return m_postgres[positions] = location;
    }

private:
    fs::path m_cache;
    std::map<int64_t, std::string> m_postgres;
};

const char* kUsage =
    "Aufruf: %s --cache VERZEICHNIS [--repeat N] [--quick] [--form plz|order] [--engine "
    "sqlite|postgres|both] "
    "[--positions N,N,...] [--cores all|two|both] [--two-cores A,B]\n";

std::vector<int64_t> numberList(const char* text) {
    std::vector<int64_t> numbers;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        numbers.push_back(std::strtoll(p, &end, 10));
        p = *end == ',' ? end + 1 : end;
        if (end == p && *p) break;
    }
    return numbers;
}

double ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

}  // namespace

int main(int argc, char** argv) {
    fs::path cache;
    int repeat = 3;
    bool quick = false;
    std::string only;  // "plz" or "order": that form's cases alone
    std::string engines = "both";
    std::vector<int64_t> sizes;  // the cases of these sizes alone
    std::string cores = "both";  // all processors, two of them, or both one after the other
    std::vector<int64_t> twoCores = {0, 1};
    for (int i = 1; i < argc; ++i) {
        const bool value = i + 1 < argc;
        if (!std::strcmp(argv[i], "--cache") && value) {
            cache = argv[++i];
        } else if (!std::strcmp(argv[i], "--repeat") && value) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (!std::strcmp(argv[i], "--quick")) {
            quick = true;
        } else if (!std::strcmp(argv[i], "--form") && value &&
                   (!std::strcmp(argv[i + 1], "plz") || !std::strcmp(argv[i + 1], "order"))) {
            only = argv[++i];
        } else if (!std::strcmp(argv[i], "--engine") && value &&
                   (!std::strcmp(argv[i + 1], "sqlite") || !std::strcmp(argv[i + 1], "postgres") ||
                    !std::strcmp(argv[i + 1], "both"))) {
            engines = argv[++i];
        } else if (!std::strcmp(argv[i], "--positions") && value) {
            sizes = numberList(argv[++i]);
        } else if (!std::strcmp(argv[i], "--cores") && value &&
                   (!std::strcmp(argv[i + 1], "all") || !std::strcmp(argv[i + 1], "two") ||
                    !std::strcmp(argv[i + 1], "both"))) {
            cores = argv[++i];
        } else if (!std::strcmp(argv[i], "--two-cores") && value &&
                   numberList(argv[i + 1]).size() == 2) {
            twoCores = numberList(argv[++i]);
        } else {
            std::fprintf(stderr, kUsage, argv[0]);
            return 2;
        }
    }
    if (cache.empty()) {
        std::fprintf(stderr, kUsage, argv[0]);
        return 2;
    }
    fs::create_directories(cache);
    const fs::path work =
        fs::temp_directory_path() / ("velmora-bench-export-" + std::to_string(getpid()));
    fs::create_directories(work);
    Databases databases(cache);

    std::vector<Case> cases = {
        {"PLZ", 100000, false, false},       {"PLZ", 1000000, false, false},
        {"PLZ", 3000000, false, false},      {"je Auftrag", 100000, true, false},
        {"je Auftrag", 300000, true, false}, {"je Auftrag", 300000, true, true},
        {"je Auftrag", 1000000, true, true}};
    if (quick)
        cases = {{"PLZ", 100000, false, false},
                 {"je Auftrag", 100000, true, false},
                 {"je Auftrag", 100000, true, true}};
    std::vector<bool> onPostgres;
    if (engines != "postgres") onPostgres.push_back(false);
    if (engines != "sqlite") onPostgres.push_back(true);

    std::vector<CoreSet> coreSets;
    {
        CoreSet all{"alle", {}};
        CoreSet two{"2", {}};
        CPU_ZERO(&two.set);
        if (sched_getaffinity(0, sizeof all.set, &all.set) != 0) return 2;
        for (const int64_t core : twoCores) {
            if (core < 0 || core >= CPU_SETSIZE || !CPU_ISSET(core, &all.set)) {
                std::fprintf(stderr, "Prozessor %lld ist nicht verfügbar.\n",
                             static_cast<long long>(core));
                return 2;
            }
            CPU_SET(core, &two.set);
        }
        if (cores != "two") coreSets.push_back(all);
        if (cores != "all") coreSets.push_back(two);
    }

    std::printf(
        "%-10s %-5s %-10s %-6s %10s %7s %9s %9s %6s %9s %7s %9s %9s %6s %9s %9s %9s "
        "%10s %6s %9s %5s\n",
        "DB", "Kerne", "Form", "Format", "Positionen", "Zeilen", "Export s", "Boden s", "E/B",
        "Skript s", "S/E", "Exp. CPU", "Bod. CPU", "EC/BC", "Exp. MiB", "Bod. MiB", "Skr. MiB",
        "Host seq.s", "E/H", "Host MiB", "Teile");
    for (const bool postgres : onPostgres) {
        // Every database of this engine first, so that generating them is part of no measurement.
        std::vector<std::string> locations;
        for (const Case& c : cases) {
            if (!only.empty() && only != (c.perOrder ? "order" : "plz")) continue;
            if (!sizes.empty() && std::find(sizes.begin(), sizes.end(), c.positions) == sizes.end())
                continue;
            locations.push_back(postgres ? databases.postgres(c.positions)
                                         : databases.sqlite(c.positions));
        }
        g_server = 0;
        if (postgres && !locations.empty()) {
            host::PgConnection probe(host::parseDatabaseLocation(locations.front()).target, true);
            g_server = parentOf(PQbackendPID(probe.handle()));
        }
        for (const CoreSet& coreSet : coreSets) {
            confine(coreSet, g_server);
            // The floor, the script and the host's record sets of a list measured once for both
            // of its formats.
            std::map<std::pair<bool, int64_t>, std::array<Sample, 3>> known;
            for (const Case& c : cases) {
                if (!only.empty() && only != (c.perOrder ? "order" : "plz")) continue;
                if (!sizes.empty() &&
                    std::find(sizes.begin(), sizes.end(), c.positions) == sizes.end())
                    continue;
                const std::string location =
                    postgres ? databases.postgres(c.positions) : databases.sqlite(c.positions);
                const Sample exp =
                    best(repeat, [&] { return measureExport(location, c.perOrder, work, c.xlsx); });
                auto& [floor, peer, host] = known[{c.perOrder, c.positions}];
                if (!floor.ok) {
                    floor = best(repeat,
                                 [&] { return measureEngineFloor(location, c.perOrder, work); });
                    for (int i = 0; i < repeat; ++i) {
                        const Sample s = measurePeer(location, c.perOrder, work);
                        if (i == 0 || (s.ok && s.seconds < peer.seconds)) peer = s;
                    }
                    host = best(repeat,
                                [&] { return measureFloor(location, c.perOrder, work, false); });
                }
                const char* note = !(exp.ok && floor.ok && host.ok) ? "  (fehlgeschlagen)"
                                   : !peer.ok                       ? "  (Skript fehlgeschlagen)"
                                   : peer.lines != floor.lines ? "  (Skript: andere Zeilenzahl)"
                                                               : "";
                std::printf(
                    "%-10s %-5s %-10s %-6s %10lld %7ld %9.3f %9.3f %6.2f %9.3f %7.2f %9.3f %9.3f "
                    "%6.2f %9.1f %9.1f %9.1f %10.3f %6.2f %9.1f %5ld%s\n",
                    postgres ? "PostgreSQL" : "SQLite", coreSet.name, c.name,
                    c.xlsx ? ".xlsx" : ".xls", static_cast<long long>(c.positions), floor.lines,
                    exp.seconds, floor.seconds, ratio(exp.seconds, floor.seconds), peer.seconds,
                    ratio(peer.seconds, exp.seconds), exp.cpuSeconds, floor.cpuSeconds,
                    ratio(exp.cpuSeconds, floor.cpuSeconds), exp.peakKiB / 1024.0,
                    floor.peakKiB / 1024.0, peer.peakKiB / 1024.0, host.seconds,
                    ratio(exp.seconds, host.seconds), host.peakKiB / 1024.0, exp.inParts, note);
                std::fflush(stdout);
            }

            // A list that cannot fit an .xls worksheet: the refusal beside the time of its main
            // statement.
            if (!quick && only != "plz" &&
                (sizes.empty() || std::find(sizes.begin(), sizes.end(), 1000000) != sizes.end())) {
                const std::string location =
                    postgres ? databases.postgres(1000000) : databases.sqlite(1000000);
                const Sample refused = best(repeat, [&] {
                    Report r = measureExport(location, true, work);
                    r.ok = !r.ok;  // the refusal is the expected outcome
                    return r;
                });
                const Sample mainOnly =
                    best(repeat, [&] { return measureEngineFloor(location, true, work, true); });
                std::printf(
                    "Ablehnung (%s, %s Kerne, je Auftrag, .xls, 1000000 Positionen, %ld Zeilen): "
                    "%.3f s; Hauptabfrage allein: %.3f s; Faktor %.2f%s\n",
                    postgres ? "PostgreSQL" : "SQLite", coreSet.name, mainOnly.lines,
                    refused.seconds, mainOnly.seconds, ratio(refused.seconds, mainOnly.seconds),
                    refused.ok ? "" : "  (nicht abgelehnt!)");
                std::fflush(stdout);
            }
        }
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}

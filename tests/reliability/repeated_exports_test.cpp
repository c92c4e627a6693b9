// Exports one after the other: two in the same dialog, twenty in a row through the headless
// dialog as the command line runs it, and twenty runs of `velmora export` against one database.
// Nothing stays behind (open files, threads, server connections, temporary files) and the same
// criteria give the same workbook, byte for byte.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <thread>

#include "host/db/open_database.h"
#include "reliability_host.h"

namespace velmora::reliability {
namespace {

using namespace std::chrono_literals;

size_t entries(const char* dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}
size_t openFiles() { return entries("/proc/self/fd"); }
size_t threads() { return entries("/proc/self/task"); }

// Server connections to the database of `location`, this question's own not counted.
int serverConnections(const std::string& location) {
    if (location.rfind("sqlite:", 0) == 0) return 0;
    PGconn* c = PQconnectdb(location.c_str());
    int n = -1;
    PGresult* r = PQexec(c,
                         "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                         "AND pid <> pg_backend_pid()");
    if (PQresultStatus(r) == PGRES_TUPLES_OK) n = std::stoi(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(c);
    return n;
}

struct Counts {
    size_t files = 0;
    size_t tasks = 0;
    int connections = 0;
    bool operator==(const Counts&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << c.files << " files, " << c.tasks << " threads, " << c.connections
               << " connections";
}
Counts counts(const std::string& location) {
    return {openFiles(), threads(), serverConnections(location)};
}

// What a closed database leaves may take a moment to go (worker threads ending, the server
// noticing a closed connection); the counts must get back to `expected` within two seconds.
Counts settledCounts(const std::string& location, const Counts& expected) {
    Counts now = counts(location);
    for (int i = 0; i < 100 && !(now == expected); ++i) {
        std::this_thread::sleep_for(20ms);
        now = counts(location);
    }
    return now;
}

class RepeatedExports : public ::testing::TestWithParam<const char*> {
protected:
    std::string location() const {
        return std::string(GetParam()) == "SQLite" ? "sqlite:" + demoSqliteFile().string()
                                                   : demoPostgresLocation();
    }
    TempDir root{"velmora-rel-repeat"};
    ui::ScriptedToolkit toolkit;

    // One export through a fresh host and dialog, as `velmora export` does it; its workbook.
    std::string exportOnce(const fs::path& dir) {
        fs::create_directories(dir);
        HostUnderTest host(host::openDatabase(location()), root.path() / "einstellungen");
        auto dialog = loadedDialog(toolkit, dir);
        dialog->cmdFunctions_Click(0);
        EXPECT_TRUE(dialog->exportRun().lastExportSucceeded());
        return fileContent(dialog->exportRun().lastFileName());
    }
};

TEST_P(RepeatedExports, TwoInOneDialogLeaveNothingBehindAndAgree) {
    const std::string where = location();
    exportOnce(root.path() / "warm");  // fonts and the engine's first use of the process
    const Counts before = settledCounts(where, counts(where));
    const fs::path dir = root.path() / "Exporte";
    fs::create_directories(dir);
    {
        HostUnderTest host(host::openDatabase(where), root.path() / "einstellungen");
        auto dialog = loadedDialog(toolkit, dir);
        dialog->cmdFunctions_Click(0);
        ASSERT_TRUE(dialog->exportRun().lastExportSucceeded());
        const fs::path first = dialog->exportRun().lastFileName();
        const Counts afterFirst = counts(where);
        dialog->cmdFunctions_Click(0);  // the overwrite question: No, a new name
        ASSERT_TRUE(dialog->exportRun().lastExportSucceeded());
        const fs::path second = dialog->exportRun().lastFileName();
        EXPECT_NE(first, second);
        EXPECT_EQ(settledCounts(where, afterFirst), afterFirst)
            << "the second export left something open";
        EXPECT_TRUE(fileContent(first) == fileContent(second))
            << "the same criteria gave another workbook";
        EXPECT_FALSE(host.desktop->userInputDisabled());
    }
    EXPECT_EQ(settledCounts(where, before), before)
        << "closing the dialog and the database left something open";
    EXPECT_EQ(folderContent(dir).size(), 3u) << "two workbooks and the log, nothing else";
}

TEST_P(RepeatedExports, TwentyInARowLeaveNothingBehindAndAgree) {
    const std::string where = location();
    const std::string first = exportOnce(root.path() / "warm");
    const Counts before = settledCounts(where, counts(where));
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE("export " + std::to_string(i + 1));
        const fs::path dir = root.path() / ("lauf" + std::to_string(i));
        fs::create_directories(dir);
        EXPECT_TRUE(exportOnce(dir) == first);
        EXPECT_EQ(settledCounts(where, before), before);
        EXPECT_EQ(folderContent(dir).size(), 2u) << "the workbook and the log, nothing else";
    }
}

TEST_P(RepeatedExports, TwentyRunsOfTheCommandLine) {
    const std::string where = location();
    const int connectionsBefore = serverConnections(where);
    const fs::path dir = root.path() / "Exporte";
    const std::string env = "env HOME=" + root.path().string() +
                            " XDG_CONFIG_HOME=" + (root.path() / "config").string() +
                            " XDG_STATE_HOME=" + (root.path() / "state").string() + " ";
    for (int i = 0; i < 20; ++i) {
        const int status = shell(env + VELMORA_PROGRAM " export --db '" + where + "' --dir '" +
                                 dir.string() + "' --yes --if-exists new >/dev/null 2>&1");
        EXPECT_EQ(status, 0) << "run " << i + 1;
    }
    const FolderContent out = folderContent(dir);
    ASSERT_EQ(out.size(), 21u) << "twenty workbooks and the log, nothing else";
    const std::string& workbook = out.at("NoTimeRestrict_NoGrpRestrict.xls");
    for (int n = 1; n < 20; ++n) {
        const std::string name = "NoTimeRestrict_NoGrpRestrict_" + std::to_string(n) + ".xls";
        ASSERT_EQ(out.count(name), 1u) << name;
        EXPECT_TRUE(out.at(name) == workbook) << name << " differs from the first workbook";
    }
    EXPECT_EQ(serverConnections(where), connectionsBefore)
        << "a run left a server connection behind";
}

INSTANTIATE_TEST_SUITE_P(Engines, RepeatedExports, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

}  // namespace
}  // namespace velmora::reliability

// The company database failing in the middle of an export: the SQLite file locked by another
// process, overwritten, emptied or removed, with a hot journal that a writer left behind, the
// open-file limit of a large export, and the PostgreSQL server stopped between two statements of
// a run. The fault strikes just before the run's second statement (the per-class amounts), after
// the main statement was read, or before the first where the run would read past it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "host/db/open_database.h"
#include "host/demo/demo_company.h"
#include "pg_server_switch.h"
#include "session/session.h"
#include "run_check.h"

namespace velmora::reliability {
namespace {

using namespace std::chrono_literals;

// Another process that holds an exclusive lock on an SQLite file while it runs.
class SqliteLocker {
public:
    SqliteLocker(const fs::path& db, const fs::path& scratch)
        : m_flag(scratch / "hold"), m_ready(scratch / "locked") {
        std::ofstream(m_flag) << "1";
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execlp("python3", "python3", "-c",
                     "import os, sqlite3, sys, time\n"
                     "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                     "c.execute('BEGIN EXCLUSIVE')\n"
                     "open(sys.argv[3], 'w').close()\n"
                     "while os.path.exists(sys.argv[2]): time.sleep(0.02)\n"
                     "c.execute('ROLLBACK')\n",
                     db.c_str(), m_flag.c_str(), m_ready.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !fs::exists(m_ready); ++i) std::this_thread::sleep_for(20ms);
        if (!fs::exists(m_ready)) ADD_FAILURE() << "the locking process did not lock " << db;
    }
    ~SqliteLocker() { release(); }
    void release() {
        if (m_pid <= 0) return;
        std::error_code ec;
        fs::remove(m_flag, ec);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    fs::path m_flag, m_ready;
    pid_t m_pid = -1;
};

class SqliteFault : public ::testing::Test {
protected:
    TempDir root{"velmora-rel-db"};
    fs::path dbFile = root.path() / "firma.sqlite";
    std::unique_ptr<FaultRun> run;

    void SetUp() override {
        fs::copy_file(demoSqliteFile(), dbFile);
        run = std::make_unique<FaultRun>(host::openDatabase("sqlite:" + dbFile.string()),
                                         root.path());
    }
    // Runs `fault` before the run's `statement`-th statement (the second unless told).
    void pressWithFault(const std::function<void()>& fault, int statement = 2) {
        const int first = run->host->database->opened() + 1;
        run->host->database->beforeOpen = [first, fault, statement](int number,
                                                                    const std::string&) {
            if (number == first + statement - 1) fault();
        };
        run->press();
        run->host->database->beforeOpen = nullptr;
    }
};

// Locked before the run's first statement: once the run has begun its read, a writer waits for
// it in the rollback journal (one state per export), so no lock comes between its statements.
TEST_F(SqliteFault, LockedByAnotherProcessTakesTheErrorPathAndTheNextRunWorks) {
    std::unique_ptr<SqliteLocker> locker;
    pressWithFault([&] { locker = std::make_unique<SqliteLocker>(dbFile, root.path()); }, 1);
    run->expectErrorPath("generateExcelFile", "database is locked");
    locker->release();
    run->press();  // once the other process let go, the same dialog exports again
    run->expectSuccess();
}

TEST_F(SqliteFault, OverwrittenOrEmptiedFileTakesTheErrorPath) {
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {{"garbage", std::string(8192, '\x5a')}, {"empty", std::string()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(demoSqliteFile(), dbFile, fs::copy_options::overwrite_existing);
        FaultRun again(host::openDatabase("sqlite:" + dbFile.string()), root.path() / c.name);
        const int first = again.host->database->opened() + 1;
        // Before the run's first statement: once the run has begun its read transactions, its
        // statements read the state they began with, as from a removed file.
        again.host->database->beforeOpen = [&](int number, const std::string&) {
            if (number == first)
                std::ofstream(dbFile, std::ios::binary | std::ios::trunc) << c.content;
        };
        again.press();
        again.expectErrorPath("generateExcelFile", "Die ");
    }
}

// A writer that ended in the middle of its transaction leaves a hot journal, which a read-only
// connection cannot roll back (SQLITE_READONLY_ROLLBACK): a condition that passes once the
// business application opens the file again. The run waits for that instead of failing, and
// reads the state the journal restores.
TEST_F(SqliteFault, HotJournalOfAWriterIsWaitedOutNotAFailure) {
    const fs::path journal = dbFile.string() + "-journal";
    std::thread application;
    pressWithFault(
        [&] {
            ASSERT_EQ(shell("python3 -c \"import os, sqlite3, sys\n"
                            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                            "c.execute('PRAGMA cache_size=2')\n"
                            "c.execute('BEGIN')\n"
                            "c.execute('UPDATE SalesPositions SET PrAmPriceEuro = PrAmPriceEuro"
                            " + 1000')\n"
                            "os._exit(0)\n\" '" +
                            dbFile.string() + "'"),
                      0);
            ASSERT_TRUE(fs::exists(journal)) << "no journal left behind";
            application = std::thread([&] {
                std::this_thread::sleep_for(300ms);
                shell(
                    "python3 -c \"import sqlite3, sys\n"
                    "sqlite3.connect(sys.argv[1]).execute('SELECT COUNT(*) FROM sqlite_master')"
                    "\" '" +
                    dbFile.string() + "'");
            });
        },
        1);
    application.join();
    run->expectSuccess();
    EXPECT_FALSE(fs::exists(journal));
    const fs::path second = fs::path(run->dialog->exportRun().lastFileName()).filename();
    const FolderContent after = folderContent(run->exportDir);
    ASSERT_EQ(after.count(second.string()), 1u);
    EXPECT_EQ(after.at(second.string()).size(), after.at(run->firstWorkbook).size());
}

// `velmora export` by postal code of a company large enough for eight parts, under an open-file
// limit of 24: the parts take only the files the limit leaves (every connection, its journal
// and the sort's temporary files), so the export is written.
TEST(SqliteFileLimit, ALargeExportFitsTheOpenFileLimit) {
    TempDir root{"velmora-rel-files"};
    const fs::path db = root.path() / "gross.sqlite";
    host::demo::generate("sqlite:" + db.string(), 600000, 5);
    for (const char* format : {"xls", "xlsx"}) {
        SCOPED_TRACE(format);
        const fs::path dir = root.path() / format;
        const int status = shell("ulimit -n 24 && env HOME=" + root.path().string() +
                                 " " VELMORA_PROGRAM " export --db 'sqlite:" + db.string() +
                                 "' --dir '" + dir.string() + "' --format " + format +
                                 " --yes >/dev/null 2>" + (root.path() / "err").string());
        EXPECT_EQ(status, 0) << fileContent(root.path() / "err");
        EXPECT_TRUE(fs::exists(dir / ("NoTimeRestrict_NoGrpRestrict." + std::string(format))));
    }
}

// With the host's error log switched on, the failure is also recorded; a log that cannot be
// written changes nothing of what the user sees and what is kept.
TEST_F(SqliteFault, ErrorLogWrittenOrNotTheErrorPathHolds) {
    struct Case {
        const char* name;
        fs::path log;
        bool written;
    };
    std::ofstream(root.path() / "eine-datei") << "x";
    const Case cases[] = {{"writable log", root.path() / "log" / "plugin.log", true},
                          {"log below a file", root.path() / "eine-datei" / "plugin.log", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::copy_file(demoSqliteFile(), dbFile, fs::copy_options::overwrite_existing);
        FaultRun again(host::openDatabase("sqlite:" + dbFile.string()), root.path() / c.name);
        ::setenv("VELMORA_LOG_FILE", c.log.c_str(), 1);
        session::ErrorLogEnabled = true;
        const int first = again.host->database->opened() + 1;
        again.host->database->beforeOpen = [&](int number, const std::string&) {
            if (number == first + 1)
                std::ofstream(dbFile, std::ios::binary | std::ios::trunc) << std::string(4096, 'x');
        };
        again.press();
        session::ErrorLogEnabled = false;
        ::unsetenv("VELMORA_LOG_FILE");
        again.expectErrorPath("generateExcelFile", "Die Anweisung kann nicht gelesen werden");
        const std::string log = fileContent(c.log);
        if (c.written) {
            EXPECT_NE(log.find("\terror\t1\t1\t"), std::string::npos) << log;
            EXPECT_NE(log.find(" (Modul:SalesStatistic / Procedur:generateExcelFile)\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_FALSE(fs::exists(c.log));
        }
    }
}

// A removed (or replaced) file stays readable through the open connection on this platform:
// the run completes from the database it started with, and its workbook equals the first one.
TEST_F(SqliteFault, RemovedFileStillGivesTheCompleteWorkbook) {
    pressWithFault([&] { fs::remove(dbFile); });
    run->expectSuccess();
    const FolderContent after = folderContent(run->exportDir);
    ASSERT_EQ(after.count(run->firstWorkbook), 1u);
    const fs::path second = fs::path(run->dialog->exportRun().lastFileName()).filename();
    EXPECT_EQ(after.at(second.string()).size(), after.at(run->firstWorkbook).size());
}

// The pooled connections of the concurrent reading, and one connection read at once.
struct ConnectionCase {
    const char* name;
    host::DatabaseOptions options;
};
const ConnectionCase kConnectionCases[] = {{"concurrent", host::DatabaseOptions{}},
                                           {"one connection", host::DatabaseOptions{false, 1}}};

TEST(PostgresFault, ServerStoppedInTheMiddleTakesTheErrorPath) {
    for (const ConnectionCase& c : kConnectionCases) {
        SCOPED_TRACE(c.name);
        TempDir root{"velmora-rel-pg"};
        const std::string location = demoPostgresLocation();
        FaultRun run(host::openDatabase(location, c.options), root.path());
        PgServerSwitch server(location);
        const int first = run.host->database->opened() + 1;
        run.host->database->beforeOpen = [&](int number, const std::string&) {
            if (number == first + 1) server.stop();
        };
        run.press();
        run.host->database->beforeOpen = nullptr;
        server.start();
        run.expectErrorPath("generateExcelFile", "Die ");
        run.press();  // the server is back: the same dialog exports again
        run.expectSuccess();
    }
}

// The server restarted while the dialog stays open (between two exports, or in the middle of
// one): the connections the host keeps are gone; the next export must work again, with one
// connection as with the pool of the concurrent reading.
TEST(PostgresFault, AfterARestartTheSameDialogExportsAgain) {
    for (const ConnectionCase& c : kConnectionCases) {
        SCOPED_TRACE(c.name);
        TempDir root{"velmora-rel-pg"};
        const std::string location = demoPostgresLocation();
        FaultRun run(host::openDatabase(location, c.options), root.path());
        {
            PgServerSwitch server(location);
            server.stop();
            server.start();
        }
        run.press();
        run.expectSuccess();
    }
}

}  // namespace
}  // namespace velmora::reliability

// Where the demo generator writes: it replaces only a demo database it made (unless forced),
// never follows or waits for what has the name, leaves no temporary file, reports file-system
// errors in German, and several processes that need the demo database at once create it once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host/db/open_database.h"
#include "host/db/pg_connection.h"
#include "host/db/sqlite_connection.h"
#include "host/demo/demo_company.h"
#include "test_support/pg_test_server.h"
#include "session/failure.h"
#include "test_support/temp_dir.h"

namespace velmora::host::demo {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so a comparison before and after sees every byte. It
// follows a link, and on a FIFO without a writer it would block.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens the database anew for each call. The query must name its result column N, as in SELECT
// COUNT(*) AS N.
int64_t count(const std::string& location, const std::string& sql) {
    auto rs = openDatabase(location)->OpenRecordset(sql);
    return rs->Field("N").toInteger();
}

// The entries of a folder other than `keep`.
std::vector<std::string> othersIn(const fs::path& dir, const fs::path& keep) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        // The iterator yields dir / name, so `keep` must be spelled with the same dir to be left
        // out.
        if (e.path() != keep) names.push_back(e.path().filename().string());
    }
    return names;
}

TEST(DemoTarget, AnSqliteNameThatIsNoDemoDatabaseIsNeverReplacedUnlessForced) {
    // One thing that can hold the name: `make` puts it at `target`, with `elsewhere` as a second
    // folder for what a link points to; `forceReplaces` tells whether ExistingDemo::Force puts a
    // database in its place.
    struct Case {
        const char* name;
        std::function<void(const fs::path& target, const fs::path& elsewhere)> make;
        bool forceReplaces;
    };
    const Case cases[] = {
        {"text file",
         [](const fs::path& t, const fs::path&) { std::ofstream(t) << "Umsätze 2005\n"; }, true},
        {"company database of its own",
         [](const fs::path& t, const fs::path&) {
             SqliteConnection(t.string(), SqliteConnection::Mode::Create)
                 .exec(
                     "CREATE TABLE Company (CompCompId INTEGER); INSERT INTO Company VALUES (7);");
         },
         true},
        {"link to a file elsewhere",
         [](const fs::path& t, const fs::path& e) {
             std::ofstream(e / "fremd.sqlite") << "fremd";
             fs::create_symlink(e / "fremd.sqlite", t);
         },
         true},
        {"FIFO",
         [](const fs::path& t, const fs::path&) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }, true},
        {"directory", [](const fs::path& t, const fs::path&) { fs::create_directory(t); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir, elsewhere;
        const fs::path target = dir.path() / "demo.sqlite";
        c.make(target, elsewhere.path());
        // symlink_status looks at the name itself; status would follow the link and report the
        // regular file behind it.
        const auto kind = fs::symlink_status(target).type();
        // Bytes are taken from a regular file alone, because reading the FIFO would wait for a
        // writer and a directory has no bytes to read.
        const std::string before = kind == fs::file_type::regular ? bytesOf(target) : "";
        try {
            generate("sqlite:" + target.string(), kMinPositions, 1);
            ADD_FAILURE() << "replaced";
        } catch (const Failure& f) {
            EXPECT_NE(f.description().find("ist keine Demo-Datenbank, die Velmora angelegt hat"),
                      std::string::npos)
                << f.description();
        }
        EXPECT_EQ(fs::symlink_status(target).type(), kind);
        if (kind == fs::file_type::regular) {
            EXPECT_EQ(bytesOf(target), before);
        }
        EXPECT_TRUE(othersIn(dir.path(), target).empty()) << "a temporary file was left";
        // Just the link case makes fremd.sqlite. Its content is checked before and after forcing,
        // since writing through the link would change it.
        if (fs::exists(elsewhere.path() / "fremd.sqlite")) {
            EXPECT_EQ(bytesOf(elsewhere.path() / "fremd.sqlite"), "fremd");
        }

        // Forced, the name is replaced (a link itself, never its target); a directory stays.
        if (c.forceReplaces) {
            generate("sqlite:" + target.string(), kMinPositions, 1, std::nullopt,
                     ExistingDemo::Force);
            EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::regular);
            EXPECT_EQ(
                count("sqlite:" + target.string(), "SELECT COUNT(*) AS N FROM SalesPositions"),
                kMinPositions);
        } else {
            EXPECT_THROW(generate("sqlite:" + target.string(), kMinPositions, 1, std::nullopt,
                                  ExistingDemo::Force),
                         Failure);
        }
        if (fs::exists(elsewhere.path() / "fremd.sqlite")) {
            EXPECT_EQ(bytesOf(elsewhere.path() / "fremd.sqlite"), "fremd");
        }
        EXPECT_TRUE(othersIn(dir.path(), target).empty()) << "a temporary file was left";
    }
}

TEST(DemoTarget, ADemoDatabaseItMadeIsReplacedAndFileSystemErrorsAreGermanMessages) {
    testing::TempDir dir;
    const std::string location = "sqlite:" + (dir.path() / "demo.sqlite").string();
    // The first call finds an empty folder and reports `created`. The second, with other arguments
    // and the default mode, must replace that database, which the new count of 2000 shows.
    EXPECT_TRUE(generate(location, kMinPositions, 1).created);
    generate(location, 2000, 2);
    EXPECT_EQ(count(location, "SELECT COUNT(*) AS N FROM SalesPositions"), 2000);
    // A demo database is there by now, so the call creates none and returns false.
    EXPECT_FALSE(ensureDemoDatabase(location));

    std::ofstream(dir.path() / "datei") << "x";
    // Two paths whose folder cannot be made: in the first a regular file stands where a folder is
    // needed, in the second the kernel lets nobody, root included, create folders in /proc.
    for (const fs::path& bad : {dir.path() / "datei" / "demo.sqlite",
                                fs::path("/proc/velmora-gibt-es-nicht/demo.sqlite")}) {
        try {
            generate("sqlite:" + bad.string(), kMinPositions, 1);
            ADD_FAILURE() << bad;
        } catch (const Failure& f) {
            EXPECT_NE(f.description().find("für die Demo-Datenbank kann nicht angelegt werden"),
                      std::string::npos)
                << f.description();
        }
    }
}

// Processes that need the demo database at once: one creates it, the others wait and use it.
void expectOneCreatorOfMany(const std::string& location) {
    constexpr int kProcesses = 4;
    // Each child sends one byte through this pipe, c if it created the database and k if it found
    // one. Four bytes fit the pipe's buffer, so no child blocks although the parent reads only
    // after waiting for all of them.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(report[0]);
            // The child leaves through _exit on either path, so it neither runs on into the
            // remaining tests nor removes the temporary folder it shares with the parent. Exit
            // code 0 is success, 1 an exception, 2 a failed write or a wrong row count.
            try {
                const char created = ensureDemoDatabase(location) ? 'c' : 'k';
                // The rows are counted right after ensureDemoDatabase returned, also where another
                // process did the creating: a caller let through too early could find fewer than
                // kDefaultPositions.
                const bool readable = count(location, "SELECT COUNT(*) AS N FROM SalesPositions") ==
                                      kDefaultPositions;
                ::_exit(::write(report[1], &created, 1) == 1 && readable ? 0 : 2);
            } catch (...) {
                ::_exit(1);
            }
        }
        children.push_back(pid);
    }
    ::close(report[1]);
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a process failed";
    }
    // The parent has closed its write end and the children are gone, so read reports the end
    // instead of blocking. Answers such as "kckk" pass: one c, four characters.
    std::string answers;
    char c = 0;
    while (::read(report[0], &c, 1) == 1) answers += c;
    ::close(report[0]);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), 'c'), 1) << answers;
    EXPECT_EQ(answers.size(), static_cast<size_t>(kProcesses));
}

TEST(DemoTarget, OnAFreshMachineOneOfSeveralProcessesCreatesTheDemoDatabase) {
    testing::TempDir dir;
    SCOPED_TRACE("SQLite");
    // The folder neu does not exist yet, so the processes also compete in making it.
    expectOneCreatorOfMany("sqlite:" + (dir.path() / "neu" / "demo.sqlite").string());
    EXPECT_TRUE(othersIn(dir.path() / "neu", dir.path() / "neu" / "demo.sqlite").empty());
}

TEST(DemoTarget, OnAFreshPostgresDatabaseOneOfSeveralProcessesCreatesTheDemoCompany) {
    expectOneCreatorOfMany(testing::PgTestServer::instance().createDatabase("demo_first_use"));
}

TEST(DemoTarget, APostgresDatabaseWithOtherTablesKeepsThemUnlessForced) {
    const std::string location = testing::PgTestServer::instance().createDatabase("demo_foreign");
    PgConnection(location, false)
        .exec(
            "CREATE TABLE Company (CompCompId INTEGER); INSERT INTO Company VALUES (7);"
            "CREATE TABLE Buchhaltung (Betrag INTEGER); INSERT INTO Buchhaltung VALUES (1);");
    // Neither mode may drop tables that generate did not make. The rows are counted after each
    // refusal, so a drop that came before the exception would be noticed.
    for (ExistingDemo mode : {ExistingDemo::ReplaceOwn, ExistingDemo::KeepAny}) {
        try {
            generate(location, kMinPositions, 1, std::nullopt, mode);
            ADD_FAILURE() << "the tables were dropped";
        } catch (const Failure& f) {
            EXPECT_NE(f.description().find("ihre Tabellen werden nicht gelöscht"),
                      std::string::npos)
                << f.description();
        }
        EXPECT_EQ(count(location, "SELECT COUNT(*) AS N FROM Company WHERE CompCompId = 7"), 1);
        EXPECT_EQ(count(location, "SELECT COUNT(*) AS N FROM Buchhaltung"), 1);
    }
    generate(location, kMinPositions, 1, std::nullopt, ExistingDemo::Force);
    EXPECT_EQ(count(location, "SELECT COUNT(*) AS N FROM SalesPositions"), kMinPositions);
    EXPECT_EQ(count(location, "SELECT COUNT(*) AS N FROM Buchhaltung"), 1)
        << "a table not of the demo was dropped";

    // Its own demo company it replaces without being forced.
    generate(location, 2000, 2);
    // The default mode suffices although Buchhaltung is still in the database: a foreign table
    // beside the demo's own does not block replacing them.
    EXPECT_EQ(count(location, "SELECT COUNT(*) AS N FROM SalesPositions"), 2000);
}

}  // namespace
}  // namespace velmora::host::demo

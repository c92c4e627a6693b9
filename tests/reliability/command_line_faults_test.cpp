// `velmora export` meeting faults: a company database that is missing, not a database, or a
// server that cannot be reached (its password never shown); an export directory that is a file,
// read-only or full. Each run ends with exit code 1, a German message on standard error, no
// workbook path on standard output and no workbook or temporary file anywhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iostream>

#include "private_mounts.h"
#include "reliability_host.h"

namespace velmora::reliability {
namespace {

struct Outcome {
    int status;
    std::string out, err;
};

// Runs the program through the shell with home, config and state folders below root, so the user's
// own settings play no part. The database text is quoted because a server connection string
// contains spaces.
Outcome runExport(const fs::path& root, const std::string& db, const fs::path& dir) {
    const fs::path out = root / "stdout.txt", err = root / "stderr.txt";
    const std::string command =
        "env HOME=" + root.string() + " XDG_CONFIG_HOME=" + (root / "config").string() +
        " XDG_STATE_HOME=" + (root / "state").string() + " " VELMORA_PROGRAM " export --db '" + db +
        "' --dir '" + dir.string() + "' --yes >" + out.string() + " 2>" + err.string();
    // Braced initialisers are evaluated from left to right, so the command has finished before its
    // two output files are read.
    Outcome o{shell(command), fileContent(out), fileContent(err)};
    fs::remove(out);
    fs::remove(err);
    return o;
}

// Counts every entry below dir whose name contains ".xls" anywhere, so "a.xls.tmp" counts too. A
// folder that cannot be opened ends the count through ec instead of throwing.
size_t workbooksUnder(const fs::path& dir) {
    size_t n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(".xls") != std::string::npos) ++n;
    }
    return n;
}

TEST(CommandLineFault, EveryFaultEndsWithAMessageAndNoWorkbook) {
    TempDir root("velmora-rel-cli");
    const std::string demo = "sqlite:" + demoSqliteFile().string();
    // The temporary stream closes at the end of the statement, so the bytes are on file before any
    // run. They lack the header a SQLite file starts with.
    std::ofstream(root.path() / "kaputt.sqlite", std::ios::binary) << std::string(8192, '\x5a');
    std::ofstream(root.path() / "eine-datei") << "x";
    const fs::path readOnly = root.path() / "schreibgeschuetzt";
    const fs::path full = root.path() / "voll";
    fs::create_directories(readOnly);
    Mount ro = Mount::readOnly(readOnly);
    const bool byMode = !ro.mounted() && ::geteuid() != 0;  // an ordinary user obeys the mode
    // Reading and entering stay allowed, so only creating a file in the folder fails.
    if (byMode) fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    Mount small = Mount::smallFileSystem(full, 8192);
    // Takes 8000 of the 8192 bytes, leaving at most 192 for a workbook.
    if (small.mounted())
        std::ofstream(full / "fuellung", std::ios::binary) << std::string(8000, 'f');

    struct Case {
        const char* name;
        std::string db;
        fs::path dir;
        std::string message;
        // False where the fault could not be set up on this machine; such a case is reported and
        // skipped, not failed.
        bool possible = true;
    };
    // The server's host is a path below root that nothing creates, so the case needs no network.
    // "geheim" is the word searched for in the error text afterwards.
    const Case cases[] = {
        {"missing database", "sqlite:" + (root.path() / "gibt-es-nicht.sqlite").string(),
         root.path() / "a", "kann nicht geöffnet werden"},
        {"not a database", "sqlite:" + (root.path() / "kaputt.sqlite").string(), root.path() / "b",
         "file is not a database"},
        {"server unreachable",
         "host=" + (root.path() / "kein-server").string() + " user=u dbname=d password=geheim",
         root.path() / "c", "kann nicht geöffnet werden"},
        {"directory is a file", demo, root.path() / "eine-datei", "Das Exportverzeichnis"},
        {"read-only directory", demo, readOnly, "konnte nicht angelegt werden",
         ro.mounted() || byMode},
        {"full file system", demo, full, "konnte nicht geschrieben werden", small.mounted()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.possible) {
            std::cout << "case \"" << c.name << "\" needs root (a mount of its own): left out\n";
            continue;
        }
        const Outcome o = runExport(root.path(), c.db, c.dir);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("geheim"), std::string::npos) << "the password was shown";
        EXPECT_EQ(o.out, "") << "a workbook path was printed";
        // Searches all of root, not just this case's folder, so a workbook written to a wrong
        // place is found as well.
        EXPECT_EQ(workbooksUnder(root.path()), 0u);
    }
    // Gives the owner write access again before root goes out of scope.
    if (byMode) fs::permissions(readOnly, fs::perms::owner_all);
}

}  // namespace
}  // namespace velmora::reliability

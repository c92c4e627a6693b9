// `velmora export` runs started at once into one folder, with criteria that differ but give the
// same file name (postal-code ranges): each run keeps its own workbook under a name of its own
// and prints that name; with --if-exists stop one run writes and the others are refused;
// Log.txt keeps every run's entry whole. And the files around an export that are not what they
// seem: a Log.txt that is a symbolic link, a FIFO or a directory neither redirects nor stalls
// the run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "reliability_host.h"

namespace velmora::reliability {
namespace {

struct ExportRunAtOnce {
    std::string plzTo;  // the range 00000 .. plzTo
    int status = -1;
    std::string out, err;
};

std::string exportCommand(const fs::path& root, const fs::path& dir, const std::string& plzTo,
                          const std::string& ifExists) {
    return "env HOME=" + root.string() + " XDG_CONFIG_HOME=" + (root / "config").string() +
           " XDG_STATE_HOME=" + (root / "state").string() +
           " " VELMORA_PROGRAM " export --db 'sqlite:" + demoSqliteFile().string() + "' --dir '" +
           dir.string() + "' --plz-from 00000 --plz-to " + plzTo + " --if-exists " + ifExists +
           " --yes";
}

// Starts every run at the same time (one shell, each in the background) and waits for all.
void runAtOnce(const fs::path& root, const fs::path& dir, std::vector<ExportRunAtOnce>& runs,
               const std::string& ifExists) {
    std::string line;
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string base = (root / ("run" + std::to_string(i))).string();
        line += "(" + exportCommand(root, dir, runs[i].plzTo, ifExists) + " >" + base + ".out 2>" +
                base + ".err; echo $? >" + base + ".status) & ";
    }
    ASSERT_EQ(shell(line + "wait"), 0);
    for (size_t i = 0; i < runs.size(); ++i) {
        const fs::path base = root / ("run" + std::to_string(i));
        runs[i].out = fileContent(base.string() + ".out");
        runs[i].err = fileContent(base.string() + ".err");
        runs[i].status = std::stoi(fileContent(base.string() + ".status"));
    }
}

std::vector<ExportRunAtOnce> runsOfRanges(size_t count) {
    std::vector<ExportRunAtOnce> runs(count);
    for (size_t i = 0; i < count; ++i) runs[i].plzTo = std::to_string(i % 10) + "9999";
    return runs;
}

std::set<std::string> entriesOf(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// Every line of the log is a whole line of an entry: its head or one of its indented lines.
void expectWholeLogLines(const fs::path& log, const std::vector<std::string>& workbooks) {
    std::istringstream lines(fileContent(log));
    std::multiset<std::string> written;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(line.rfind("    ", 0) == 0 || line.rfind("[", 0) == 0)
            << "a torn line: " << line;
        const std::string head = "] Excel-Arbeitsmappe geschrieben: ";
        if (const size_t at = line.find(head); at != std::string::npos)
            written.insert(line.substr(at + head.size()));
    }
    EXPECT_EQ(written, std::multiset<std::string>(workbooks.begin(), workbooks.end()));
}

class ConcurrentExports : public ::testing::TestWithParam<size_t> {};

TEST_P(ConcurrentExports, EveryRunKeepsItsOwnWorkbookUnderItsOwnName) {
    TempDir root("velmora-rel-concurrent");
    std::vector<ExportRunAtOnce> runs = runsOfRanges(GetParam());
    // The workbook each run's criteria give, exported alone beforehand.
    std::vector<std::string> alone;
    for (size_t i = 0; i < runs.size(); ++i) {
        const fs::path dir = root.path() / ("alone" + std::to_string(i));
        std::string out;
        ASSERT_EQ(shell(exportCommand(root.path(), dir, runs[i].plzTo, "new") + " >" +
                        (root.path() / "alone.out").string() + " 2>/dev/null"),
                  0);
        out = fileContent(root.path() / "alone.out");
        ASSERT_FALSE(out.empty());
        alone.push_back(fileContent(out.substr(0, out.find('\n'))));
    }

    const fs::path shared = root.path() / "gemeinsam";
    fs::create_directories(shared);
    runAtOnce(root.path(), shared, runs, "new");

    std::vector<std::string> printed;
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("run " + std::to_string(i) + ": " + runs[i].err);
        ASSERT_EQ(runs[i].status, 0);
        const std::string path = runs[i].out.substr(0, runs[i].out.find('\n'));
        EXPECT_EQ(fs::path(path).parent_path(), shared);
        EXPECT_TRUE(fileContent(path) == alone[i])
            << path << " is not the workbook of this run's criteria";
        printed.push_back(path);
    }
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()).size(), runs.size())
        << "a path printed twice";
    std::set<std::string> expected{"Log.txt"};
    for (const std::string& path : printed) expected.insert(fs::path(path).filename().string());
    EXPECT_EQ(entriesOf(shared), expected) << "workbooks lost or temporary files left";
    expectWholeLogLines(shared / "Log.txt", printed);
}

INSTANTIATE_TEST_SUITE_P(Runs, ConcurrentExports, ::testing::Values(2, 3, 10),
                         [](const auto& tested) {
                             return std::to_string(tested.param) + "AtOnce";
                         });

TEST(ConcurrentExportsStop, OneRunWritesAndEveryOtherIsRefusedWithoutReplacingIt) {
    TempDir root("velmora-rel-concurrent");
    const fs::path shared = root.path() / "gemeinsam";
    fs::create_directories(shared);
    std::vector<ExportRunAtOnce> runs = runsOfRanges(10);
    runAtOnce(root.path(), shared, runs, "stop");

    std::vector<std::string> printed;
    for (const ExportRunAtOnce& run : runs) {
        if (run.status == 0) {
            printed.push_back(run.out.substr(0, run.out.find('\n')));
        } else {
            // Found at the start, or taken while the run was writing: either way refused.
            EXPECT_EQ(run.status, 4) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_NE(run.err.find("existiert bereits"), std::string::npos) << run.err;
        }
    }
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(entriesOf(shared),
              (std::set<std::string>{"Log.txt", fs::path(printed[0]).filename().string()}));
    expectWholeLogLines(shared / "Log.txt", printed);
}

// A Log.txt that is not a regular file: the workbook is written and the run succeeds, a note
// says that the log was left out, and nothing beside the export folder changes.
TEST(LogThatIsNoFile, NeitherRedirectsNorStallsTheExport) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& log, const fs::path& outside);
    };
    const Case cases[] = {
        {"link to a file elsewhere",
         [](const fs::path& log, const fs::path& outside) { fs::create_symlink(outside, log); }},
        {"link to a missing file elsewhere",
         [](const fs::path& log, const fs::path& outside) {
             fs::create_symlink(outside.string() + ".neu", log);
         }},
        {"FIFO",
         [](const fs::path& log, const fs::path&) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
        {"directory", [](const fs::path& log, const fs::path&) { fs::create_directory(log); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root("velmora-rel-log");
        const fs::path dir = root.path() / "export";
        const fs::path outside = root.path() / "fremd.txt";
        fs::create_directories(dir);
        std::ofstream(outside) << "fremd\n";
        c.make(dir / "Log.txt", outside);
        const fs::path out = root.path() / "out.txt", err = root.path() / "err.txt";
        // A run that waits on the FIFO is ended by the timeout (status 124).
        const int status = shell("timeout 60 " + exportCommand(root.path(), dir, "99999", "new") +
                                 " >" + out.string() + " 2>" + err.string());
        EXPECT_EQ(status, 0) << fileContent(err);
        const std::string path = fileContent(out).substr(0, fileContent(out).find('\n'));
        EXPECT_EQ(fs::path(path).parent_path(), dir);
        EXPECT_TRUE(fs::is_regular_file(path));
        EXPECT_NE(fileContent(err).find("Protokoll nicht geschrieben: '" +
                                        (dir / "Log.txt").string() + "'"),
                  std::string::npos)
            << fileContent(err);
        EXPECT_EQ(fileContent(outside), "fremd\n");
        EXPECT_FALSE(fs::exists(outside.string() + ".neu"));
    }
}

}  // namespace
}  // namespace velmora::reliability

/*
 * Puts files, links, FIFOs, folders and devices under a log's name and checks that
 * appendToRegularFile and RegularFile::open accept regular files alone and refuse the rest without
 * blocking. The append reports its outcome as a text, empty on success, while open gives a
 * FileRefusal that tells the reason. Later tests cover reading, a write cut short by a size limit
 * and several threads appending to one log. Each test works in a temporary folder of its own.
 */
#include "session/regular_file.h"

#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "test_support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using testing::fileContent;

// What may stand under a log's name, and how appending to it must end.
struct EntryCase {
    const char* name;
    // Creates the entry at the log path, or nothing for a missing log. The second path is an
    // existing file in the parent folder, used as a link target.
    std::function<void(const fs::path& log, const fs::path& outside)> make;
    FileRefusal refusal;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class AppendToEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(AppendToEntry, WritesOnlyARegularFileInsideItsFolderAndNeverWaits) {
    const EntryCase& c = GetParam();
    testing::TempDir dir("velmora-regular");
    const fs::path folder = dir.path() / "export";
    fs::create_directory(folder);
    const fs::path log = folder / "Log.txt";
    const fs::path outside = dir.path() / "elsewhere.txt";
    // The unnamed stream closes at the end of the statement, so the content is on disk before the
    // entry is made.
    std::ofstream(outside) << "fremd\n";
    c.make(log, outside);

    const std::string problem = appendToRegularFile(log, "Eintrag\n");
    if (c.refusal == FileRefusal::None) {
        EXPECT_EQ(problem, "");
        EXPECT_NE(fileContent(log).find("Eintrag\n"), std::string::npos);
    } else {
        EXPECT_NE(problem.find(log.string()), std::string::npos) << problem;
        // O_CREAT matters for the dangling link: an open that followed it would create the target.
        RegularFile opened = RegularFile::open(log, O_WRONLY | O_APPEND | O_CREAT);
        EXPECT_FALSE(opened.isOpen());
        EXPECT_EQ(opened.refusal(), c.refusal);
    }
    // Checked for every entry: a followed link would have added the record to this file, or
    // created the one below.
    EXPECT_EQ(fileContent(outside), "fremd\n");
    EXPECT_FALSE(fs::exists(dir.path() / "created-elsewhere.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AppendToEntry,
    ::testing::Values(
        EntryCase{"Missing", [](const fs::path&, const fs::path&) {}, FileRefusal::None},
        EntryCase{"Regular",
                  [](const fs::path& log, const fs::path&) { std::ofstream(log) << "alt\n"; },
                  FileRefusal::None},
        EntryCase{
            "LinkToAFileElsewhere",
            [](const fs::path& log, const fs::path& outside) { fs::create_symlink(outside, log); },
            FileRefusal::Link},
        EntryCase{"DanglingLink",
                  [](const fs::path& log, const fs::path& outside) {
                      fs::create_symlink(outside.parent_path() / "created-elsewhere.txt", log);
                  },
                  FileRefusal::Link},
        EntryCase{
            "LinkToADevice",
            [](const fs::path& log, const fs::path&) { fs::create_symlink("/dev/null", log); },
            FileRefusal::Link},
        EntryCase{"FifoWithoutReader",
                  [](const fs::path& log, const fs::path&) { ::mkfifo(log.c_str(), 0600); },
                  FileRefusal::NotRegular},
        EntryCase{"Directory",
                  [](const fs::path& log, const fs::path&) { fs::create_directory(log); },
                  FileRefusal::NotRegular}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(RegularFile, AFifoWithAReaderIsRefusedWithoutWaiting) {
    testing::TempDir dir("velmora-regular");
    const fs::path fifo = dir.path() / "Log.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would wait for a writer. With a reader present, opening the
    // FIFO for writing would succeed, so the refusal has to come from the file type and not from a
    // failed open.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_NE(appendToRegularFile(fifo, "Eintrag\n"), "");
    // Read side: opening a FIFO for reading would wait for a writer without O_NONBLOCK.
    RegularFile read = RegularFile::open(fifo, O_RDONLY);
    EXPECT_EQ(read.refusal(), FileRefusal::NotRegular);
    char byte;
    // Zero means no writer holds the FIFO, -1 that it is empty or failed; a byte let through would
    // give 1.
    EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing reached the FIFO
    ::close(reader);
}

TEST(RegularFile, ADeviceNodeUnderTheNameIsRefused) {
    testing::TempDir dir("velmora-regular");
    const fs::path node = dir.path() / "Log.txt";
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    // Makes a second node with the device number of /dev/null. Where the process lacks the
    // privilege, the test ends here and counts as passed.
    if (::mknod(node.c_str(), S_IFCHR | 0600, null.st_rdev) != 0) {
        std::cout << "a device node needs root (CAP_MKNOD): left out\n";
        return;
    }
    EXPECT_NE(appendToRegularFile(node, "Eintrag\n"), "");
    EXPECT_EQ(RegularFile::open(node, O_RDONLY).refusal(), FileRefusal::NotRegular);
}

TEST(RegularFile, ReadsAWholeFileAndSaysWhenItIsMissing) {
    testing::TempDir dir("velmora-regular");
    const fs::path file = dir.path() / "host.conf";
    RegularFile missing = RegularFile::open(file, O_RDONLY);
    EXPECT_EQ(missing.refusal(), FileRefusal::Missing);
    // Opening without O_CREAT must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(file));

    std::ofstream(file) << "company_id=2\n";
    RegularFile opened = RegularFile::open(file, O_RDONLY);
    std::string content;
    ASSERT_TRUE(opened.isOpen());
    ASSERT_TRUE(opened.readAll(content));
    EXPECT_EQ(content, "company_id=2\n");
}

// A full disk (here: a file-size limit, which cuts a write short the same way) must not leave a
// record's first half for the next record to continue on its line.
TEST(RegularFile, ARecordCutShortIsTakenBack) {
    testing::TempDir dir("velmora-log-full");
    const fs::path log = dir.path() / "Log.txt";
    ASSERT_EQ(appendToRegularFile(log, "erster Eintrag\n"), "");
    const off_t size = static_cast<off_t>(fs::file_size(log));
    {
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // SIGXFSZ ends the process by default. When it is ignored, the write beyond the limit
        // returns an error that the append can handle.
        auto* handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit is lowered, so it can be raised again without privileges. The log
        // holds 15 bytes, which makes the limit 25: ten bytes of the next record fit before the
        // write is cut short.
        limit.rlim_cur = static_cast<rlim_t>(size + 10);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        const std::string problem =
            appendToRegularFile(log, "ein Eintrag, der nicht mehr ganz hineinpasst\n");
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Limit and handler apply to the whole process, so both are restored before the result is
        // checked.
        std::signal(SIGXFSZ, handler);
        EXPECT_NE(problem.find("kann nicht geschrieben werden"), std::string::npos) << problem;
    }
    // The ten bytes already written are gone again, and the next record starts on a line of its
    // own.
    EXPECT_EQ(fileContent(log), "erster Eintrag\n");
    ASSERT_EQ(appendToRegularFile(log, "nächster Eintrag\n"), "");
    EXPECT_EQ(fileContent(log), "erster Eintrag\nnächster Eintrag\n");
}

TEST(RegularFile, RecordsAppendedAtOnceStayWhole) {
    testing::TempDir dir("velmora-regular");
    const fs::path log = dir.path() / "Log.txt";
    constexpr int kWriters = 8;
    constexpr int kRecords = 200;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer's number is captured by value because the loop changes it while the threads
        // run. The log path is captured by reference and outlives them, since they are joined
        // below.
        writers.emplace_back([&, w] {
            const std::string record =
                "[" + std::to_string(w) + "] " + std::string(3000, char('a' + w)) + "\n";
            // A failed assertion returns from this lambda alone; that writer's remaining records
            // are then missing from the count at the end.
            for (int i = 0; i < kRecords; ++i) ASSERT_EQ(appendToRegularFile(log, record), "");
        });
    }
    for (std::thread& t : writers) t.join();
    std::istringstream lines(fileContent(log));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // "[0] " and 3000 letters make 3004 characters without the newline. This needs one-digit
        // writer numbers, so at most ten writers.
        ASSERT_EQ(line.size(), 3004u) << "line " << count;
        // The last letter tells which writer the line should belong to: 'c' gives 2, so it must
        // start with "[2] ". Mixed records would break the length or this comparison.
        const char letter = line.back();
        EXPECT_EQ(line, "[" + std::to_string(letter - 'a') + "] " + std::string(3000, letter));
    }
    // 8 writers with 200 records each: 1600 lines, so none was lost or overwritten.
    EXPECT_EQ(count, kWriters * kRecords);
}

}  // namespace
}  // namespace velmora

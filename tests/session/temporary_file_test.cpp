/*
 * Checks that a file appears under its final name only when it is complete, and never at the cost
 * of a file it was not meant to replace. Content goes first into a temporary file beside the
 * target. Then replace() takes the name unconditionally, or commit() takes it under a NameClaim: a
 * new name only, or the name of one particular file found earlier. If neither happens, the
 * destructor removes the temporary file. The tests compare contents and list the folder, where
 * leftovers would show.
 */
#include "session/temporary_file.h"

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "session/failure.h"
#include "test_support/temp_dir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using testing::fileContent;

// Creates the file or overwrites it; the stream is a temporary, so the text is written out and the
// file closed when the statement ends.
void put(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Names in the folder besides the given ones: a left-over temporary file shows here.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class TemporaryFileTest : public ::testing::Test {
protected:
    testing::TempDir dir{"velmora-tempfile"};
    fs::path target = dir.path() / "Liste.xls";
};

// The inner block ends without a commit, so the destructor has to clean up before the checks run.
TEST_F(TemporaryFileTest, AFileThatIsNotCommittedLeavesNothingAndTheTargetAsItWas) {
    put(target, "alt");
    {
        TemporaryFile temp(target);
        temp.write("halb geschrieben");
        EXPECT_TRUE(fs::exists(temp.path()));
        // The temporary file lies in the target's own folder, which keeps both on one file system,
        // where a rename can swap them in a single step.
        EXPECT_EQ(temp.path().parent_path(), dir.path());
    }
    EXPECT_EQ(fileContent(target), "alt");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Liste.xls"});
}

TEST_F(TemporaryFileTest, ReplaceTakesTheNameWhateverHasItAndKeepsTheModeAskedFor) {
    put(target, "alt");
    // The mode belongs to the new file and is not inherited from the one replaced: the target must
    // end up with 0600 whatever mode put() gave it.
    TemporaryFile temp(target, 0600);
    temp.write("neu");
    temp.replace();
    EXPECT_EQ(fileContent(target), "neu");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"Liste.xls"});
}

TEST_F(TemporaryFileTest, NewClaimsAFreeNameAndRefusesATakenOneLeavingItAlone) {
    {
        TemporaryFile temp(target);
        temp.write("erster");
        // commit() returns the name actually taken, which here is the target itself.
        EXPECT_EQ(temp.commit(NameClaim::newName()), target);
    }
    TemporaryFile second(target);
    second.write("zweiter");
    try {
        // This claim has no function that supplies further names, so a taken target ends in an
        // error instead of another attempt.
        second.commit(NameClaim::newName());
        FAIL() << "a taken name was replaced";
    } catch (const Failure& e) {
        EXPECT_EQ(e.number(), failure_number::kFileExists);
        EXPECT_NE(e.description().find("existiert bereits"), std::string::npos) << e.description();
    }
    EXPECT_EQ(fileContent(target), "erster");
}

TEST_F(TemporaryFileTest, NewMovesOnToTheNextNameWhileNamesAreTaken) {
    put(target, "a");
    put(dir.path() / "Liste_1.xls", "b");
    int n = 0;
    TemporaryFile temp(target);
    temp.write("c");
    // The target is tried first, and the function is asked only after a name turns out to be
    // taken. Here Liste.xls is taken, the first call gives Liste_1.xls, also taken, and the second
    // gives Liste_2.xls, which is free.
    const fs::path taken = temp.commit(NameClaim::newName([&]() -> std::optional<fs::path> {
        return dir.path() / ("Liste_" + std::to_string(++n) + ".xls");
    }));
    EXPECT_EQ(taken, dir.path() / "Liste_2.xls");
    EXPECT_EQ(fileContent(taken), "c");
    EXPECT_EQ(fileContent(dir.path() / "Liste_1.xls"), "b");
}

TEST_F(TemporaryFileTest, ReplaceFoundReplacesOnlyTheFileThatWasFound) {
    put(target, "gefunden");
    // The identity stands for the file itself, not for its name. That is what lets commit() notice
    // that the name has since passed to another file.
    const std::optional<FileIdentity> found = FileIdentity::of(target);
    ASSERT_TRUE(found);
    {
        TemporaryFile temp(target);
        temp.write("neu");
        temp.commit(NameClaim::replaceFound(*found));
    }
    EXPECT_EQ(fileContent(target), "neu");

    // Another process replaced the file after it was found: its file stays. (The found file is
    // kept under another name, so that the new one cannot get its inode number.)
    const std::optional<FileIdentity> stale = FileIdentity::of(target);
    fs::rename(target, dir.path() / "weggelegt.xls");
    put(target, "von einem anderen");
    TemporaryFile temp(target);
    temp.write("verspätet");
    EXPECT_THROW(temp.commit(NameClaim::replaceFound(*stale)), Failure);
    EXPECT_EQ(fileContent(target), "von einem anderen");
}

// The file found has the name in another letter case: the new file takes the exact name and the
// one found goes; a file put under the other spelling meanwhile is kept and the claim refused.
TEST_F(TemporaryFileTest, ReplaceFoundInAnotherLetterCaseTakesTheExactName) {
    // The two spellings are separate names only where the file system tells upper from lower case,
    // and the test relies on that.
    const fs::path other = dir.path() / "LISTE.XLS";
    put(other, "gefunden");
    const std::optional<FileIdentity> found = FileIdentity::of(other);
    ASSERT_TRUE(found);
    {
        TemporaryFile temp(target);
        temp.write("neu");
        // The second argument tells where the found file lies, as its name differs from the
        // target's.
        temp.commit(NameClaim::replaceFound(*found, other));
    }
    EXPECT_EQ(fileContent(target), "neu");
    EXPECT_FALSE(fs::exists(other));

    // The exact name is freed first, so the refusal below can only come from the changed file
    // under the other spelling.
    fs::remove(target);
    put(other, "gefunden");
    const std::optional<FileIdentity> stale = FileIdentity::of(other);
    fs::rename(other, dir.path() / "weggelegt.xls");
    put(other, "von einem anderen");
    TemporaryFile temp(target);
    temp.write("verspätet");
    EXPECT_THROW(temp.commit(NameClaim::replaceFound(*stale, other)), Failure);
    EXPECT_EQ(fileContent(other), "von einem anderen");
    // Though the exact name was free, a refused claim must not take it.
    EXPECT_FALSE(fs::exists(target));
}

// A found file that has vanished is no reason to refuse: there is nothing left to protect, and the
// name is simply claimed.
TEST_F(TemporaryFileTest, ReplaceFoundClaimsTheNameWhenTheFoundFileIsGone) {
    put(target, "gefunden");
    const std::optional<FileIdentity> found = FileIdentity::of(target);
    fs::remove(target);
    TemporaryFile temp(target);
    temp.write("neu");
    temp.commit(NameClaim::replaceFound(*found));
    EXPECT_EQ(fileContent(target), "neu");
}

// Each way of claiming a name exclusively, on its own: a free name is taken with the file's
// content, a taken name is left as it is.
TEST_F(TemporaryFileTest, EveryWayOfClaimingANameTakesOnlyAFreeName) {
    using Way = TemporaryFile::Claim (*)(const fs::path&, const fs::path&, int&);
    // The functions are called directly, so each is covered whichever one commit() would use on
    // this system.
    const std::pair<const char*, Way> ways[] = {
        {"renameat2", &TemporaryFile::claimByRenameNoReplace},
        {"link", &TemporaryFile::claimByLink},
        {"placeholder", &TemporaryFile::claimByPlaceholder}};
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        const fs::path from = dir.path() / (std::string(name) + ".tmp");
        const fs::path to = dir.path() / (std::string(name) + ".xls");
        put(from, "inhalt");
        int error = 0;
        ASSERT_EQ(way(from, to, error), TemporaryFile::Claim::Claimed) << std::strerror(error);
        EXPECT_EQ(fileContent(to), "inhalt");
        // A successful claim moves the file, so the source name is gone and has to be written anew
        // for the second attempt.
        EXPECT_FALSE(fs::exists(from));

        put(from, "zweiter");
        EXPECT_EQ(way(from, to, error), TemporaryFile::Claim::Taken);
        EXPECT_EQ(fileContent(to), "inhalt");
        fs::remove(from);
    }
}

// All the writers want the same target and, on a collision, walk through the same list of names,
// each with its own counter starting at 1. This makes them collide as often as possible; a gap
// between checking a name and taking it would let one overwrite another.
TEST_F(TemporaryFileTest, FilesCommittedAtOnceUnderOneNameEachKeepTheirOwn) {
    constexpr int kWriters = 10;
    std::vector<fs::path> taken(kWriters);
    std::vector<std::thread> writers;
    for (int i = 0; i < kWriters; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. Each thread writes only its own element of the vector, so no lock is needed, and
        // the vector is read only after all have been joined.
        writers.emplace_back([&, i] {
            TemporaryFile temp(target);
            temp.write("Export " + std::to_string(i));
            int n = 0;
            taken[i] = temp.commit(NameClaim::newName([&]() -> std::optional<fs::path> {
                return dir.path() / ("Liste_" + std::to_string(++n) + ".xls");
            }));
        });
    }
    for (std::thread& t : writers) t.join();
    std::set<std::string> contents;
    // Sets drop duplicates: if two writers got the same name, or one lost its content to another,
    // a count would fall below 10.
    std::set<fs::path> names(taken.begin(), taken.end());
    for (const fs::path& name : names) contents.insert(fileContent(name));
    EXPECT_EQ(names.size(), static_cast<size_t>(kWriters));
    EXPECT_EQ(contents.size(), static_cast<size_t>(kWriters));
    EXPECT_EQ(namesIn(dir.path()).size(), static_cast<size_t>(kWriters));  // no temporary file left
}

TEST_F(TemporaryFileTest, AFolderThatIsMissingIsAGermanFailureNamingTheFile) {
    try {
        // The constructor already creates the temporary file, so the failure comes before anything
        // is written.
        TemporaryFile temp(dir.path() / "fehlt" / "Liste.xls");
        FAIL() << "created in a missing folder";
    } catch (const Failure& e) {
        EXPECT_EQ(e.category(), FailureCategory::File);
        EXPECT_NE(e.description().find("Liste.xls\" konnte nicht angelegt werden"),
                  std::string::npos)
            << e.description();
    }
}

}  // namespace
}  // namespace velmora

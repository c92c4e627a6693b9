/*
 * Checks a settings store that keeps typed values in one text file, from plain round trips to
 * damaged files, entries of other kinds and writers in several processes. Values are mostly
 * written through one store object and read through another on the same folder, so that they have
 * to pass through the file. GetKeyValue leaves the caller's value alone when it finds nothing; the
 * tests fill it with a marker such as "vorher" beforehand to tell a missing key from an empty one.
 * Refusals and file problems arrive as Failure exceptions. Forked children leave through _exit and
 * report by their exit status.
 */
#include "host/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "host_test_support.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

using hostapi::kHkeyCurrentUser;
using testing::TempDir;

// Returns the nine permission bits. The struct starts zeroed, so a path that cannot be read gives
// 0 and fails the comparison with 0700 or 0600.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(SettingsStoreTest, RoundTripPerType) {
    struct Case {
        const char* name;
        int16_t type;
        Value stored;
        Value readBack;
    };
    // The last column is the type code: 1 reads back as text, 4 as a number. The code decides, not
    // the value passed in, so "42" stored with type 4 comes back as the integer 42. Tab, line
    // break and backslash have a meaning in the file format itself and must survive as content.
    const Case cases[] = {
        {"text", 1, Value("/home/anna/Export"), Value("/home/anna/Export")},
        {"text_with_separators", 1, Value("a\tb\nc\\d = [x]"), Value("a\tb\nc\\d = [x]")},
        {"umlauts", 1, Value("Größe Übersicht"), Value("Größe Übersicht")},
        {"empty_text", 1, Value(""), Value("")},
        {"number", 4, Value(int64_t{38353}), Value(int64_t{38353})},
        {"negative_number", 4, Value(int64_t{-1}), Value(int64_t{-1})},
        {"number_from_text", 4, Value("42"), Value(int64_t{42})},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new writer for each case on the same folder: its write has to keep the keys that
        // earlier writers left in the file.
        SettingsStore writer(dir.path() / "velmora");
        writer.SetKeyValue(kHkeyCurrentUser, "SalesStatistic", c.name, c.stored, c.type);
        SettingsStore reader(dir.path() / "velmora");
        Value value("unverändert");
        reader.GetKeyValue(kHkeyCurrentUser, "SalesStatistic", c.name, value, c.type);
        EXPECT_EQ(value, c.readBack);
    }
    // Every earlier key is still there after the later writes.
    SettingsStore reader(dir.path() / "velmora");
    Value value;
    reader.GetKeyValue(kHkeyCurrentUser, "salesstatistic", "TEXT", value, 1);
    EXPECT_EQ(value, Value("/home/anna/Export")) << "sections and keys ignore letter case";

    // The store created the folder and the file itself, and both must be open to their owner
    // alone.
    EXPECT_EQ(modeOf(dir.path() / "velmora"), 0700u);
    EXPECT_EQ(modeOf(reader.filePath()), 0600u);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(dir.path() / "velmora"))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary files left behind";
}

// Two folders stand for two users. Both hold the same section and key, so Bernd's "/b" must
// survive Anna's second write, which replaces "/a" with "/a2".
TEST(SettingsStoreTest, MissingKeyLeavesTheValueAndUsersAreApart) {
    TempDir dir;
    SettingsStore anna(dir.path() / "anna");
    SettingsStore bernd(dir.path() / "bernd");
    anna.SetKeyValue(kHkeyCurrentUser, "SalesStatistic", "ExportDir", Value("/a"), 1);
    bernd.SetKeyValue(kHkeyCurrentUser, "SalesStatistic", "ExportDir", Value("/b"), 1);
    anna.SetKeyValue(kHkeyCurrentUser, "SalesStatistic", "ExportDir", Value("/a2"), 1);

    Value value("vorher");
    anna.GetKeyValue(kHkeyCurrentUser, "SalesStatistic", "Fehlt", value, 1);
    EXPECT_EQ(value, Value("vorher"));
    anna.GetKeyValue(kHkeyCurrentUser, "SalesStatistic", "ExportDir", value, 1);
    EXPECT_EQ(value, Value("/a2"));
    bernd.GetKeyValue(kHkeyCurrentUser, "SalesStatistic", "ExportDir", value, 1);
    EXPECT_EQ(value, Value("/b"));
}

TEST(SettingsStoreTest, RefusesOtherRootsTypesAndNumbers) {
    TempDir dir;
    SettingsStore store(dir.path());
    Value value;
    // A root other than kHkeyCurrentUser is refused for reading as well as for writing. The cast
    // is needed because the constant is above the largest int32_t.
    EXPECT_THROW(store.GetKeyValue(static_cast<int32_t>(0x80000002u), "S", "k", value, 1), Failure);
    EXPECT_THROW(store.SetKeyValue(static_cast<int32_t>(0x80000002u), "S", "k", Value("x"), 1),
                 Failure);
    EXPECT_THROW(store.SetKeyValue(kHkeyCurrentUser, "S", "k", Value("x"), 3), Failure);
    EXPECT_THROW(store.SetKeyValue(kHkeyCurrentUser, "S", "k", Value("abc"), 4), Failure);
    // 5000000000 does not fit in 32 bits. It must be refused, not cut down to 705032704, its lower
    // 32 bits.
    EXPECT_THROW(store.SetKeyValue(kHkeyCurrentUser, "S", "k", Value(int64_t{5000000000}), 4),
                 Failure);
    // The refusals come before anything is written, so not even an empty file appears.
    EXPECT_FALSE(std::filesystem::exists(store.filePath()));
}

// The first argument is the scope. A missing setting returns the caller's default as it is, here a
// number, while a saved one comes back as text: "0" and not 0.
TEST(SettingsStoreTest, HostSettingsPerScopeWithDefault) {
    TempDir dir;
    SettingsStore store(dir.path());
    EXPECT_EQ(store.GetSettingVB("1", "Adressen-Stammdaten", "Adressen-Liste", Value(int64_t{1})),
              Value(int64_t{1}));
    store.SaveSettingVB("2", "Adressen-Stammdaten", "Adressen-Liste", "0");
    EXPECT_EQ(store.GetSettingVB("2", "Adressen-Stammdaten", "Adressen-Liste", Value(int64_t{1})),
              Value("0"));
    // Asked again after the write to scope "2", to show that it did not reach scope "1".
    EXPECT_EQ(store.GetSettingVB("1", "Adressen-Stammdaten", "Adressen-Liste", Value(int64_t{1})),
              Value(int64_t{1}));
}

// Gives each pair of writer and index its own key: keyName(1, 7) is "w1_7".
std::string keyName(int writer, int i) {
    std::string name = "w";
    name.append(std::to_string(writer)).append("_").append(std::to_string(i));
    return name;
}

// Two processes add 40 keys each to the same file. A write has to keep what the other process has
// just stored; if both changed the same old state, the later one would drop the earlier one's key.
TEST(SettingsStoreTest, ConcurrentWritersLoseNoChanges) {
    TempDir dir;
    constexpr int kKeys = 40;
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = ::fork();
        ASSERT_GE(children[writer], 0);
        // The child opens its own store after the fork. It must leave through _exit, so that it
        // neither goes on with the parent's loop nor runs the destructors of the objects copied
        // from the parent.
        if (children[writer] == 0) {
            SettingsStore store(dir.path() / "velmora");
            for (int i = 0; i < kKeys; ++i)
                store.SetKeyValue(kHkeyCurrentUser, "S", keyName(writer, i), Value(int64_t{i}), 4);
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        // The exit code has a meaning only after a normal exit, so WIFEXITED is tested first; a
        // child that crashed fails here.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Read by a store that took no part in the writing: all 2 × 40 keys must be there with their
    // numbers.
    SettingsStore store(dir.path() / "velmora");
    for (int writer = 0; writer < 2; ++writer) {
        for (int i = 0; i < kKeys; ++i) {
            Value value;
            store.GetKeyValue(kHkeyCurrentUser, "S", keyName(writer, i), value, 4);
            EXPECT_EQ(value, Value(int64_t{i})) << writer << " " << i;
        }
    }
}

TEST(SettingsStoreTest, DamagedFileIsKeptAndReported) {
    // In order: no header line, an entry without its value field, a number entry holding a word,
    // an unknown escape, and bytes that are not this format at all.
    const char* damaged[] = {
        "kein Kopf\nK\tS\tk\tT\tv\n",
        "velmora-settings 1\nK\tS\tk\tT\n",
        "velmora-settings 1\nK\tS\tk\tN\tzwölf\n",
        "velmora-settings 1\nK\tS\tk\tT\tbad\\qescape\n",
        "\x89PNG\r\n\x1a\n",
    };
    for (const char* content : damaged) {
        SCOPED_TRACE(content);
        TempDir dir;
        SettingsStore store(dir.path());
        // Written after the store was constructed, so the damage has to be found by the read
        // itself.
        testing::writeFile(store.filePath(), content);
        Value value("vorher");
        try {
            store.GetKeyValue(kHkeyCurrentUser, "S", "k", value, 1);
            ADD_FAILURE() << "a damaged store must be reported";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.description().find("beschädigt"), std::string::npos)
                << failure.description();
            EXPECT_EQ(failure.number(), failure_number::kSettings);
        }
        EXPECT_EQ(value, Value("vorher"));
        // The copy's name has a varying end, so it is searched by its beginning; rfind with
        // position 0 matches at the start of the name only. The path stays empty if there is no
        // copy, and the assertion below stops the test.
        std::filesystem::path copy;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().rfind("settings.txt.beschaedigt-", 0) == 0)
                copy = entry.path();
        }
        ASSERT_FALSE(copy.empty());
        EXPECT_EQ(testing::readFile(copy), content);

        // Once the damage has been reported, the same store works again and starts a new file.
        store.SetKeyValue(kHkeyCurrentUser, "S", "k", Value("neu"), 1);
        store.GetKeyValue(kHkeyCurrentUser, "S", "k", value, 1);
        EXPECT_EQ(value, Value("neu"));
        EXPECT_EQ(testing::readFile(copy), content) << "the copy is never overwritten";
    }
}

// A read-only store (a dry run's) changes no file: a damaged file is reported once and read as
// empty but stays under its name; a good one is read; every write is refused.
TEST(SettingsStoreTest, AReadOnlyStoreChangesNoFile) {
    for (const char* content :
         {"velmora-settings 1\nK\tS\tk\tT\n", "velmora-settings 1\nK\tS\tk\tT\tv\n"}) {
        SCOPED_TRACE(content);
        TempDir dir;
        SettingsStore store(dir.path(), SettingsStore::Access::ReadOnly);
        testing::writeFile(store.filePath(), content);
        const bool damaged = std::string(content).find("\tv\n") == std::string::npos;
        // Here the damage arrives as a text to be fetched, even before the first read. The
        // GetKeyValue below then does not throw and finds nothing.
        const std::optional<std::string> problem = store.takeProblem();
        EXPECT_EQ(problem.has_value(), damaged);
        if (problem) {
            EXPECT_EQ(*problem, "Die Einstellungsdatei '" + store.filePath().string() +
                                    "' ist beschädigt (Zeile 2); sie bleibt, wie sie ist, und "
                                    "wird als leer gelesen.");
        }
        Value value("vorher");
        store.GetKeyValue(kHkeyCurrentUser, "S", "k", value, 1);
        EXPECT_EQ(value, Value(damaged ? "vorher" : "v"));
        EXPECT_THROW(store.SetKeyValue(kHkeyCurrentUser, "S", "k", Value("neu"), 1), Failure);
        // A group of changes is refused at its beginning, not just at the first write inside it.
        EXPECT_THROW(store.BeginChanges(), Failure);
        EXPECT_EQ(testing::readFile(store.filePath()), content);
        // Counts the folder's entries: the settings file alone, so neither a copy nor a temporary
        // file was added.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A settings file that is no regular file is never followed, never waited for and never
// replaced: reported once, then read as empty; writes refused.
TEST(SettingsStoreTest, ANonRegularFileIsReportedOnceReadAsEmptyAndNeverReplaced) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& file,
                           const std::filesystem::path& elsewhere)>
            make;
    };
    // Simply opening these paths would go wrong in different ways. A FIFO opened for reading
    // blocks until a writer comes, /dev/zero never ends, and the links lead to files outside the
    // store's folder. If the first link were followed, "fremd" would be read.
    const Case cases[] = {
        {"symbolic link to a store",
         [](const auto& file, const auto& elsewhere) {
             testing::writeFile(elsewhere / "fremd.txt", "velmora-settings 1\nK\tS\tk\tT\tfremd\n");
             std::filesystem::create_symlink(elsewhere / "fremd.txt", file);
         }},
        {"dangling symbolic link",
         [](const auto& file, const auto& elsewhere) {
             std::filesystem::create_symlink(elsewhere / "neu.txt", file);
         }},
        {"FIFO", [](const auto& file, const auto&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"directory",
         [](const auto& file, const auto&) { std::filesystem::create_directory(file); }},
        {"link to a character device",
         [](const auto& file, const auto&) { std::filesystem::create_symlink("/dev/zero", file); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir, elsewhere;
        SettingsStore store(dir.path());
        c.make(store.filePath(), elsewhere.path());
        // symlink_status looks at the entry itself and not at a link's target, so the later
        // comparison notices a link replaced by a regular file.
        const auto kind = std::filesystem::symlink_status(store.filePath()).type();
        Value value("vorher");
        try {
            store.GetKeyValue(kHkeyCurrentUser, "S", "k", value, 1);
            ADD_FAILURE() << "not reported";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.description().find("keine gewöhnliche Datei"), std::string::npos)
                << failure.description();
        }
        // The report comes once per store object; from then on the same read succeeds and finds
        // nothing.
        EXPECT_NO_THROW(store.GetKeyValue(kHkeyCurrentUser, "S", "k", value, 1))
            << "reported twice";
        EXPECT_EQ(value, Value("vorher"));
        EXPECT_EQ(store.GetSettingVB("1", "A", "B", Value("vorgabe")), Value("vorgabe"));
        EXPECT_THROW(store.SetKeyValue(kHkeyCurrentUser, "S", "k", Value("neu"), 1), Failure);
        EXPECT_EQ(std::filesystem::symlink_status(store.filePath()).type(), kind)
            << "the entry was replaced";
        // Only the dangling link points to this name, and writing through it would have created
        // the file.
        EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "neu.txt"))
            << "the link was followed";
        if (std::filesystem::exists(elsewhere.path() / "fremd.txt")) {
            EXPECT_EQ(testing::readFile(elsewhere.path() / "fremd.txt"),
                      "velmora-settings 1\nK\tS\tk\tT\tfremd\n");
        }
        // Adds 1 for each entry other than the settings file itself.
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            entries += entry.path() != store.filePath();
        EXPECT_EQ(entries, 0u) << "a temporary file was left";
    }
}

// One change of several keys is one locked read-modify-write: a second writer that starts in
// the middle of it waits, and the store ends with one writer's keys, never a mix.
TEST(SettingsStoreTest, OneChangeOfSeveralKeysIsNeverMixedWithAnother) {
    TempDir dir;
    const char* keys[] = {"LowerDate", "UpperDate", "LowerZIP", "UpperZIP", "ExportDir"};
    // Writes the same text to all five keys as one change, so the keys show afterwards whose
    // change they belong to. With a pipe, it signals after the second key and pauses while its
    // change is still open; -1 means no signal.
    auto writeAll = [&](SettingsStore& store, const std::string& run, int pipeAfterTwo) {
        hostapi::changeTogether(store, [&] {
            for (int i = 0; i < 5; ++i) {
                store.SetKeyValue(kHkeyCurrentUser, "SalesStatistic", keys[i], Value(run), 1);
                if (i == 1 && pipeAfterTwo >= 0) {
                    ASSERT_EQ(::write(pipeAfterTwo, "x", 1), 1);
                    ::usleep(300000);  // the other writer runs meanwhile
                }
            }
        });
    };
    // The child writes to ready[1] and the parent waits on ready[0].
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsStore store(dir.path());
        writeAll(store, "erster", ready[1]);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child is in the middle of its change. Without this the parent could go
    // first, and the keys would rightly end as "erster".
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    SettingsStore second(dir.path());
    writeAll(second, "zweiter", -1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);
    ::close(ready[1]);

    SettingsStore store(dir.path());
    // Collects the distinct texts of the five keys, so a single element means no mix. If the
    // parent did not wait, the first two keys could end as "zweiter" and the last three as
    // "erster", and the set would hold both.
    std::set<std::string> runs;
    for (const char* key : keys) {
        Value value;
        store.GetKeyValue(kHkeyCurrentUser, "SalesStatistic", key, value, 1);
        runs.insert(value.toText());
    }
    EXPECT_EQ(runs, std::set<std::string>{"zweiter"})
        << "the second writer did not wait for the first";
}

// Another process's write is seen by the next read of a store that has read the file before.
TEST(SettingsStoreTest, AStoreReadOnceSeesAnotherProcessesWrite) {
    TempDir dir;
    // Two store objects on one folder take the place of two processes: neither is told of the
    // other's writes.
    SettingsStore reader(dir.path()), writer(dir.path());
    writer.SetKeyValue(kHkeyCurrentUser, "S", "k", Value("eins"), 1);
    Value value;
    reader.GetKeyValue(kHkeyCurrentUser, "S", "k", value, 1);
    EXPECT_EQ(value, Value("eins"));
    writer.SetKeyValue(kHkeyCurrentUser, "S", "k", Value("zwei"), 1);
    // The reader already knows the file from its first read, and must notice the change instead of
    // answering "eins" from what it read then.
    reader.GetKeyValue(kHkeyCurrentUser, "S", "k", value, 1);
    EXPECT_EQ(value, Value("zwei"));
    // This write must start from the file's current content. Based on an older state, it would
    // bring back or drop the value of "k", which the last check would show.
    reader.SetKeyValue(kHkeyCurrentUser, "S", "anderer", Value("drei"), 1);
    writer.GetKeyValue(kHkeyCurrentUser, "S", "anderer", value, 1);
    EXPECT_EQ(value, Value("drei"));
    writer.GetKeyValue(kHkeyCurrentUser, "S", "k", value, 1);
    EXPECT_EQ(value, Value("zwei")) << "the reader's write lost the writer's value";
}

}  // namespace
}  // namespace velmora::host

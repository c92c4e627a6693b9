#pragma once
// The host's per-user settings store (object 104), kept in one text file in the user's
// configuration folder ($XDG_CONFIG_HOME/velmora/settings.txt; folder 0700, file 0600).
//
// File format, UTF-8, one record a line, fields separated by tabs:
//   velmora-settings 1                                   first line
//   K <tab> section <tab> key <tab> T|N <tab> value      a user value (T text, N whole number)
//   S <tab> scope <tab> section <tab> key <tab> value    a host setting of one settings scope
// In every field "\\" stands for a backslash, "\t" for a tab, "\n" and "\r" for line breaks.
// Sections and keys are found without regard to ASCII letter case and keep their first spelling.
//
// Reading: the file is read once and kept as it is, each record line noted with a hash of its
// names and decoded only when its key is asked for; a later call reads it again only when it is
// another file than the one read (device, inode, size, modification and status-change time), as
// after another process's write. It is opened without following a symbolic link and without waiting
// (a FIFO), and only a regular file is read.
//
// Writing: every change is a read-modify-write under an exclusive lock (flock) on the store's
// folder, so that two host processes of one user lose none of each other's changes; the changes
// between BeginChanges and EndChanges are one such write, so that the keys of one export are
// never mixed with another's. The file is rewritten through a temporary file and a rename, so
// that a crash leaves the old or the new store, never half of one.
//
// A store that cannot be used is reported once, by the call that meets it first (a Failure with
// a German message naming the file), and reads as empty from then on:
// - a file that cannot be read as this format is renamed to "settings.txt.beschaedigt-<time>",
//   byte for byte as it was, and the next write starts a fresh store;
// - a file that cannot be read (permissions) or is no regular file is left where it is; writes
//   fail with the same message, so that it is never replaced.
//
// A store opened ReadOnly (a dry run) changes no file: a damaged file stays where it is, byte for
// byte, and every write fails.

#include <sys/types.h>

#include <filesystem>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/host_api.h"

namespace velmora::host {

class SettingsStore : public hostapi::Registry {
public:
    enum class Access { ReadWrite, ReadOnly };

    // `directory` holds the store's file (created on the first write).
    explicit SettingsStore(std::filesystem::path directory, Access access = Access::ReadWrite);
    ~SettingsStore() override;

    // Types 1 (text) and 4 (whole number) under root 0x80000001; another root or type fails.
    void GetKeyValue(int32_t root, const std::string& section, const std::string& key, Value& value,
                     int16_t type) override;
    void SetKeyValue(int32_t root, const std::string& section, const std::string& key,
                     const Value& value, int16_t type) override;
    Value GetSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                       const Value& defaultValue) override;
    void BeginChanges() override;
    void EndChanges() override;
    // Stores a host setting of one scope (the host's own settings dialogs write these).
    void SaveSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                       const std::string& value);

    // Reads the store and returns the German message of a store that cannot be used, once (the
    // report that a first read would give); nullopt for a usable store or one already reported.
    std::optional<std::string> takeProblem();

    std::filesystem::path filePath() const { return m_directory / "settings.txt"; }

private:
    struct Record {
        bool scoped = false;  // S record
        std::string scope;
        std::string section;
        std::string key;
        bool number = false;  // N: value holds a whole number's digits
        std::string value;
    };
    // Which file was read: a file that differs in one of these is read again.
    struct FileState {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        int64_t modified = 0;  // nanoseconds
        int64_t changed = 0;   // status change (a chmod), nanoseconds
        bool operator==(const FileState&) const = default;
    };
    class FolderLock;

    static FileState identityOf(const std::filesystem::path& file);
    void refresh(bool underLock = false);
    void block(const std::string& message);
    void reportOnce();
    void readFile(const FileState& seen);
    void parse(std::string text);
    void clearRecords();
    void keepDamagedAside(const std::string& damage);
    void beginWrite();
    void endWrite();
    void save();
    // One record line of the store (without its line break): in the file's text as read, or in
    // a line of m_owned written since.
    struct Line {
        uint64_t hash = 0;  // of the record's names (hashOf)
        std::string_view text;
    };
    static uint64_t hashOf(bool scoped, std::string_view scope, std::string_view section,
                           std::string_view key);
    static bool decode(std::string_view line, Record& out);
    static std::string encode(const Record& record);
    Line* findLine(bool scoped, const std::string& scope, const std::string& section,
                   const std::string& key, Record& record);
    std::optional<Record> find(bool scoped, const std::string& scope, const std::string& section,
                               const std::string& key);
    void put(Record record);

    std::filesystem::path m_directory;
    Access m_access = Access::ReadWrite;
    std::string m_text;               // the file's bytes as read
    std::vector<Line> m_lines;        // its records in file order, then the ones added
    std::deque<std::string> m_owned;  // the lines written since (stable addresses)
    bool m_loaded = false;
    FileState m_read;                      // the file m_records came from
    std::optional<std::string> m_report;   // to be reported by the next call, once
    std::optional<std::string> m_blocked;  // a file that is never replaced: why writes fail
    int m_changeDepth = 0;
    bool m_dirty = false;
    std::unique_ptr<FolderLock> m_lock;
};

}  // namespace velmora::host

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
// Every change rewrites the file through a temporary file and a rename, so that a crash leaves the
// old or the new store, never half of one; writers hold an exclusive lock (flock) on the folder,
// so that two host processes of one user do not lose each other's changes. A file that cannot be read as this format is never
// overwritten: it is renamed to "settings.txt.beschaedigt-<time>" and the call fails with a German
// message naming the copy; the next call starts from an empty store.

#include <filesystem>
#include <string>
#include <vector>

#include "session/host_api.h"

namespace velmora::host {

class SettingsStore : public hostapi::Registry {
public:
    // `directory` holds the store's file (created on the first write).
    explicit SettingsStore(std::filesystem::path directory);

    // Types 1 (text) and 4 (whole number) under root 0x80000001; another root or type fails.
    void GetKeyValue(int32_t root, const std::string& section, const std::string& key, Value& value,
                     int16_t type) override;
    void SetKeyValue(int32_t root, const std::string& section, const std::string& key, const Value& value,
                     int16_t type) override;
    Value GetSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                       const Value& defaultValue) override;
    // Stores a host setting of one scope (the host's own settings dialogs write these).
    void SaveSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                       const std::string& value);

    std::filesystem::path filePath() const { return m_directory / "settings.txt"; }

private:
    struct Record {
        bool scoped = false;     // S record
        std::string scope;
        std::string section;
        std::string key;
        bool number = false;     // N: value holds a whole number's digits
        std::string value;
    };

    std::vector<Record> load();
    void save(const std::vector<Record>& records);
    Record* find(std::vector<Record>& records, bool scoped, const std::string& scope, const std::string& section,
                 const std::string& key);

    std::filesystem::path m_directory;
};

}  // namespace velmora::host

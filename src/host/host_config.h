#pragma once
// The stand-in host's configuration: the session values it hands the plug-in as infos
// 100..121 and where the company database lives. Read from a key=value file
// ($XDG_CONFIG_HOME/velmora/host.conf); every key is optional and falls back to the demo
// defaults below.
//
//   company_id=1             info 100      company_name=...      info 101
//   settings_scope=1         info 102      language=49           info 104 (49 German)
//   user=<login name>        info 107      workstation=1         info 118
//   error_log=0|1            info 117      trace=0|1             info 121
//   database=sqlite:<file> | postgresql:<conninfo>

#include <cstdint>
#include <filesystem>
#include <string>

namespace velmora::host {

struct HostConfig {
    int32_t companyId = 1;
    // The company's name: the one host.conf gives, else CompDescription1 of the company in the
    // company database (looked up by the PluginServer), else this default.
    std::string companyName = "Musterfirma Elektro-Großhandel GmbH";
    bool companyNameGiven = false;  // host.conf sets company_name
    int32_t settingsScope = 1;
    int32_t language = 49;
    std::string user;
    int32_t workstation = 1;
    bool errorLog = false;
    bool trace = false;
    std::string database;  // "sqlite:" + $XDG_DATA_HOME/velmora/demo.sqlite by default
};

// $XDG_CONFIG_HOME/velmora (~/.config/velmora): the host's configuration and settings folder.
std::filesystem::path configDirectory();
// $XDG_DATA_HOME/velmora (~/.local/share/velmora): the demo database's folder.
std::filesystem::path dataDirectory();

// The demo defaults (user from $USER, database in dataDirectory()).
HostConfig defaultHostConfig();

// The defaults, overridden by the keys of `file` when it exists. A symbolic link is followed to
// the regular file it names. Throws Failure with a German message naming the file for a file that
// exists but cannot be read (permissions, a directory, a FIFO or device: never waited for, a link
// to any of these or to nothing), and naming file and line for a line without "=", an unknown
// key, a value that does not fit or an empty `database=`.
HostConfig loadHostConfig(const std::filesystem::path& file);

// loadHostConfig(configDirectory() / "host.conf").
HostConfig loadHostConfig();

}  // namespace velmora::host

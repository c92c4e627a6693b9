/*
 * Builds the host's settings by taking the defaults and letting a key=value file override them
 * line by line. Loading reads the whole file first, then trims, splits and converts each line, and
 * every problem found there becomes a Failure with the file and line number. Nothing is returned
 * from a file with a bad line, so a caller gets either a complete configuration or an exception.
 * The two directory functions supply the places that the defaults and the parameterless load use.
 */
#include "host/host_config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>

#include "session/failure.h"
#include "session/regular_file.h"
#include "session/system_error.h"
#include "session/user_directories.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

// Removes blanks, tabs and the carriage return that getline leaves on lines ending in CRLF. Text
// of nothing but these becomes empty.
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

Failure configFailure(const fs::path& file, int line, const std::string& what) {
    return Failure(FailureCategory::Input, failure_number::kSettings,
                   "Die Konfigurationsdatei '" + file.string() + "' ist fehlerhaft (Zeile " +
                       std::to_string(line) + "): " + what);
}

int32_t parseWholeNumber(const std::string& text, const fs::path& file, int line,
                         const std::string& key) {
    // strtoll sets errno only on overflow and never clears it, so an old ERANGE would otherwise
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // The empty text needs its own test, since strtoll stops at its terminator and would pass it
    // as 0. "12a" fails because the end pointer stays on the "a", and 2147483648 fails because it
    // is one above the int32_t range.
    if (text.empty() || *end != '\0' || errno == ERANGE ||
        value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
        throw configFailure(file, line,
                            "'" + key + "' erwartet eine ganze Zahl, nicht '" + text + "'");
    }
    return static_cast<int32_t>(value);
}

// The words are compared exactly, so "True" or "JA" is refused rather than read as off.
bool parseSwitch(const std::string& text, const fs::path& file, int line, const std::string& key) {
    if (text == "1" || text == "true" || text == "ja" || text == "on") return true;
    if (text == "0" || text == "false" || text == "nein" || text == "off") return false;
    throw configFailure(file, line, "'" + key + "' erwartet 0 oder 1, nicht '" + text + "'");
}

}  // namespace

fs::path configDirectory() {
    return xdgDirectory("XDG_CONFIG_HOME", homeDirectory() / ".config") / "velmora";
}

fs::path dataDirectory() {
    return xdgDirectory("XDG_DATA_HOME", homeDirectory() / ".local" / "share") / "velmora";
}

HostConfig defaultHostConfig() {
    HostConfig config;
    const char* user = std::getenv("USER");
    // An unset and an empty USER both give the fallback name.
    config.user = user && *user ? user : "velmora";
    config.database = "sqlite:" + (dataDirectory() / "demo.sqlite").string();
    return config;
}

HostConfig loadHostConfig(const fs::path& file) {
    HostConfig config = defaultHostConfig();
    // A link is followed (dotfile managers link their files); what it names must be a file.
    RegularFile opened = RegularFile::openForReading(file);
    // Only a missing file means the defaults; any other refusal goes on to the throw below.
    if (opened.refusal() == FileRefusal::Missing) return config;
    std::string content;
    if (!opened.isOpen() || !opened.readAll(content)) {
        // An existing file that cannot be read never means the defaults.
        throw Failure(
            FailureCategory::Input, failure_number::kSettings,
            "Die Konfigurationsdatei '" + file.string() + "' " +
                (opened.isOpen() ? "kann nicht gelesen werden: " +
                                       std::string(session::systemErrorText(opened.error()))
                                 : opened.refusalText()));
    }
    std::istringstream in(content);
    std::string text;
    int lineNumber = 0;
    while (std::getline(in, text)) {
        // Counted before blank lines and comments are skipped, so that messages give the line an
        // editor shows.
        ++lineNumber;
        const std::string line = trim(text);
        // "#" starts a comment only as the first character of the trimmed line; after a value it
        // is part of that value.
        if (line.empty() || line[0] == '#') continue;
        // The split is at the first "=", so later ones stay in the value:
        // "database=postgresql:host=db dbname=x" gives the key "database" and the value
        // "postgresql:host=db dbname=x". A key given twice keeps its last value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) throw configFailure(file, lineNumber, "'=' fehlt");
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        if (key == "company_id")
            config.companyId = parseWholeNumber(value, file, lineNumber, key);
        else if (key == "company_name") {
            // The flag is set even when the value is empty or equals the default, because the name
            // alone cannot show whether the file gave it.
            config.companyName = value;
            config.companyNameGiven = true;
        } else if (key == "settings_scope")
            config.settingsScope = parseWholeNumber(value, file, lineNumber, key);
        else if (key == "language")
            config.language = parseWholeNumber(value, file, lineNumber, key);
        else if (key == "user")
            config.user = value;
        else if (key == "workstation")
            config.workstation = parseWholeNumber(value, file, lineNumber, key);
        else if (key == "error_log")
            config.errorLog = parseSwitch(value, file, lineNumber, key);
        else if (key == "trace")
            config.trace = parseSwitch(value, file, lineNumber, key);
        else if (key == "database") {
            if (value.empty()) throw configFailure(file, lineNumber, "Keine Datenbank angegeben");
            config.database = value;
        } else
            throw configFailure(file, lineNumber, "unbekannter Schlüssel '" + key + "'");
    }
    return config;
}

HostConfig loadHostConfig() { return loadHostConfig(configDirectory() / "host.conf"); }

}  // namespace velmora::host

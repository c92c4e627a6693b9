#include "session/support_services.h"

#include <charconv>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

#include "session/dates.h"
#include "session/failure.h"
#include "session/field_escape.h"
#include "session/regular_file.h"
#include "session/session.h"
#include "session/user_directories.h"

namespace velmora::support {
namespace {

namespace fs = std::filesystem;

// Hides secrets that a failure text may carry from a database connection: the value of a
// "password=" key (connection strings) and the password part of "scheme://user:password@host".
std::string redactSecrets(std::string text) {
    static const std::string key = "password=";
    size_t pos = 0;
    while (true) {
        size_t hit = std::string::npos;
        for (size_t i = pos; i + key.size() <= text.size(); ++i) {
            if (strncasecmp(text.c_str() + i, key.c_str(), key.size()) == 0) {
                hit = i;
                break;
            }
        }
        if (hit == std::string::npos) break;
        size_t start = hit + key.size();
        size_t end = start;
        if (end < text.size() && (text[end] == '\'' || text[end] == '"')) {
            char quote = text[end];
            end = text.find(quote, end + 1);
            end = end == std::string::npos ? text.size() : end + 1;
        } else {
            while (end < text.size() && text[end] != ' ' && text[end] != ';' && text[end] != '&' &&
                   text[end] != '\t' && text[end] != '\n')
                ++end;
        }
        text.replace(start, end - start, "***");
        pos = start + 3;
    }
    pos = 0;
    while ((pos = text.find("://", pos)) != std::string::npos) {
        size_t authorityStart = pos + 3;
        size_t authorityEnd = text.find_first_of("/ \t\n?#", authorityStart);
        if (authorityEnd == std::string::npos) authorityEnd = text.size();
        size_t at = text.rfind('@', authorityEnd);
        if (at != std::string::npos && at > authorityStart) {
            size_t colon = text.find(':', authorityStart);
            if (colon != std::string::npos && colon < at) {
                text.replace(colon + 1, at - colon - 1, "***");
            }
        }
        pos = authorityStart;
    }
    return text;
}

std::string timestampUtc() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(millis));
    return buffer;
}

// Appends one line to the log with a single write, creating the file 0600 (its folder 0700). The
// log must be a regular file: a link, FIFO or device of its name is refused, never followed.
void appendRecord(const std::string& line) {
    const fs::path path = Services::logFilePath();
    std::error_code ec;
    if (path.has_parent_path() && !fs::exists(path.parent_path(), ec)) {
        createFolders(path.parent_path(), ec);
        if (!ec) ::chmod(path.parent_path().c_str(), 0700);
    }
    const std::string problem = appendToRegularFile(path, line, 0600);
    if (!problem.empty()) {
        throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                      "Die Protokolldatei " + problem);
    }
}

std::string versionText(int major, int minor, int revision) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

// The record layout (one line, fields separated by tabs, escaped by escapeField):
// time (UTC), record ("error" or "trace"), kind, company id, info 107, settings scope, version,
// language, info 118, source, number, company name, text.
std::string recordLine(const char* record, int32_t kind, int32_t companyId,
                       const std::string& info107, int32_t settingsScopeId,
                       const std::string& version, int32_t languageId, int32_t info118,
                       const std::string& source, const std::string& number,
                       const std::string& companyName, const std::string& text) {
    std::string line = timestampUtc();
    auto add = [&line](std::string_view field) {
        line += '\t';
        line += escapeField(redactSecrets(std::string(field)));
    };
    add(record);
    add(std::to_string(kind));
    add(std::to_string(companyId));
    add(info107);
    add(std::to_string(settingsScopeId));
    add(version);
    add(std::to_string(languageId));
    add(std::to_string(info118));
    add(source);
    add(number);
    add(companyName);
    add(text);
    line += '\n';
    return line;
}

Failure typeMismatch(const std::string& what) {
    return Failure(FailureCategory::Input, failure_number::kTypeMismatch,
                   "Typen unverträglich: '" + what + "'");
}

// A number from a value as the conversions read it: null 0, True -1, a date its day number,
// a text only when it is a number as a whole (blanks around it allowed, "." or "," as decimal
// sign).
double numberFromValue(const Value& value) {
    if (value.kind() != Value::Kind::Text) return value.toDouble();
    std::string text = value.text();
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos) throw typeMismatch(text);
    std::string number = text.substr(first, last - first + 1);
    if (number.find(',') != std::string::npos && number.find('.') == std::string::npos) {
        number[number.find(',')] = '.';
    }
    if (number.find_first_not_of("+-0123456789.eE") != std::string::npos) throw typeMismatch(text);
    // from_chars reads "." whatever the process locale says (a toolkit may switch it to German).
    std::string_view digits = number;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    double result = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), result);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(result))
        throw typeMismatch(text);
    return result;
}

}  // namespace

Services::Services() = default;
Services::~Services() = default;

void Services::SetLanguage(int32_t& languageId) { m_language = languageId; }

std::string Services::ChooseDirectory(hostapi::WindowRef owner, const std::string& prompt,
                                      int32_t& options, const std::string& start) {
    if (!m_chooser) return {};
    return m_chooser(owner, prompt, start);
}

void Services::setDirectoryChooser(DirectoryChooser chooser) { m_chooser = std::move(chooser); }

std::string Services::PrepareDirectory(const std::string& directory) {
    std::string result = directory;
    if (result == "~" || result.rfind("~/", 0) == 0) {
        result = homeDirectory().string() + result.substr(1);
    }
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    return result;
}

std::string Services::SqlDateLiteral(const std::string& dateText) {
    const std::string pattern = session::hostDesktop().QBX_Translate1().Format_Date();
    const auto day = dates::parseDate(dateText, pattern);
    if (!day) {
        throw Failure(FailureCategory::Input, failure_number::kTypeMismatch,
                      "'" + dateText + "' ist kein Datum im Format " + pattern);
    }
    std::string literal(1, '#');
    literal.append(dates::formatDate(*day, "mm/dd/yyyy", '/')).push_back('#');
    return literal;
}

std::string Services::ValueToText(const Value& value) { return value.toText(); }

int32_t Services::ValueToLong(Value& value) {
    const double number = numberFromValue(value);
    const double rounded = value.kind() == Value::Kind::Integer ? number : std::nearbyint(number);
    if (rounded < std::numeric_limits<int32_t>::min() ||
        rounded > std::numeric_limits<int32_t>::max()) {
        throw Failure(FailureCategory::Input, failure_number::kOverflow, "Überlauf");
    }
    if (value.kind() == Value::Kind::Integer) return static_cast<int32_t>(value.integer());
    return static_cast<int32_t>(roundHalfEven(number));
}

double Services::ValueToDouble(Value& value) { return numberFromValue(value); }

void Services::GridLook(GridLookTarget& grid) { grid.applyLook(GridLookSettings{}); }

void Services::WriteErrorLog(std::shared_ptr<hostapi::Database>& database, int32_t kind,
                             int32_t companyId, const std::string& info107, int16_t settingsScopeId,
                             int16_t major, int16_t minor, int16_t revision, int32_t languageId,
                             int32_t info118, const std::string& text) {
    appendRecord(recordLine("error", kind, companyId, info107, settingsScopeId,
                            versionText(major, minor, revision), languageId, info118, "", "", "",
                            text));
}

void Services::WriteTrace(std::shared_ptr<hostapi::Database>& database, int32_t kind,
                          int32_t companyId, const std::string& info107, int32_t settingsScopeId,
                          int16_t major, int16_t minor, int16_t revision, int32_t languageId,
                          int32_t info118, const std::string& source, const std::string& text,
                          int32_t number, const std::string& companyName) {
    appendRecord(recordLine("trace", kind, companyId, info107, settingsScopeId,
                            versionText(major, minor, revision), languageId, info118, source,
                            std::to_string(number), companyName, text));
}

std::string Services::logFilePath() {
    if (const char* file = std::getenv("VELMORA_LOG_FILE"); file && *file) return file;
    const fs::path state = xdgDirectory("XDG_STATE_HOME", homeDirectory() / ".local" / "state");
    return (state / "velmora" / "plugin.log").string();
}

}  // namespace velmora::support

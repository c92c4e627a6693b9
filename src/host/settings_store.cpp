#include "host/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include "session/failure.h"
#include "session/field_escape.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "velmora-settings 1";

Failure settingsFailure(const std::string& text, FailureCategory category = FailureCategory::File) {
    return Failure(category, failure_number::kSettings, text);
}

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

bool isWholeNumber(const std::string& text) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0' && errno != ERANGE && v >= std::numeric_limits<int32_t>::min() &&
           v <= std::numeric_limits<int32_t>::max();
}

void checkRoot(int32_t root) {
    if (root != hostapi::kHkeyCurrentUser) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%08X", static_cast<uint32_t>(root));
        throw settingsFailure(std::string("Der Registrierungszweig 0x") + buffer +
                                  " wird nicht unterstützt; nur die Einstellungen des Benutzers (0x80000001).",
                              FailureCategory::Input);
    }
}

void checkType(int16_t type) {
    if (type != hostapi::kValueText && type != hostapi::kValueNumber) {
        throw settingsFailure("Der Werttyp " + std::to_string(type) +
                                  " wird nicht unterstützt; nur Text (1) und Zahl (4).",
                              FailureCategory::Input);
    }
}

std::string timeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &local);
    return buffer;
}

void ensureDirectory(const fs::path& directory) {
    std::error_code ec;
    if (fs::exists(directory, ec)) return;
    fs::create_directories(directory, ec);
    if (ec) {
        throw settingsFailure("Der Ordner '" + directory.string() +
                              "' für die Einstellungen kann nicht angelegt werden: " + ec.message());
    }
    ::chmod(directory.c_str(), 0700);
}

// Serialises the read-change-write of concurrent writers (two host processes of one user):
// an exclusive lock on the store's folder for the lifetime of the object.
class WriteLock {
public:
    explicit WriteLock(const fs::path& directory) {
        ensureDirectory(directory);
        m_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~WriteLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

SettingsStore::SettingsStore(fs::path directory) : m_directory(std::move(directory)) {}

std::vector<SettingsStore::Record> SettingsStore::load() {
    const fs::path file = filePath();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        if (!fs::exists(file, ec)) return {};
        throw settingsFailure("Die Einstellungsdatei '" + file.string() + "' kann nicht gelesen werden: " +
                              std::strerror(errno));
    }
    std::vector<Record> records;
    std::string line;
    int lineNumber = 0;
    std::string damage;
    while (damage.empty() && std::getline(in, line)) {
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader) damage = "Kopfzeile fehlt";
            continue;
        }
        if (line.empty()) continue;
        const std::vector<std::string> fields = splitTabs(line);
        Record record;
        std::string f[4];
        bool ok = fields.size() == 5 && (fields[0] == "K" || fields[0] == "S");
        for (int i = 0; ok && i < 4; ++i) ok = unescapeField(fields[i + 1], f[i]);
        if (ok && fields[0] == "K") {
            record.section = f[0];
            record.key = f[1];
            record.number = f[2] == "N";
            record.value = f[3];
            ok = (f[2] == "T" || f[2] == "N") && (!record.number || isWholeNumber(record.value));
        } else if (ok) {
            record.scoped = true;
            record.scope = f[0];
            record.section = f[1];
            record.key = f[2];
            record.value = f[3];
        }
        if (!ok) damage = "Zeile " + std::to_string(lineNumber);
        records.push_back(std::move(record));
    }
    if (damage.empty() && lineNumber == 0) damage = "Datei ist leer";
    if (damage.empty()) return records;

    // Keep the damaged file under a name of its own and start over from an empty store.
    in.close();
    fs::path copy = file;
    copy += ".beschaedigt-" + timeStamp();
    for (int n = 1; fs::exists(copy); ++n) {
        copy = file;
        copy += ".beschaedigt-" + timeStamp() + "-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file, copy, ec);
    if (ec) {
        throw settingsFailure("Die Einstellungsdatei '" + file.string() + "' ist beschädigt (" + damage +
                              ") und kann nicht beiseitegelegt werden: " + ec.message());
    }
    throw settingsFailure("Die Einstellungsdatei '" + file.string() + "' ist beschädigt (" + damage +
                          "). Sie wurde als '" + copy.string() +
                          "' aufbewahrt; die Einstellungen beginnen neu mit den Vorgaben.");
}

void SettingsStore::save(const std::vector<Record>& records) {
    ensureDirectory(m_directory);
    std::ostringstream text;
    text << kHeader << '\n';
    for (const Record& r : records) {
        if (r.scoped) {
            text << "S\t" << escapeField(r.scope) << '\t' << escapeField(r.section) << '\t' << escapeField(r.key) << '\t'
                 << escapeField(r.value) << '\n';
        } else {
            text << "K\t" << escapeField(r.section) << '\t' << escapeField(r.key) << '\t' << (r.number ? "N" : "T") << '\t'
                 << escapeField(r.value) << '\n';
        }
    }
    const std::string data = text.str();
    const fs::path file = filePath();
    std::string temp = (m_directory / "settings.txt.XXXXXX").string();
    const int fd = ::mkstemp(temp.data());  // created 0600
    if (fd < 0) {
        throw settingsFailure("Die Einstellungen können nicht gespeichert werden ('" + m_directory.string() +
                              "'): " + std::strerror(errno));
    }
    size_t written = 0;
    int error = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), file.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw settingsFailure("Die Einstellungen können nicht gespeichert werden ('" + file.string() +
                              "'): " + std::strerror(error));
    }
}

SettingsStore::Record* SettingsStore::find(std::vector<Record>& records, bool scoped, const std::string& scope,
                                           const std::string& section, const std::string& key) {
    for (Record& r : records) {
        if (r.scoped == scoped && (!scoped || r.scope == scope) && sameName(r.section, section) &&
            sameName(r.key, key))
            return &r;
    }
    return nullptr;
}

void SettingsStore::GetKeyValue(int32_t root, const std::string& section, const std::string& key, Value& value,
                                int16_t type) {
    checkRoot(root);
    checkType(type);
    std::vector<Record> records = load();
    const Record* record = find(records, false, {}, section, key);
    if (!record) return;
    if (type == hostapi::kValueNumber) {
        if (record->number) {
            value = Value(static_cast<int64_t>(std::strtoll(record->value.c_str(), nullptr, 10)));
        } else {
            const double number = leadingNumber(record->value);
            value = Value(static_cast<int64_t>(std::isfinite(number) ? roundHalfEven(number) : 0));
        }
    } else {
        value = Value(record->value);
    }
}

void SettingsStore::SetKeyValue(int32_t root, const std::string& section, const std::string& key,
                                const Value& value, int16_t type) {
    checkRoot(root);
    checkType(type);
    Record updated;
    updated.section = section;
    updated.key = key;
    if (type == hostapi::kValueNumber) {
        std::string digits;
        if (value.isText()) {
            digits = value.text();
        } else {
            const double number = value.toDouble();
            if (std::isfinite(number) && std::fabs(number) < 1e10) digits = std::to_string(roundHalfEven(number));
        }
        if (!isWholeNumber(digits)) {
            throw settingsFailure("Der Wert '" + value.toText() + "' für '" + section + "\\" + key +
                                      "' ist keine ganze Zahl im Bereich einer 32-Bit-Zahl.",
                                  FailureCategory::Input);
        }
        updated.number = true;
        updated.value = std::to_string(std::strtoll(digits.c_str(), nullptr, 10));
    } else {
        updated.value = value.toText();
    }
    WriteLock lock(m_directory);
    std::vector<Record> records = load();
    if (Record* record = find(records, false, {}, section, key)) {
        record->number = updated.number;
        record->value = updated.value;
    } else {
        records.push_back(std::move(updated));
    }
    save(records);
}

Value SettingsStore::GetSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                                  const Value& defaultValue) {
    std::vector<Record> records = load();
    const Record* record = find(records, true, scope, section, key);
    return record ? Value(record->value) : defaultValue;
}

void SettingsStore::SaveSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                                  const std::string& value) {
    WriteLock lock(m_directory);
    std::vector<Record> records = load();
    if (Record* record = find(records, true, scope, section, key)) {
        record->value = value;
    } else {
        Record added;
        added.scoped = true;
        added.scope = scope;
        added.section = section;
        added.key = key;
        added.value = value;
        records.push_back(std::move(added));
    }
    save(records);
}

}  // namespace velmora::host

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
#include <limits>
#include <string_view>

#include "session/failure.h"
#include "session/field_escape.h"
#include "session/regular_file.h"
#include "session/temporary_file.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "velmora-settings 1";

Failure settingsFailure(const std::string& text, FailureCategory category = FailureCategory::File) {
    return Failure(category, failure_number::kSettings, text);
}

void appendFolded(std::string& out, const std::string& name) {
    out += std::to_string(name.size());
    out += ':';
    for (char c : name) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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

std::string notRegularMessage(const fs::path& file) {
    return "Die Einstellungsdatei '" + file.string() +
           "' ist keine gewöhnliche Datei (ein symbolischer Verweis, ein Verzeichnis, ein FIFO oder ein Gerät) und wird "
           "weder gelesen noch ersetzt.";
}

std::string unreadableMessage(const fs::path& file, int error) {
    return "Die Einstellungsdatei '" + file.string() + "' kann nicht gelesen werden: " + std::strerror(error);
}

}  // namespace

// Serialises the read-modify-write of concurrent writers (two host processes of one user): an
// exclusive lock on the store's folder for the lifetime of the object.
class SettingsStore::FolderLock {
public:
    explicit FolderLock(const fs::path& directory) {
        ensureDirectory(directory);
        m_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

SettingsStore::SettingsStore(fs::path directory) : m_directory(std::move(directory)) {}

SettingsStore::~SettingsStore() = default;

std::string SettingsStore::lookupKey(bool scoped, const std::string& scope, const std::string& section,
                                     const std::string& key) {
    std::string k(scoped ? "S" : "K");
    if (scoped) k += std::to_string(scope.size()) + ':' + scope;  // scopes compare exactly
    appendFolded(k, section);
    appendFolded(k, key);
    return k;
}

SettingsStore::FileState SettingsStore::identityOf(const fs::path& file) {
    FileState seen;
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) {
        seen.exists = true;
        seen.device = st.st_dev;
        seen.inode = st.st_ino;
        seen.size = st.st_size;
        seen.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        seen.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    } else if (errno != ENOENT && errno != ENOTDIR) {
        seen.exists = true;  // a folder that cannot be searched: the open tells why
    }
    return seen;
}

void SettingsStore::refresh(bool underLock) {
    if (m_changeDepth > 0 && m_loaded && !underLock) return;  // the lock holder's records are the store
    const FileState seen = identityOf(filePath());
    if (m_loaded && seen == m_read) return;
    readFile(seen);
}

void SettingsStore::readFile(const FileState& seen) {
    m_records.clear();
    m_index.clear();
    m_report.reset();
    m_blocked.reset();
    m_loaded = true;
    m_read = seen;
    if (!seen.exists) return;

    const fs::path file = filePath();
    RegularFile in = RegularFile::open(file, O_RDONLY);
    std::string text;
    switch (in.refusal()) {
    case FileRefusal::None:
        if (in.readAll(text)) break;
        block(unreadableMessage(file, in.error()));
        return;
    case FileRefusal::Missing:
        m_read = FileState{};
        return;
    case FileRefusal::Link:
    case FileRefusal::NotRegular:
        block(notRegularMessage(file));
        return;
    case FileRefusal::System:
        block(unreadableMessage(file, in.error()));
        return;
    }
    parse(text);
}

void SettingsStore::parse(const std::string& text) {
    std::string_view rest(text);
    int lineNumber = 0;
    std::string damage;
    std::string_view fields[6];
    std::string f[4];
    while (damage.empty() && !rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader) damage = "Kopfzeile fehlt";
            continue;
        }
        if (line.empty()) continue;
        size_t count = 0;
        size_t start = 0;
        while (count < 6) {
            const size_t tab = line.find('\t', start);
            fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        bool ok = count == 5 && (fields[0] == "K" || fields[0] == "S");
        for (int i = 0; ok && i < 4; ++i) ok = unescapeField(fields[i + 1], f[i]);
        Record record;
        if (ok && fields[0] == "K") {
            record.section = std::move(f[0]);
            record.key = std::move(f[1]);
            record.number = f[2] == "N";
            record.value = std::move(f[3]);
            ok = (f[2] == "T" || f[2] == "N") && (!record.number || isWholeNumber(record.value));
        } else if (ok) {
            record.scoped = true;
            record.scope = std::move(f[0]);
            record.section = std::move(f[1]);
            record.key = std::move(f[2]);
            record.value = std::move(f[3]);
        }
        if (!ok) {
            damage = "Zeile " + std::to_string(lineNumber);
            break;
        }
        // The first record of a key is the one found; a later one of the same key is kept as it is.
        const size_t at = m_records.size();
        m_index.emplace(lookupKey(record.scoped, record.scope, record.section, record.key), at);
        m_records.push_back(std::move(record));
    }
    if (damage.empty() && lineNumber == 0) damage = "Datei ist leer";
    if (!damage.empty()) keepDamagedAside(damage);
}

// Keeps a damaged file under a name of its own; the store starts over from an empty one.
void SettingsStore::keepDamagedAside(const std::string& damage) {
    m_records.clear();
    m_index.clear();
    const fs::path file = filePath();
    fs::path copy = file;
    copy += ".beschaedigt-" + timeStamp();
    std::error_code ec;
    for (int n = 1; fs::exists(fs::symlink_status(copy, ec)); ++n) {
        copy = file;
        copy += ".beschaedigt-" + timeStamp() + "-" + std::to_string(n);
    }
    fs::rename(file, copy, ec);
    if (ec) {
        block("Die Einstellungsdatei '" + file.string() + "' ist beschädigt (" + damage +
              ") und kann nicht beiseitegelegt werden: " + ec.message());
        return;
    }
    m_read = FileState{};
    m_report = "Die Einstellungsdatei '" + file.string() + "' ist beschädigt (" + damage +
                      "). Sie wurde als '" + copy.string() +
                      "' aufbewahrt; die Einstellungen beginnen neu mit den Vorgaben.";
}

void SettingsStore::block(const std::string& message) {
    m_report = message;
    m_blocked = message;
}

void SettingsStore::reportOnce() {
    if (!m_report) return;
    const std::string message = std::move(*m_report);
    m_report.reset();
    throw settingsFailure(message);
}

std::optional<std::string> SettingsStore::takeProblem() {
    refresh();
    std::optional<std::string> message = std::move(m_report);
    m_report.reset();
    return message;
}

void SettingsStore::beginWrite() {
    if (m_changeDepth++ > 0) return;
    try {
        m_lock = std::make_unique<FolderLock>(m_directory);
        m_dirty = false;
        refresh(true);  // under the lock: another process's write is read first
        reportOnce();
        if (m_blocked) throw settingsFailure(*m_blocked);
    } catch (...) {
        m_changeDepth = 0;
        m_lock.reset();
        throw;
    }
}

void SettingsStore::endWrite() {
    if (m_changeDepth == 0 || --m_changeDepth > 0) return;
    try {
        if (m_dirty) save();
    } catch (...) {
        m_dirty = false;
        m_loaded = false;  // the records hold what the file does not: read it again
        m_lock.reset();
        throw;
    }
    m_dirty = false;
    m_lock.reset();
}

void SettingsStore::BeginChanges() { beginWrite(); }

void SettingsStore::EndChanges() { endWrite(); }

void SettingsStore::save() {
    ensureDirectory(m_directory);
    std::string data(kHeader);
    data += '\n';
    for (const Record& r : m_records) {
        if (r.scoped) {
            data += "S\t" + escapeField(r.scope) + '\t' + escapeField(r.section) + '\t' + escapeField(r.key) + '\t' +
                    escapeField(r.value) + '\n';
        } else {
            data += "K\t" + escapeField(r.section) + '\t' + escapeField(r.key) + '\t' + (r.number ? "N" : "T") + '\t' +
                    escapeField(r.value) + '\n';
        }
    }
    const fs::path file = filePath();
    try {
        TemporaryFile temp(file, 0600);
        temp.write(data);
        temp.replace();
    } catch (const Failure& failure) {
        throw settingsFailure("Die Einstellungen können nicht gespeichert werden ('" + file.string() +
                              "'): " + failure.description());
    }
    // The records are the file now: the next read compares with what the rename left.
    m_read = identityOf(file);
}

const SettingsStore::Record* SettingsStore::find(bool scoped, const std::string& scope, const std::string& section,
                                                 const std::string& key) const {
    const auto it = m_index.find(lookupKey(scoped, scope, section, key));
    return it == m_index.end() ? nullptr : &m_records[it->second];
}

void SettingsStore::put(Record record) {
    const std::string k = lookupKey(record.scoped, record.scope, record.section, record.key);
    const auto it = m_index.find(k);
    if (it != m_index.end()) {
        Record& found = m_records[it->second];
        found.number = record.number;
        found.value = std::move(record.value);
    } else {
        m_index.emplace(k, m_records.size());
        m_records.push_back(std::move(record));
    }
    m_dirty = true;
}

void SettingsStore::GetKeyValue(int32_t root, const std::string& section, const std::string& key, Value& value,
                                int16_t type) {
    checkRoot(root);
    checkType(type);
    refresh();
    reportOnce();
    const Record* record = find(false, {}, section, key);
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
    beginWrite();
    put(std::move(updated));
    endWrite();
}

Value SettingsStore::GetSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                                  const Value& defaultValue) {
    refresh();
    reportOnce();
    const Record* record = find(true, scope, section, key);
    return record ? Value(record->value) : defaultValue;
}

void SettingsStore::SaveSettingVB(const std::string& scope, const std::string& section, const std::string& key,
                                  const std::string& value) {
    Record added;
    added.scoped = true;
    added.scope = scope;
    added.section = section;
    added.key = key;
    added.value = value;
    beginWrite();
    put(std::move(added));
    endWrite();
}

}  // namespace velmora::host

/*
 * Keeps settings in one text file: a header line, then tab-separated records, K with a value type
 * and S with a scope. Reads go through refresh, which parses the file again only when its identity
 * has changed; records stay raw lines with a hash and are decoded on lookup. Writes run through
 * beginWrite, put and endWrite: the folder is locked, the file checked again, lines changed in
 * memory, and the whole file replaced when the outermost change ends. A file that cannot be used
 * leaves a message that is handed out once, and may block writing.
 */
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
#include "session/system_error.h"
#include "session/temporary_file.h"
#include "session/user_directories.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHeader = "velmora-settings 1";

Failure settingsFailure(const std::string& text, FailureCategory category = FailureCategory::File) {
    return Failure(category, failure_number::kSettings, text);
}

// Must treat as equal only names that hashOf folds to the same bytes, because findLine compares
// the hash first and would skip the record otherwise.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Accepts what strtoll reads to the end within 32 bits: "+7" passes, "12x" stops at the x and
// fails, and "2147483648" is one too large. errno is cleared first because strtoll sets it only on
// overflow.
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
        // The cast prints the bits of a negative root: -2147483646 appears as 80000002.
        std::snprintf(buffer, sizeof buffer, "%08X", static_cast<uint32_t>(root));
        throw settingsFailure(
            std::string("Der Registrierungszweig 0x") + buffer +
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
    // A folder that already exists keeps its permissions; only one created here is restricted to
    // its owner.
    if (fs::exists(directory, ec)) return;
    createFolders(directory, ec);
    if (ec) {
        throw settingsFailure(
            "Der Ordner '" + directory.string() +
            "' für die Einstellungen kann nicht angelegt werden: " + session::systemErrorText(ec));
    }
    ::chmod(directory.c_str(), 0700);
}

std::string notRegularMessage(const fs::path& file) {
    return "Die Einstellungsdatei '" + file.string() +
           "' ist keine gewöhnliche Datei (ein symbolischer Verweis, ein Verzeichnis, ein FIFO "
           "oder ein Gerät) und wird "
           "weder gelesen noch ersetzt.";
}

std::string unreadableMessage(const fs::path& file, int error) {
    return "Die Einstellungsdatei '" + file.string() +
           "' kann nicht gelesen werden: " + session::systemErrorText(error);
}

// Splits a record line at its tabs into exactly five fields and checks the record kind (K or S);
// false for a line that is not a record.
bool splitRecord(std::string_view line, std::string_view (&fields)[5]) {
    size_t count = 0, start = 0;
    while (true) {
        // The array holds five fields, so a fifth tab in the line must end the split before a
        // sixth is stored.
        if (count == 5) return false;
        const size_t tab = line.find('\t', start);
        fields[count++] = line.substr(
            start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return count == 5 && (fields[0] == "K" || fields[0] == "S");
}

}  // namespace

// Serialises the read-modify-write of concurrent writers (two host processes of one user): an
// exclusive lock on the store's folder for the lifetime of the object.
class SettingsStore::FolderLock {
public:
    explicit FolderLock(const fs::path& directory) {
        ensureDirectory(directory);
        // The lock is on the folder because save replaces the file: a lock on the file would stay
        // with the old one, and the next writer would lock a different file.
        m_fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd >= 0) {
            // A signal can interrupt the wait for the other holder; the call is then repeated.
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {}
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

SettingsStore::SettingsStore(fs::path directory, Access access)
    : m_directory(std::move(directory)), m_access(access) {}

SettingsStore::~SettingsStore() = default;

// FNV-1a over the record's kind, its scope as it is and its section and key folded to ASCII
// lower case, each ended by a byte no name holds.
uint64_t SettingsStore::hashOf(bool scoped, std::string_view scope, std::string_view section,
                               std::string_view key) {
    uint64_t h = 1469598103934665603ull;
    auto add = [&h](unsigned char c) {
        h ^= c;
        h *= 1099511628211ull;
    };
    add(scoped ? 'S' : 'K');
    if (scoped) {
        for (char c : scope) add(static_cast<unsigned char>(c));
        add(0xFF);
    }
    // The end byte keeps neighbouring names apart: section "ab" with key "c" would otherwise hash
    // like section "a" with key "bc". A collision does no harm, since findLine also compares the
    // decoded names.
    for (std::string_view name : {section, key}) {
        for (char c : name)
            add(static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c));
        add(0xFF);
    }
    return h;
}

// The fields of a record line, unescaped; false for a line that is not a record.
bool SettingsStore::decode(std::string_view line, Record& out) {
    std::string_view fields[5];
    if (!splitRecord(line, fields)) return false;
    std::string f[4];
    for (int i = 0; i < 4; ++i) {
        if (!unescapeField(fields[i + 1], f[i])) return false;
    }
    out = Record{};
    if (fields[0] == "K") {
        out.section = std::move(f[0]);
        out.key = std::move(f[1]);
        out.number = f[2] == "N";
        out.value = std::move(f[3]);
        // The type must be T or N, and an N value must be a 32-bit whole number. The record is
        // already filled when this yields false, so callers may use it only after true.
        return (f[2] == "T" || f[2] == "N") && (!out.number || isWholeNumber(out.value));
    }
    out.scoped = true;
    out.scope = std::move(f[0]);
    out.section = std::move(f[1]);
    out.key = std::move(f[2]);
    out.value = std::move(f[3]);
    return true;
}

// The counterpart of decode: the number 800 under section Main and key Width gives the fields K,
// Main, Width, N, 800. Tabs and line breaks separate fields and records, so the format relies on
// escapeField to keep both out of the fields.
std::string SettingsStore::encode(const Record& r) {
    if (r.scoped) {
        return "S\t" + escapeField(r.scope) + '\t' + escapeField(r.section) + '\t' +
               escapeField(r.key) + '\t' + escapeField(r.value);
    }
    return "K\t" + escapeField(r.section) + '\t' + escapeField(r.key) + '\t' +
           (r.number ? "N" : "T") + '\t' + escapeField(r.value);
}

SettingsStore::FileState SettingsStore::identityOf(const fs::path& file) {
    FileState seen;
    struct stat st {};
    // lstat describes a symbolic link itself rather than its target, so putting a link in place of
    // the file counts as a change.
    if (::lstat(file.c_str(), &st) == 0) {
        seen.exists = true;
        seen.device = st.st_dev;
        seen.inode = st.st_ino;
        seen.size = st.st_size;
        // Seconds and nanoseconds are joined into one number: 5 s and 20 ns give 5000000020.
        seen.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        seen.changed = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    } else if (errno != ENOENT && errno != ENOTDIR) {
        seen.exists = true;  // a folder that cannot be searched: the open tells why
    }
    return seen;
}

// Brings the records in line with the file, with m_read as the identity they were read from.
// Inside an open change the memory is ahead of the file, so reads must not reload it. beginWrite
// has already raised the depth when it calls this, hence the flag that forces the comparison.
void SettingsStore::refresh(bool underLock) {
    if (m_changeDepth > 0 && m_loaded && !underLock)
        return;  // the lock holder's records are the store
    const FileState seen = identityOf(filePath());
    if (m_loaded && seen == m_read) return;
    readFile(seen);
}

void SettingsStore::readFile(const FileState& seen) {
    clearRecords();
    m_report.reset();
    m_blocked.reset();
    m_loaded = true;
    // The identity was taken before the file is opened. If the file changes in between, the next
    // refresh sees a difference and reads again. Setting it now also means that an unreadable file
    // is not tried again until its identity changes.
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
            // The file vanished between lstat and open, so it is noted as absent, like one that
            // was never there.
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
    parse(std::move(text));
}

namespace {

// A field of a record line as it is, when it needs no unescaping; else its unescaped text in
// `buffer`. False for a field with a broken escape.
bool plainField(std::string_view field, std::string& buffer, std::string_view& out) {
    // Without a backslash the result points into the line itself; otherwise it points into the
    // buffer and holds only until that buffer is used again. That is why parse has one buffer for
    // each field.
    if (field.find('\\') == std::string_view::npos) {
        out = field;
        return true;
    }
    if (!unescapeField(field, buffer)) return false;
    out = buffer;
    return true;
}

}  // namespace

// Checks every line and notes each record's line with the hash of its names; the records are
// decoded only when asked for. No line is copied.
void SettingsStore::parse(std::string text) {
    // The lines noted below are views into m_text, so it takes over the text before splitting and
    // must stay unchanged while m_lines refers to it.
    m_text = std::move(text);
    const std::string_view all(m_text);
    size_t at = 0;
    int lineNumber = 0;
    std::string damage;
    std::string buffers[4];
    std::string_view fields[5];
    std::string_view names[3];
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(at, end - at);
        // A last line without a line break puts this one past the size, which ends the loop just
        // the same.
        at = end + 1;
        ++lineNumber;
        if (lineNumber == 1) {
            if (line != kHeader) {
                damage = "Kopfzeile fehlt";
                break;
            }
            continue;
        }
        // Empty lines are not noted, so they disappear with the next save.
        if (line.empty()) continue;
        bool ok = splitRecord(line, fields);
        const bool scoped = ok && fields[0] == "S";
        // K: section, key, type, value; S: scope, section, key, value.
        for (int i = 0; ok && i < 3; ++i) ok = plainField(fields[i + 1], buffers[i], names[i]);
        std::string_view value;
        ok = ok && plainField(fields[4], buffers[3], value);
        if (ok && !scoped) {
            ok = (names[2] == "T" || names[2] == "N") &&
                 (names[2] != "N" || isWholeNumber(std::string(value)));
        }
        // One bad line condemns the whole file: the lines noted so far are dropped by
        // keepDamagedAside as well.
        if (!ok) {
            damage = "Zeile " + std::to_string(lineNumber);
            break;
        }
        const uint64_t hash = scoped ? hashOf(true, names[0], names[1], names[2])
                                     : hashOf(false, {}, names[0], names[1]);
        // The raw, still escaped line is kept, never the unescaped names, whose buffers are
        // overwritten by the next line.
        m_lines.push_back(Line{hash, line});
    }
    // A file without content never enters the loop, so its missing header has to be caught here.
    if (damage.empty() && lineNumber == 0) damage = "Datei ist leer";
    if (!damage.empty()) keepDamagedAside(damage);
}

void SettingsStore::clearRecords() {
    // The views go together with the two stores they point into, m_text for lines from the file
    // and m_owned for lines written since.
    m_lines.clear();
    m_owned.clear();
    m_text.clear();
}

// Keeps a damaged file under a name of its own; the store starts over from an empty one. A
// read-only store leaves it where it is and reads as empty.
void SettingsStore::keepDamagedAside(const std::string& damage) {
    clearRecords();
    const fs::path file = filePath();
    if (m_access == Access::ReadOnly) {
        block("Die Einstellungsdatei '" + file.string() + "' ist beschädigt (" + damage +
              "); sie bleibt, wie sie ist, und wird als leer gelesen.");
        return;
    }
    fs::path copy = file;
    copy += ".beschaedigt-" + timeStamp();
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also counts as a taken name.
    // Several damaged files within one second get the endings -1, -2 and so on, because the rename
    // would otherwise replace an earlier copy.
    for (int n = 1; fs::exists(fs::symlink_status(copy, ec)); ++n) {
        copy = file;
        copy += ".beschaedigt-" + timeStamp() + "-" + std::to_string(n);
    }
    fs::rename(file, copy, ec);
    if (ec) {
        block("Die Einstellungsdatei '" + file.string() + "' ist beschädigt (" + damage +
              ") und kann nicht beiseitegelegt werden: " + session::systemErrorText(ec));
        return;
    }
    // The file is gone from its place, so absent is the right identity: the next refresh finds no
    // difference and keeps the message. As m_blocked stays empty, writing works again once the
    // message has been handed out.
    m_read = FileState{};
    m_report = "Die Einstellungsdatei '" + file.string() + "' ist beschädigt (" + damage +
               "). Sie wurde als '" + copy.string() +
               "' aufbewahrt; die Einstellungen beginnen neu mit den Vorgaben.";
}

// The two copies differ in lifetime: m_report is handed out once, while m_blocked refuses every
// write until the file is read again.
void SettingsStore::block(const std::string& message) {
    m_report = message;
    m_blocked = message;
}

void SettingsStore::reportOnce() {
    if (!m_report) return;
    const std::string message = std::move(*m_report);
    // Cleared before the throw, so the same problem does not fail the next call too.
    m_report.reset();
    throw settingsFailure(message);
}

std::optional<std::string> SettingsStore::takeProblem() {
    refresh();
    std::optional<std::string> message = std::move(m_report);
    // Moving from an optional leaves it engaged with a moved-from string; without the reset an
    // empty problem would be reported next.
    m_report.reset();
    return message;
}

void SettingsStore::beginWrite() {
    if (m_access == Access::ReadOnly) {
        throw settingsFailure("Die Einstellungen werden in diesem Lauf nicht geändert ('" +
                              filePath().string() + "').");
    }
    // Only the outermost change locks and reads. Two SetKeyValue calls between BeginChanges and
    // EndChanges take the depth from 1 to 2 and back twice, and the file is saved once, at
    // EndChanges.
    if (m_changeDepth++ > 0) return;
    try {
        m_lock = std::make_unique<FolderLock>(m_directory);
        m_dirty = false;
        refresh(true);  // under the lock: another process's write is read first
        // The message comes first, so it counts as delivered; later attempts on a blocked file
        // fail through m_blocked with the same text.
        reportOnce();
        if (m_blocked) throw settingsFailure(*m_blocked);
    } catch (...) {
        // A failed begin leaves no change open and no lock held, so the caller must not call
        // endWrite for it.
        m_changeDepth = 0;
        m_lock.reset();
        throw;
    }
}

void SettingsStore::endWrite() {
    // A surplus end is ignored, and an inner one only lowers the depth.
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
    size_t size = data.size();
    // Lines that were not changed are written back exactly as read, in their old order; the extra
    // byte is the line break.
    for (const Line& line : m_lines) size += line.text.size() + 1;
    data.reserve(size);
    for (const Line& line : m_lines) {
        data += line.text;
        data += '\n';
    }
    const fs::path file = filePath();
    try {
        // The new content goes to a temporary file first and takes the place of the old one only
        // after it has been written in full.
        TemporaryFile temp(file, 0600);
        temp.write(data);
        temp.replace();
    } catch (const Failure& failure) {
        throw settingsFailure("Die Einstellungen können nicht gespeichert werden ('" +
                              file.string() + "'): " + failure.description());
    }
    // The records are the file now: the next read compares with what the rename left.
    m_read = identityOf(file);
}

SettingsStore::Line* SettingsStore::findLine(bool scoped, const std::string& scope,
                                             const std::string& section, const std::string& key,
                                             Record& record) {
    // The hash rules out most lines without decoding them. Scopes must match exactly, section and
    // key regardless of case. With duplicates in the file the first one wins. The record is
    // meaningful only when a line is returned, and the pointer holds only until m_lines grows.
    const uint64_t hash = hashOf(scoped, scope, section, key);
    for (Line& line : m_lines) {
        if (line.hash != hash || !decode(line.text, record)) continue;
        if (record.scoped == scoped && (!scoped || record.scope == scope) &&
            sameName(record.section, section) && sameName(record.key, key)) {
            return &line;
        }
    }
    return nullptr;
}

std::optional<SettingsStore::Record> SettingsStore::find(bool scoped, const std::string& scope,
                                                         const std::string& section,
                                                         const std::string& key) {
    Record record;
    if (!findLine(scoped, scope, section, key, record)) return std::nullopt;
    return record;
}

// Must run between beginWrite and endWrite, since it changes only the memory and marks it for
// saving.
void SettingsStore::put(Record record) {
    Record found;
    Line* line = findLine(record.scoped, record.scope, record.section, record.key, found);
    if (line) {
        // The first spelling of the names stays.
        found.number = record.number;
        found.value = std::move(record.value);
        record = std::move(found);
    }
    // The line's view refers to this string, so m_owned must leave earlier strings in place as it
    // grows. A replaced text stays in memory until clearRecords.
    m_owned.push_back(encode(record));
    if (line) {
        line->text = m_owned.back();
    } else {
        const uint64_t hash = hashOf(record.scoped, record.scope, record.section, record.key);
        m_lines.push_back(Line{hash, m_owned.back()});
    }
    m_dirty = true;
}

void SettingsStore::GetKeyValue(int32_t root, const std::string& section, const std::string& key,
                                Value& value, int16_t type) {
    checkRoot(root);
    checkType(type);
    refresh();
    reportOnce();
    const std::optional<Record> record = find(false, {}, section, key);
    // A missing record leaves the caller's value untouched, so whatever it held before serves as
    // the default.
    if (!record) return;
    if (type == hostapi::kValueNumber) {
        if (record->number) {
            value = Value(static_cast<int64_t>(std::strtoll(record->value.c_str(), nullptr, 10)));
        } else {
            // A text record asked for as a number is converted from its leading number; a result
            // that is not finite becomes 0.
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
            // The limit keeps the rounding within range, and the 32-bit check follows: 3e9 passes
            // here but is refused below, while 1e12 leaves the digits empty, which is refused as
            // well.
            if (std::isfinite(number) && std::fabs(number) < 1e10)
                digits = std::to_string(roundHalfEven(number));
        }
        if (!isWholeNumber(digits)) {
            throw settingsFailure("Der Wert '" + value.toText() + "' für '" + section + "\\" + key +
                                      "' ist keine ganze Zahl im Bereich einer 32-Bit-Zahl.",
                                  FailureCategory::Input);
        }
        updated.number = true;
        // Converting once more gives the plain form, so "+7" is stored as "7".
        updated.value = std::to_string(std::strtoll(digits.c_str(), nullptr, 10));
    } else {
        updated.value = value.toText();
    }
    // The value has been checked by now, so bad input neither takes the lock nor touches the file.
    beginWrite();
    put(std::move(updated));
    endWrite();
}

Value SettingsStore::GetSettingVB(const std::string& scope, const std::string& section,
                                  const std::string& key, const Value& defaultValue) {
    refresh();
    reportOnce();
    // Scoped records carry no type, so a stored value comes back as text whatever the type of the
    // default.
    const std::optional<Record> record = find(true, scope, section, key);
    return record ? Value(record->value) : defaultValue;
}

void SettingsStore::SaveSettingVB(const std::string& scope, const std::string& section,
                                  const std::string& key, const std::string& value) {
    Record added;
    added.scoped = true;
    added.scope = scope;
    added.section = section;
    added.key = key;
    added.value = value;
    // Outside an open change this writes the whole file at once; within BeginChanges it only
    // alters the memory.
    beginWrite();
    put(std::move(added));
    endWrite();
}

}  // namespace velmora::host

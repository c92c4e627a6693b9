/*
 * Turns a piece of text into a workbook path and answers questions about the place it leads to. A
 * name part is made harmless first, then joined with directory, number and extension. The search
 * for a free number builds such a path for each candidate and looks it up without regard to case.
 * Nothing is created or kept between calls, so each answer holds only for the moment it was asked.
 */
#include "export/run/target_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <system_error>

#include "session/user_directories.h"
#include "sheet/utf.h"

namespace velmora::exporter {

namespace fs = std::filesystem;

namespace {
// The decoder's result alone is ambiguous, since correctly encoded U+FFFD gives the same value;
// safeFileNamePart therefore also compares the source bytes.
constexpr char32_t kReplacementCharacter = 0xFFFD;  // what the decoder gives for malformed bytes
}

std::string safeFileNamePart(const std::string& FileNamePart) {
    std::string out;
    out.reserve(FileNamePart.size());
    for (size_t pos = 0; pos < FileNamePart.size();) {
        const size_t start = pos;
        const char32_t cp = sheet::decodeUtf8(FileNamePart, pos);
        const size_t length = pos - start;
        const bool malformed =
            cp == kReplacementCharacter && FileNamePart.compare(start, length, "\xEF\xBF\xBD") != 0;
        if (malformed || cp == '/' || cp == '\\' || cp < 0x20 || cp == 0x7F) {
            // A malformed sequence gets one underscore per byte, a forbidden character just one:
            // "A/B" becomes "A_B".
            out.append(malformed ? length : 1, '_');
        } else {
            out.append(FileNamePart, start, length);
        }
    }
    if (out.empty() || out == "." || out == "..") out.assign(out.empty() ? 1 : out.size(), '_');
    // Room in a file name of 255 bytes for "_n.xlsx" and the writer's temporary ".<name>.XXXXXX";
    // cut between characters, never inside one.
    if (out.size() > kMaxFileNamePartBytes) {
        // out[cut] is the first byte dropped. If it continues a character, the cut moves back to
        // that character's lead byte: a two-byte character at offsets 199 and 200 gives a cut at
        // 199.
        size_t cut = kMaxFileNamePartBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

fs::path targetFileName(const std::string& dir, const std::string& part, int32_t n,
                        sheet::WorkbookFormat format) {
    std::string name = part;
    if (n > 0) name += "_" + std::to_string(n);
    name += sheet::fileExtension(format);
    return fs::path(dir) / name;
}

std::optional<int32_t> firstFreeNumber(const std::string& dir, const std::string& part,
                                       int32_t after, sheet::WorkbookFormat format) {
    // The bound is tested before ++n, so the increment cannot overflow. With after = 2 and "_3"
    // taken, the result is 4.
    for (int32_t n = after; n < std::numeric_limits<int32_t>::max();) {
        if (!findFileIgnoringCase(targetFileName(dir, part, ++n, format))) return n;
    }
    return std::nullopt;
}

std::string foldedFileName(const std::string& name) {
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto u = static_cast<unsigned char>(out[i]);
        if (u >= 'A' && u <= 'Z') {
            out[i] = static_cast<char>(u + ('a' - 'A'));
        } else if (u == 0xC3 && i + 1 < out.size()) {
            // U+00C0..U+00DE (without U+00D7, the multiplication sign) to U+00E0..U+00FE.
            const auto v = static_cast<unsigned char>(out[i + 1]);
            // Adding 0x20 to the second byte gives the small letter: C3 84 (Ä) becomes C3 A4 (ä).
            // 0x97 is left out because it would turn × into ÷.
            if (v >= 0x80 && v <= 0x9E && v != 0x97) out[i + 1] = static_cast<char>(v + 0x20);
            ++i;
        }
    }
    return out;
}

std::optional<fs::path> findFileIgnoringCase(const fs::path& target) {
    std::error_code ec;
    if (fs::is_regular_file(target, ec)) return target;
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string wanted = foldedFileName(target.filename().string());
    fs::directory_iterator it(dir, ec);
    // A directory that cannot be opened counts as holding no match.
    if (ec) return std::nullopt;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        // With an error code of its own, an entry whose type cannot be read is skipped and the
        // search goes on.
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        if (foldedFileName(entry.path().filename().string()) == wanted) return entry.path();
    }
    return std::nullopt;
}

std::string defaultExportDirectory() { return (homeDirectory() / "Velmora-Export").string(); }

bool passesDirectoryTest(const std::string& text) {
    if (text.empty()) return false;
    std::error_code ec;
    return fs::exists(fs::path(text), ec);
}

bool mayReplaceFile(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
    struct stat folderEntry {};
    struct stat fileEntry {};
    // lstat looks at a symbolic link itself, since replacing the name affects the link and not its
    // destination.
    if (::stat(folder.c_str(), &folderEntry) != 0 || ::lstat(file.c_str(), &fileEntry) != 0)
        return false;
    if ((folderEntry.st_mode & S_ISVTX) == 0) return true;
    const uid_t me = ::geteuid();
    return me == 0 || fileEntry.st_uid == me || folderEntry.st_uid == me;
}

}  // namespace velmora::exporter

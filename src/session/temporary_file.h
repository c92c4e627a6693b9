#pragma once
// A file written under a temporary name beside its target and given its name only when it is
// complete: a failure at any point leaves no half-written file under the target's name, and
// the temporary file goes with the object.
//
// The temporary file is "<folder>/.<target name>.XXXXXX", created exclusively (mkstemp, so it
// never follows a link planted under that name). Taking the name (commit) flushes, fsyncs and
// closes the file, then does one of three things:
//   Replace       rename over the target: whatever has the name is replaced (atomically).
//   New           the name is claimed only while no entry has it, atomically: renameat2 with
//                 RENAME_NOREPLACE; where the file system refuses that flag, link + unlink;
//                 where it has no hard links, an exclusively created placeholder that the
//                 rename then replaces. A taken name moves on to the claim's next name, or is
//                 refused.
//   ReplaceFound  the target is replaced only while it is still the file found before
//                 (FileIdentity: device, inode, size, modification time): renameat2 with
//                 RENAME_EXCHANGE, and the exchange is undone when what came out is another
//                 file. A target that is gone meanwhile is claimed as New. When the file found
//                 has the target's name in another letter case (foundPath), the target is
//                 claimed as New and the file found is removed afterwards, if it is still the
//                 one found.
// After the rename the folder is fsynced too, so that the new name survives a crash.
//
// Writers use the descriptor, a buffered stream over it, or the temporary name (a library
// that opens its output by name writes to path(); the commit's fsync reaches the same file).

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace velmora {

// Which file a name stands for, and in which state: device and inode, size and modification
// time. A file written in place since (an editor saving over it) is no longer the one found; a
// rename keeps all four.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified = 0;  // nanoseconds since the epoch
    bool operator==(const FileIdentity&) const = default;

    // The identity of the regular file named `file` (not followed when it is a link); nullopt
    // when there is none.
    static std::optional<FileIdentity> of(const std::filesystem::path& file);
};

// How a finished file takes its name.
struct NameClaim {
    enum class Mode { Replace, New, ReplaceFound };
    Mode mode = Mode::New;
    std::optional<FileIdentity> found;  // ReplaceFound: the file that may be replaced
    std::filesystem::path foundPath;    // ReplaceFound: its name, when not the target's
    // New: the name to try when the last one was taken (in the same folder); nullopt refuses.
    // Without it a taken name is refused.
    std::function<std::optional<std::filesystem::path>()> nextName;

    static NameClaim replace() { return {Mode::Replace, std::nullopt, {}, {}}; }
    static NameClaim newName(std::function<std::optional<std::filesystem::path>()> next = {}) {
        return {Mode::New, std::nullopt, {}, std::move(next)};
    }
    static NameClaim replaceFound(FileIdentity file, std::filesystem::path foundPath = {}) {
        return {Mode::ReplaceFound, file, std::move(foundPath), {}};
    }
};

class TemporaryFile {
public:
    // Creates the temporary file beside target with `mode` less the umask. Throws
    // velmora::Failure (category File, German message naming target) when it cannot.
    explicit TemporaryFile(std::filesystem::path target, mode_t mode = 0666);
    ~TemporaryFile();  // removes the temporary file unless it took its name; never throws
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& target() const { return m_target; }
    const std::filesystem::path& path() const { return m_path; }  // the temporary name
    int fd() const { return m_fd; }
    // A stream over the descriptor with a buffer of 1 MiB, made on the first call.
    std::FILE* stream();
    // Appends bytes through the stream; throws velmora::Failure on a write error.
    void write(std::string_view bytes);

    // Completes the file and gives it its name as claim says; returns the name it took.
    // Throws velmora::Failure (File) when the data cannot be written or synced, when the
    // rename fails, and when the claim refuses a taken name ("Die Datei '...' existiert
    // bereits; sie wird nicht ersetzt."). After a throw the temporary file still goes with the
    // object; the target is as it was.
    std::filesystem::path commit(const NameClaim& claim);
    // commit(NameClaim::replace()).
    void replace() { commit(NameClaim::replace()); }

    // The ways of claiming a name exclusively, in the order commit tries them; exposed so
    // that each can be tried on its own.
    enum class Claim { Claimed, Taken, Unsupported, Failed };  // error holds errno for the last two
    static Claim claimByRenameNoReplace(const std::filesystem::path& from,
                                        const std::filesystem::path& to, int& error);
    static Claim claimByLink(const std::filesystem::path& from, const std::filesystem::path& to,
                             int& error);
    static Claim claimByPlaceholder(const std::filesystem::path& from,
                                    const std::filesystem::path& to, int& error);

private:
    void finishData();
    bool claimNew(const std::filesystem::path& name);
    bool replaceFound(const FileIdentity& found, const std::filesystem::path& foundPath);
    void syncFolder() const;

    std::filesystem::path m_target;
    std::filesystem::path m_path;
    int m_fd = -1;
    std::FILE* m_stream = nullptr;
    bool m_named = false;
};

}  // namespace velmora

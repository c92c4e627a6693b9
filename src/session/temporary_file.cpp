#include "session/system_error.h"
#include "session/temporary_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_NOREPLACE, RENAME_EXCHANGE
#include <sys/stat.h>
#include <unistd.h>

#include "session/failure.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

Failure fileFailure(const fs::path& target, const char* what, int error) {
    return Failure(
        FailureCategory::File,
        error == ENOENT ? failure_number::kPathNotFound : failure_number::kPermissionDenied,
        "Die Datei \"" + target.string() + "\" konnte nicht " + what + ": " +
            session::systemErrorText(error));
}

bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

}  // namespace

std::optional<FileIdentity> FileIdentity::of(const fs::path& file) {
    struct stat entry {};
    if (::lstat(file.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return std::nullopt;
    return FileIdentity{
        entry.st_dev, entry.st_ino, entry.st_size,
        static_cast<int64_t>(entry.st_mtim.tv_sec) * 1000000000 + entry.st_mtim.tv_nsec};
}

TemporaryFile::TemporaryFile(fs::path target, mode_t mode) : m_target(std::move(target)) {
    // The same folder as the target, because rename and link work only within one file system. A
    // bare "a.txt" gives "./.a.txt.XXXXXX".
    const fs::path folder = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + m_target.filename().string() + ".XXXXXX")).string();
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);  // 0600, O_EXCL
    if (m_fd < 0) throw fileFailure(m_target, "angelegt werden", errno);
    // mkostemp has written the chosen letters over the X's, so the pattern is now the real name.
    m_path = pattern;
    // The umask can be read only by setting it, hence the second call that puts it back. mkostemp
    // made the file 0600; with a mode of 0666 and a umask of 022 it becomes 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(m_fd, mode & ~mask);
}

TemporaryFile::~TemporaryFile() {
    // fclose also closes the descriptor under the stream, and m_fd stays set while a stream
    // exists, so just one of the two may be closed.
    if (m_stream != nullptr) {
        std::fclose(m_stream);
    } else if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_named && !m_path.empty()) ::unlink(m_path.c_str());
}

// Gives null once finishData() has closed the file, so writing belongs before commit().
std::FILE* TemporaryFile::stream() {
    if (m_stream == nullptr && m_fd >= 0) {
        m_stream = ::fdopen(m_fd, "wb");
        if (m_stream == nullptr) throw fileFailure(m_target, "geöffnet werden", errno);
        // The buffer has to be set before the first output on the stream.
        std::setvbuf(m_stream, nullptr, _IOFBF, 1 << 20);
    }
    return m_stream;
}

void TemporaryFile::write(std::string_view bytes) {
    std::FILE* out = stream();
    // A success here may only mean that the bytes fit the buffer; a full disk can show up as late
    // as the fflush in finishData().
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        throw fileFailure(m_target, "geschrieben werden", errno);
    }
}

// The order matters: fsync covers only what fflush has handed to the kernel. The first error is
// kept, yet the file is closed in every case, and both members are reset before the throw so that
// the destructor does not close a second time.
void TemporaryFile::finishData() {
    int error = 0;
    if (m_stream != nullptr && std::fflush(m_stream) != 0) error = errno;
    if (error == 0 && ::fsync(m_fd) != 0) error = errno;
    const int closed = m_stream != nullptr ? std::fclose(m_stream) : ::close(m_fd);
    if (closed != 0 && error == 0) error = errno;
    m_stream = nullptr;
    m_fd = -1;
    if (error != 0) throw fileFailure(m_target, "geschrieben werden", error);
}

TemporaryFile::Claim TemporaryFile::claimByRenameNoReplace(const fs::path& from, const fs::path& to,
                                                           int& error) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Claim::Claimed;
    error = errno;
    if (error == EEXIST) return Claim::Taken;
    return unsupported(error) ? Claim::Unsupported : Claim::Failed;
}

TemporaryFile::Claim TemporaryFile::claimByLink(const fs::path& from, const fs::path& to,
                                                int& error) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return Claim::Claimed;
    }
    error = errno;
    if (error == EEXIST) return Claim::Taken;
    // A file system without hard links says EPERM (FAT) or "not supported".
    return error == EPERM || error == EMLINK || unsupported(error) ? Claim::Unsupported
                                                                   : Claim::Failed;
}

TemporaryFile::Claim TemporaryFile::claimByPlaceholder(const fs::path& from, const fs::path& to,
                                                       int& error) {
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return error == EEXIST ? Claim::Taken : Claim::Failed;
    }
    ::close(fd);
    // The name is ours now; the rename replaces only the empty placeholder.
    if (::rename(from.c_str(), to.c_str()) == 0) return Claim::Claimed;
    error = errno;
    ::unlink(to.c_str());
    return Claim::Failed;
}

bool TemporaryFile::claimNew(const fs::path& name) {
    int error = 0;
    for (auto way : {&TemporaryFile::claimByRenameNoReplace, &TemporaryFile::claimByLink,
                     &TemporaryFile::claimByPlaceholder}) {
        switch (way(m_path, name, error)) {
            case Claim::Claimed:
                return true;
            case Claim::Taken:
                return false;
            case Claim::Unsupported:
                continue;
            case Claim::Failed:
                throw fileFailure(name, "angelegt werden", error);
        }
    }
    throw fileFailure(name, "angelegt werden", error);
}

bool TemporaryFile::replaceFound(const FileIdentity& found, const fs::path& foundPath) {
    if (!foundPath.empty() && foundPath != m_target) {
        // The name found differs in letter case: the workbook takes the exact name beside it,
        // then the file found goes. One that is not the file found any more is not replaced.
        if (!(FileIdentity::of(foundPath) == found) || !claimNew(m_target)) return false;
        if (FileIdentity::of(foundPath) == found) ::unlink(foundPath.c_str());
        return true;
    }
    if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) == 0) {
        // The temporary name holds what had the target's name.
        if (FileIdentity::of(m_path) == found) {
            ::unlink(m_path.c_str());
            return true;
        }
        if (::renameat2(AT_FDCWD, m_path.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) !=
            0) {
            // The other file keeps its content under the temporary name; say where it is.
            const int error = errno;
            m_named = true;  // neither name may be removed now
            throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                          "Die Datei \"" + m_target.string() +
                              "\" wurde ersetzt; ihr voriger Inhalt liegt in \"" + m_path.string() +
                              "\": " + session::systemErrorText(error));
        }
        return false;
    }
    const int error = errno;
    if (error == ENOENT && !fs::exists(fs::symlink_status(m_target))) return claimNew(m_target);
    if (!unsupported(error)) throw fileFailure(m_target, "ersetzt werden", error);
    // Without the exchange: compare, then rename (a file put there in between is replaced).
    const std::optional<FileIdentity> now = FileIdentity::of(m_target);
    if (!now) return fs::exists(fs::symlink_status(m_target)) ? false : claimNew(m_target);
    if (!(*now == found)) return false;
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        throw fileFailure(m_target, "ersetzt werden", errno);
    return true;
}

void TemporaryFile::syncFolder() const {
    const fs::path folder = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(
        fd);  // the data is safe already; a folder that cannot be synced keeps the name in memory
    ::close(fd);
}

fs::path TemporaryFile::commit(const NameClaim& claim) {
    if (m_fd >= 0) finishData();
    fs::path name = m_target;
    switch (claim.mode) {
        case NameClaim::Mode::Replace:
            if (::rename(m_path.c_str(), name.c_str()) != 0)
                throw fileFailure(name, "ersetzt werden", errno);
            break;
        case NameClaim::Mode::New:
            while (!claimNew(name)) {
                std::optional<fs::path> next = claim.nextName ? claim.nextName() : std::nullopt;
                if (!next) {
                    throw Failure(FailureCategory::File, failure_number::kFileExists,
                                  "Die Datei '" + name.string() +
                                      "' existiert bereits; sie wird nicht ersetzt.");
                }
                name = std::move(*next);
            }
            break;
        case NameClaim::Mode::ReplaceFound:
            if (!claim.found || !replaceFound(*claim.found, claim.foundPath)) {
                throw Failure(FailureCategory::File, failure_number::kFileExists,
                              "Die Datei '" + name.string() +
                                  "' ist inzwischen eine andere; sie wird nicht ersetzt.");
            }
            break;
    }
    m_named = true;
    syncFolder();
    return name;
}

}  // namespace velmora

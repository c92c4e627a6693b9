/*
 * Opens a path only if it names a regular file, then reads or writes it whole through a descriptor
 * that the object owns and closes. openChecked examines the path before the open and the
 * descriptor after it; a refusal comes back as an object without a descriptor, carrying the reason
 * and error code that refusalText turns into words. readAll and writeAll need an open file and
 * keep their error code in the same field. appendToRegularFile combines these steps and returns an
 * empty text on success.
 */
#include "session/regular_file.h"
#include "session/system_error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

RegularFile::~RegularFile() {
    if (m_fd >= 0) ::close(m_fd);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(other.m_fd), m_refusal(other.m_refusal), m_error(other.m_error) {
    // The source gives up the descriptor, so that only one of the two objects closes it.
    other.m_fd = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Without this test, assigning an object to itself would close its descriptor and then lose
    // it.
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.m_fd;
        m_refusal = other.m_refusal;
        m_error = other.m_error;
        other.m_fd = -1;
    }
    return *this;
}

RegularFile RegularFile::open(const std::filesystem::path& file, int flags, mode_t mode) {
    return openChecked(file, flags, mode, false);
}

RegularFile RegularFile::openForReading(const std::filesystem::path& file) {
    return openChecked(file, O_RDONLY, 0, true);
}

RegularFile RegularFile::openChecked(const std::filesystem::path& file, int flags, mode_t mode,
                                     bool followLinks) {
    RegularFile result;
    auto refuse = [&result](FileRefusal why, int error) {
        result.m_refusal = why;
        result.m_error = error;
        return std::move(result);
    };
    struct stat entry {};
    // Checking the path first avoids opening a device or pipe, where the open alone can have
    // effects. A missing entry passes only with O_CREAT.
    if (::lstat(file.c_str(), &entry) == 0) {
        if (S_ISLNK(entry.st_mode) && !followLinks) return refuse(FileRefusal::Link, ELOOP);
        // What the link names is checked like the entry itself: only a regular file is opened.
        if (S_ISLNK(entry.st_mode) && ::stat(file.c_str(), &entry) != 0)
            return refuse(FileRefusal::System, errno);
        if (!S_ISREG(entry.st_mode)) return refuse(FileRefusal::NotRegular, 0);
    } else if (errno != ENOENT) {
        return refuse(FileRefusal::System, errno);
    } else if ((flags & O_CREAT) == 0) {
        return refuse(FileRefusal::Missing, ENOENT);
    }
    // The path can change after the check. O_NOFOLLOW makes a link put there meanwhile fail with
    // ELOOP, and O_NONBLOCK keeps the open from waiting for the other end of a pipe.
    const int fd =
        ::open(file.c_str(), flags | (followLinks ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) return refuse(FileRefusal::Link, error);
        if (error == ENOENT) return refuse(FileRefusal::Missing, error);
        // ENXIO is what a non-blocking open for writing reports for a pipe without a reader, so it
        // counts as not regular.
        if (error == EISDIR || error == ENXIO) return refuse(FileRefusal::NotRegular, error);
        return refuse(FileRefusal::System, error);
    }
    struct stat opened {};
    // fstat looks at the file actually opened, whatever the path names by now.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const int error = errno;
        ::close(fd);
        return refuse(FileRefusal::NotRegular, S_ISREG(opened.st_mode) ? error : 0);
    }
    // Reads and writes of a regular file block as they always do; the flag was for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Ownership passes to the result only here; the refusal above closes the descriptor itself.
    result.m_fd = fd;
    return result;
}

std::string RegularFile::refusalText() const {
    switch (m_refusal) {
        case FileRefusal::None:
            return {};
        case FileRefusal::Missing:
            return "existiert nicht";
        case FileRefusal::Link:
            return "ist eine symbolische Verknüpfung";
        case FileRefusal::NotRegular:
            return "ist keine gewöhnliche Datei";
        case FileRefusal::System:
            break;
    }
    return std::string("kann nicht geöffnet werden: ") + session::systemErrorText(m_error);
}

bool RegularFile::writeAll(std::string_view text) {
    while (!text.empty()) {
        // write may take only part of the text, so the loop goes on with the rest; a call
        // interrupted by a signal is repeated. After a failure the bytes already written remain in
        // the file.
        const ssize_t n = ::write(m_fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool RegularFile::readAll(std::string& content) {
    content.clear();
    char buffer[1 << 16];
    for (;;) {
        // A short read is not the end; only 0 is. After an error, content holds what was read up
        // to then.
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            return false;
        }
        content.append(buffer, static_cast<size_t>(n));
    }
}

std::string appendToRegularFile(const std::filesystem::path& file, std::string_view text,
                                mode_t mode) {
    // With O_APPEND each write goes to the current end of the file, even when another process has
    // made it longer.
    RegularFile log = RegularFile::open(file, O_WRONLY | O_APPEND | O_CREAT, mode);
    if (!log.isOpen()) return "'" + file.string() + "' " + log.refusalText();
    // Where the record begins: the end of the file when it is appended.
    const off_t before = ::lseek(log.fd(), 0, SEEK_END);
    if (!log.writeAll(text)) {
        // A record cut short (a full disk, a file-size limit) is taken back where it still ends
        // the file, so that the next record does not continue its line.
        struct stat now {};
        const off_t end = ::lseek(log.fd(), 0, SEEK_CUR);
        // If 30 bytes of a record reach a file of 100, end is 130: a size of 130 is cut back to
        // 100, while a larger size means that others have appended since, and nothing is cut.
        if (before >= 0 && end > before && ::fstat(log.fd(), &now) == 0 && now.st_size == end) {
            // Where that fails as well, the record stays as far as it was written.
            const int cut = ::ftruncate(log.fd(), before);
            static_cast<void>(cut);
        }
        // error() still gives the code of the failed write, because the calls in between change
        // only errno.
        return "'" + file.string() +
               "' kann nicht geschrieben werden: " + session::systemErrorText(log.error());
    }
    return {};
}

}  // namespace velmora

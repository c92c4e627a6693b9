#pragma once
// Files that must be regular files: logs appended to, configuration read. A name in a folder
// that others can write to may be a symbolic link, a FIFO, a directory or a device; such a name
// is never followed out of its folder and never blocks the caller.
//
// RegularFile::open opens with O_NOFOLLOW (a symbolic link in the last component is refused)
// and O_NONBLOCK (opening a FIFO or a device does not wait), then checks with fstat that what
// it opened is a regular file; anything else is closed again. An entry that is not a regular
// file is refused before it is opened at all (lstat), so that no device sees an open call; the
// fstat afterwards closes the gap of an entry swapped in between.
//
// RegularFile::openForReading follows a symbolic link to a regular file instead (a configuration
// that a dotfile manager links into place); what it finally names must be a regular file all the
// same: a link to a FIFO, a device or a directory is refused, and so is a link to nothing.

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace velmora {

enum class FileRefusal {
    None,        // open
    Missing,     // no entry of that name
    Link,        // a symbolic link
    NotRegular,  // a directory, FIFO, device or socket
    System,      // the kernel refused (permissions, ...): error() holds errno
};

class RegularFile {
public:
    RegularFile() = default;
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Opens `file` with `flags` (O_RDONLY, or O_WRONLY | O_APPEND, with O_CREAT to create a
    // missing file with `mode` less the umask). Never throws: a refused file has refusal() set.
    static RegularFile open(const std::filesystem::path& file, int flags, mode_t mode = 0666);
    // Opens `file` read-only, following symbolic links. A missing file (no entry at all) has
    // refusal() Missing; a link to nothing is refused as System (ENOENT).
    static RegularFile openForReading(const std::filesystem::path& file);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    FileRefusal refusal() const { return m_refusal; }
    int error() const { return m_error; }
    // Why the file was refused, in German, to follow its name: "ist eine symbolische
    // Verknüpfung", "ist keine gewöhnliche Datei", "existiert nicht", else the system's text.
    std::string refusalText() const;

    // Writes all of text with as few write calls as the kernel allows (one for a log record, so
    // that records of processes appending at once stay whole). False on an error (error() set).
    bool writeAll(std::string_view text);
    // The file's whole content. False on a read error (error() set).
    bool readAll(std::string& content);

private:
    static RegularFile openChecked(const std::filesystem::path& file, int flags, mode_t mode,
                                   bool followLinks);

    int m_fd = -1;
    FileRefusal m_refusal = FileRefusal::None;
    int m_error = 0;
};

// Appends text to the regular file `file` (created with `mode` when missing) in one write.
// Returns "" when written, else the German reason naming the file; a text written only in part
// (the disk full) is cut off again where nothing was appended after it.
std::string appendToRegularFile(const std::filesystem::path& file, std::string_view text,
                                mode_t mode = 0666);

}  // namespace velmora

/*
 * Examines a shared library by reading its ELF structures as plain data, so that a truncated or
 * foreign file is turned down with a reason before anything tries to load it. The checks build on
 * each other: file size, ELF header, section table, then program headers, whose count may have to
 * come from section 0. Each offset and length taken from the file is compared with the file size
 * before it is used to read or allocate. The first check that fails decides the fault and the
 * German detail text.
 */
#include "host/library_check.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>  // ElfW
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace velmora::host {
namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// offset + length <= size, without overflow.
bool within(uint64_t offset, uint64_t length, uint64_t size) {
    // Subtracting avoids a sum that could wrap: with offset 100, length 2^64 - 50 and size 200 the
    // sum would be 50 and pass, whereas here the length is compared with 100 and fails.
    return offset <= size && length <= size - offset;
}

class FileReader {
public:
    // O_NONBLOCK keeps the open from waiting when the name is a FIFO without a writer; size() then
    // turns down whatever is not a regular file.
    explicit FileReader(const std::filesystem::path& file)
        : m_fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~FileReader() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // The size of the regular file opened; nullopt when none was opened.
    std::optional<uint64_t> size() const {
        struct stat info {};
        // Asks the open descriptor, not the path, so the size belongs to the same file that read()
        // uses even if the name is replaced meanwhile.
        if (m_fd < 0 || ::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        return static_cast<uint64_t>(info.st_size);
    }
    // True only when all `length` bytes arrived. pread may deliver fewer at a time, hence the
    // loop; 0 means the end of the file and counts as failure, as does a descriptor that was never
    // opened.
    bool read(void* into, size_t length, uint64_t offset) const {
        auto* bytes = static_cast<char*>(into);
        while (length > 0) {
            const ssize_t n = ::pread(m_fd, bytes, length, static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes += n;
            length -= static_cast<size_t>(n);
            offset += static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int m_fd;
};

// The machine the running program is built for, from its own ELF header; 0 when unknown.
uint16_t hostMachine() {
    // Read once and kept for the life of the process. If the header cannot be read the result is
    // 0, and checkSharedLibrary then leaves out the machine comparison.
    static const uint16_t machine = [] {
        Ehdr own{};
        FileReader self("/proc/self/exe");
        return self.read(&own, sizeof own, 0) ? static_cast<uint16_t>(own.e_machine) : uint16_t{0};
    }();
    return machine;
}

LibraryCheck refused(LibraryFault fault, std::string detail) { return {fault, std::move(detail)}; }

std::string bytes(uint64_t n) { return std::to_string(n) + " Bytes"; }

}  // namespace

LibraryCheck checkSharedLibrary(const std::filesystem::path& file) {
    FileReader reader(file);
    const std::optional<uint64_t> size = reader.size();
    if (!size)
        return refused(LibraryFault::Unreadable, file.string() + ": nicht lesbar oder keine Datei");

    Ehdr header{};
    if (*size < sizeof header || !reader.read(&header, sizeof header, 0)) {
        return refused(LibraryFault::NotALibrary, "kürzer als ein ELF-Kopf (" + bytes(*size) + ")");
    }
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return refused(LibraryFault::NotALibrary, "keine ELF-Datei");
    // Class and byte order come before the wider fields, because those have the expected layout
    // and values only when both match this build.
    if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder ||
        header.e_ident[EI_VERSION] != EV_CURRENT || header.e_version != EV_CURRENT) {
        return refused(LibraryFault::NotALibrary,
                       "ELF-Klasse, Byte-Reihenfolge oder Version passen nicht zu diesem System");
    }
    if (header.e_type != ET_DYN) {
        return refused(LibraryFault::NotALibrary,
                       "ELF-Typ " + std::to_string(header.e_type) + " statt ET_DYN");
    }
    if (const uint16_t machine = hostMachine(); machine != 0 && header.e_machine != machine) {
        return refused(LibraryFault::NotALibrary, "Maschine " + std::to_string(header.e_machine) +
                                                      " statt " + std::to_string(machine));
    }

    // Sections first: with more than 0xfeff of them, or program headers beyond 0xfffe, the
    // counts live in section 0.
    uint64_t sectionCount = header.e_shnum;
    uint64_t segmentCount = header.e_phnum;
    std::vector<Shdr> sections;
    if (header.e_shoff != 0) {
        // The table is read straight into an array of Shdr, so the entry size in the file must be
        // exactly that of the struct.
        if (header.e_shentsize != sizeof(Shdr))
            return refused(LibraryFault::Damaged, "Abschnittskopf-Größe falsch");
        Shdr first{};
        if (!within(header.e_shoff, sizeof first, *size) ||
            !reader.read(&first, sizeof first, header.e_shoff)) {
            return refused(LibraryFault::Damaged,
                           "Abschnittstabelle bei Byte " + std::to_string(header.e_shoff) +
                               " hinter dem Dateiende (" + bytes(*size) + ")");
        }
        // A header count of 0 is the sign for the extended form, in which section 0 holds the real
        // number in sh_size; PN_XNUM does the same for program headers with sh_info.
        if (sectionCount == 0) sectionCount = first.sh_size;
        if (segmentCount == PN_XNUM) segmentCount = first.sh_info;
        // The division comes first so that the product cannot overflow, and it also limits the
        // allocation below: with 64-byte section headers a file of 6,400 bytes can claim at most
        // 100.
        if (sectionCount > *size / sizeof(Shdr) ||
            !within(header.e_shoff, sectionCount * sizeof(Shdr), *size)) {
            return refused(LibraryFault::Damaged,
                           std::to_string(sectionCount) + " Abschnittsköpfe ab Byte " +
                               std::to_string(header.e_shoff) + " reichen über das Dateiende (" +
                               bytes(*size) + ")");
        }
        sections.resize(sectionCount);
        if (!reader.read(sections.data(), sectionCount * sizeof(Shdr), header.e_shoff)) {
            return refused(LibraryFault::Unreadable, "Abschnittstabelle nicht lesbar");
        }
        // An index too large for the header field is kept in sh_link of section 0. SHN_UNDEF means
        // that there is no name table, which is accepted.
        const uint64_t names = header.e_shstrndx == SHN_XINDEX ? first.sh_link : header.e_shstrndx;
        if (names != SHN_UNDEF && names >= sectionCount) {
            return refused(LibraryFault::Damaged,
                           "Index der Abschnittsnamen " + std::to_string(names) + " ungültig");
        }
        for (uint64_t i = 0; i < sectionCount; ++i) {
            const Shdr& s = sections[i];
            // SHT_NOBITS sections such as .bss take no room in the file, so their size may exceed
            // it. The SHT_NULL entry is left out because its sh_size may be the section count
            // rather than a length.
            if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL &&
                !within(s.sh_offset, s.sh_size, *size)) {
                return refused(LibraryFault::Damaged, "Abschnitt " + std::to_string(i) +
                                                          " reicht bis Byte " +
                                                          std::to_string(s.sh_offset + s.sh_size) +
                                                          ", die Datei hat " + bytes(*size));
            }
        }
    } else if (segmentCount == PN_XNUM || sectionCount != 0) {
        // Without a section table there is no section 0 to take an extended count from, and a
        // section count above 0 contradicts the missing table.
        return refused(LibraryFault::Damaged,
                       "Zahl der Programm- oder Abschnittsköpfe ohne Abschnittstabelle");
    }

    if (header.e_phentsize != sizeof(Phdr) || segmentCount == 0) {
        return refused(LibraryFault::Damaged, "keine oder falsch bemessene Programmköpfe");
    }
    // The same division guard as for the sections, needed before the vector is sized from the
    // file's count.
    if (segmentCount > *size / sizeof(Phdr) ||
        !within(header.e_phoff, segmentCount * sizeof(Phdr), *size)) {
        return refused(LibraryFault::Damaged,
                       std::to_string(segmentCount) + " Programmköpfe ab Byte " +
                           std::to_string(header.e_phoff) + " reichen über das Dateiende (" +
                           bytes(*size) + ")");
    }
    std::vector<Phdr> segments(segmentCount);
    if (!reader.read(segments.data(), segmentCount * sizeof(Phdr), header.e_phoff)) {
        return refused(LibraryFault::Unreadable, "Programmköpfe nicht lesbar");
    }
    bool loadable = false, dynamic = false;
    for (uint64_t i = 0; i < segmentCount; ++i) {
        const Phdr& p = segments[i];
        // Applies to every segment type, not just the loadable ones. Mapping a range beyond the
        // end of a file can succeed, and touching its pages then raises SIGBUS instead of giving
        // an error.
        if (!within(p.p_offset, p.p_filesz, *size)) {
            return refused(LibraryFault::Damaged, "Programmkopf " + std::to_string(i) + " (Typ " +
                                                      std::to_string(p.p_type) +
                                                      ") reicht bis Byte " +
                                                      std::to_string(p.p_offset + p.p_filesz) +
                                                      ", die Datei hat " + bytes(*size));
        }
        if (p.p_type == PT_LOAD) {
            // More memory than file bytes is normal, as the rest is filled with zeros; the reverse
            // has no valid meaning.
            if (p.p_filesz > p.p_memsz) {
                return refused(LibraryFault::Damaged,
                               "Programmkopf " + std::to_string(i) +
                                   ": mehr Bytes in der Datei als im Speicher");
            }
            loadable = true;
        }
        dynamic = dynamic || p.p_type == PT_DYNAMIC;
    }
    // The dynamic loader needs something to map and a dynamic section to find symbols and
    // dependencies.
    if (!loadable || !dynamic)
        return refused(LibraryFault::NotALibrary, "kein ladbares Segment oder kein PT_DYNAMIC");
    return {};
}

}  // namespace velmora::host

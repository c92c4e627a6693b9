#pragma once
// The check of a plug-in library before dlopen maps it. The dynamic loader maps the library's
// segments as the program headers say; a segment that reaches beyond the end of the file (a
// truncated or damaged file) is mapped anyway, and the first touch of the missing part kills
// the process with SIGBUS. So the headers are read with plain reads first, and the library is
// refused when they do not describe a whole shared library for this machine.
//
// Checked, with the definitions of <elf.h> for the host's word size: the ELF magic, class,
// byte order and version; type ET_DYN; the machine of the running program; the program header
// table inside the file, with at least one PT_LOAD and a PT_DYNAMIC; every program header's
// file range inside the file, and no PT_LOAD with more file bytes than memory bytes; the
// section header table (when there is one) inside the file, its string-table index valid, and
// every section's file range (except SHT_NOBITS) inside the file.

#include <filesystem>
#include <string>

namespace velmora::host {

enum class LibraryFault {
    None,
    Unreadable,   // the file cannot be opened or read, or is no regular file
    NotALibrary,  // no ELF shared library for this machine (magic, class, type, machine)
    Damaged,      // headers or segments that reach beyond the file or contradict each other
};

struct LibraryCheck {
    LibraryFault fault = LibraryFault::None;
    std::string detail;  // technical: what was found, with offsets and the file's size
    bool ok() const { return fault == LibraryFault::None; }
};

// Reads the headers of `file` (never blocking on a FIFO) and says whether dlopen may map it.
LibraryCheck checkSharedLibrary(const std::filesystem::path& file);

}  // namespace velmora::host

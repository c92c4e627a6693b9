#pragma once
// The workbook's place: the export directory, the file name made from the query builder's
// FileNamePart, the existence test that ignores letter case, and the "_n" alternatives.
//
// FileNamePart carries group short names from the database. Before it becomes a file name,
// every character that would change what the path does is replaced by "_": the separators "/"
// and "\", NUL and the other control characters (below 0x20 and 0x7F), and every byte of a
// malformed UTF-8 sequence (a stray continuation byte, a cut or overlong sequence, a
// surrogate, beyond U+10FFFF), so that the name is valid UTF-8; a name that is "." or
// ".." (or empty) becomes "_" for every character; a part longer than kMaxFileNamePartBytes is
// cut there (between characters), so that the file name stays within the file system's 255
// bytes. So the workbook always lands inside the export directory.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "sheet/workbook_format.h"

namespace velmora::exporter {

inline constexpr size_t kMaxFileNamePartBytes = 200;

// FileNamePart with the characters replaced that would change what the path does.
std::string safeFileNamePart(const std::string& FileNamePart);

// dir / (part + ".xls"), or dir / (part + "_" + n + ".xls") for n >= 1; ".xlsx" for that format.
// The part is used as it is given (make it safe first).
std::filesystem::path targetFileName(const std::string& dir, const std::string& part, int32_t n = 0,
                                     sheet::WorkbookFormat format = sheet::WorkbookFormat::Xls);

// The first n > after whose name targetFileName(dir, part, n, format) no ordinary file has
// (findFileIgnoringCase); nullopt when every n up to 2^31 - 1 is taken.
std::optional<int32_t> firstFreeNumber(const std::string& dir, const std::string& part,
                                       int32_t after,
                                       sheet::WorkbookFormat format = sheet::WorkbookFormat::Xls);

// The ordinary file in target's directory whose name equals target's file name without regard
// to letter case (ASCII and the Latin-1 letters), the exact name first; nullopt when none.
std::optional<std::filesystem::path> findFileIgnoringCase(const std::filesystem::path& target);

// The export folder of a user who has chosen none: ~/Velmora-Export (absolute). The dialog
// shows it and the command line uses it; the first export creates it.
std::string defaultExportDirectory();

// The export run's directory test: the text is not empty and names an existing entry of the
// file system (a directory or a file).
bool passesDirectoryTest(const std::string& text);

// Whether this process may replace `file` by another under its name: its folder can be
// written and searched with the process's effective rights (so not on a read-only file system),
// and in a folder with the sticky bit the file or the folder is the process's own. A check
// ahead of the work, so that the user hears at once when the file cannot go; the replacement
// itself still reports what it meets.
bool mayReplaceFile(const std::filesystem::path& file);

// Letter case folded for comparing file names: ASCII A-Z and the Latin-1 capitals (UTF-8).
std::string foldedFileName(const std::string& name);

}  // namespace velmora::exporter

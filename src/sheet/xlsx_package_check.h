#pragma once
// Reads a finished .xlsx package back (libzip) and says whether it is whole, before the workbook
// takes its name.
//
// libxlsxwriter assembles every part of the package in a temporary file of its own and copies
// that into the zip without asking whether the writes into the temporary file succeeded: on a
// nearly full disk the copy of the worksheet stops short and the library still reports success,
// with a zip that is in itself consistent. So the check is of the content, not only of the zip:
//   - every entry inflates, with the CRC its header names (and the archive is consistent);
//   - the package has its content types, workbook and worksheet;
//   - every XML part ends with the end tag of its root element;
//   - the worksheet holds exactly the rows the writer wrote: `rowBytes` bytes (the size of the
//     library's row file, which the worksheet takes over verbatim) between <sheetData> and
//     </sheetData>.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::sheet {

// "" when the package at `file` is whole, else what is wrong with it (German). `rowBytes`: the
// size of the worksheet's rows, when known.
std::string xlsxPackageProblem(const std::string& file, std::optional<uint64_t> rowBytes);

}  // namespace velmora::sheet

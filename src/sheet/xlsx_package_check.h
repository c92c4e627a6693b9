#pragma once
// Reads a finished .xlsx package back (libzip) and says whether it is whole, before the workbook
// takes its name.
//
// libxlsxwriter assembles its parts of the package (all but the worksheet's rows, which the
// writer deflates itself with every write checked) in temporary files of its own and copies them
// without asking whether the writes into those files succeeded: on a nearly full disk a copy can
// stop short while the library reports success, with a zip that is in itself consistent. So the
// check is of the content, not only of the zip:
//   - every entry inflates, with the CRC its header names (and the archive is consistent);
//   - the package has its content types, workbook and worksheet;
//   - every XML part ends with the end tag of its root element;
//   - the worksheet holds exactly the rows the writer wrote: `rowBytes` bytes between
//     <sheetData> and </sheetData>.
// Inflating the worksheet again is most of the check's cost: the 223 MB of XML of the per-order
// list of 1,000,000 positions (seed 7) inflate with their CRC checked in 0.27 s (Python's zipfile,
// on this machine when quiet), beside about 2 s for the whole export.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::sheet {

// "" when the package at `file` is whole, else what is wrong with it (German). `rowBytes`: the
// size of the worksheet's rows, when known.
std::string xlsxPackageProblem(const std::string& file, std::optional<uint64_t> rowBytes);

}  // namespace velmora::sheet

#pragma once
// The .xlsx package as it goes to disk: every part libxlsxwriter made (styles, workbook, the
// worksheet's frame, and whatever else it holds) copied as it is, compressed bytes and all, and the
// worksheet's rows, which the writer produces itself, put into the worksheet's <sheetData> and
// deflated in blocks side by side on the processors the thread may use (at most eight).
//
// Each block is a raw deflate stream primed with the 32 KiB of XML before it and ended by a sync
// flush (the last by the stream's end), so the blocks put together are one deflate stream; the
// CRC is combined from theirs. Blocks are 256 KiB of XML; at most two more than there are
// processors are in memory at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "session/temporary_file.h"

namespace velmora::sheet {

// What the rows are written into: XML text, appended in order.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void append(std::string_view xml) = 0;
};

// Writes the package to `out` (at its start): the entries of the package `library` in their
// order, the one named `worksheet` with `writeRows`'s XML inside its <sheetData> (an empty
// "<sheetData/>" or "<sheetData></sheetData>" in the library's part). `zip64`: the worksheet's
// entry with the zip's 64-bit sizes. Returns the bytes of the rows' XML. Throws velmora::Failure
// (File, naming `path`) when the library's package cannot be read or `out` not written.
uint64_t writeXlsxPackage(const std::string& library, TemporaryFile& out,
                          const std::string& worksheet, bool zip64,
                          const std::function<void(RowSink&)>& writeRows, const std::string& path);

}  // namespace velmora::sheet

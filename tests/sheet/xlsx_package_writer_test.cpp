// The package around the worksheet's rows: Python's zipfile (an independent reader) finds every
// part of the library's package byte for byte, the worksheet as its frame with the rows inside,
// every CRC right, with and without the zip's 64-bit sizes, for rows within one deflate block and
// for rows over many blocks handed over in pieces of every size.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "session/temporary_file.h"
#include "sheet/xlsx_package_writer.h"
#include "test_support/temp_dir.h"
#include "test_support/xls_readers.h"

namespace velmora::sheet {
namespace {

namespace fs = std::filesystem;
using testing::shellQuote;

// A library's package: content types deflated, a stored part, the worksheet's frame.
constexpr const char* kMakeLibraryPackage = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('[Content_Types].xml', '<Types>' + 'x' * 5000 + '</Types>', zipfile.ZIP_DEFLATED)
    z.writestr('docProps/app.xml', '<Properties/>', zipfile.ZIP_STORED)
    z.writestr('xl/worksheets/sheet1.xml',
               '<worksheet><dimension ref="A1"/><sheetData/><pageMargins/></worksheet>',
               zipfile.ZIP_DEFLATED)
    z.writestr('xl/styles.xml', '<styleSheet/>', zipfile.ZIP_DEFLATED)
)PY";

// Prints each entry's name and content (hex), after zipfile's CRC test of the whole archive.
constexpr const char* kReadBack = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit('CRC: ' + bad)
    for info in z.infolist():
        print(info.filename, z.read(info.filename).hex())
)PY";

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Rows that deflate does not make trivial: a counter and a pseudo-random word a cell.
std::string rowsOf(size_t bytes) {
    std::string rows;
    uint32_t seed = 7;
    for (int r = 1; rows.size() < bytes; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 8; ++c) {
            seed = seed * 1103515245u + 12345u;
            rows += "<c><v>" + std::to_string(seed % 100000) + "." + std::to_string(seed % 97) +
                    "</v></c>";
        }
        rows += "</row>";
    }
    return rows;
}

TEST(XlsxPackageWriter, PartsTakenOverAndRowsInsideTheWorksheetAsAReaderFindsThem) {
    struct Case {
        const char* name;
        bool zip64;
        size_t rowBytes;
    };
    const Case cases[] = {{"one block", false, 20'000},
                          {"many blocks", false, 3'000'000},
                          {"64-bit sizes, one block", true, 20'000},
                          {"64-bit sizes, many blocks", true, 3'000'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir("velmora-xlsx-package");
        const fs::path library = dir.path() / "library.xlsx";
        const fs::path target = dir.path() / "out.xlsx";
        ASSERT_EQ(testing::runCommand("python3 -c " + shellQuote(kMakeLibraryPackage) + " " +
                                      shellQuote(library.string()))
                      .status,
                  0);
        const std::string rows = rowsOf(c.rowBytes);
        uint64_t written = 0;
        {
            TemporaryFile out(target);
            written = writeXlsxPackage(
                library.string(), out, "xl/worksheets/sheet1.xml", c.zip64,
                [&](RowSink& sink) {
                    // Pieces of 1 to 4,999 bytes, so that blocks end anywhere in them.
                    for (size_t at = 0, piece = 1; at < rows.size();
                         at += piece, piece = piece * 7 % 4999 + 1)
                        sink.append(std::string_view(rows).substr(at, piece));
                },
                target.string());
            out.replace();
        }
        EXPECT_EQ(written, rows.size());
        const auto r = testing::runCommand("python3 -c " + shellQuote(kReadBack) + " " +
                                           shellQuote(target.string()));
        ASSERT_EQ(r.status, 0);
        const std::string expected =
            "[Content_Types].xml " + hex("<Types>" + std::string(5000, 'x') + "</Types>") +
            "\ndocProps/app.xml " + hex("<Properties/>") + "\nxl/worksheets/sheet1.xml " +
            hex("<worksheet><dimension ref=\"A1\"/><sheetData>" + rows +
                "</sheetData><pageMargins/></worksheet>") +
            "\nxl/styles.xml " + hex("<styleSheet/>") + "\n";
        EXPECT_TRUE(r.out == expected) << "read back: " << r.out.substr(0, 300);
    }
}

}  // namespace
}  // namespace velmora::sheet

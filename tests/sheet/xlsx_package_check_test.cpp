// The read-back of a finished .xlsx: a whole workbook passes; one whose worksheet is cut short,
// lost rows in its middle (and still ends as a worksheet ends), lost a part or has a damaged
// entry is named as what it is. The damaged copies are made with Python's zipfile, so that the
// zip around them is consistent, as libxlsxwriter's is around a short copy.
#include <gtest/gtest.h>

#include <filesystem>

#include "sheet/sheet.h"
#include "sheet/xlsx_package_check.h"
#include "test_support/temp_dir.h"
#include "test_support/xls_readers.h"

namespace velmora::sheet {
namespace {

namespace fs = std::filesystem;
using testing::shellQuote;

// Damages `from` into `to` as `how` says (Python, zipfile): "cut" keeps the worksheet's first
// half, "hole" drops 1000 bytes from the middle of its rows, "drop" leaves out the workbook part,
// "flip" changes one byte of the worksheet's compressed data, "copy" changes nothing.
void damage(const fs::path& from, const fs::path& to, const std::string& how) {
    const char* script = R"PY(
import sys, zipfile
src, dst, how = sys.argv[1], sys.argv[2], sys.argv[3]
sheet = 'xl/worksheets/sheet1.xml'
with zipfile.ZipFile(src) as z, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as out:
    for info in z.infolist():
        data = z.read(info.filename)
        if info.filename == sheet and how == 'cut':
            data = data[:len(data) // 2]
        if info.filename == sheet and how == 'hole':
            start = data.index(b'<sheetData>')
            middle = (start + data.index(b'</sheetData>')) // 2
            data = data[:middle] + data[middle + 1000:]
        if info.filename == 'xl/workbook.xml' and how == 'drop':
            continue
        out.writestr(info.filename, data)
if how == 'flip':
    with zipfile.ZipFile(dst) as z:
        info = z.getinfo(sheet)
    raw = bytearray(open(dst, 'rb').read())
    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
    raw[start + info.compress_size // 2] ^= 0x55
    open(dst, 'wb').write(bytes(raw))
)PY";
    const auto r =
        testing::runCommand("python3 -c " + shellQuote(script) + " " + shellQuote(from.string()) +
                            " " + shellQuote(to.string()) + " " + how);
    ASSERT_EQ(r.status, 0) << how;
}

TEST(XlsxPackageCheck, NamesWhatIsWrongWithAWorkbook) {
    testing::TempDir dir("velmora-xlsx-check");
    Sheet sheet;
    sheet.reset();
    sheet.setMaxRows(2500);
    for (int32_t row = 1; row <= 2000; ++row) {
        sheet.setRow(row);
        for (int32_t col = 1; col <= 8; ++col) {
            sheet.setCol(col);
            sheet.setCellType(CellType::Currency);
            sheet.setValue(row * 1.25 + col);
        }
    }
    const fs::path whole = dir.path() / "ganz.xlsx";
    sheet.save(WorkbookFormat::Xlsx, whole.string(), "");
    // The rows as the writer wrote them: what stands between <sheetData> and </sheetData>.
    const auto rows = testing::runCommand(
        "python3 -c 'import sys, zipfile; d = zipfile.ZipFile(sys.argv[1]).read("
        "\"xl/worksheets/sheet1.xml\"); print(d.index(b\"</sheetData>\") - "
        "d.index(b\"<sheetData>\") - 11)' " +
        shellQuote(whole.string()));
    ASSERT_EQ(rows.status, 0);
    const uint64_t rowBytes = std::stoull(rows.out);
    ASSERT_GT(rowBytes, 100'000u);

    struct Case {
        const char* how;
        std::string problem;  // the beginning of what the check says; "" for a whole workbook
    };
    const Case cases[] = {
        {"copy", ""},
        {"cut", "der Teil 'xl/worksheets/sheet1.xml' bricht nach "},
        {"hole", "die Zeilen im Teil 'xl/worksheets/sheet1.xml' sind nicht die geschriebenen "},
        {"drop", "der Teil 'xl/workbook.xml' fehlt"},
        {"flip", "der Teil 'xl/worksheets/sheet1.xml' ist beschädigt ("},
    };
    EXPECT_EQ(xlsxPackageProblem(whole.string(), rowBytes), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const fs::path damaged = dir.path() / (std::string(c.how) + ".xlsx");
        damage(whole, damaged, c.how);
        const std::string problem = xlsxPackageProblem(damaged.string(), rowBytes);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
        }
    }
    EXPECT_EQ(xlsxPackageProblem((dir.path() / "fehlt.xlsx").string(), rowBytes)
                  .rfind("das Zip-Archiv ist beschädigt", 0),
              0u);
}

}  // namespace
}  // namespace velmora::sheet

// Fuzz target: the workbook writers. The input is turned into a sheet by SheetRecipe (any bytes,
// malformed UTF-8 and non-finite numbers included) and saved as .xls and as .xlsx. A save either
// writes a complete Compound File (signature, whole 512-byte sectors) or a zip (.xlsx), or refuses
// with velmora::Failure; either way no temporary file is left, and a refused save leaves the
// workbook that was there before untouched. Reading the workbooks back is the round-trip test's
// part (tests/reliability), since the independent reader is a separate program.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.h"
#include "fuzz_scratch.h"
#include "session/failure.h"
#include "sheet/sheet.h"
#include "sheet_recipe.h"

namespace {

namespace fs = std::filesystem;

using velmora::fuzz::fail;
using velmora::fuzz::readAll;

// One folder for the whole run, made on first use.
const fs::path& outDir() {
    static const velmora::fuzz::ScratchFolder dir("velmora-fuzz-xls");
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static velmora::sheet::Sheet sheet;  // one sheet, reset by every case, as the dialog keeps it
    velmora::fuzz::FuzzInput in(data, size);
    velmora::fuzz::SheetRecipe recipe(false);
    recipe.build(in, sheet);

    for (const auto format :
         {velmora::sheet::WorkbookFormat::Xls, velmora::sheet::WorkbookFormat::Xlsx}) {
        const bool xls = format == velmora::sheet::WorkbookFormat::Xls;
        const fs::path target = outDir() / (xls ? "Umsatz.xls" : "Umsatz.xlsx");
        const std::string previous = "vorher";
        { std::ofstream(target, std::ios::binary) << previous; }
        bool saved = false;
        try {
            sheet.save(format, target.string(), (outDir() / "Log.txt").string());
            saved = true;
        } catch (const velmora::Failure&) {}
        for (const auto& entry : fs::directory_iterator(outDir())) {
            const std::string name = entry.path().filename().string();
            if (name != "Umsatz.xls" && name != "Umsatz.xlsx" && name != "Log.txt") {
                fail("a temporary file was left beside the workbook");
            }
        }
        const std::string written = readAll(target);
        if (!saved) {
            if (written != previous) fail("a refused save changed the existing workbook");
        } else if (xls) {
            static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
            if (written.size() < 4096 || written.size() % 512 != 0)
                fail("the workbook is not made of whole sectors");
            if (written.compare(0, 8, kSignature, 8) != 0)
                fail("the workbook lacks the compound file signature");
        } else if (written.compare(0, 4, "PK\x03\x04", 4) != 0) {
            fail("the .xlsx is no zip");
        }
    }
    std::error_code ec;
    fs::remove(outDir() / "Log.txt", ec);  // the log is appended to; keep it from growing
    return 0;
}

// Benchmark of the spreadsheet component on an export-sized sheet: 65,000 lines x 44
// columns (one text column with 65,000 distinct texts, two number columns, 41 currency
// columns), filled cell by cell as the export does, every column measured for its widest
// text, and saved as a workbook. Prints the time of each phase, cells a second and the peak
// resident memory per cell (getrusage). Usage: bench_sheet [output directory]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "sheet/sheet.h"

using velmora::sheet::CellType;
using velmora::sheet::HAlign;
using velmora::sheet::Sheet;

namespace {

constexpr int kRows = 65000;
constexpr int kCols = 44;

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void fill(Sheet& s) {
    s.reset();
    s.setMaxCols(kCols + 502);
    s.setMaxRows(kRows + 502);
    std::string text;
    for (int r = 1; r <= kRows; ++r) {
        s.setRow(r);
        s.setCol(1);
        s.setFontName("Arial");
        s.setFontSize(10);
        s.setCellType(CellType::Text);
        s.setHAlign(HAlign::Right);
        text = "Kunde ";
        text += std::to_string(r * 7919 % 1000003);
        text += " Müller & Söhne";
        s.setValue(text);
        for (int c = 2; c <= 3; ++c) {
            s.setCol(c);
            s.setFontName("Arial");
            s.setFontSize(10);
            s.setCellType(CellType::Number);
            s.setNumberDecimals(0);
            s.setNumberMax(2147483647);
            s.setValue(static_cast<double>(r * c));
        }
        for (int c = 4; c <= kCols; ++c) {
            s.setCol(c);
            s.setFontName("Arial");
            s.setFontSize(10);
            s.setCellType(CellType::Currency);
            s.setCurrencyDecimals(2);
            s.setCurrencyDecimalChar(",");
            s.setCurrencySymbol("€");
            s.setCurrencyThousandsChar(".");
            s.setCurrencyShowSymbol(true);
            s.setCurrencyShowSeparator(true);
            s.setValue(((r * 31 + c * 17) % 100000) / 100.0 - 300.0);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const std::filesystem::path file = dir / "bench_sheet.xls";
    const double cells = double(kRows) * kCols;

    Sheet sheet;
    auto start = std::chrono::steady_clock::now();
    fill(sheet);
    sheet.flush();
    const double fillTime = seconds(start);

    start = std::chrono::steady_clock::now();
    double total = 0;
    for (int c = 1; c <= kCols; ++c) {
        const double w = sheet.widestTextWidth(c);
        sheet.setColWidth(c, w + 1);
        total += w + 1;
    }
    const double measureTime = seconds(start);

    start = std::chrono::steady_clock::now();
    const auto result = sheet.saveAsExcel(file.string(), (dir / "bench_sheet_Log.txt").string());
    const double writeTime = seconds(start);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakBytes = double(usage.ru_maxrss) * 1024.0;
    const double all = fillTime + measureTime + writeTime;
    std::printf("sheet: %d rows x %d columns = %.0f cells, %u distinct texts, total width %.1f\n",
                kRows, kCols, cells, result.strings, total);
    std::printf("fill     %7.3f s  %6.2f M cells/s\n", fillTime, cells / fillTime / 1e6);
    std::printf("measure  %7.3f s  %6.2f M cells/s\n", measureTime, cells / measureTime / 1e6);
    std::printf("write    %7.3f s  %6.2f M cells/s  (%.1f MB)\n", writeTime, cells / writeTime / 1e6,
                std::filesystem::file_size(file) / 1e6);
    std::printf("all      %7.3f s  %6.2f M cells/s\n", all, cells / all / 1e6);
    std::printf("peak RSS %.1f MB = %.1f bytes a cell\n", peakBytes / 1e6, peakBytes / cells);
    std::filesystem::remove(file);
    std::filesystem::remove(dir / "bench_sheet_Log.txt");
    return 0;
}

// Benchmark of the spreadsheet component on an export-sized sheet: 65,000 lines x 44
// columns (one text column with 65,000 distinct texts, two number columns, 41 currency
// columns), filled cell by cell as the export does, every column measured for its widest
// text, and saved as a workbook. Prints the time of each phase, cells a second and the peak
// resident memory per cell (getrusage). Usage: bench_sheet [output directory [runs]]; with
// several runs the same sheet object is reset and filled again, and the best and the median
// run are printed as well (the machine is shared, single runs vary).
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <algorithm>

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

struct Run {
    double fill, measure, write;
    double all() const { return fill + measure + write; }
};

int main(int argc, char** argv) {
    const std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const std::filesystem::path file = dir / "bench_sheet.xls";
    const double cells = double(kRows) * kCols;

    Sheet sheet;
    std::vector<Run> results;
    velmora::sheet::SaveResult result;
    double total = 0;
    for (int run = 0; run < runs; ++run) {
        Run t{};
        auto start = std::chrono::steady_clock::now();
        fill(sheet);
        sheet.flush();
        t.fill = seconds(start);

        start = std::chrono::steady_clock::now();
        total = 0;
        for (int c = 1; c <= kCols; ++c) {
            const double w = sheet.widestTextWidth(c);
            sheet.setColWidth(c, w + 1);
            total += w + 1;
        }
        t.measure = seconds(start);

        start = std::chrono::steady_clock::now();
        result = sheet.saveAsExcel(file.string(), (dir / "bench_sheet_Log.txt").string());
        t.write = seconds(start);
        results.push_back(t);
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakBytes = double(usage.ru_maxrss) * 1024.0;
    std::printf(
        "sheet: %d rows x %d columns = %.0f cells, %u distinct texts, total width %.1f, %.1f MB "
        "file\n",
        kRows, kCols, cells, result.strings, total, std::filesystem::file_size(file) / 1e6);
    auto print = [&](const char* label, const Run& t) {
        std::printf(
            "%-7s fill %.3f s (%5.2f M/s)  measure %.3f s (%5.2f M/s)  write %.3f s (%5.2f M/s)"
            "  all %.3f s (%5.2f M cells/s)\n",
            label, t.fill, cells / t.fill / 1e6, t.measure, cells / t.measure / 1e6, t.write,
            cells / t.write / 1e6, t.all(), cells / t.all() / 1e6);
    };
    for (size_t i = 0; i < results.size(); ++i)
        print(("run " + std::to_string(i + 1)).c_str(), results[i]);
    if (results.size() > 1) {
        std::vector<Run> sorted = results;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Run& a, const Run& b) { return a.all() < b.all(); });
        print("best", sorted.front());
        print("median", sorted[sorted.size() / 2]);
    }
    std::printf("peak RSS %.1f MB = %.1f bytes a cell\n", peakBytes / 1e6, peakBytes / cells);
    std::filesystem::remove(file);
    std::filesystem::remove(dir / "bench_sheet_Log.txt");
    return 0;
}

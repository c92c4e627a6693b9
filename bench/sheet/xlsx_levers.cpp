// What a worksheet of our own would cost against libxlsxwriter's: takes a finished .xlsx (the
// export's), reads its worksheet's XML and times on it
//  - the deflate as libxlsxwriter's packager does it (zlib, default level, one thread), at the
//    writer's level 5 and at level 1;
//  - the same XML deflated in blocks side by side (each block a deflate stream ended by a sync
//    flush, primed with the 32 KiB before it, so the blocks put together are one stream), on every
//    processor and on two;
//  - the numbers of the cells as text: printf's "%.16G" (libxlsxwriter's) against std::to_chars'
//    shortest round trip, with a check that both read back as the same double;
//  - the rows' XML written again from the parsed cells with to_chars and appends.
//
//   bench_xlsx_levers WORKBOOK.xlsx [runs]
#include <sched.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string readWorksheet(const char* path) {
    int error = 0;
    zip_t* archive = zip_open(path, ZIP_RDONLY, &error);
    if (!archive) return {};
    zip_stat_t st;
    std::string xml;
    if (zip_stat(archive, "xl/worksheets/sheet1.xml", 0, &st) == 0) {
        xml.resize(st.size);
        zip_file_t* f = zip_fopen(archive, "xl/worksheets/sheet1.xml", 0);
        if (!f || zip_fread(f, xml.data(), st.size) != static_cast<zip_int64_t>(st.size))
            xml.clear();
        if (f) zip_fclose(f);
    }
    zip_close(archive);
    return xml;
}

// One deflate stream of `data` at `level`; returns the compressed size.
size_t deflateWhole(std::string_view data, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(deflateBound(&z, data.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    const size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

// Block `i` of `data`: a deflate stream primed with the 32 KiB before it, ended by a sync flush
// (the last one by the stream's end).
std::vector<unsigned char> deflateBlock(std::string_view data, size_t begin, size_t end, int level,
                                        bool last) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (begin > 0) {
        const size_t from = begin > 32768 ? begin - 32768 : 0;
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(data.data() + from),
                             static_cast<uInt>(begin - from));
    }
    std::vector<unsigned char> out(deflateBound(&z, end - begin) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + begin));
    z.avail_in = static_cast<uInt>(end - begin);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The XML in blocks of `blockSize` on `threads` threads; the stream checked by inflating it.
size_t deflateParallel(std::string_view data, int level, int threads, size_t blockSize,
                       bool check) {
    const size_t blocks = (data.size() + blockSize - 1) / blockSize;
    std::vector<std::vector<unsigned char>> out(blocks);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (size_t b = static_cast<size_t>(t); b < blocks; b += static_cast<size_t>(threads)) {
                const size_t begin = b * blockSize;
                const size_t end = std::min(data.size(), begin + blockSize);
                out[b] = deflateBlock(data, begin, end, level, b + 1 == blocks);
            }
        });
    }
    for (auto& th : pool) th.join();
    size_t size = 0;
    for (const auto& b : out) size += b.size();
    if (check) {
        std::vector<unsigned char> stream;
        stream.reserve(size);
        for (const auto& b : out) stream.insert(stream.end(), b.begin(), b.end());
        std::string back(data.size(), '\0');
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = stream.data();
        z.avail_in = static_cast<uInt>(stream.size());
        z.next_out = reinterpret_cast<Bytef*>(back.data());
        z.avail_out = static_cast<uInt>(back.size());
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc != Z_STREAM_END || back != data) {
            std::fprintf(stderr, "Blöcke ergeben nicht die XML\n");
            std::exit(1);
        }
    }
    return size;
}

struct Cell {
    uint32_t row;
    uint16_t col;
    uint16_t style;
    double value;
};

// The numeric cells of the rows (<c r="B3" s="4"><v>1247</v></c>).
std::vector<Cell> numericCells(std::string_view xml) {
    std::vector<Cell> cells;
    size_t at = 0;
    while ((at = xml.find("<c r=\"", at)) != std::string_view::npos) {
        const size_t close = xml.find("</c>", at);
        const std::string_view c = xml.substr(at, close - at);
        at = close;
        const size_t v = c.find("<v>");
        if (v == std::string_view::npos || c.find("t=\"") != std::string_view::npos) continue;
        Cell cell{};
        size_t p = 6;
        uint32_t col = 0;
        while (c[p] >= 'A' && c[p] <= 'Z') col = col * 26 + static_cast<uint32_t>(c[p++] - 'A' + 1);
        cell.col = static_cast<uint16_t>(col);
        std::from_chars(c.data() + p, c.data() + c.size(), cell.row);
        const size_t s = c.find("s=\"");
        if (s != std::string_view::npos)
            std::from_chars(c.data() + s + 3, c.data() + c.size(), cell.style);
        std::from_chars(c.data() + v + 3, c.data() + c.size(), cell.value);
        cells.push_back(cell);
    }
    return cells;
}

void columnName(uint32_t col, char*& out) {
    char letters[4];
    int n = 0;
    while (col > 0) {
        letters[n++] = static_cast<char>('A' + (col - 1) % 26);
        col = (col - 1) / 26;
    }
    while (n > 0) *out++ = letters[--n];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: %s ARBEITSMAPPE.xlsx [Läufe]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const std::string xml = readWorksheet(argv[1]);
    if (xml.empty()) {
        std::fprintf(stderr, "Kein Arbeitsblatt in %s\n", argv[1]);
        return 1;
    }
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    const int processors = std::max(1, CPU_COUNT(&set));
    std::printf("Arbeitsblatt: %zu Bytes XML; %d Prozessoren\n", xml.size(), processors);

    auto bestOf = [&](auto&& work) {
        double best = 1e9;
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            work();
            best = std::min(best, since(start));
        }
        return best;
    };
    size_t size = 0;
    for (const int level : {Z_DEFAULT_COMPRESSION, 5, 1}) {
        const double t = bestOf([&] { size = deflateWhole(xml, level); });
        std::printf("zlib Stufe %2d, 1 Thread:            %7.3f s  %10zu Bytes\n", level, t, size);
    }
    deflateParallel(xml, Z_DEFAULT_COMPRESSION, processors, 1 << 20, true);
    for (const int threads : {processors, 2}) {
        for (const int level : {Z_DEFAULT_COMPRESSION, 5, 1}) {
            const double t =
                bestOf([&] { size = deflateParallel(xml, level, threads, 1 << 20, false); });
            std::printf("zlib Stufe %2d, %2d Threads, 1-MiB-Blöcke: %7.3f s  %10zu Bytes\n", level,
                        threads, t, size);
        }
    }

    const std::vector<Cell> cells = numericCells(xml);
    std::string text(cells.size() * 32, '\0');
    size_t bytes = 0;
    const double printfSeconds = bestOf([&] {
        char* out = text.data();
        for (const Cell& c : cells) out += std::snprintf(out, 32, "%.16G", c.value);
        bytes = static_cast<size_t>(out - text.data());
    });
    std::printf("%zu Zahlen mit printf %%.16G:       %7.3f s  %10zu Bytes\n", cells.size(),
                printfSeconds, bytes);
    const double charsSeconds = bestOf([&] {
        char* out = text.data();
        for (const Cell& c : cells) out = std::to_chars(out, out + 32, c.value).ptr;
        bytes = static_cast<size_t>(out - text.data());
    });
    std::printf("%zu Zahlen mit std::to_chars:       %7.3f s  %10zu Bytes\n", cells.size(),
                charsSeconds, bytes);
    size_t differ = 0;
    for (const Cell& c : cells) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "%.16G", c.value);
        *std::to_chars(b, b + 31, c.value).ptr = 0;
        differ += std::strtod(a, nullptr) != std::strtod(b, nullptr);
    }
    std::printf("Zahlen, die anders zurückgelesen würden: %zu\n", differ);

    // The numeric cells' XML again, row by row, as a writer of our own would write it.
    std::string rows;
    rows.reserve(xml.size());
    const double writeSeconds = bestOf([&] {
        rows.clear();
        char buffer[96];
        uint32_t row = 0;
        for (const Cell& c : cells) {
            if (c.row != row) {
                if (row) rows += "</row>";
                row = c.row;
                char* out = buffer;
                std::memcpy(out, "<row r=\"", 8);
                out = std::to_chars(out + 8, buffer + 64, row).ptr;
                *out++ = '"';
                *out++ = '>';
                rows.append(buffer, out);
            }
            char* out = buffer;
            std::memcpy(out, "<c r=\"", 6);
            out += 6;
            columnName(c.col, out);
            out = std::to_chars(out, buffer + 40, c.row).ptr;
            std::memcpy(out, "\" s=\"", 5);
            out = std::to_chars(out + 5, buffer + 56, c.style).ptr;
            std::memcpy(out, "\"><v>", 5);
            out = std::to_chars(out + 5, buffer + 86, c.value).ptr;
            std::memcpy(out, "</v></c>", 8);
            rows.append(buffer, out + 8);
        }
        rows += "</row>";
    });
    std::printf("XML der Zahlenzellen mit to_chars:  %7.3f s  %10zu Bytes\n", writeSeconds,
                rows.size());
    return 0;
}

#pragma once
// BIFF8 records in memory. A record is id (2 bytes), data size (2 bytes) and at most 8224
// data bytes, all integers little-endian. BiffBuffer appends records and the string forms of
// the format; the SST (shared string table) with its CONTINUE splitting and the EXTSST index
// are built here as well, because the split rules are the part of the format that readers
// are strictest about:
//   - a string's header (character count and flag byte) and its first character never go
//     to different records;
//   - when a string's characters go on in a CONTINUE record, that record starts with a fresh
//     flag byte (0x00 compressed, 0x01 UTF-16); a UTF-16 character is never cut in half.
// Strings are stored compressed (one byte a character, ISO-8859-1) when every UTF-16 code
// unit is below 0x100, as UTF-16LE otherwise.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>
#include <cmath>

namespace velmora::sheet {

namespace biff {
inline constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D,
                          kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293,
                          kBoundSheet = 0x0085, kSst = 0x00FC, kExtSst = 0x00FF, kContinue = 0x003C,
                          kDimensions = 0x0200, kRow = 0x0208, kColInfo = 0x007D,
                          kDefColWidth = 0x0055, kLabelSst = 0x00FD, kNumber = 0x0203,
                          kBlank = 0x0201, kMergedCells = 0x00E5, kWindow2 = 0x023E, kRk = 0x027E,
                          kMulRk = 0x00BD, kWsBool = 0x0081, kSetup = 0x00A1, kPane = 0x0041,
                          kSupBook = 0x01AE, kExternSheet = 0x0017, kName = 0x0018,
                          kFooter = 0x0015;
inline constexpr size_t kMaxRecordData = 8224;
}  // namespace biff

class BiffBuffer {
public:
    std::span<const uint8_t> bytes() const { return {m_data.get(), m_size}; }
    size_t size() const { return m_size; }
    void clear() { m_size = 0; }
    void reserve(size_t n);

    // Starts a record; the data size is filled in by endRecord. Returns the record's offset.
    size_t beginRecord(uint16_t id);
    void endRecord(size_t recordOffset);

    void put8(uint8_t v) { *grow(1) = v; }
    void put16(uint16_t v) {
        uint8_t* p = grow(2);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
    void put32(uint32_t v) {
        uint8_t* p = grow(4);
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void putDouble(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        uint8_t* p = grow(8);
        for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
    void patch32(size_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_data[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    // Characters of a string, compressed or UTF-16LE, without count or flags.
    void putChars(std::u16string_view text, bool wide);
    // Short (8-bit count) and normal (16-bit count) Unicode strings; text has at most 255
    // resp. 65535 code units.
    void putShortString(std::u16string_view text);
    void putString(std::u16string_view text);

    // Whole records of the workbook, each exactly as the format lays it out.
    void bof(uint16_t substreamType);  // 0x0005 workbook globals, 0x0010 worksheet
    void font(std::u16string_view name, uint16_t twips, bool bold, bool italic);
    void xf(uint16_t font, uint16_t format, uint16_t protection, uint8_t align, uint8_t used);
    void colInfo(uint16_t col, uint16_t width256);
    void row(uint16_t rw, uint16_t colMic, uint16_t colMac, uint16_t twips, bool customHeight);
    // One merged range, 0-based and inclusive; written as MERGEDCELLS with several ranges by
    // mergedCells(), at most 1026 a record.
    struct Range {
        uint16_t firstRow, lastRow, firstCol, lastCol;
    };
    void mergedCells(const std::vector<Range>& ranges);

    // Cell records: the hot path of a large sheet.
    // One record per cell, inline: a workbook has millions of them.
    void labelSst(uint16_t row, uint16_t col, uint16_t xf, uint32_t sst) {
        uint8_t* p = cellRecord(biff::kLabelSst, 10, row, col, xf);
        store(p, sst);
    }
    void number(uint16_t row, uint16_t col, uint16_t xf, double value) {
        uint8_t* p = cellRecord(biff::kNumber, 14, row, col, xf);
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        store(p, bits);
    }
    void blank(uint16_t row, uint16_t col, uint16_t xf) {
        cellRecord(biff::kBlank, 6, row, col, xf);
    }
    // The RK value of a number that an RK holds as a whole number (30 bits with sign; not -0,
    // whose sign it would lose), which every reader turns back into the same double; 0 for any
    // other number (no RK of a whole number is 0).
    static uint32_t wholeNumberRk(double value) {
        if (!(value >= -536870912.0 && value <= 536870911.0) ||
            value != static_cast<double>(static_cast<int32_t>(value)) ||
            (value == 0 && std::signbit(value)))
            return 0;
        return static_cast<uint32_t>(static_cast<int32_t>(value)) << 2 | 2u;
    }
    void rk(uint16_t row, uint16_t col, uint16_t xf, uint32_t rkValue) {
        uint8_t* p = cellRecord(biff::kRk, 10, row, col, xf);
        store(p, rkValue);
    }
    // Adjacent cells of one row from firstCol on, each an XF and an RK value (n >= 2, at most
    // 1,369 so that the record fits).
    struct RkCell {
        uint16_t xf;
        uint32_t rk;
    };
    void mulRk(uint16_t row, uint16_t firstCol, const RkCell* cells, size_t n) {
        const auto dataSize = static_cast<uint16_t>(6 + 6 * n);
        uint8_t* p = grow(4 + size_t{dataSize});
        p = store(p, biff::kMulRk);
        p = store(p, dataSize);
        p = store(p, row);
        p = store(p, firstCol);
        for (size_t i = 0; i < n; ++i) {
            p = store(p, cells[i].xf);
            p = store(p, cells[i].rk);
        }
        store(p, static_cast<uint16_t>(firstCol + n - 1));
    }

private:
    // Bytes are always written right after they are added, so growing need not zero them
    // (a std::vector would).
    // Little-endian store of an unsigned integer of any width.
    template <typename T>
    static uint8_t* store(uint8_t* p, T v) {
        for (size_t i = 0; i < sizeof(T); ++i) *p++ = static_cast<uint8_t>(v >> (8 * i));
        return p;
    }
    // Header of a cell record (id, data size, row, column, XF) with room for the data after
    // them; returns where the rest of the data goes.
    uint8_t* cellRecord(uint16_t id, uint16_t dataSize, uint16_t row, uint16_t col, uint16_t xf) {
        uint8_t* p = grow(4 + size_t{dataSize});
        p = store(p, id);
        p = store(p, dataSize);
        p = store(p, row);
        p = store(p, col);
        return store(p, xf);
    }
    uint8_t* grow(size_t n) {
        if (m_size + n > m_capacity) reserve(std::max(m_capacity * 2, m_size + n + 256));
        uint8_t* at = m_data.get() + m_size;
        m_size += n;
        return at;
    }
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

bool needsWide(std::u16string_view text);

// Writes one SST record with as many CONTINUE records as the strings need, and collects the
// EXTSST buckets. streamOffset is the offset of the buffer's first byte in the workbook
// stream. maxData is the data room of a record (8224; smaller values serve tests).
class SstWriter {
public:
    struct Bucket {
        uint32_t streamPos;     // absolute stream offset of the bucket's first string
        uint16_t recordOffset;  // its offset from the start of its record, header included
    };

    SstWriter(BiffBuffer& out, uint32_t streamOffset, uint32_t totalRefs, uint32_t uniqueCount,
              size_t maxData = biff::kMaxRecordData);
    void add(std::u16string_view text);
    void finish();  // ends the last record
    // Strings per EXTSST bucket for count strings.
    static uint16_t bucketSize(uint32_t count);
    const std::vector<Bucket>& buckets() const { return m_buckets; }
    // Appends the EXTSST record for the strings written.
    void writeExtSst(BiffBuffer& out) const;

private:
    void startContinue();
    size_t room() const { return m_maxData - (m_out.size() - m_record - 4); }

    BiffBuffer& m_out;
    uint32_t m_streamOffset;
    size_t m_maxData;
    size_t m_record = 0;
    uint32_t m_index = 0;
    uint16_t m_bucketSize;
    std::vector<Bucket> m_buckets;
};

}  // namespace velmora::sheet

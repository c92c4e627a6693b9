/*
 * Builds BIFF8 records in a growing byte buffer. Each record method opens a record with
 * beginRecord, appends its fields in the format's order and closes it with endRecord, which fills
 * in the length. SstWriter puts the shared string table into the same kind of buffer, splits it
 * over Continue records and notes string positions for the index. Its calls go in order:
 * construct, add for each string, finish, then writeExtSst.
 */
#include "sheet/biff_buffer.h"

#include <algorithm>

namespace velmora::sheet {

// `n` is the total capacity wanted, not an addition. Growing moves the bytes, so pointers into the
// old block become invalid; the new space beyond m_size stays uninitialised.
void BiffBuffer::reserve(size_t n) {
    if (n <= m_capacity) return;
    auto bigger = std::make_unique_for_overwrite<uint8_t[]>(n);
    if (m_size != 0) std::memcpy(bigger.get(), m_data.get(), m_size);
    m_data = std::move(bigger);
    m_capacity = n;
}

// Returns the record's offset for endRecord; an offset stays valid when the buffer moves. The
// second field holds the length's place until then.
size_t BiffBuffer::beginRecord(uint16_t id) {
    const size_t at = m_size;
    put16(id);
    put16(0);
    return at;
}

void BiffBuffer::endRecord(size_t recordOffset) {
    // The 4 header bytes do not count. 300 bytes of data are 0x012C, stored as 2C 01; only 16 bits
    // are kept, so the caller must limit the data.
    const size_t length = m_size - recordOffset - 4;
    m_data[recordOffset + 2] = static_cast<uint8_t>(length);
    m_data[recordOffset + 3] = static_cast<uint8_t>(length >> 8);
}

// Characters up to 0xFF fit one byte each: "Ä" (U+00C4) stays narrow, while a single "€" (U+20AC)
// makes the whole text wide.
bool needsWide(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= 0x100; });
}

void BiffBuffer::putChars(std::u16string_view text, bool wide) {
    if (wide) {
        uint8_t* p = grow(text.size() * 2);
        for (char16_t c : text) {
            *p++ = static_cast<uint8_t>(c);
            *p++ = static_cast<uint8_t>(c >> 8);
        }
    } else {
        // The high byte is dropped here, so `wide` may be false only when needsWide is false for
        // the text.
        uint8_t* p = grow(text.size());
        for (char16_t c : text) *p++ = static_cast<uint8_t>(c);
    }
}

void BiffBuffer::putShortString(std::u16string_view text) {
    const bool wide = needsWide(text);
    // The count is in UTF-16 units, not bytes, and has one byte: the text may hold at most 255
    // units. putString has two bytes for it.
    put8(static_cast<uint8_t>(text.size()));
    put8(wide ? 1 : 0);
    putChars(text, wide);
}

void BiffBuffer::putString(std::u16string_view text) {
    const bool wide = needsWide(text);
    put16(static_cast<uint16_t>(text.size()));
    put8(wide ? 1 : 0);
    putChars(text, wide);
}

void BiffBuffer::bof(uint16_t substreamType) {
    const size_t r = beginRecord(biff::kBof);
    put16(0x0600);  // BIFF8
    put16(substreamType);
    put16(0x0DBB);  // build
    put16(0x07CC);  // year
    put32(0x00000009);
    put32(0x00000006);  // lowest version that can read the file: BIFF8
    endRecord(r);
}

void BiffBuffer::font(std::u16string_view name, uint16_t twips, bool bold, bool italic) {
    const size_t r = beginRecord(biff::kFont);
    // Twips are twentieths of a point: 200 is a 10 point font.
    put16(twips);
    // The bold bit is obsolete in the format but still read by some programs; the weight is
    // what the others go by, so both are written.
    put16(static_cast<uint16_t>((bold ? 0x0001 : 0) | (italic ? 0x0002 : 0)));
    put16(0x7FFF);  // automatic colour
    put16(bold ? 700 : 400);
    put16(0);  // no super- or subscript
    put8(0);   // no underline
    put8(0);   // family
    put8(0);   // character set
    put8(0);
    // Cut to what the length byte of putShortString can count.
    putShortString(name.substr(0, 255));
    endRecord(r);
}

void BiffBuffer::xf(uint16_t font, uint16_t format, uint16_t protection, uint8_t align,
                    uint8_t used) {
    const size_t r = beginRecord(biff::kXf);
    put16(font);
    put16(format);
    put16(protection);
    put8(align);
    put8(0);
    put8(0);
    put8(used);
    put32(0);       // no borders
    put32(0);       // no fill
    put16(0x20C0);  // system fill colours
    endRecord(r);
}

void BiffBuffer::colInfo(uint16_t col, uint16_t width256) {
    const size_t r = beginRecord(biff::kColInfo);
    // First and last column are the same, so each record describes one column.
    put16(col);
    put16(col);
    put16(width256);
    put16(15);      // the default cell XF
    put16(0x0002);  // width set by the user
    put16(0);
    endRecord(r);
}

void BiffBuffer::row(uint16_t rw, uint16_t colMic, uint16_t colMac, uint16_t twips,
                     bool customHeight) {
    const size_t r = beginRecord(biff::kRow);
    put16(rw);
    put16(colMic);
    put16(colMac);
    put16(twips);
    put16(0);
    put16(0);
    put32(customHeight ? 0x000F0140 : 0x000F0100);  // default XF 15; 0x40 = height set
    endRecord(r);
}

void BiffBuffer::mergedCells(const std::vector<Range>& ranges) {
    // One record takes at most 1026 ranges, 2 + 1026 * 8 = 8210 bytes, which stays under BIFF8's
    // limit of 8224. 2000 ranges give records of 1026 and 974; an empty list writes none.
    for (size_t from = 0; from < ranges.size(); from += 1026) {
        const size_t count = std::min<size_t>(1026, ranges.size() - from);
        const size_t r = beginRecord(biff::kMergedCells);
        put16(static_cast<uint16_t>(count));
        for (size_t i = from; i < from + count; ++i) {
            put16(ranges[i].firstRow);
            put16(ranges[i].lastRow);
            put16(ranges[i].firstCol);
            put16(ranges[i].lastCol);
        }
        endRecord(r);
    }
}

// Leaves the table's record open, so nothing else may be written to `out` before finish. The floor
// of 12 bytes gives a fresh Continue record space for a string header of 3 bytes and a surrogate
// pair of 4; without it add might never advance.
SstWriter::SstWriter(BiffBuffer& out, uint32_t streamOffset, uint32_t totalRefs,
                     uint32_t uniqueCount, size_t maxData)
    : m_out(out),
      m_streamOffset(streamOffset),
      m_maxData(std::max<size_t>(maxData, 12)),
      m_bucketSize(bucketSize(uniqueCount)) {
    m_record = m_out.beginRecord(biff::kSst);
    m_out.put32(totalRefs);
    m_out.put32(uniqueCount);
}

uint16_t SstWriter::bucketSize(uint32_t count) {
    // Strings per bucket, at least 8, growing so that there are no more than 128 buckets: 2000
    // strings give 2000 / 128 + 1 = 16 per bucket, thus 125 buckets.
    return static_cast<uint16_t>(std::max<uint32_t>(count / 128 + 1, 8));
}

void SstWriter::startContinue() {
    m_out.endRecord(m_record);
    m_record = m_out.beginRecord(biff::kContinue);
}

void SstWriter::add(std::u16string_view text) {
    const bool wide = needsWide(text);
    const size_t charSize = wide ? 2 : 1;
    // A surrogate pair is one character to readers that decode each record's piece on its
    // own, so a piece never ends between the two halves.
    auto highSurrogate = [&text](size_t i) { return text[i] >= 0xD800 && text[i] <= 0xDBFF; };
    // Header (count and flags) together with the first character, or in a fresh record.
    const size_t first =
        text.empty() ? 0 : (wide && text.size() > 1 && highSurrogate(0) ? 4 : charSize);
    if (room() < 3 + first) startContinue();
    // Noted only after a possible startContinue, so that the position is that of the string's
    // header. The record offset includes the record's own 4 bytes: the first string stands at 4 +
    // 8 = 12.
    if (m_index % m_bucketSize == 0) {
        m_buckets.push_back({static_cast<uint32_t>(m_streamOffset + m_out.size()),
                             static_cast<uint16_t>(m_out.size() - m_record)});
    }
    ++m_index;
    m_out.put16(static_cast<uint16_t>(text.size()));
    m_out.put8(wide ? 1 : 0);
    size_t done = 0;
    for (;;) {
        // The division rounds down, so a wide character is never split between records.
        size_t fit = std::min(text.size() - done, room() / charSize);
        if (wide && fit > 0 && done + fit < text.size() && highSurrogate(done + fit - 1)) --fit;
        m_out.putChars(text.substr(done, fit), wide);
        done += fit;
        // Tested before a new record is begun: a string that exactly fills the record leaves no
        // empty Continue behind.
        if (done == text.size()) break;
        startContinue();
        // Each continued piece starts with the width flag again, but not with the count.
        m_out.put8(wide ? 1 : 0);
    }
}

void SstWriter::finish() { m_out.endRecord(m_record); }

// Call it after the last add, when the buckets are complete, and after finish when `out` is the
// table's own buffer, since the records would otherwise overlap.
void SstWriter::writeExtSst(BiffBuffer& out) const {
    const size_t record = out.beginRecord(biff::kExtSst);
    out.put16(m_bucketSize);
    for (const Bucket& b : m_buckets) {
        out.put32(b.streamPos);
        out.put16(b.recordOffset);
        out.put16(0);
    }
    out.endRecord(record);
}

}  // namespace velmora::sheet

/*
 * Streams a workbook's bytes into a compound file, then adds the tables a reader needs to find
 * them. The constructor reserves the header sector, write() appends data through put(), and
 * finish() pads the stream, appends FAT, DIFAT and directory and seeks back to fill in the header.
 * The sector numbers in those tables depend on the final stream length, so finish() must run once,
 * after the last write(). It neither flushes nor closes the file, which stays the caller's task.
 */
#include "session/system_error.h"
#include "sheet/compound_file_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "session/failure.h"

namespace velmora::sheet {

namespace {

constexpr uint32_t kDifSect = 0xFFFFFFFC;
constexpr uint32_t kFatSect = 0xFFFFFFFD;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSect = 0xFFFFFFFF;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kSector = 512;
constexpr uint64_t kMinStream = 4096;

void set16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void set32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Expects 128 zeroed bytes, because the name's terminator and several fields are not written here.
// The name must be ASCII with at most 31 characters to fit its 64 bytes; the stored length counts
// bytes including the terminator, so "Workbook" gives 2 * 9 = 18.
void directoryEntry(uint8_t* e, const char* name, uint8_t type, uint32_t child, uint32_t start,
                    uint32_t size) {
    size_t n = 0;
    for (; name[n] != '\0'; ++n) set16(e + 2 * n, static_cast<uint8_t>(name[n]));
    set16(e + 64, static_cast<uint16_t>(2 * (n + 1)));
    e[66] = type;
    e[67] = 1;  // black
    set32(e + 68, kNoStream);
    set32(e + 72, kNoStream);
    set32(e + 76, child);
    set32(e + 116, start);
    set32(e + 120, size);
}

}  // namespace

CompoundFileWriter::CompoundFileWriter(std::FILE* file, std::string path)
    : m_file(file), m_path(std::move(path)) {
    // Sector numbers count from the end of this block, so sector s lies at file offset (s + 1) *
    // 512.
    const uint8_t placeholder[kSector] = {};
    put(placeholder, sizeof placeholder);
}

void CompoundFileWriter::put(const void* data, size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, m_file) != size) {
        throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                      "Die Datei \"" + m_path +
                          "\" konnte nicht geschrieben werden: " + session::systemErrorText(errno));
    }
    m_put += size;
    constexpr uint64_t kWriteBackStep = 4 << 20;
    // The flush comes first because sync_file_range works on the descriptor and would miss bytes
    // still in the stdio buffer.
    if (m_put - m_writtenBack >= kWriteBackStep && std::fflush(m_file) == 0) {
        // Only a hint: a failure here leaves the work to the fsync, which reports errors.
        ::sync_file_range(::fileno(m_file), static_cast<off64_t>(m_writtenBack),
                          static_cast<off64_t>(m_put - m_writtenBack), SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_put;
    }
}

void CompoundFileWriter::write(const void* data, size_t size) {
    put(data, size);
    m_streamSize += size;
}

void CompoundFileWriter::finish() {
    // The padded stream length is what the directory records.
    std::vector<uint8_t> zeros(kMinStream, 0);
    // Uses write() so that this padding counts as stream length; the sector fill below uses put()
    // and leaves the recorded size alone.
    if (m_streamSize < kMinStream) write(zeros.data(), kMinStream - m_streamSize);
    const uint64_t streamSize = m_streamSize;
    if (streamSize > 0x7FFFFFFFull) {
        throw Failure(FailureCategory::File, failure_number::kSheet,
                      "Die Arbeitsmappe \"" + m_path + "\" wäre größer als 2 GB.");
    }
    const uint64_t tail = streamSize % kSector;
    if (tail != 0) put(zeros.data(), kSector - tail);
    const auto nStream = static_cast<uint32_t>((streamSize + kSector - 1) / kSector);

    uint32_t nFat = 1;
    uint32_t nDifat = 0;
    // The FAT also covers its own sectors and the DIFAT's, so the counts are recomputed until they
    // stop changing. With 127 stream sectors the first pass has total 129 and needs 2 FAT sectors;
    // the second has 130, still 2, and ends.
    for (;;) {
        const uint32_t total = nStream + nFat + nDifat + 1;
        const uint32_t fat = (total + 127) / 128;
        const uint32_t difat = fat <= 109 ? 0 : (fat - 109 + 126) / 127;
        if (fat == nFat && difat == nDifat) break;
        nFat = fat;
        nDifat = difat;
    }
    const uint32_t firstFat = nStream;
    const uint32_t firstDifat = firstFat + nFat;
    const uint32_t directory = firstDifat + nDifat;

    std::vector<uint32_t> fat(static_cast<size_t>(nFat) * 128, kFreeSect);
    for (uint32_t s = 0; s < nStream; ++s) fat[s] = s + 1 < nStream ? s + 1 : kEndOfChain;
    for (uint32_t s = 0; s < nFat; ++s) fat[firstFat + s] = kFatSect;
    for (uint32_t s = 0; s < nDifat; ++s) fat[firstDifat + s] = kDifSect;
    fat[directory] = kEndOfChain;
    std::vector<uint8_t> bytes(fat.size() * 4);
    for (size_t i = 0; i < fat.size(); ++i) set32(bytes.data() + 4 * i, fat[i]);
    put(bytes.data(), bytes.size());

    for (uint32_t d = 0; d < nDifat; ++d) {
        uint8_t sector[kSector];
        for (uint32_t i = 0; i < 127; ++i) {
            // The header lists FAT sectors 0 to 108, so the first DIFAT sector starts at 109 and
            // the second at 236.
            const uint32_t fatIndex = 109 + d * 127 + i;
            set32(sector + 4 * i, fatIndex < nFat ? firstFat + fatIndex : kFreeSect);
        }
        set32(sector + 508, d + 1 < nDifat ? firstDifat + d + 1 : kEndOfChain);
        put(sector, kSector);
    }

    uint8_t dir[kSector] = {};
    directoryEntry(dir, "Root Entry", 5, 1, kEndOfChain, 0);
    directoryEntry(dir + 128, "Workbook", 2, kNoStream, 0, static_cast<uint32_t>(streamSize));
    for (int unused = 2; unused < 4; ++unused) {
        uint8_t* e = dir + 128 * unused;
        // Zero would be a valid entry number, so empty slots need the explicit no-link value.
        set32(e + 68, kNoStream);
        set32(e + 72, kNoStream);
        set32(e + 76, kNoStream);
    }
    put(dir, kSector);

    uint8_t header[kSector] = {};
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header, signature, 8);
    set16(header + 0x18, 0x003E);
    set16(header + 0x1A, 0x0003);
    set16(header + 0x1C, 0xFFFE);
    set16(header + 0x1E, 0x0009);
    set16(header + 0x20, 0x0006);
    set32(header + 0x2C, nFat);
    set32(header + 0x30, directory);
    set32(header + 0x38, 0x1000);
    set32(header + 0x3C, kEndOfChain);
    set32(header + 0x44, nDifat > 0 ? firstDifat : kEndOfChain);
    set32(header + 0x48, nDifat);
    for (uint32_t i = 0; i < 109; ++i)
        set32(header + 0x4C + 4 * i, i < nFat ? firstFat + i : kFreeSect);
    // Until here the file begins with zeros, so output cut short by an earlier failure carries no
    // signature.
    if (std::fseek(m_file, 0, SEEK_SET) != 0) {
        throw Failure(FailureCategory::File, failure_number::kPermissionDenied,
                      "Die Datei \"" + m_path +
                          "\" konnte nicht geschrieben werden: " + session::systemErrorText(errno));
    }
    put(header, kSector);
}

}  // namespace velmora::sheet

/*
 * Builds the final .xlsx by copying the library package's entries in their stored form and
 * generating the worksheet entry anew, with the caller's rows placed inside the library's frame.
 * Rows pass through a counting sink into a deflater, which cuts the XML into blocks, compresses
 * them on worker threads and writes them in order from the calling thread. The worksheet's local
 * header goes out first as a placeholder and is overwritten once CRC and sizes are known. Offsets
 * are added up by hand as entries are written, and the central directory and end records built
 * from them come last.
 */
#include "sheet/xlsx_package_writer.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "session/failure.h"
#include "session/system_error.h"
#include "sheet/processors.h"

namespace velmora::sheet {

namespace {

constexpr size_t kBlockBytes = size_t{256} << 10;  // of XML a block
constexpr size_t kWindow = 32768;                  // what deflate may refer back to
// More deflate threads than this gain little: the rows come from one thread at about the pace
// of eight deflaters, and each thread keeps its own deflate state and allocator arena.
constexpr size_t kMaxThreads = 8;
// zlib's level 5: on the per-order worksheet of 1,000,000 positions (223 MB of XML) 1.70 s of
// deflate against 2.74 s at the default level 6, for 22.51 MB against 22.40 MB
// (src/sheet/README.md).
constexpr int kDeflateLevel = 5;
// In a 32-bit zip field this value means that the real one stands in the 64-bit extra field, so
// values are compared with >= and this one counts as too big itself.
constexpr uint32_t kMax32 = 0xFFFFFFFFu;

[[noreturn]] void packageFailed(const std::string& path, const char* step,
                                const std::string& reason) {
    throw Failure(
        FailureCategory::File, failure_number::kPermissionDenied,
        "Die Datei \"" + path + "\" konnte nicht geschrieben werden (" + step + "): " + reason);
}

// One block of the worksheet's deflate stream: the XML before it (up to 32 KiB, the primer) and
// its own.
struct Block {
    // The primer's bytes come first, then the block's own XML.
    std::string input;
    size_t primer = 0;
    bool last = false;
    size_t size = 0;  // of the block's own XML
    std::string output;
    uint32_t crc = 0;
    // Set under the deflater's mutex; output, crc, size and failed are read by the writing thread
    // only after it is true.
    bool done = false;
    bool failed = false;
};

// Runs without a lock, since a queued block belongs to the one thread that compresses it. Failure
// is recorded in the block instead of thrown, because an exception leaving a worker thread would
// end the process.
void compress(Block& b) {
    z_stream z{};
    // Negative window bits give a raw deflate stream without zlib header or checksum, which is
    // what a zip entry holds and what lets blocks be joined.
    if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        b.failed = true;
        return;
    }
    const auto* data = reinterpret_cast<const Bytef*>(b.input.data());
    const size_t size = b.input.size() - b.primer;
    // The dictionary lets this block refer back to XML that the reader has already inflated from
    // the block before; it produces no output itself. The first block has none.
    if (b.primer > 0) deflateSetDictionary(&z, data, static_cast<uInt>(b.primer));
    b.output.resize(deflateBound(&z, size) + 64);
    z.next_in = const_cast<Bytef*>(data + b.primer);
    z.avail_in = static_cast<uInt>(size);
    int rc = Z_OK;
    for (;;) {
        // Recomputed each round from total_out, because the resize below can move the buffer.
        z.next_out = reinterpret_cast<Bytef*>(b.output.data()) + z.total_out;
        z.avail_out = static_cast<uInt>(b.output.size() - z.total_out);
        rc = deflate(&z, b.last ? Z_FINISH : Z_SYNC_FLUSH);
        if (z.avail_out != 0 || rc == Z_STREAM_END) break;
        b.output.resize(b.output.size() * 2);  // full: there may be more to come
    }
    // The last block must have reached the stream's end; any other must have consumed all its
    // input.
    b.failed = b.last ? rc != Z_STREAM_END : (rc != Z_OK || z.avail_in != 0);
    b.output.resize(z.total_out);
    b.output.shrink_to_fit();
    deflateEnd(&z);
    // The primer is left out, as its bytes already count in the CRC of the block before.
    b.crc = static_cast<uint32_t>(crc32(0, data + b.primer, static_cast<uInt>(size)));
    b.size = size;
    std::string().swap(b.input);  // what waits to be written is the output alone
}

// The worksheet's XML deflated in blocks side by side and written to `out` in their order.
class BlockDeflater final : public RowSink {
public:
    // `out` and `path` are held by reference and must outlive the deflater. With a single usable
    // processor no worker starts and submit compresses on the calling thread.
    BlockDeflater(TemporaryFile& out, const std::string& path)
        : m_out(out), m_path(path), m_threads(std::min<size_t>(usableProcessors(), kMaxThreads)) {
        m_current.reserve(kBlockBytes + kWindow + 4096);
        if (m_threads > 1) {
            for (size_t i = 0; i < m_threads; ++i) m_workers.emplace_back([this] { work(); });
        }
    }
    // Blocks not yet taken are dropped, while those being compressed are finished. The joins come
    // before m_pending is destroyed, since workers still hold raw pointers to its blocks. This
    // also runs when writing the rows throws.
    ~BlockDeflater() override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.clear();
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_workers) t.join();
    }
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    void append(std::string_view xml) override {
        m_current.append(xml);
        m_in += xml.size();
        // An append is not split, so a block can exceed 256 KiB: 200 KiB waiting plus 100 KiB more
        // makes one of 300 KiB.
        if (m_current.size() - m_primer >= kBlockBytes) submit(false);
    }

    // The last block, and every block written; the stream is complete.
    void finish() {
        // Submitted even when no new XML is waiting, because only a block marked last ends the
        // deflate stream.
        submit(true);
        writeDone(0);
    }

    uint64_t in() const { return m_in; }
    uint64_t out() const { return m_written; }
    uint32_t crc() const { return m_crc; }

private:
    void submit(bool last) {
        auto block = std::make_unique<Block>();
        block->primer = m_primer;
        block->last = last;
        block->input.swap(m_current);
        // The end of this input is copied as the next primer before a worker can take and free it.
        // A first block of 262144 bytes leaves 32768 of them, so the next is submitted once
        // m_current reaches 294912.
        const size_t keep = std::min(kWindow, block->input.size());
        m_current.assign(block->input.end() - static_cast<std::ptrdiff_t>(keep),
                         block->input.end());
        m_current.reserve(kBlockBytes + kWindow + 4096);
        m_primer = keep;
        Block* queued = block.get();
        if (m_threads <= 1) {
            compress(*block);
            block->done = true;
            m_pending.push_back(std::move(block));
        } else {
            {
                // m_pending owns the block and fixes its place in the output, while m_queue only
                // hands it to a worker; both change under one lock.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pending.push_back(std::move(block));
                m_queue.push_back(queued);
            }
            m_wake.notify_one();
        }
        // Holds the producer back: with 8 threads it waits here until at most 10 blocks are
        // pending.
        writeDone(m_threads + 2);
    }

    // Writes the finished blocks at the front; waits until at most `inFlight` are left.
    void writeDone(size_t inFlight) {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_pending.empty()) {
            Block& front = *m_pending.front();
            if (!front.done) {
                if (m_pending.size() <= inFlight) return;
                // The reference stays valid while the lock is released, since only this thread
                // removes blocks from m_pending.
                m_finished.wait(lock, [&] { return front.done; });
            }
            std::unique_ptr<Block> block = std::move(m_pending.front());
            m_pending.pop_front();
            // Writing happens without the lock, so workers can fetch and finish blocks meanwhile.
            lock.unlock();
            if (block->failed) packageFailed(m_path, "Zeilen", "zlib kann nicht komprimieren");
            m_out.write(block->output);
            // Combining needs the length of the appended block and depends on order, so it follows
            // the order of writing.
            m_crc = static_cast<uint32_t>(
                crc32_combine(m_crc, block->crc, static_cast<z_off_t>(block->size)));
            m_written += block->output.size();
            lock.lock();
        }
    }

    void work() {
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                // An empty queue after the wait means stop.
                if (m_queue.empty()) return;
                block = m_queue.front();
                m_queue.pop_front();
            }
            compress(*block);
            {
                // Set under the mutex so that writeDone cannot test it and then miss the
                // notification.
                std::lock_guard<std::mutex> lock(m_mutex);
                block->done = true;
            }
            m_finished.notify_all();
        }
    }

    TemporaryFile& m_out;
    const std::string& m_path;
    const size_t m_threads;
    std::string m_current;  // the primer, then the next block's XML
    size_t m_primer = 0;
    uint64_t m_in = 0;
    uint64_t m_written = 0;
    uint32_t m_crc = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<std::unique_ptr<Block>> m_pending;  // in the stream's order
    std::deque<Block*> m_queue;                    // not yet taken by a worker
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

// Counts what goes through to the deflater: the rows' bytes.
class CountingSink final : public RowSink {
public:
    explicit CountingSink(RowSink& to) : m_to(to) {}
    void append(std::string_view xml) override {
        // Only the caller's rows pass through here; the frame and the sheetData tags go straight
        // to the deflater and stay uncounted.
        m_bytes += xml.size();
        m_to.append(xml);
    }
    uint64_t bytes() const { return m_bytes; }

private:
    RowSink& m_to;
    uint64_t m_bytes = 0;
};

// Zip fields are little-endian on every machine: 0x1234 becomes the bytes 34 12.
void put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}
void put64(std::string& s, uint64_t v) {
    put32(s, static_cast<uint32_t>(v & kMax32));
    put32(s, static_cast<uint32_t>(v >> 32));
}

struct Entry {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t size = 0;
    // Where the entry's local header starts in the output.
    uint64_t offset = 0;
    bool zip64 = false;  // sizes in the 64-bit extra field
};

constexpr uint32_t kDosDate = (0u << 9) | (1u << 5) | 1u;  // 1980-01-01, as the library writes

// The length depends only on the name and zip64, not on CRC or sizes, so a header written early
// can be replaced in place.
std::string localHeader(const Entry& e) {
    std::string h;
    put32(h, 0x04034b50);
    put16(h, e.zip64 ? 45 : 20);
    put16(h, 0);  // flags
    put16(h, e.method);
    put16(h, 0);  // time
    put16(h, kDosDate);
    put32(h, e.crc);
    put32(h, e.zip64 ? kMax32 : static_cast<uint32_t>(e.compressed));
    put32(h, e.zip64 ? kMax32 : static_cast<uint32_t>(e.size));
    put16(h, static_cast<uint32_t>(e.name.size()));
    // Two 2-byte fields and two 8-byte sizes make 20.
    put16(h, e.zip64 ? 20 : 0);
    h += e.name;
    if (e.zip64) {
        put16(h, 0x0001);
        put16(h, 16);
        put64(h, e.size);
        put64(h, e.compressed);
    }
    return h;
}

std::string centralHeader(const Entry& e) {
    const bool bigOffset = e.offset >= kMax32;
    std::string extra;
    // The extra field holds just the values whose 32-bit fields are filled with ones, in the fixed
    // order size, compressed size, offset. A large offset alone gives 8 bytes of fields and 12 in
    // all; with both sizes it is 24 and 28.
    if (e.zip64 || bigOffset) {
        std::string fields;
        if (e.zip64) {
            put64(fields, e.size);
            put64(fields, e.compressed);
        }
        if (bigOffset) put64(fields, e.offset);
        put16(extra, 0x0001);
        put16(extra, static_cast<uint32_t>(fields.size()));
        extra += fields;
    }
    std::string h;
    put32(h, 0x02014b50);
    put16(h, e.zip64 || bigOffset ? 45 : 20);  // made by
    put16(h, e.zip64 || bigOffset ? 45 : 20);  // needed
    put16(h, 0);
    put16(h, e.method);
    put16(h, 0);
    put16(h, kDosDate);
    put32(h, e.crc);
    put32(h, e.zip64 ? kMax32 : static_cast<uint32_t>(e.compressed));
    put32(h, e.zip64 ? kMax32 : static_cast<uint32_t>(e.size));
    put16(h, static_cast<uint32_t>(e.name.size()));
    put16(h, static_cast<uint32_t>(extra.size()));
    put16(h, 0);  // comment
    put16(h, 0);  // disk
    put16(h, 0);  // internal attributes
    put32(h, 0);  // external attributes
    put32(h, bigOffset ? kMax32 : static_cast<uint32_t>(e.offset));
    h += e.name;
    h += extra;
    return h;
}

std::string endOfDirectory(size_t entries, uint64_t offset, uint64_t size) {
    std::string h;
    const bool big = offset >= kMax32 || size >= kMax32;
    if (big) {
        // The 64-bit end record follows the directory directly, so it starts at this offset; the
        // locator after it points there.
        const uint64_t at = offset + size;
        put32(h, 0x06064b50);
        // The record's length without its signature and this field.
        put64(h, 44);
        put16(h, 45);
        put16(h, 45);
        put32(h, 0);
        put32(h, 0);
        put64(h, entries);
        put64(h, entries);
        put64(h, size);
        put64(h, offset);
        put32(h, 0x07064b50);
        put32(h, 0);
        put64(h, at);
        put32(h, 1);
    }
    put32(h, 0x06054b50);
    put16(h, 0);
    put16(h, 0);
    put16(h, static_cast<uint32_t>(entries));
    put16(h, static_cast<uint32_t>(entries));
    put32(h, size >= kMax32 ? kMax32 : static_cast<uint32_t>(size));
    put32(h, offset >= kMax32 ? kMax32 : static_cast<uint32_t>(offset));
    put16(h, 0);
    return h;
}

struct ZipCloser {
    zip_t* archive;
    ~ZipCloser() {
        if (archive != nullptr) zip_discard(archive);
    }
};

// An entry's bytes as they are stored (`compressed`) or as they are.
std::string readEntry(zip_t* archive, zip_uint64_t index, uint64_t size, bool compressed,
                      const std::string& path) {
    // `size` must be the stored size when `compressed` is set and the inflated size otherwise; a
    // short read counts as failure.
    std::string bytes(size, '\0');
    zip_file_t* f = zip_fopen_index(archive, index, compressed ? ZIP_FL_COMPRESSED : 0);
    const bool read =
        f != nullptr && zip_fread(f, bytes.data(), size) == static_cast<zip_int64_t>(size);
    if (f != nullptr) zip_fclose(f);
    if (!read) packageFailed(path, "Teile", zip_strerror(archive));
    return bytes;
}

}  // namespace

uint64_t writeXlsxPackage(const std::string& library, TemporaryFile& out,
                          const std::string& worksheet, bool zip64,
                          const std::function<void(RowSink&)>& writeRows, const std::string& path) {
    int error = 0;
    ZipCloser in{zip_open(library.c_str(), ZIP_RDONLY, &error)};
    if (in.archive == nullptr) {
        zip_error_t z;
        zip_error_init_with_code(&z, error);
        const std::string reason = zip_error_strerror(&z);
        zip_error_fini(&z);
        packageFailed(path, "Teile", reason);
    }
    const zip_int64_t count = zip_get_num_entries(in.archive, 0);
    std::vector<Entry> entries;
    uint64_t offset = 0;
    uint64_t rowBytes = 0;
    bool sheetFound = false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        if (zip_stat_index(in.archive, index, 0, &st) != 0)
            packageFailed(path, "Teile", zip_strerror(in.archive));
        Entry e;
        e.name = st.name;
        e.offset = offset;
        if (e.name != worksheet) {
            e.method = static_cast<uint16_t>(st.comp_method);
            e.crc = st.crc;
            e.compressed = st.comp_size;
            e.size = st.size;
            // Copied in stored form, so the library's method, CRC and sizes remain valid for the
            // new header.
            const std::string data = readEntry(in.archive, index, st.comp_size, true, path);
            const std::string header = localHeader(e);
            out.write(header);
            out.write(data);
            offset += header.size() + data.size();
            entries.push_back(std::move(e));
            continue;
        }
        // The worksheet: its frame from the library, the rows of our own inside.
        sheetFound = true;
        const std::string frame = readEntry(in.archive, index, st.size, false, path);
        size_t cut = frame.find("<sheetData/>");
        // 12 and 23 are the lengths of the two empty forms. The second cutEnd means something only
        // if its find succeeded, which is tested before use.
        size_t cutEnd = cut == std::string::npos ? 0 : cut + 12;
        if (cut == std::string::npos) {
            cut = frame.find("<sheetData></sheetData>");
            cutEnd = cut + 23;
        }
        if (cut == std::string::npos)
            packageFailed(path, "Teile", "das Arbeitsblatt hat keinen Platz für die Zeilen");
        e.method = ZIP_CM_DEFLATE;
        e.zip64 = zip64;
        // CRC and sizes are still zero here; this reserves the space in front of the deflated
        // data.
        const std::string placeholder = localHeader(e);
        out.write(placeholder);
        BlockDeflater deflater(out, path);
        deflater.append(std::string_view(frame).substr(0, cut));
        deflater.append("<sheetData>");
        CountingSink rows(deflater);
        writeRows(rows);
        rowBytes = rows.bytes();
        deflater.append("</sheetData>");
        deflater.append(std::string_view(frame).substr(cutEnd));
        // The CRC and the compressed size are complete only after this call.
        deflater.finish();
        e.crc = deflater.crc();
        e.size = deflater.in();
        e.compressed = deflater.out();
        // Without 64-bit fields such sizes cannot be stored, and they are known only once all rows
        // are deflated.
        if (!e.zip64 && (e.size >= kMax32 || e.compressed >= kMax32))
            packageFailed(path, "Zeilen", "das Arbeitsblatt ist größer als 4 GB");
        const std::string header = localHeader(e);
        // Flushing first keeps a placeholder still in the stream's buffer from landing on the real
        // header later. pwrite leaves the file position alone, so the next write continues after
        // the worksheet's data.
        if (std::fflush(out.stream()) != 0 ||
            ::pwrite(out.fd(), header.data(), header.size(), static_cast<off_t>(e.offset)) !=
                static_cast<ssize_t>(header.size()))
            packageFailed(path, "Zeilen", session::systemErrorText(errno));
        offset += header.size() + e.compressed;
        entries.push_back(std::move(e));
    }
    if (!sheetFound) packageFailed(path, "Teile", "das Arbeitsblatt fehlt");
    // Gathered in memory because the end record needs its size.
    std::string directory;
    for (const Entry& e : entries) directory += centralHeader(e);
    out.write(directory);
    out.write(endOfDirectory(entries.size(), offset, directory.size()));
    // Errors on bytes still buffered surface only here.
    if (std::fflush(out.stream()) != 0)
        packageFailed(path, "Abschluss", session::systemErrorText(errno));
    return rowBytes;
}

}  // namespace velmora::sheet

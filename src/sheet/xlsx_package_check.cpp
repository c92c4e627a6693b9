/*
 * Reads a zip package entry by entry, inflating each to its end, and returns the first problem
 * found as German text or an empty string. The bytes of an XML entry stream through a PartCheck,
 * which keeps only the head, the tail and a few bytes around the rows, so memory use does not grow
 * with the part. A PartCheck must be fed in order and asked for its verdict after the last byte.
 * The entry names are collected on the way, and the required parts are looked up among them at the
 * end.
 */
#include "sheet/xlsx_package_check.h"

#include <zip.h>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "sheet/workbook_format.h"

namespace velmora::sheet {
namespace {

constexpr std::string_view kWorksheet = "xl/worksheets/sheet1.xml";
constexpr std::string_view kRowsStart = "<sheetData>";
constexpr std::string_view kRowsEnd = "</sheetData>";
constexpr size_t kHeadBytes = 4096;  // enough for the declaration and the root's start tag
// The tail needs room for the root's end tag and any white space after it.
constexpr size_t kTailBytes = 256;

bool isXmlPart(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); }

// What one XML part must be, checked as its bytes stream by.
class PartCheck {
public:
    PartCheck(std::string name, std::optional<uint64_t> rowBytes)
        : m_name(std::move(name)), m_rowBytes(rowBytes) {}

    // m_size is raised last because findRows takes it as the offset of the first byte of `bytes`.
    void feed(std::string_view bytes) {
        if (m_head.size() < kHeadBytes) m_head.append(bytes.substr(0, kHeadBytes - m_head.size()));
        if (m_rowBytes) findRows(bytes);
        m_tail.append(bytes.substr(bytes.size() - std::min(bytes.size(), kTailBytes)));
        // Short reads add up across calls, so the joined tail is trimmed from the front again.
        if (m_tail.size() > kTailBytes) m_tail.erase(0, m_tail.size() - kTailBytes);
        m_size += bytes.size();
    }

    std::string problem() const {
        const std::string root = rootName();
        if (root.empty()) return "der Teil '" + m_name + "' ist leer oder unvollständig";
        std::string_view tail = m_tail;
        while (!tail.empty() && std::string_view(" \t\r\n").find(tail.back()) != tail.npos)
            tail.remove_suffix(1);
        if (!tail.ends_with("</" + root + ">") && !selfClosedRoot()) {
            return "der Teil '" + m_name + "' bricht nach " +
                   groupedNumber(static_cast<int64_t>(m_size)) + " Bytes ab";
        }
        // Zero or unknown row bytes leave the rows unchecked.
        if (m_rowBytes && *m_rowBytes > 0) {
            if (!m_rowsAt) return "der Teil '" + m_name + "' enthält keine Zeilen";
            // A part that ends too early leaves m_atRowsEnd shorter than the tag, so missing rows
            // fail here just as surplus ones do.
            if (m_atRowsEnd != kRowsEnd) {
                return "die Zeilen im Teil '" + m_name + "' sind nicht die geschriebenen " +
                       groupedNumber(static_cast<int64_t>(*m_rowBytes)) + " Bytes";
            }
        }
        return {};
    }

private:
    // The worksheet: where its rows begin, and what stands right after rowBytes of them.
    void findRows(std::string_view bytes) {
        if (!m_rowsAt) {
            std::string joined = m_carry;
            joined.append(bytes);
            const size_t found = joined.find(kRowsStart);
            if (found != std::string::npos) {
                m_rowsAt = m_carryAt + found + kRowsStart.size();
            } else {
                // Ten bytes are kept, one fewer than the tag has, so a split tag is found with the
                // next read. After a first read of 262144 bytes without the tag, m_carryAt is
                // 262134.
                const size_t keep = std::min(joined.size(), kRowsStart.size() - 1);
                m_carryAt += joined.size() - keep;
                m_carry = joined.substr(joined.size() - keep);
            }
        }
        if (!m_rowsAt) return;
        const uint64_t endAt = *m_rowsAt + *m_rowBytes;
        // Collects the 12 bytes of the end tag even when reads split them. With rows starting at
        // 511 and 1000 bytes long, the tag spans 1511 to 1523; a read ending at 1515 gives 4 bytes
        // and the next one starts at 1515 for the other 8.
        const uint64_t from = std::max<uint64_t>(endAt + m_atRowsEnd.size(), m_size);
        const uint64_t to = std::min<uint64_t>(endAt + kRowsEnd.size(), m_size + bytes.size());
        if (from < to) m_atRowsEnd.append(bytes.substr(from - m_size, to - from));
    }

    // The name of the root element: the first element after the XML declaration.
    std::string rootName() const {
        size_t pos = 0;
        if (m_head.starts_with("<?xml")) {
            pos = m_head.find("?>");
            if (pos == std::string::npos) return {};
            pos += 2;
        }
        pos = m_head.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string::npos || m_head[pos] != '<') return {};
        // "<worksheet xmlns=" gives "worksheet"; a head that ends inside the name counts as
        // incomplete.
        const size_t end = m_head.find_first_of(" \t\r\n/>", pos + 1);
        if (end == std::string::npos) return {};
        return m_head.substr(pos + 1, end - pos - 1);
    }

    // A part that is its root's empty tag alone ("<Types/>").
    bool selfClosedRoot() const { return m_size < kHeadBytes && m_tail.ends_with("/>"); }

    std::string m_name;
    std::optional<uint64_t> m_rowBytes;
    uint64_t m_size = 0;
    std::string m_head, m_tail;
    std::string m_carry;     // the bytes a "<sheetData>" split between two reads may start in
    uint64_t m_carryAt = 0;  // where they stand in the part
    std::optional<uint64_t> m_rowsAt;  // offset of the first byte after "<sheetData>"
    std::string m_atRowsEnd;           // the bytes right after rowBytes of rows
};

// zip_discard closes the archive without writing anything back.
struct ArchiveCloser {
    zip_t* archive;
    ~ArchiveCloser() {
        if (archive != nullptr) zip_discard(archive);
    }
};

// Declared inside the loop, so each entry is closed before the next opens and before the archive
// goes.
struct EntryCloser {
    zip_file_t* entry;
    ~EntryCloser() {
        if (entry != nullptr) zip_fclose(entry);
    }
};

}  // namespace

std::string xlsxPackageProblem(const std::string& file, std::optional<uint64_t> rowBytes) {
    int openError = 0;
    ArchiveCloser archive{zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &openError)};
    if (archive.archive == nullptr) {
        // The message is copied into `text` before zip_error_fini releases what it may point to.
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        std::string text =
            "das Zip-Archiv ist beschädigt (" + std::string(zip_error_strerror(&error)) + ")";
        zip_error_fini(&error);
        return text;
    }
    std::set<std::string> names;
    std::vector<char> buffer(1 << 18);
    const zip_int64_t entries = zip_get_num_entries(archive.archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char* rawName = zip_get_name(archive.archive, static_cast<zip_uint64_t>(i), 0);
        const std::string name = rawName != nullptr ? rawName : "";
        names.insert(name);
        EntryCloser entry{zip_fopen_index(archive.archive, static_cast<zip_uint64_t>(i), 0)};
        if (entry.entry == nullptr) {
            return "der Teil '" + name + "' ist nicht lesbar (" +
                   zip_error_strerror(zip_get_error(archive.archive)) + ")";
        }
        // Only the worksheet has a row count to compare; the other parts get none.
        PartCheck check(name, name == kWorksheet ? rowBytes : std::nullopt);
        for (;;) {
            const zip_int64_t got = zip_fread(entry.entry, buffer.data(), buffer.size());
            if (got < 0) {
                return "der Teil '" + name + "' ist beschädigt (" +
                       zip_error_strerror(zip_file_get_error(entry.entry)) + ")";
            }
            // libzip compares the CRC when an entry's data ends, so entries that are not XML are
            // read to the end too.
            if (got == 0) break;
            if (isXmlPart(name)) check.feed({buffer.data(), static_cast<size_t>(got)});
        }
        if (isXmlPart(name)) {
            if (std::string problem = check.problem(); !problem.empty()) return problem;
        }
    }
    // A missing part never gets a PartCheck, so its absence shows only here.
    for (std::string_view needed : {std::string_view("[Content_Types].xml"),
                                    std::string_view("xl/workbook.xml"), kWorksheet}) {
        if (!names.count(std::string(needed)))
            return "der Teil '" + std::string(needed) + "' fehlt";
    }
    return {};
}

}  // namespace velmora::sheet

/*
 * Cells enter through the push methods, which extend one column's kinds and payload in step, and
 * its arena for BLOBs and for texts over 8 bytes. They are read in three ways: value() rebuilds a
 * Value, cellKey() gives the key for hashing and equality, and compareCells() gives the order.
 * Sorting and merging leave the cells in place while comparing: they work out a list of row
 * numbers through rowBefore() and hand it to permuteRows() once. Name look-ups share a small cache
 * that adding or removing a column empties.
 */
#include "host/db/record_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "host/db/text_fold.h"

namespace velmora::host {
namespace {

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}
double doubleOf(uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// Keys hold the bits of a double, so whole numbers pass through double first: 9007199254740992 and
// 9007199254740993 share one key, though compareCells() tells them apart.
RecordTable::CellKey numberKey(double v) {
    return RecordTable::CellKey{1, bitsOf(v == 0 ? 0.0 : v), {}};
}  // -0 equals 0

// 0 null, 1 number, 2 text (3 BLOB, told by the caller): the classes of SQLite's order.
int orderClass(uint8_t kind) {
    // Short texts have no enumerator of their own: their kind is 16 plus the length, so the range
    // is tested before the single kinds.
    if (kind >= RecordTable::kShortText || kind == static_cast<uint8_t>(Value::Kind::Text))
        return 2;
    return kind == static_cast<uint8_t>(Value::Kind::Null) ? 0 : 1;
}

bool isWhole(uint8_t kind) { return kind != static_cast<uint8_t>(Value::Kind::Double); }

int64_t wholeOf(uint8_t kind, uint64_t p) {
    if (kind == static_cast<uint8_t>(Value::Kind::Date))
        return static_cast<int32_t>(static_cast<int64_t>(p));
    // True counts as -1, as in cellKey(), although its payload is 1; so true sorts before false.
    if (kind == static_cast<uint8_t>(Value::Kind::Boolean)) return p ? -1 : 0;
    return static_cast<int64_t>(p);
}

int compareWholeToDouble(int64_t i, double d) {
    // long double holds every 64-bit whole number exactly, so neither side is rounded.
    const long double li = static_cast<long double>(i);
    const long double ld = d;
    return li < ld ? -1 : (li > ld ? 1 : 0);
}

}  // namespace

std::string_view RecordTable::textOf(size_t c, size_t row) const {
    const Column& col = m_columns[c];
    const uint8_t kind = col.kinds[row];
    // A kind of 21 means 5 bytes lying in the payload itself. The view points into the column's
    // own storage, so a push to that column, shrink() or permuteRows() can leave it dangling.
    if (kind >= kShortText)
        return std::string_view(reinterpret_cast<const char*>(&col.payload[row]),
                                kind - kShortText);
    uint32_t len;
    // The length sits at whatever offset the texts before it left, often not a multiple of 4, so
    // it is copied out and not read through a pointer.
    std::memcpy(&len, col.arena.data() + col.payload[row], sizeof len);
    return std::string_view(col.arena.data() + col.payload[row] + sizeof len, len & ~kBlobLength);
}

bool RecordTable::isBlob(size_t c, size_t row) const {
    const Column& col = m_columns[c];
    // Kinds from 16 up leave here without touching the arena, since pushBlob() stores even a
    // one-byte BLOB there.
    if (col.kinds[row] != static_cast<uint8_t>(Value::Kind::Text)) return false;
    uint32_t len;
    std::memcpy(&len, col.arena.data() + col.payload[row], sizeof len);
    return (len & kBlobLength) != 0;
}

void RecordTable::addColumn(const std::string& name) {
    // The cache also remembers names that were not found, and the new column may be the answer to
    // one of them.
    m_asked.clear();
    m_lastAsked = SIZE_MAX;
    // The index is the column count before push_back, so this line must come first.
    m_byName.try_emplace(foldCase(name), m_columns.size());
    m_columns.push_back(Column{name, {}, {}, {}});
}

void RecordTable::removeLastColumn() {
    m_asked.clear();
    m_lastAsked = SIZE_MAX;
    m_columns.pop_back();
    // The dropped column may or may not have owned its name in the map. Rebuilding in ascending
    // order gives each name to its first remaining column again.
    m_byName.clear();
    for (size_t c = 0; c < m_columns.size(); ++c)
        m_byName.try_emplace(foldCase(m_columns[c].name), c);
}

// Takes the look-ups the inline guess in findColumn() misses, and teaches it the next guess. Asked
// for A, B, A, B: the first B makes entry 1 the follower of entry 0, the second A makes entry 0
// the follower of entry 1, and from the second B on the guess hits.
std::optional<size_t> RecordTable::findAskedColumn(std::string_view name) const {
    size_t at = 0;
    while (at < m_asked.size() && !sameName(m_asked[at].spelled, name)) ++at;
    if (at == m_asked.size()) {
        auto it = m_byName.find(foldCase(name));
        std::optional<size_t> column;
        if (it != m_byName.end()) column = it->second;
        // Returning before m_lastAsked changes keeps the links among the 32 kept names as they
        // are.
        if (m_asked.size() >= 32) return column;  // a reader of many names: no more are kept
        m_asked.push_back(Asked{std::string(name), column});
    }
    // Links the previous entry to this one, so it has to run before m_lastAsked moves on. After a
    // reset m_lastAsked is SIZE_MAX and there is nothing to link.
    if (m_lastAsked < m_asked.size()) m_asked[m_lastAsked].follower = at;
    m_lastAsked = at;
    return m_asked[at].column;
}

void RecordTable::pushNull(size_t c) {
    m_columns[c].kinds.push_back(static_cast<uint8_t>(Value::Kind::Null));
    // The unused payload is still pushed, to keep both vectors the same length, and as 0, so that
    // storedAlike() finds two nulls alike.
    m_columns[c].payload.push_back(0);
}
void RecordTable::pushInteger(size_t c, int64_t v) {
    m_columns[c].kinds.push_back(static_cast<uint8_t>(Value::Kind::Integer));
    m_columns[c].payload.push_back(static_cast<uint64_t>(v));
}
void RecordTable::pushDouble(size_t c, double v) {
    m_columns[c].kinds.push_back(static_cast<uint8_t>(Value::Kind::Double));
    m_columns[c].payload.push_back(bitsOf(v));
}
void RecordTable::pushCell(size_t c, const RecordTable& from, size_t fromColumn, size_t row) {
    const Column& source = from.m_columns[fromColumn];
    const uint8_t kind = source.kinds[row];
    // Numbers, nulls and short texts are complete in kind and payload and are copied as they
    // stand. An arena offset means something only in its own column, so longer texts and BLOBs are
    // stored anew.
    if (kind != static_cast<uint8_t>(Value::Kind::Text)) {
        m_columns[c].kinds.push_back(kind);
        m_columns[c].payload.push_back(source.payload[row]);
    } else if (from.isBlob(fromColumn, row)) {
        pushBlob(c, from.textOf(fromColumn, row));
    } else {
        pushText(c, from.textOf(fromColumn, row));
    }
}
void RecordTable::pushText(size_t c, std::string_view v) {
    Column& col = m_columns[c];
    if (v.size() <= 8) {
        // The bytes after the text must be zero, because storedAlike() compares whole payloads.
        // "EUR" becomes kind 19 with three letters and five zero bytes.
        uint64_t p = 0;
        std::memcpy(&p, v.data(), v.size());
        col.kinds.push_back(static_cast<uint8_t>(kShortText + v.size()));
        col.payload.push_back(p);
        return;
    }
    col.kinds.push_back(static_cast<uint8_t>(Value::Kind::Text));
    // The offset is the arena's size before the append, so it points at the length that is written
    // next.
    col.payload.push_back(col.arena.size());
    auto len = static_cast<uint32_t>(v.size());
    col.arena.append(reinterpret_cast<const char*>(&len), sizeof len);
    col.arena += v;
}
void RecordTable::pushBlob(size_t c, std::string_view bytes) {
    Column& col = m_columns[c];
    // A short BLOB goes to the arena too: the short-text kinds carry only a length, with no room
    // for the BLOB mark.
    col.kinds.push_back(static_cast<uint8_t>(Value::Kind::Text));
    col.payload.push_back(col.arena.size());
    const auto len = static_cast<uint32_t>(bytes.size()) | kBlobLength;
    col.arena.append(reinterpret_cast<const char*>(&len), sizeof len);
    col.arena += bytes;
}
void RecordTable::pushDate(size_t c, int32_t dayNumber) {
    m_columns[c].kinds.push_back(static_cast<uint8_t>(Value::Kind::Date));
    // Widening through int64_t keeps the sign of days before day 0; readers narrow back to
    // int32_t.
    m_columns[c].payload.push_back(static_cast<uint64_t>(static_cast<int64_t>(dayNumber)));
}
void RecordTable::pushBoolean(size_t c, bool v) {
    m_columns[c].kinds.push_back(static_cast<uint8_t>(Value::Kind::Boolean));
    m_columns[c].payload.push_back(v ? 1 : 0);
}

void RecordTable::shrink() {
    for (Column& c : m_columns) {
        c.kinds.shrink_to_fit();
        c.payload.shrink_to_fit();
        c.arena.shrink_to_fit();
    }
}

Value RecordTable::value(size_t c, size_t row) const {
    const Column& col = m_columns[c];
    uint64_t p = col.payload[row];
    // Must come before the switch, whose cases do not cover the short-text kinds.
    if (col.kinds[row] >= kShortText) return Value(std::string(textOf(c, row)));
    switch (static_cast<Value::Kind>(col.kinds[row])) {
        case Value::Kind::Null:
            return Value();
        case Value::Kind::Integer:
            return Value(static_cast<int64_t>(p));
        case Value::Kind::Double:
            return Value(doubleOf(p));
        case Value::Kind::Date:
            return Value(DayNumber{static_cast<int32_t>(static_cast<int64_t>(p))});
        case Value::Kind::Boolean:
            return Value(p != 0);
        case Value::Kind::Text:
            return Value(std::string(textOf(c, row)));
    }
    return Value();
}

// Must give the same key as cellKey() does for the same value in a cell, or a literal would no
// longer match its rows. A change to one belongs in the other.
RecordTable::CellKey RecordTable::cellKeyOf(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Null:
            return CellKey{};
        case Value::Kind::Integer:
            return numberKey(static_cast<double>(v.integer()));
        case Value::Kind::Double:
            return numberKey(v.real());
        case Value::Kind::Boolean:
            return numberKey(v.boolean() ? -1.0 : 0.0);
        case Value::Kind::Date:
            return numberKey(v.date().days);
        case Value::Kind::Text:
            return CellKey{2, 0, v.text()};
    }
    return CellKey{};
}

RecordTable::CellKey RecordTable::cellKey(size_t c, size_t row) const {
    const Column& col = m_columns[c];
    const uint8_t kind = col.kinds[row];
    const uint64_t p = col.payload[row];
    // The key's text is a view into this table and lives no longer than the stored bytes stay put.
    // A BLOB gets tag 2 as well, so it equals a text of the same bytes here, though compareCells()
    // puts it after.
    if (kind >= kShortText) return CellKey{2, 0, textOf(c, row)};
    switch (static_cast<Value::Kind>(kind)) {
        case Value::Kind::Null:
            return CellKey{};
        case Value::Kind::Integer:
            return numberKey(static_cast<double>(static_cast<int64_t>(p)));
        case Value::Kind::Double:
            return numberKey(doubleOf(p));
        case Value::Kind::Boolean:
            return numberKey(p ? -1.0 : 0.0);
        case Value::Kind::Date:
            return numberKey(static_cast<int32_t>(static_cast<int64_t>(p)));
        case Value::Kind::Text:
            return CellKey{2, 0, textOf(c, row)};
    }
    return CellKey{};
}

namespace {

uint64_t mixed(uint64_t x) {
    // The finaliser of MurmurHash3: every bit of x reaches every bit of the result, so whole
    // numbers, whose doubles differ only in their high bits, spread over a hash table's slots.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

uint64_t RecordTable::keyHash(const CellKey& cell) {
    // Adding the tag keeps null and the number 0 apart: both have bits 0, but they go in as 0 and
    // 1.
    if (cell.tag != 2) return mixed(cell.bits + cell.tag);
    // The length goes into the seed because the tail below is filled with zeros: "a" and "a"
    // followed by a zero byte would otherwise hash alike.
    uint64_t h = cell.text.size() * 0x9e3779b97f4a7c15ULL + 2;
    size_t i = 0;
    for (; i + 8 <= cell.text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, cell.text.data() + i, sizeof word);
        h = mixed(h ^ word);
    }
    // A text of 11 bytes takes one full word above and its last 3 bytes here.
    if (i < cell.text.size()) {
        uint64_t word = 0;
        std::memcpy(&word, cell.text.data() + i, cell.text.size() - i);
        h = mixed(h ^ word);
    }
    return h;
}

bool RecordTable::storedAlike(size_t c, size_t a, size_t b) const {
    const Column& col = m_columns[c];
    // The same kind and payload is the same value, but for a text in the arena (its offset).
    const uint8_t kind = col.kinds[a];
    // False only means undecided: the integer 1 and the double 1.0 are stored differently but have
    // equal keys, which is why keysEqual() goes on to compare them.
    return kind == col.kinds[b] && col.payload[a] == col.payload[b] &&
           kind != static_cast<uint8_t>(Value::Kind::Text);
}

bool RecordTable::keysEqual(size_t c, size_t a, size_t b) const {
    return storedAlike(c, a, b) || cellKey(c, a) == cellKey(c, b);
}

int RecordTable::compareCells(size_t c, size_t a, size_t b) const {
    const Column& col = m_columns[c];
    const uint8_t ka = col.kinds[a], kb = col.kinds[b];
    // A BLOB becomes class 3 by adding 1 to the text class. The kind is tested first, so short
    // texts cost no arena read.
    const int ca = orderClass(ka) + (ka == static_cast<uint8_t>(Value::Kind::Text) && isBlob(c, a));
    const int cb = orderClass(kb) + (kb == static_cast<uint8_t>(Value::Kind::Text) && isBlob(c, b));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
    if (ca == 1) {
        const uint64_t pa = col.payload[a], pb = col.payload[b];
        // Two whole numbers are compared as integers, since doubles would merge neighbours beyond
        // 2 to the power of 53.
        if (isWhole(ka) && isWhole(kb)) {
            const int64_t x = wholeOf(ka, pa), y = wholeOf(kb, pb);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        if (isWhole(ka)) return compareWholeToDouble(wholeOf(ka, pa), doubleOf(pb));
        // The whole number is passed first, so the operands are swapped and the sign is turned
        // back.
        if (isWhole(kb)) return -compareWholeToDouble(wholeOf(kb, pb), doubleOf(pa));
        const double x = doubleOf(pa), y = doubleOf(pb);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Bytes compare as unsigned, so those from 0x80 up follow ASCII.
    const int r = textOf(c, a).compare(textOf(c, b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void RecordTable::permuteRows(const std::vector<uint32_t>& order) {
    for (Column& col : m_columns) {
        // Fresh vectors are needed, as writing in place would overwrite cells that a later row
        // still has to read.
        std::vector<uint8_t> kinds(order.size());
        std::vector<uint64_t> payload(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            kinds[i] = col.kinds[order[i]];
            payload[i] = col.payload[order[i]];  // long texts keep their place in the arena
        }
        col.kinds = std::move(kinds);
        col.payload = std::move(payload);
    }
}

bool RecordTable::rowBefore(const std::vector<OrderColumn>& keys, size_t a, size_t b) const {
    for (const OrderColumn& k : keys) {
        const int r = compareCells(k.column, a, b);
        if (r != 0) return k.descending ? r > 0 : r < 0;
    }
    // Rows equal in every key are not before each other. std::stable_sort needs this strictness,
    // and mergeRuns() relies on it to keep equal rows in run order.
    return false;
}

void RecordTable::sortRows(const std::vector<OrderColumn>& keys) {
    if (keys.empty()) return;
    std::vector<uint32_t> order(m_rows);
    for (size_t row = 0; row < m_rows; ++row) order[row] = static_cast<uint32_t>(row);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return rowBefore(keys, a, b); });
    permuteRows(order);
}

void RecordTable::appendRows(const RecordTable& other) {
    for (size_t c = 0; c < m_columns.size(); ++c) {
        Column& col = m_columns[c];
        const Column& from = other.m_columns[c];
        // Taken before the arena grows: with 100 bytes here, a text at offset 12 of the other
        // arena ends up at 112. Short texts hold no offset and must not be shifted.
        const uint64_t shift = col.arena.size();
        col.kinds.insert(col.kinds.end(), from.kinds.begin(), from.kinds.end());
        const size_t first = col.payload.size();
        col.payload.insert(col.payload.end(), from.payload.begin(), from.payload.end());
        for (size_t i = 0; i < from.kinds.size(); ++i) {
            if (from.kinds[i] == static_cast<uint8_t>(Value::Kind::Text))
                col.payload[first + i] += shift;
        }
        col.arena += from.arena;
    }
    m_rows += other.m_rows;
}

void RecordTable::mergeRuns(const std::vector<size_t>& runEnds,
                            const std::vector<OrderColumn>& keys) {
    // Runs in order already (each one's first row not before the last of the one before; parts
    // by ranges of a key mostly are): nothing to do.
    bool inOrder = true;
    for (size_t r = 1; r < runEnds.size() && inOrder; ++r) {
        const size_t begin = runEnds[r - 1];
        // Empty runs are passed over: for run ends 3, 3, 5 only rows 3 and 2 are compared.
        if (begin > 0 && begin < runEnds[r]) inOrder = !rowBefore(keys, begin, begin - 1);
    }
    if (inOrder) return;
    // Pairs of neighbouring runs merged, round after round, into an order of row numbers.
    std::vector<uint32_t> order(m_rows), merged(m_rows);
    for (size_t row = 0; row < m_rows; ++row) order[row] = static_cast<uint32_t>(row);
    std::vector<size_t> ends = runEnds;
    while (ends.size() > 1) {
        std::vector<size_t> next;
        size_t begin = 0;
        for (size_t r = 0; r < ends.size(); r += 2) {
            // An odd run at the end has no partner: its end equals its middle, so it is copied
            // across unchanged. Ends 2, 5, 9 become 5, 9 and then 9.
            const size_t middle = ends[r], end = r + 1 < ends.size() ? ends[r + 1] : middle;
            size_t a = begin, b = middle, out = begin;
            while (a < middle || b < end) {
                // The earlier run's row comes first unless the later one's is strictly before it.
                const bool fromLater =
                    a == middle || (b < end && rowBefore(keys, order[b], order[a]));
                // Here a and b are positions in the order so far, not row numbers.
                merged[out++] = order[fromLater ? b++ : a++];
            }
            next.push_back(end);
            begin = end;
        }
        // The runs cover every row, so each round fills the whole of merged, and the old order can
        // serve as the next round's buffer.
        order.swap(merged);
        ends = std::move(next);
    }
    permuteRows(order);
}

size_t RecordTable::memoryBytes() const {
    // Counts capacity, not size, so shrink() shows in the result. The name map and the look-up
    // cache are left out.
    size_t n = sizeof *this;
    for (const Column& c : m_columns)
        n += c.kinds.capacity() + c.payload.capacity() * 8 + c.arena.capacity() + c.name.size();
    return n;
}

}  // namespace velmora::host

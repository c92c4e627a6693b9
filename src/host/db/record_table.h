#pragma once
// The rows of one result, held whole in memory, column by column. Each cell is one kind byte and
// one 8-byte payload (whole number, floating number bits, day number, Boolean, a text of up to 8
// bytes itself, or the offset of a longer text in the column's text arena, where it is stored as a
// 4-byte length and its bytes; a BLOB is held as a text in the arena whose length has its top bit
// set), so a result of numbers and short texts (postal codes, currency
// symbols) takes little more than its raw size.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "session/value.h"

namespace velmora::host {

class RecordTable {
public:
    // Adds a column; the first column of a name (letter case ignored) is the one found by name.
    // Names asked for are remembered as spelled, so that the row writer's repeated look-ups of
    // the same few names neither fold nor allocate (not safe for look-ups from several threads).
    void addColumn(const std::string& name);
    size_t columnCount() const { return m_columns.size(); }
    // Drops the last column and its cells.
    void removeLastColumn();
    size_t rowCount() const { return m_rows; }
    const std::string& columnName(size_t column) const { return m_columns[column].name; }
    std::optional<size_t> findColumn(std::string_view name) const {
        // A reader asks for the same few names in the same order row after row: the name that
        // followed the one asked last, the time before, is compared here, without a call.
        if (m_lastAsked < m_asked.size()) {
            const size_t guess = m_asked[m_lastAsked].follower;
            if (guess < m_asked.size() && sameName(m_asked[guess].spelled, name)) {
                m_lastAsked = guess;
                return m_asked[guess].column;
            }
        }
        return findAskedColumn(name);
    }

    // Filling, one row after the other: a value for every column in order, then endRow().
    void pushNull(size_t column);
    void pushInteger(size_t column, int64_t v);
    void pushDouble(size_t column, double v);
    void pushText(size_t column, std::string_view v);
    // A BLOB: read back as the text of its bytes, ordered after every text (compareCells).
    void pushBlob(size_t column, std::string_view bytes);
    void pushDate(size_t column, int32_t dayNumber);
    void pushBoolean(size_t column, bool v);
    // The cell (`fromColumn`, `row`) of `from`, as it is there.
    void pushCell(size_t column, const RecordTable& from, size_t fromColumn, size_t row);
    void endRow() { ++m_rows; }
    // Frees the spare capacity left by filling.
    void shrink();

    Value value(size_t column, size_t row) const;
    bool isNull(size_t column, size_t row) const { return m_columns[column].kinds[row] == 0; }
    // Kind byte of a text of n <= 8 bytes held in the payload: kShortText + n.
    static constexpr uint8_t kShortText = 16;
    // A cell as the dialect's "=" tells it (numbers and day numbers by value, whole or not; texts
    // byte by byte; null its own): tag 0 null, 1 a number (the bits of its double, -0 as 0), 2 a
    // text (its bytes). Two cells are equal in that sense exactly when their CellKeys are equal.
    struct CellKey {
        uint8_t tag = 0;
        uint64_t bits = 0;
        std::string_view text;
        bool operator==(const CellKey& o) const {
            return tag == o.tag && bits == o.bits && text == o.text;
        }
    };
    CellKey cellKey(size_t column, size_t row) const;
    // The CellKey of a literal value (a text's view points into v).
    static CellKey cellKeyOf(const Value& v);
    // A hash of a cell's key, the same for a CellKey equal to the cell's; and the equality of two
    // cells' keys, cheaper than comparing their CellKeys.
    uint64_t keyHash(size_t column, size_t row) const { return keyHash(cellKey(column, row)); }
    static uint64_t keyHash(const CellKey& cell);
    bool keysEqual(size_t column, size_t a, size_t b) const;

    // Orders two cells of one column as SQLite's ORDER BY does with the BINARY collation: null
    // first, then numbers by value (whole and floating compared exactly), then texts byte by byte,
    // a shorter text before a longer one it begins, then BLOBs the same way. Negative, zero or
    // positive. Day numbers and Booleans order as numbers (the engine's order of their stored form
    // may differ).
    int compareCells(size_t column, size_t a, size_t b) const;
    // Puts the rows into the order `order` gives: row i of the result is row order[i] before.
    // `order` must be a permutation of 0 .. rowCount() - 1.
    void permuteRows(const std::vector<uint32_t>& order);
    // Sorts the rows by `keys` (each by compareCells, descending ones the other way round); rows
    // equal in every key keep their order.
    struct OrderColumn {
        size_t column;
        bool descending;
    };
    void sortRows(const std::vector<OrderColumn>& keys);
    // Appends the rows of `other`, a table of the same columns.
    void appendRows(const RecordTable& other);
    // The rows form runs, each sorted by `keys`, that end before each of `runEnds` (ascending, the
    // last one rowCount()): merges them into one order (on equal keys the earlier run's row comes
    // first). Runs that already follow one another in that order are left as they are.
    void mergeRuns(const std::vector<size_t>& runEnds, const std::vector<OrderColumn>& keys);

    size_t memoryBytes() const;

private:
    std::optional<size_t> findAskedColumn(
        std::string_view name) const;  // findColumn() but for its usual case
    // Two names compared without a call: field names are mostly 4 to 16 bytes, which two loads
    // of 4 or 8 bytes from either end cover.
    static bool sameName(std::string_view a, std::string_view b) {
        const size_t n = a.size();
        if (n != b.size()) return false;
        auto load = [](const char* p, auto word) {
            std::memcpy(&word, p, sizeof word);
            return word;
        };
        if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
        if (n >= 8) {
            return load(a.data(), uint64_t{}) == load(b.data(), uint64_t{}) &&
                   load(a.data() + n - 8, uint64_t{}) == load(b.data() + n - 8, uint64_t{});
        }
        if (n >= 4) {
            return load(a.data(), uint32_t{}) == load(b.data(), uint32_t{}) &&
                   load(a.data() + n - 4, uint32_t{}) == load(b.data() + n - 4, uint32_t{});
        }
        for (size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    // The bytes of a text or BLOB cell, in the payload or the arena.
    std::string_view textOf(size_t column, size_t row) const;
    static constexpr uint32_t kBlobLength = 0x80000000u;  // set in the arena length of a BLOB
    bool isBlob(size_t column, size_t row) const;
    bool rowBefore(const std::vector<OrderColumn>& keys, size_t a, size_t b) const;
    // The same kind and payload, and no text in the arena: the same value in every sense.
    bool storedAlike(size_t column, size_t a, size_t b) const;

    struct Column {
        std::string name;
        std::vector<uint8_t> kinds;  // Value::Kind
        std::vector<uint64_t> payload;
        std::string arena;
    };
    std::vector<Column> m_columns;
    std::unordered_map<std::string, size_t> m_byName;  // folded name -> first column
    struct Asked {
        std::string spelled;
        std::optional<size_t> column;
        size_t follower = SIZE_MAX;  // the entry asked for right after this one, the last time
    };
    mutable std::vector<Asked> m_asked;  // names as spelled, with their columns
    mutable size_t m_lastAsked = SIZE_MAX;
    size_t m_rows = 0;
};

}  // namespace velmora::host

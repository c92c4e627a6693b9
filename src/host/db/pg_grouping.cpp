/*
 * Sums up the server's grouped rows again by fewer keys, in exact integers instead of floating
 * point. pgGroups turns the raw rows into key columns and one 64-bit sum per row, all at one
 * shared scale. pgMemberRows makes one statement's result from that: it merges rows of equal keys,
 * rounds, filters, sorts and writes them out. It needs the order that pgMemberOrder worked out
 * beforehand, while pgGroupsBy yields a smaller PgGroups of the same shape. Sums that cannot be
 * read or held throw PgGroupingDeclined; an order that cannot be told, or an overflow in
 * pgGroupsBy, gives an empty optional.
 */
#include "host/db/pg_grouping.h"

#include <algorithm>
#include <charconv>

namespace velmora::host {
namespace {

// Units of up to 36 digits: a sum of many of them still fits in 127 bits.
constexpr int kMostDigits = 36;

// Multiplies by ten `by` times: 15 by 2 becomes 1500, and zero or less changes nothing. On false
// the units hold a wrapped product, so the caller has to drop them.
bool scaleUp(PgUnits& units, int by) {
    for (int i = 0; i < by; ++i) {
        if (__builtin_mul_overflow(units, 10, &units)) return false;
    }
    return true;
}

bool fitsIn64(PgUnits units) { return units >= INT64_MIN && units <= INT64_MAX; }

// Exact up to n = 38, the largest power of ten a signed 128-bit integer holds.
PgUnits power10(int n) {
    PgUnits p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// The groups of the rows of `from` by its columns `keys`, numbered in the order each first comes.
class FirstComeGroups {
public:
    FirstComeGroups(const RecordTable& from, const std::vector<size_t>& keys)
        : m_from(from), m_keys(keys) {}

    // The group of `row`, a new one where it has none yet. Rows come ordered mostly, so a row of
    // the group of the row before needs no look-up.
    uint32_t of(size_t row) {
        // m_previous is 0 before there is any group, hence the test for an empty m_first.
        if (!m_first.empty() && sameKeys(m_first[m_previous], row)) return m_previous;
        // At most half the slots are in use, so the probing below ends at the group or at a free
        // slot: 64 slots double once there are 32 groups. The size stays a power of two, which the
        // mask relies on.
        if (m_first.size() * 2 >= m_slots.size()) grow();
        size_t at = hashOf(row) & (m_slots.size() - 1);
        while (m_slots[at] != UINT32_MAX && !sameKeys(m_first[m_slots[at]], row))
            at = (at + 1) & (m_slots.size() - 1);
        if (m_slots[at] == UINT32_MAX) {
            // Numbers are handed out without gaps, so callers know a new group by its number being
            // equal to the size of their own vectors.
            m_slots[at] = static_cast<uint32_t>(m_first.size());
            m_first.push_back(static_cast<uint32_t>(row));
        }
        m_previous = m_slots[at];
        return m_previous;
    }
    // A group of its own for `row`, whose keys no other row has (grouped by every key).
    uint32_t add(size_t row) {
        // The row is not entered in m_slots, so of() would not find it there. A caller uses add()
        // or of() for all rows of one object, not both.
        m_first.push_back(static_cast<uint32_t>(row));
        return static_cast<uint32_t>(m_first.size() - 1);
    }
    // Each group's first row.
    const std::vector<uint32_t>& firstRows() const { return m_first; }

private:
    uint64_t hashOf(size_t row) const {
        uint64_t h = 0x9e3779b97f4a7c15ull;
        for (size_t c : m_keys) h = (h ^ m_from.keyHash(c, row)) * 0x100000001b3ull;
        // The slot is taken from the low bits, and multiplying carries only upwards, so the high
        // bits are folded down.
        return h ^ (h >> 29);
    }
    bool sameKeys(size_t a, size_t b) const {
        for (size_t c : m_keys) {
            if (!m_from.keysEqual(c, a, b)) return false;
        }
        return true;
    }
    void grow() {
        std::vector<uint32_t> grown(m_slots.size() * 2, UINT32_MAX);
        for (uint32_t g = 0; g < m_first.size(); ++g) {
            // The groups are known to differ, so only a free slot is sought and no keys are
            // compared.
            size_t at = hashOf(m_first[g]) & (grown.size() - 1);
            while (grown[at] != UINT32_MAX) at = (at + 1) & (grown.size() - 1);
            grown[at] = g;
        }
        m_slots.swap(grown);
    }

    const RecordTable& m_from;
    // Held by reference like the table: both have to outlive this object.
    const std::vector<size_t>& m_keys;
    std::vector<uint32_t> m_first;
    // UINT32_MAX marks a free slot; other entries are group numbers, which index m_first.
    std::vector<uint32_t> m_slots = std::vector<uint32_t>(64, UINT32_MAX);
    uint32_t m_previous = 0;
};

}  // namespace

// Reads "-12.3400" as units -123400 at scale 4, so trailing zeros count towards the scale. After
// false, `units` and `scale` hold only what was read so far.
bool pgParseDecimal(std::string_view text, PgUnits& units, int& scale) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    units = 0;
    scale = 0;
    int digits = 0;
    bool point = false, any = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        any = true;
        // Leading zeros are not counted: "0.0012" has two digits here, though its scale is 4.
        if (units != 0 || c != '0') ++digits;
        if (digits > kMostDigits) return false;
        units = units * 10 + (c - '0');
        if (point) ++scale;
    }
    // Declines an empty text, "-" and ".", which pass the loop without a digit.
    if (!any) return false;
    if (negative) units = -units;
    return true;
}

std::string pgDecimalText(PgUnits units, int scale) {
    const bool negative = units < 0;
    // The smallest 128-bit value has no positive counterpart, so one is added before negating and
    // again after the cast to unsigned.
    PgMagnitude magnitude =
        negative ? static_cast<PgMagnitude>(-(units + 1)) + 1 : static_cast<PgMagnitude>(units);
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    while (digits.size() <= static_cast<size_t>(scale)) digits.push_back('0');
    std::reverse(digits.begin(), digits.end());
    // The zeros added above leave at least one digit before the point: -5 at scale 2 becomes
    // "500", reversed "005", then "-0.05".
    if (scale > 0) digits.insert(digits.size() - static_cast<size_t>(scale), 1, '.');
    return negative ? "-" + digits : digits;
}

bool pgRoundDecimal(PgUnits& units, int& scale, int places) {
    if (places >= scale) {
        if (!scaleUp(units, places - scale)) return false;
        scale = places;
        return true;
    }
    // 12.345 to two places: 12345 / 10 gives 1234 with remainder 5, twice that reaches 10, so the
    // result is 1235, which is 12.35.
    const PgUnits divisor = power10(scale - places);
    PgUnits q = units / divisor;
    const PgUnits r = units % divisor;
    // Half away from zero: a remainder of at least half the divisor rounds the magnitude up.
    const PgUnits twice = (r < 0 ? -r : r) * 2;
    // The sign comes from `units`, since the quotient may be zero: -0.5 to no places has q = 0 and
    // still has to become -1.
    if (twice >= divisor) q += units < 0 ? -1 : 1;
    units = q;
    scale = places;
    return true;
}

// Takes the last column as the sum, so the table needs at least one column. The scale grows as
// finer sums come: "1.5" is 15 at scale 1, then "2.25" turns it into 150 and is stored as 225 at
// scale 2.
PgGroups pgGroups(RecordTable rows) {
    PgGroups groups;
    const size_t sum = rows.columnCount() - 1;
    groups.units.reserve(rows.rowCount());
    groups.present.reserve(rows.rowCount());
    for (size_t row = 0; row < rows.rowCount(); ++row) {
        PgUnits units = 0;
        int scale = 0;
        const bool present = !rows.isNull(sum, row);
        if (present) {
            const Value v = rows.value(sum, row);
            if (!v.isText() || !pgParseDecimal(v.text(), units, scale)) throw PgGroupingDeclined{};
            if (scale > groups.scale) {
                // Every sum so far to the new scale.
                for (int64_t& u : groups.units) {
                    PgUnits wide = u;
                    if (!scaleUp(wide, scale - groups.scale) || !fitsIn64(wide))
                        throw PgGroupingDeclined{};
                    u = static_cast<int64_t>(wide);
                }
                groups.scale = scale;
            }
            // A coarser sum is brought up to the shared scale: after the above, "3" is stored as
            // 300.
            if (!scaleUp(units, groups.scale - scale) || !fitsIn64(units))
                throw PgGroupingDeclined{};
        }
        // A null sum is stored as 0 with `present` false, which keeps both vectors in step with
        // the rows.
        groups.units.push_back(static_cast<int64_t>(units));
        groups.present.push_back(present);
    }
    // Only keys may remain: pgMemberRows compares its number of keys with the column count to see
    // whether each row is its own group.
    rows.removeLastColumn();
    rows.shrink();
    groups.keys = std::move(rows);
    return groups;
}

std::optional<PgGroups> pgGroupsBy(const PgGroups& groups, const std::vector<size_t>& columns) {
    const RecordTable& from = groups.keys;
    FirstComeGroups byColumns(from, columns);
    PgGroups by;
    by.scale = groups.scale;
    by.ordered = groups.ordered;
    for (size_t row = 0; row < from.rowCount(); ++row) {
        const uint32_t g = byColumns.of(row);
        if (g == by.units.size()) {
            by.units.push_back(0);
            by.present.push_back(false);
        }
        // A null adds nothing, but its group exists already. A group of nulls alone therefore
        // stays null, as in SQL's SUM.
        if (!groups.present[row]) continue;
        if (__builtin_add_overflow(by.units[g], groups.units[row], &by.units[g]))
            return std::nullopt;
        by.present[g] = true;
    }
    for (size_t c : columns) by.keys.addColumn(from.columnName(c));
    for (uint32_t row : byColumns.firstRows()) {
        // Column k of the result is columns[k] of the source, so positions in the old table do not
        // hold for the new one.
        for (size_t k = 0; k < columns.size(); ++k) by.keys.pushCell(k, from, columns[k], row);
        by.keys.endRow();
    }
    by.keys.shrink();
    return by;
}

std::optional<PgMemberOrder> pgMemberOrder(const StatementModel& member,
                                           const StatementModel& first,
                                           const std::vector<std::string>& columns) {
    const auto own = member.orderKeys();
    if (!own) return std::nullopt;
    const auto reading = first.orderKeys();
    PgMemberOrder order;
    if (reading && own->size() <= reading->size()) {
        bool prefix = true;
        // In a reading ordered by a, b descending, a member ordered by a, or by a and b
        // descending, needs no sort; one ordered by b does. An empty list of order keys also
        // counts as a beginning.
        for (size_t k = 0; k < own->size(); ++k)
            prefix = prefix && sameSqlName((*own)[k].name, (*reading)[k].name) &&
                     (*own)[k].descending == (*reading)[k].descending;
        if (prefix) {
            order.asRead = true;
            return order;
        }
    }
    for (const StatementModel::OrderKey& key : *own) {
        const size_t c = positionOfName(columns, key.name);
        if (c == columns.size()) return std::nullopt;
        // Only the first key of the reading has its equal values side by side throughout, which
        // the ranks in pgMemberRows need. With the other direction the key is compared by value
        // instead.
        const bool ranked = reading && !reading->empty() &&
                            sameSqlName(reading->front().name, key.name) &&
                            reading->front().descending == key.descending;
        order.keys.push_back({c, key.descending, ranked});
    }
    return order;
}

std::optional<RecordTable> pgMemberRows(const PgGroups& groups, const std::vector<size_t>& keys,
                                        const StatementModel::HostGrouping& grouping,
                                        const std::vector<std::string>& names,
                                        const PgMemberOrder& order) {
    const RecordTable& from = groups.keys;
    const size_t n = from.rowCount();
    // The member's groups, in the order they first come, and their sums.
    FirstComeGroups byKeys(from, keys);
    // Wider than the 64-bit sums of the reading, so adding many of them up has room.
    std::vector<PgUnits> units;
    std::vector<bool> present;
    // Grouped by every key of the reading: each of its rows is a group.
    const bool everyKey = keys.size() == from.columnCount();
    for (size_t row = 0; row < n; ++row) {
        const uint32_t g = everyKey ? byKeys.add(row) : byKeys.of(row);
        if (g == units.size()) {
            units.push_back(0);
            present.push_back(false);
        }
        if (!groups.present[row]) continue;
        if (__builtin_add_overflow(units[g], PgUnits{groups.units[row]}, &units[g]))
            throw PgGroupingDeclined{};
        present[g] = true;
    }
    const std::vector<uint32_t>& first = byKeys.firstRows();

    // ROUND and HAVING, exactly; the value as the record set reads the server's text.
    std::vector<uint32_t> kept;
    // Indexed by group number, like `units` and `present`, and not by position in `kept`.
    std::vector<double> values(first.size(), 0);
    for (uint32_t g = 0; g < first.size(); ++g) {
        if (present[g]) {
            PgUnits u = units[g];
            int scale = groups.scale;
            if (!pgRoundDecimal(u, scale, grouping.places)) throw PgGroupingDeclined{};
            // Tested after rounding: 0.004 to two places is 0 and drops out, though the exact sum
            // is not zero.
            if (grouping.nonZero && u == 0) continue;
            const std::string text = pgDecimalText(u, scale);
            std::from_chars(text.data(), text.data() + text.size(), values[g]);
        } else if (grouping.nonZero) {
            continue;  // NULL <> 0 is not true
        }
        kept.push_back(g);
    }

    if (!order.asRead) {
        // The rank of the first member's first order key: the reading comes ordered by it.
        std::vector<uint32_t> rank;
        for (const auto& key : order.keys) {
            if (!key.ranked) continue;
            // Counts the changes of value from row to row: x, x, y gives 0, 0, 1. One vector
            // serves all ranked keys, since each of them names the reading's first key.
            rank.resize(n);
            for (size_t row = 0; row < n; ++row)
                rank[row] =
                    row == 0 ? 0
                             : rank[row - 1] + (from.keysEqual(key.column, row - 1, row) ? 0u : 1u);
            break;
        }
        // A key that holds texts (in the server's collation) is not ordered here: the rows are
        // sorted by the others, and where two that follow each other first differ in such a key,
        // their order cannot be told.
        std::vector<bool> textual(order.keys.size(), false);
        // Only rows that are kept matter, and a single text among them makes the whole key
        // textual.
        for (size_t k = 0; k < order.keys.size(); ++k) {
            for (uint32_t g : kept)
                textual[k] = textual[k] || from.cellKey(order.keys[k].column, first[g]).tag == 2;
        }
        // Negative, zero or positive by key k, for a key ordered here.
        auto compareBy = [&](size_t k, size_t ra, size_t rb) {
            const auto& key = order.keys[k];
            // The ranks already run in the key's direction, as `ranked` requires the same one, so
            // `descending` must not turn them round again.
            if (key.ranked) return rank[ra] < rank[rb] ? -1 : rank[ra] > rank[rb] ? 1 : 0;
            const int c = from.compareCells(key.column, ra, rb);
            return key.descending ? -c : c;
        };
        // Text keys without a rank are skipped for all pairs alike, which keeps the comparison
        // consistent. Rows that tie stay in the reading's order.
        std::stable_sort(kept.begin(), kept.end(), [&](uint32_t a, uint32_t b) {
            for (size_t k = 0; k < order.keys.size(); ++k) {
                if (textual[k] && !order.keys[k].ranked) continue;
                if (const int c = compareBy(k, first[a], first[b]); c != 0) return c < 0;
            }
            return false;
        });
        // Neighbours are enough: rows equal in the keys before a text key lie side by side, so if
        // each pair agrees in the text, the whole run does. Ordered by a text and a number, ("a",
        // 1), ("a", 2) passes, while ("a", 1), ("b", 2) gives nothing.
        for (size_t i = 1; i < kept.size(); ++i) {
            const size_t ra = first[kept[i - 1]], rb = first[kept[i]];
            for (size_t k = 0; k < order.keys.size(); ++k) {
                if (textual[k] && !order.keys[k].ranked) {
                    if (!from.keysEqual(order.keys[k].column, ra, rb)) return std::nullopt;
                    continue;
                }
                // An earlier key that differs settles the pair, so texts in later keys no longer
                // matter.
                if (compareBy(k, ra, rb) != 0) break;
            }
        }
    }

    RecordTable rows;
    for (const std::string& name : names) rows.addColumn(name);
    for (uint32_t g : kept) {
        for (size_t c = 0; c < grouping.columns.size(); ++c) {
            // A position of zero or more leads through `keys` to a column of the reading, whose
            // cell is the same in all rows of the group, so the first row's serves. A negative one
            // stands for the sum.
            const int k = grouping.columns[c];
            if (k >= 0)
                rows.pushCell(c, from, keys[static_cast<size_t>(k)], first[g]);
            else if (present[g])
                rows.pushDouble(c, values[g]);
            else
                rows.pushNull(c);
        }
        rows.endRow();
    }
    rows.shrink();
    return rows;
}

}  // namespace velmora::host

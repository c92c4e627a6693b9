/*
 * Groups and sums the rows of a scan in the host instead of in SQLite's GROUP BY, for several
 * groupings in one pass. groupRows numbers the groups by first appearance, and number g is both
 * the row in `keys` and the index in `sums`. groupedResult rounds and filters those sums into a
 * statement's rows; nonZeroGroups merges finer groups into coarser ones and keeps those whose sum
 * surely rounds to non-zero. What cannot be settled here is given up, by GroupingDeclined or an
 * empty optional. sqliteGroupsAsHere tests once per process that the engine's sums agree bit for
 * bit.
 */
#include "host/db/sqlite_grouping.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "host/db/quick_round.h"
#include "host/db/xorshift.h"

namespace velmora::host {
namespace {

// Keys of the hash table: each key cell as a tag byte and its bytes, kept in blocks that do not
// move while the table grows.
class KeyArena {
public:
    // Copies the key and returns a view that holds as long as the arena. A key that does not fit
    // starts a new block: with 65530 bytes used, 13 more would pass 65536, so the last 6 stay
    // empty. A key longer than a block gets one of its own length.
    std::string_view keep(std::string_view bytes) {
        if (m_blocks.empty() || m_used + bytes.size() > kBlock) {
            m_blocks.push_back(std::make_unique<char[]>(std::max(kBlock, bytes.size())));
            m_used = 0;
        }
        char* at = m_blocks.back().get() + m_used;
        std::memcpy(at, bytes.data(), bytes.size());
        m_used += bytes.size();
        return {at, bytes.size()};
    }

private:
    static constexpr size_t kBlock = 1 << 16;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = 0;
};

void appendBytes(std::string& key, const void* p, size_t n) {
    key.append(static_cast<const char*>(p), n);
}

// The engine's ROUND(value, places), asked of the engine.
double engineRound(sqlite3* db, SqliteStatement& round, double value, int places) {
    // The caller owns `round`, so the statement is prepared at the first call and reused for the
    // other groups.
    if (!round) round = tryPrepare(db, "SELECT ROUND(?1, ?2)");
    sqlite3_stmt* st = round.get();
    if (!st) throw GroupingDeclined{};
    // SQLite refuses to bind to a statement that is still in the middle of a run.
    sqlite3_reset(st);
    sqlite3_bind_double(st, 1, value);
    sqlite3_bind_int(st, 2, places);
    // SQLite binds a NaN as NULL, whose ROUND is NULL; that declines the grouping too.
    if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_type(st, 0) != SQLITE_FLOAT)
        throw GroupingDeclined{};
    return sqlite3_column_double(st, 0);
}

}  // namespace

// Steps `scan` to its end. Its first keyCount columns are key cells and, if `summed`, the next one
// is the amount: with keyCount 2, columns 0 and 1 are keys and column 2 is summed. The groupings
// list key columns by these numbers, so each must be below keyCount.
std::vector<SqliteGroups> groupRows(sqlite3_stmt* scan, size_t keyCount, bool summed,
                                    const std::vector<std::vector<size_t>>& groupings,
                                    const std::function<void()>& failed) {
    std::vector<SqliteGroups> groups(groupings.size());
    for (size_t g = 0; g < groupings.size(); ++g) {
        for (size_t c : groupings[g])
            groups[g].keys.addColumn(sqlite3_column_name(scan, static_cast<int>(c)));
    }
    // For each grouping, the group number by packed key. The views must point into the arena, not
    // into `key`, which is rewritten for each row and grouping.
    std::vector<std::unordered_map<std::string_view, uint32_t>> index(groupings.size());
    KeyArena arena;
    // The row's key cells, read once for every grouping: a tag byte and its bytes each.
    struct Cell {
        int type;
        sqlite3_int64 whole;
        std::string_view text;
    };
    std::vector<Cell> cells(keyCount);
    std::string key;
    const int value = static_cast<int>(keyCount);
    for (;;) {
        const int rc = sqlite3_step(scan);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            failed();
            throw GroupingDeclined{};  // `failed` throws; this is for a caller whose does not
        }
        for (int c = 0; c < value; ++c) {
            Cell& cell = cells[static_cast<size_t>(c)];
            cell.type = sqlite3_column_type(scan, c);
            if (cell.type == SQLITE_INTEGER) {
                cell.whole = sqlite3_column_int64(scan, c);
            } else if (cell.type == SQLITE_TEXT) {
                // The text belongs to SQLite and is valid only until the next step, so it has to
                // be used up within this row. Here too the pointer is fetched before the length.
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(scan, c));
                cell.text = std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(scan, c)));
            } else if (cell.type != SQLITE_NULL) {
                // A floating or blob key. The engine takes 1 and 1.0 as the same key, whereas
                // tagged bytes would make two groups of them.
                throw GroupingDeclined{};
            }
        }
        // Stays NULL when nothing is summed. A null amount still creates its group below but adds
        // nothing to the sum, as in SUM. A text or blob amount, which SUM would convert to a
        // number, declines the grouping.
        int amountType = SQLITE_NULL;
        sqlite3_int64 wholeAmount = 0;
        double floatingAmount = 0;
        if (summed) {
            amountType = sqlite3_column_type(scan, value);
            if (amountType == SQLITE_INTEGER)
                wholeAmount = sqlite3_column_int64(scan, value);
            else if (amountType == SQLITE_FLOAT)
                floatingAmount = sqlite3_column_double(scan, value);
            else if (amountType != SQLITE_NULL)
                throw GroupingDeclined{};
        }
        for (size_t g = 0; g < groupings.size(); ++g) {
            // A grouping without columns leaves the key empty, so all rows fall into one group; a
            // scan without rows gives no group at all.
            key.clear();
            for (size_t c : groupings[g]) {
                const Cell& cell = cells[c];
                if (cell.type == SQLITE_NULL) {
                    // Nulls share one key, as they share one group in GROUP BY.
                    key += '\0';
                } else if (cell.type == SQLITE_INTEGER) {
                    key += '\1';
                    appendBytes(key, &cell.whole, sizeof cell.whole);
                } else {
                    // The length keeps neighbouring cells apart: without it the texts ("a\2b",
                    // "c") and ("a", "b\2c") would both pack to \2a\2b\2c. Texts fall into one
                    // group only when their bytes are equal, as under SQLite's BINARY collation.
                    const auto n = static_cast<uint32_t>(cell.text.size());
                    key += '\2';
                    appendBytes(key, &n, sizeof n);
                    key += cell.text;
                }
            }
            SqliteGroups& into = groups[g];
            auto found = index[g].find(key);
            if (found == index[g].end()) {
                // Only a new key is copied to the arena. The number stored is the size of `sums`
                // before the append, so `keys` and `sums` must each grow by exactly one row here.
                found = index[g]
                            .emplace(arena.keep(key), static_cast<uint32_t>(into.sums.size()))
                            .first;
                for (size_t k = 0; k < groupings[g].size(); ++k) {
                    const Cell& cell = cells[groupings[g][k]];
                    if (cell.type == SQLITE_NULL)
                        into.keys.pushNull(k);
                    else if (cell.type == SQLITE_INTEGER)
                        into.keys.pushInteger(k, cell.whole);
                    else
                        into.keys.pushText(k, cell.text);
                }
                into.keys.endRow();
                into.sums.emplace_back();
            }
            SqliteSum& sum = into.sums[found->second];
            if (amountType == SQLITE_INTEGER)
                sum.add(static_cast<int64_t>(wholeAmount));
            else if (amountType == SQLITE_FLOAT)
                sum.add(floatingAmount);
        }
    }
    for (SqliteGroups& g : groups) g.keys.shrink();
    return groups;
}

// Builds the rows of one grouping in the order of its groups. With nonZero and two places, a sum
// of 0.004 rounds to 0 and its group is left out, while 0.006 rounds to 0.01 and stays.
RecordTable groupedResult(const SqliteGroups& groups, const StatementModel::HostGrouping& grouping,
                          const std::vector<std::string>& names, sqlite3* db, bool quick) {
    RecordTable rows;
    for (const std::string& name : names) rows.addColumn(name);
    SqliteStatement round;
    const bool summed = !grouping.summed.empty();
    for (size_t g = 0; g < groups.sums.size(); ++g) {
        // Stays empty for a group without a non-null amount, whose SUM is null.
        std::optional<double> rounded;
        if (summed) {
            const SqliteSum& sum = groups.sums[g];
            // One overflowed sum declines the whole result, also when the group might have been
            // filtered out.
            if (sum.overflow) throw GroupingDeclined{};
            if (sum.count > 0) {
                const double v = sum.approx ? sum.real : static_cast<double>(sum.whole);
                // quickRound may give no answer; the engine then rounds the value, as it does for
                // all values when `quick` is off.
                if (quick) rounded = quickRound(v, grouping.places);
                if (!rounded) rounded = engineRound(db, round, v, grouping.places);
            }
            // HAVING ROUND(SUM(x), n) <> 0: a null sum is not kept, nor -0.
            if (grouping.nonZero && (!rounded || *rounded == 0)) continue;
        }
        for (size_t c = 0; c < grouping.columns.size(); ++c) {
            // A number from 0 up names a key column of the groups; a negative one stands for the
            // rounded sum.
            const int key = grouping.columns[c];
            if (key >= 0)
                rows.pushCell(c, groups.keys, static_cast<size_t>(key), g);
            else if (rounded)
                rows.pushDouble(c, *rounded);
            else
                rows.pushNull(c);
        }
        rows.endRow();
    }
    return rows;
}

namespace {

// Compares groupRows with the engine's own GROUP BY on 3000 generated rows. Floating sums depend
// on the order of adding, so they agree only if the engine's sort keeps the rows of a group in
// scan order and both sides add alike. A failure on the way also counts as no agreement.
bool checkGroupsAsHere() {
    sqlite3* raw = nullptr;
    if (sqlite3_open(":memory:", &raw) != SQLITE_OK) {
        sqlite3_close(raw);
        return false;
    }
    // Declared before the statements so that it is destroyed after them; sqlite3_close refuses
    // while a statement is open.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    // Small pages and long keys, so that the rows are more than the engine's sort holds in
    // memory (250 pages at least) and it merges runs it wrote to a temporary file.
    if (sqlite3_exec(raw,
                     "PRAGMA page_size = 512; PRAGMA temp_store = FILE;"
                     "CREATE TABLE t(k TEXT, j INTEGER, v)",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    SqliteStatement insert = tryPrepare(raw, "INSERT INTO t VALUES (?1, ?2, ?3)");
    if (!insert) return false;
    // The fixed seed gives the same rows in each run, so the outcome does not vary by chance.
    Xorshift random(0x2545F4914F6CDD1DULL);
    const std::string pad(120, 'x');
    sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 3000; ++i) {
        const uint64_t r = random.next();
        // 41 texts times 3 values of j make at most 123 groups, about 24 rows each.
        const int group = static_cast<int>(r % 41);
        const std::string k = pad + std::to_string(group);
        sqlite3_bind_text(insert.get(), 1, k.c_str(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.get(), 2, static_cast<int>((r >> 8) % 3));
        // The factor runs from 0.001 to 2^59 times that, so large and small amounts meet in one
        // group and another order of adding shows in the last bits.
        const double scale = std::ldexp(1.0, static_cast<int>((r >> 16) % 60)) * 1e-3;
        const double v = (static_cast<double>((r >> 24) % 2000001) - 1e6) * scale;
        // Groups 0, 7, 14, 21, 28 and 35 get amounts from -1000000 to 1000000 and no nulls, so
        // their sums stay whole and reach the SQLITE_INTEGER case below.
        if (group % 7 == 0)  // whole numbers only, some near the limit of 64 bits
            sqlite3_bind_int64(insert.get(), 3,
                               static_cast<sqlite3_int64>((r >> 24) % 2000001) - 1000000);
        else if ((r >> 40) % 13 == 0)
            sqlite3_bind_null(insert.get(), 3);
        else if ((r >> 40) % 5 == 0)
            sqlite3_bind_int64(insert.get(), 3, static_cast<sqlite3_int64>((r >> 44) % 1000));
        else
            sqlite3_bind_double(insert.get(), 3, v);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
        sqlite3_reset(insert.get());
    }
    sqlite3_exec(raw, "COMMIT; PRAGMA cache_size = 10", nullptr, nullptr, nullptr);

    SqliteStatement scan = tryPrepare(raw, "SELECT k, j, v FROM t");
    SqliteStatement engine = tryPrepare(raw, "SELECT k, j, SUM(v) FROM t GROUP BY k, j");
    if (!scan || !engine) return false;
    SqliteGroups groups;
    try {
        groups = std::move(
            groupRows(scan.get(), 2, true, {{0, 1}}, [] { throw GroupingDeclined{}; }).front());
    } catch (const GroupingDeclined&) {
        return false;
    }
    size_t rows = 0;
    while (sqlite3_step(engine.get()) == SQLITE_ROW) {
        ++rows;
        const std::string_view k(
            reinterpret_cast<const char*>(sqlite3_column_text(engine.get(), 0)),
            static_cast<size_t>(sqlite3_column_bytes(engine.get(), 0)));
        const int64_t j = sqlite3_column_int64(engine.get(), 1);
        size_t g = 0;
        // The engine returns groups in its own order, ours stand by first appearance, so each is
        // looked up by its keys.
        while (g < groups.sums.size() &&
               !(groups.keys.value(0, g).text() == k && groups.keys.value(1, g).integer() == j))
            ++g;
        if (g == groups.sums.size()) return false;
        const SqliteSum& sum = groups.sums[g];
        // The kind of result must agree as well as the value: null with no amounts counted, whole
        // with an exact sum, floating with an approximate one.
        switch (sqlite3_column_type(engine.get(), 2)) {
            case SQLITE_NULL:
                if (sum.count != 0) return false;
                break;
            case SQLITE_INTEGER:
                if (sum.approx || sum.whole != sqlite3_column_int64(engine.get(), 2)) return false;
                break;
            case SQLITE_FLOAT: {
                const double e = sqlite3_column_double(engine.get(), 2);
                // Compares bits, not values: 0.0 and -0.0 differ here, and a difference in the
                // last bit counts.
                if (!sum.approx || std::memcmp(&e, &sum.real, sizeof e) != 0) return false;
                break;
            }
            default:
                return false;
        }
    }
    // Equal counts rule out a group that the engine does not have, and a run of the engine that
    // broke off early. The sort counter must be above 0, since without a sort the comparison would
    // say nothing about the order it keeps.
    return rows == groups.sums.size() &&
           sqlite3_stmt_status(engine.get(), SQLITE_STMTSTATUS_SORT, 0) > 0;
}

}  // namespace

bool sqliteGroupsAsHere() {
    // A static local is initialised once, even when several threads ask at the same time; the
    // others wait for the result.
    static const bool agrees = checkGroupsAsHere();
    return agrees;
}

// Answers a statement from groups already made by `groupKeys`, which must contain all of its keys:
// groups by (a, b) can serve a statement by a. It applies the non-zero filter without rounding.
// The result is empty when a key is missing, a kept row would have to show a sum, or a sum lies
// too close to the rounding limit.
std::optional<RecordTable> nonZeroGroups(const SqliteGroups& groups,
                                         const std::vector<std::string>& groupKeys,
                                         const StatementModel::HostGrouping& grouping,
                                         const std::vector<std::string>& names) {
    // The entry's key column of each of the statement's keys.
    const std::optional<std::vector<size_t>> keyColumns =
        positionsOfNames(grouping.keys, groupKeys);
    if (!keyColumns) return std::nullopt;
    const std::vector<size_t>& from = *keyColumns;
    // One group of the statement, merged from the finer groups that agree in its keys.
    struct Coarse {
        size_t first = 0;  // the entry's group whose keys it shows
        size_t groups = 0;
        int64_t count = 0;
        int64_t whole = 0;  // exact where the whole magnitudes stay below 2^62
        double real = 0, magnitude = 0, wholeMagnitude = 0;
        bool approx = false, overflow = false;
    };
    std::vector<Coarse> coarse;
    std::unordered_map<std::string, size_t> index;
    std::string key;
    for (size_t g = 0; g < groups.sums.size(); ++g) {
        key.clear();
        for (size_t c : from) {
            const RecordTable::CellKey cell = groups.keys.cellKey(c, g);
            key += static_cast<char>(cell.tag);
            appendBytes(key, &cell.bits, sizeof cell.bits);
            // The length is written for each cell, so that the boundary between two cells stays
            // clear.
            const auto n = static_cast<uint32_t>(cell.text.size());
            appendBytes(key, &n, sizeof n);
            key += cell.text;
        }
        // The number offered is used only if the key is new; it is then the index that push_back
        // fills next.
        auto [at, fresh] = index.try_emplace(key, coarse.size());
        if (fresh) coarse.push_back(Coarse{g});
        // Taken after the push_back, which may move the vector's elements.
        Coarse& c = coarse[at->second];
        const SqliteSum& s = groups.sums[g];
        ++c.groups;
        c.count += s.count;
        // The addition stands left of ||, so it is carried out even when an overflow was noted
        // before.
        c.overflow = __builtin_add_overflow(c.whole, s.whole, &c.whole) || c.overflow;
        c.real += s.real;
        c.magnitude += s.magnitude;
        c.wholeMagnitude += s.wholeMagnitude;
        c.approx = c.approx || s.approx;
        c.overflow = c.overflow || s.overflow;
    }
    RecordTable rows;
    for (const std::string& name : names) rows.addColumn(name);
    // The smallest size that rounds away from zero: 0.005 for two places.
    const double half = 0.5 / std::pow(10.0, grouping.places);
    for (const Coarse& c : coarse) {
        // A group without amounts has a null sum, which does not pass <> 0, so it stays dropped.
        bool keep = false;
        if (c.count > 0) {
            // Whole numbers that could overflow in some order of adding: the engine decides.
            if (c.overflow || c.wholeMagnitude >= 0x1p62) return std::nullopt;
            if (!c.approx) {
                // Whole sums are exact, so they need no margin.
                keep = c.whole != 0;
            } else {
                // Any order of adding n values, here in groups, lies within this of any other.
                const double bound =
                    static_cast<double>(c.count + static_cast<int64_t>(c.groups) + 2) * 0x1p-51 *
                    c.magnitude;
                // With two places, a sum surely below 0.004 is dropped and one surely above 0.006
                // is kept; 0.0055 lies between and is left undecided. For 100 amounts in 3 groups
                // with magnitude 1000000 the bound is 105 * 2^-51 * 1000000, about 0.00000005. A
                // NaN fails both comparisons and is left undecided too.
                const double size = std::fabs(c.real);
                if (size + bound < 0.8 * half)
                    keep = false;
                else if (size - bound > 1.2 * half)
                    keep = true;
                else
                    return std::nullopt;
            }
        }
        if (!keep) continue;
        for (size_t col = 0; col < grouping.columns.size(); ++col) {
            const int k = grouping.columns[col];
            if (k < 0) return std::nullopt;  // a sum to show: not from these groups
            // k counts the statement's keys and `from` turns it into the column of the finer
            // groups. The merged groups share these cells, so the first one can stand for them
            // all.
            rows.pushCell(col, groups.keys, from[static_cast<size_t>(k)], c.first);
        }
        rows.endRow();
    }
    return rows;
}

}  // namespace velmora::host

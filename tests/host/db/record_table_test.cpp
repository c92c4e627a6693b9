#include "host/db/record_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::host {
namespace {

TEST(RecordTable, KeepsEveryValueAsItWasPushed) {
    const std::string texts[] = {"",
                                 "€",
                                 "10115",
                                 "8 bytes!",
                                 "nine byte",
                                 std::string("a\0b", 3),
                                 "Hauptstraße 120, Mönchengladbach"};
    RecordTable t;
    t.addColumn("Text");
    t.addColumn("Zahl");
    for (const std::string& s : texts) {
        t.pushText(0, s);
        t.pushDouble(1, -0.5);
        t.endRow();
    }
    t.pushNull(0);
    t.pushInteger(1, -9007199254740993LL);
    t.endRow();
    t.shrink();
    ASSERT_EQ(t.rowCount(), std::size(texts) + 1);
    for (size_t row = 0; row < std::size(texts); ++row) {
        EXPECT_EQ(t.value(0, row), Value(texts[row])) << row;
        const Value literal(texts[row]);
        EXPECT_TRUE(t.cellKey(0, row) == RecordTable::cellKeyOf(literal)) << row;
    }
    EXPECT_EQ(t.value(0, std::size(texts)), Value());
    EXPECT_EQ(t.value(1, std::size(texts)), Value(int64_t{-9007199254740993LL}));
    EXPECT_EQ(t.value(1, 0), Value(-0.5));
}

TEST(RecordTable, KeysAreEqualExactlyForEqualValues) {
    auto same = [](const Value& a, const Value& b) {
        return RecordTable::cellKeyOf(a) == RecordTable::cellKeyOf(b);
    };
    EXPECT_TRUE(same(Value(int64_t{17}), Value(17.0)));
    EXPECT_TRUE(same(Value(0.0), Value(-0.0)));
    EXPECT_TRUE(same(Value(DayNumber{38353}), Value(int64_t{38353})));
    EXPECT_FALSE(same(Value("17"), Value(int64_t{17})));
    EXPECT_FALSE(same(Value(), Value("")));
    EXPECT_FALSE(same(Value("ab"), Value("AB")));
}

// Fields are found by name in any letter case (two columns of one name: the first), whatever order
// the names are asked in and however their lengths and spellings lie next to each other (names of
// one length that differ in one byte, in the first or the last four or eight); a name no column has
// is none.
TEST(RecordTable, FindsEveryColumnByNameAskedInAnyOrder) {
    const std::vector<std::string> names = {"A",
                                            "Ab",
                                            "Abc",
                                            "AdrePlz",
                                            "AdrePlx",
                                            "SumAmount",
                                            "SumAmounT",
                                            "SuPrProcessId",
                                            "PrAmProductClass",
                                            "PrAmProductClasz",
                                            "Xrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr1",
                                            "Xrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr2"};
    RecordTable t;
    for (const std::string& n : names) t.addColumn(n);
    const std::vector<std::pair<std::string, std::optional<size_t>>> asked = {
        {"PrAmProductClass", 8},
        {"adreplz", 3},
        {"ADREPLX", 4},
        {"SumAmount", 5},
        {"a", 0},
        {"Abc", 2},
        {"AB", 1},
        {"SumAmounT", 5},
        {"Nirgends", std::nullopt},
        {"PrAmProductClasz", 9},
        {"suprprocessid", 7},
        {"Xrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr2", 11},
        {"Xrrrrrrrrrrrrrrrrrrrrrrrrrrrrrr1", 10},
        {"", std::nullopt}};
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < asked.size(); ++i) {
            // Forwards, backwards and every other one: the look-ups never come in one order.
            const size_t k = round == 0   ? i
                             : round == 1 ? asked.size() - 1 - i
                                          : (i * 5) % asked.size();
            EXPECT_EQ(t.findColumn(asked[k].first), asked[k].second)
                << asked[k].first << " in round " << round;
        }
    }
}

// The cell keys that the find index hashes and compares are equal exactly for cells equal in the
// dialect's "=": whole and floating numbers of one value, 0 and -0, day numbers and Booleans as
// numbers, texts in the payload and in the arena; equal cells hash alike.
TEST(RecordTable, CellKeysAreEqualExactlyForEqualCells) {
    RecordTable t;
    t.addColumn("Wert");
    // Each cell with the number of its class of equal values.
    std::vector<int> cls;
    auto add = [&](int c, auto push) {
        push();
        t.endRow();
        cls.push_back(c);
    };
    add(1, [&] { t.pushInteger(0, 17); });
    add(1, [&] { t.pushDouble(0, 17.0); });
    add(2, [&] { t.pushDouble(0, 17.5); });
    add(3, [&] { t.pushDouble(0, 0.0); });
    add(3, [&] { t.pushDouble(0, -0.0); });
    add(3, [&] { t.pushInteger(0, 0); });
    add(3, [&] { t.pushBoolean(0, false); });
    add(4, [&] { t.pushBoolean(0, true); });
    add(4, [&] { t.pushInteger(0, -1); });
    add(5, [&] { t.pushDate(0, 38353); });
    add(5, [&] { t.pushInteger(0, 38353); });
    add(6, [&] { t.pushText(0, "17"); });
    add(7, [&] { t.pushText(0, ""); });
    add(8, [&] { t.pushNull(0); });
    add(9, [&] { t.pushText(0, "Mönchengladbach"); });
    add(9, [&] { t.pushText(0, "Mönchengladbach"); });
    add(10, [&] { t.pushText(0, "Mönchengladbacx"); });
    add(11, [&] { t.pushInteger(0, 9007199254740993LL); });  // as a double, 2^53 + 1 is 2^53
    add(11, [&] { t.pushInteger(0, 9007199254740992LL); });
    for (size_t a = 0; a < t.rowCount(); ++a) {
        EXPECT_TRUE(RecordTable::cellKeyOf(t.value(0, a)) == t.cellKey(0, a)) << a;
        for (size_t b = 0; b < t.rowCount(); ++b) {
            const bool equal = cls[a] == cls[b];
            EXPECT_EQ(t.cellKey(0, a) == t.cellKey(0, b), equal) << a << " " << b;
            EXPECT_EQ(t.keysEqual(0, a, b), equal) << a << " " << b;
            if (equal) {
                EXPECT_EQ(t.keyHash(0, a), t.keyHash(0, b)) << a << " " << b;
            }
        }
    }
}

// The order a plain stable sort by every key gives, row numbers of the table before sorting.
std::vector<size_t> referenceOrder(const RecordTable& t,
                                   const std::vector<RecordTable::OrderColumn>& keys) {
    std::vector<size_t> order;
    for (size_t row = 0; row < t.rowCount(); ++row) {
        auto before = [&](size_t a, size_t b) {
            for (const auto& k : keys) {
                const int r = t.compareCells(k.column, a, b);
                if (r != 0) return k.descending ? r > 0 : r < 0;
            }
            return false;
        };
        auto at = order.end();
        while (at != order.begin() && before(row, *(at - 1))) --at;
        order.insert(at, row);
    }
    return order;
}

// Rows read in the order of every key but the first are put in order by the first alone; the
// first key's cells include whole and floating numbers that are equal (2 and 2.0, 0 and -0.0),
// neighbours beyond 2^53 that are not, texts and missing values.
TEST(RecordTable, SortsRowsInTheOrderOfEveryKey) {
    const Value first[] = {Value("10115"),
                           Value(int64_t{2}),
                           Value(),
                           Value(2.0),
                           Value(int64_t{9007199254740993LL}),
                           Value(9007199254740992.0),
                           Value("10115"),
                           Value(-0.0),
                           Value(int64_t{0}),
                           Value("Hauptstraße 120"),
                           Value(2.5),
                           Value(),
                           Value("Hauptstraße 120"),
                           Value(int64_t{2}),
                           Value("1011")};
    for (bool restInOrder : {true, false}) {
        for (bool descending : {false, true}) {
            RecordTable t;
            t.addColumn("Plz");
            t.addColumn("Nr");
            t.addColumn("Zeile");
            for (size_t i = 0; i < std::size(first); ++i) {
                const Value& v = first[i];
                switch (v.kind()) {
                    case Value::Kind::Null:
                        t.pushNull(0);
                        break;
                    case Value::Kind::Integer:
                        t.pushInteger(0, v.integer());
                        break;
                    case Value::Kind::Double:
                        t.pushDouble(0, v.real());
                        break;
                    default:
                        t.pushText(0, v.text());
                }
                // The second key rises (or, without the rest in order, falls back now and then).
                t.pushInteger(1, restInOrder ? static_cast<int64_t>(i / 2)
                                             : static_cast<int64_t>((i * 7) % 5));
                t.pushInteger(2, static_cast<int64_t>(i));
                t.endRow();
            }
            const std::vector<RecordTable::OrderColumn> keys = {{0, descending}, {1, false}};
            const std::vector<size_t> expected = referenceOrder(t, keys);
            t.sortRows(keys);
            std::vector<size_t> got;
            for (size_t row = 0; row < t.rowCount(); ++row)
                got.push_back(static_cast<size_t>(t.value(2, row).integer()));
            EXPECT_EQ(got, expected)
                << "rest in order " << restInOrder << ", descending " << descending;
        }
    }
}

}  // namespace
}  // namespace velmora::host

#include "host/db/find_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace velmora::host {
namespace {

using Key = std::vector<RecordTable::CellKey>;

// The keys of a row's cells, and of literal values.
Key rowKey(const RecordTable& t, size_t row) {
    Key key;
    for (size_t c = 0; c < t.columnCount(); ++c) key.push_back(t.cellKey(c, row));
    return key;
}
Key valueKey(const std::vector<Value>& values) {
    Key key;
    for (const Value& v : values) key.push_back(RecordTable::cellKeyOf(v));
    return key;
}
struct KeyBefore {
    bool operator()(const Key& a, const Key& b) const {
        auto tied = [](const RecordTable::CellKey& k) { return std::tie(k.tag, k.bits, k.text); };
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [&](const auto& x, const auto& y) { return tied(x) < tied(y); });
    }
};

// Many rows, keys repeated in runs and scattered, the table's slots crowded and wrapping around:
// every search gives the first row with that key, exactly as a scan from the start does.
TEST(FindIndex, GivesTheFirstRowOfEveryKeyAsAScanDoes) {
    RecordTable t;
    t.addColumn("Plz");
    t.addColumn("Auftrag");
    for (int64_t row = 0; row < 5000; ++row) {
        if (row % 97 == 0)
            t.pushNull(0);
        else
            t.pushText(0, "PLZ-" + std::to_string(row % 61));  // longer than 8 bytes from 10 on
        if (row % 3 == 0)
            t.pushDouble(1, static_cast<double>(row / 7));
        else
            t.pushInteger(1, row / 7);  // 3.0 and 3 are the same key
        t.endRow();
    }
    FindIndex index(t, {0, 1});
    // The first row of each key, by one scan from the start.
    std::map<Key, size_t, KeyBefore> first;
    for (size_t row = 0; row < t.rowCount(); ++row) first.try_emplace(rowKey(t, row), row);
    auto scan = [&](const Key& key) {
        auto it = first.find(key);
        return it == first.end() ? t.rowCount() : it->second;
    };
    size_t found = 0;
    for (int64_t plz = -1; plz < 63; ++plz) {
        for (int64_t order = 0; order < 720; order += 1) {
            const std::vector<Value> values = {
                plz < 0 ? Value() : Value("PLZ-" + std::to_string(plz)), Value(order)};
            const Key key = valueKey(values);
            const size_t expected = scan(key);
            ASSERT_EQ(index.find(t, key), expected) << plz << " " << order;
            found += expected < t.rowCount();
        }
    }
    EXPECT_GT(found, 4000u);
    // Within 16 bytes a row however many rows repeat a key.
    EXPECT_LE(index.memoryBytes(), 16 * t.rowCount() + 128);
}

// Rows of one key in runs, as the class rows of one order come: a key that comes back after
// others, a whole and a floating number of one value next to each other, runs of nulls.
TEST(FindIndex, RunsOfOneKeyKeepTheirFirstRow) {
    struct Row {
        const char* plz;
        double order;
        bool whole;
    };
    const Row rows[] = {{"10115", 1, true},         {"10115", 1, true},  {"10115", 1, false},
                        {"10115", 2, true},         {nullptr, 2, true},  {nullptr, 2, true},
                        {"10115", 1, true},         {"20095", 1, false}, {"20095", 1, true},
                        {nullptr, 2, false},        {"10115", 2, true},  {"Kurz-und-lang", 3, true},
                        {"Kurz-und-lang", 3, true}, {"10115", 3, true}};
    RecordTable t;
    t.addColumn("Plz");
    t.addColumn("Auftrag");
    for (const Row& r : rows) {
        if (r.plz)
            t.pushText(0, r.plz);
        else
            t.pushNull(0);
        if (r.whole)
            t.pushInteger(1, static_cast<int64_t>(r.order));
        else
            t.pushDouble(1, r.order);
        t.endRow();
    }
    FindIndex index(t, {0, 1});
    for (const char* plz :
         {"10115", "20095", "Kurz-und-lang", static_cast<const char*>(nullptr), "99999"}) {
        for (double order : {1.0, 2.0, 3.0, 4.0}) {
            const std::vector<Value> values = {plz ? Value(plz) : Value(), Value(order)};
            const Key key = valueKey(values);
            size_t expected = t.rowCount();
            for (size_t row = 0; row < t.rowCount() && expected == t.rowCount(); ++row) {
                if (rowKey(t, row) == key) expected = row;
            }
            EXPECT_EQ(index.find(t, key), expected) << (plz ? plz : "null") << " " << order;
        }
    }
}

// A key with fewer or more fields than the index finds nothing, and no key finds a row of
// another field's value.
TEST(FindIndex, AKeyOfOtherFieldsFindsNothing) {
    RecordTable t;
    t.addColumn("Kunde");
    t.addColumn("Auftrag");
    t.pushInteger(0, 7);
    t.pushInteger(1, 70);
    t.endRow();
    FindIndex index(t, {0, 1});
    const std::vector<Value> one = {Value(int64_t{7})},
                             both = {Value(int64_t{7}), Value(int64_t{70})},
                             three = {Value(int64_t{7}), Value(int64_t{70}), Value(int64_t{70})},
                             swapped = {Value(int64_t{70}), Value(int64_t{7})};
    EXPECT_EQ(index.find(t, valueKey(both)), 0u);
    EXPECT_EQ(index.find(t, valueKey(one)), 1u);
    EXPECT_EQ(index.find(t, valueKey(three)), 1u);
    EXPECT_EQ(index.find(t, valueKey(swapped)), 1u);
}

TEST(FindIndex, AnEmptyResultFindsNothing) {
    RecordTable t;
    t.addColumn("Plz");
    FindIndex index(t, {0});
    const std::vector<Value> values = {Value("10115")};
    EXPECT_EQ(index.find(t, valueKey(values)), 0u);
}

}  // namespace
}  // namespace velmora::host

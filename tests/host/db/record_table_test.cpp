#include "host/db/record_table.h"

#include <gtest/gtest.h>

namespace velmora::host {
namespace {

TEST(RecordTable, KeepsEveryValueAsItWasPushed) {
    const std::string texts[] = {"", "€", "10115", "8 bytes!", "nine byte", std::string("a\0b", 3), "Hauptstraße 120, Mönchengladbach"};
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
        std::string a, b;
        t.appendKey(0, row, a);
        RecordTable::appendValueKey(Value(texts[row]), b);
        EXPECT_EQ(a, b) << row;
    }
    EXPECT_EQ(t.value(0, std::size(texts)), Value());
    EXPECT_EQ(t.value(1, std::size(texts)), Value(int64_t{-9007199254740993LL}));
    EXPECT_EQ(t.value(1, 0), Value(-0.5));
}

TEST(RecordTable, KeysAreEqualExactlyForEqualValues) {
    auto key = [](const Value& v) { std::string k; RecordTable::appendValueKey(v, k); return k; };
    EXPECT_EQ(key(Value(int64_t{17})), key(Value(17.0)));
    EXPECT_EQ(key(Value(0.0)), key(Value(-0.0)));
    EXPECT_EQ(key(Value(DayNumber{38353})), key(Value(int64_t{38353})));
    EXPECT_NE(key(Value("17")), key(Value(int64_t{17})));
    EXPECT_NE(key(Value()), key(Value("")));
    EXPECT_NE(key(Value("ab")), key(Value("AB")));
}

}  // namespace
}  // namespace velmora::host

#include "host/db/memory_recordset.h"

#include <gtest/gtest.h>

#include "session/failure.h"

namespace velmora::host {
namespace {

// A class-amount result as the per-order statement gives it: postal code, customer, order, class.
MemoryRecordset classRows() {
    RecordTable t;
    for (const char* c : {"AdrePlz", "SuPrAddrId", "SuPrProcessId", "PrAmProductClass", "SumAmount"}) t.addColumn(c);
    struct R { const char* plz; int64_t addr, order, cls; double sum; };
    const R rows[] = {{nullptr, 7, 17, 100, 1.5}, {nullptr, 7, 17, 200, 2.5}, {"10115", 5, 17, 100, 3},
                      {"10115", 5, 18, 100, 4},   {"O'1", 6, 19, 300, -5},    {"ab", 8, 20, 100, 6}};
    for (const R& r : rows) {
        if (r.plz) t.pushText(0, r.plz); else t.pushNull(0);
        t.pushInteger(1, r.addr);
        t.pushInteger(2, r.order);
        t.pushInteger(3, r.cls);
        t.pushDouble(4, r.sum);
        t.endRow();
    }
    return MemoryRecordset(std::move(t));
}

struct Search { const char* criterion; int row; };  // row -1: none found

TEST(FindFirst, FindsTheFirstMatchingRowOrStandsAtTheEnd) {
    const Search cases[] = {
        {"AdrePlz='10115'", 2},
        {"AdrePlz IS NULL", 0},
        {"AdrePlz IS NULL AND SuPrProcessId=17", 0},
        {"SuPrAddrId=5 AND SuPrProcessId=18", 3},
        {"SuPrProcessId=18 AND SuPrAddrId=5", 3},
        {"AdrePlz='O''1'", 4},
        {"adreplz = 'AB'", -1},              // texts compare byte by byte
        {"AdrePlz='99999'", -1},
        {"AdrePlz IS NULL AND SuPrProcessId=18", -1},
        {"SuPrProcessId=17.0 AND [SuPrAddrId]=5", 2},
        {"AdrePlz=10115", -1},               // a number never equals a text
        {"AdrePlz IS NOT NULL AND SumAmount < 0", 4},
        {"NOT (AdrePlz = '10115') AND SuPrProcessId >= 19", 4},
        {"SuPrProcessId = 20 OR PrAmProductClass = 300", 4},
        {"(PrAmProductClass <> 100) AND AdrePlz IS NULL", 1},
        {"NOT AdrePlz = '10115'", 4},        // null rows stay unknown under NOT
        {"AdrePlz LIKE 'A*'", 5},
        {"SumAmount = -5", 4},
    };
    for (const Search& s : cases) {
        MemoryRecordset rs = classRows();
        rs.MoveLast();
        EXPECT_EQ(rs.FindFirst(s.criterion), s.row >= 0) << s.criterion;
        if (s.row >= 0) {
            EXPECT_FALSE(rs.IsEOF());
            EXPECT_EQ(rs.Field("SuPrProcessId"), Value(classRows().table().value(2, s.row))) << s.criterion;
            EXPECT_EQ(rs.Field("SumAmount"), classRows().table().value(4, s.row)) << s.criterion;
        } else {
            EXPECT_TRUE(rs.IsEOF()) << s.criterion;
            EXPECT_THROW(rs.Field("AdrePlz"), Failure);
        }
    }
}

TEST(FindFirst, RepeatedSearchesOfOneShapeUseOneIndexAndStayCorrect) {
    MemoryRecordset rs = classRows();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(rs.FindFirst("SuPrAddrId=5 AND SuPrProcessId=18"));
        EXPECT_EQ(rs.Field("SumAmount"), Value(4.0));
        ASSERT_TRUE(rs.FindFirst("SuPrAddrId=7 AND SuPrProcessId=17"));
        EXPECT_EQ(rs.Field("PrAmProductClass"), Value(int64_t{100}));
        rs.MoveNext();
        EXPECT_EQ(rs.Field("PrAmProductClass"), Value(int64_t{200}));  // the walk goes on from the found row
        EXPECT_FALSE(rs.FindFirst("SuPrAddrId=9 AND SuPrProcessId=17"));
        EXPECT_TRUE(rs.IsEOF());
    }
}

TEST(FindFirst, RefusesWhatItCannotRead) {
    struct Bad { const char* criterion; int32_t number; };
    const Bad cases[] = {{"AdrePlz=", 3000}, {"AdrePlz = 'x", 3000}, {"(AdrePlz IS NULL", 3000},
                         {"AdrePlz IS 5", 3000}, {"", 3000}, {"Unbekannt = 1", 3265}, {"AdrePlz = 'a' 'b'", 3000}};
    for (const Bad& b : cases) {
        MemoryRecordset rs = classRows();
        try {
            rs.FindFirst(b.criterion);
            ADD_FAILURE() << b.criterion;
        } catch (const Failure& f) {
            EXPECT_EQ(f.category(), FailureCategory::Database);
            EXPECT_EQ(f.number(), b.number) << b.criterion << ": " << f.description();
        }
    }
}

TEST(MemoryRecordset, MovesCountsAndCloses) {
    MemoryRecordset rs = classRows();
    EXPECT_EQ(rs.RecordCount(), 6);
    EXPECT_EQ(rs.Field("adreplz"), Value());
    rs.MoveLast();
    EXPECT_EQ(rs.Field("ADREPLZ"), Value("ab"));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_THROW(rs.MoveNext(), Failure);
    rs.MoveFirst();
    EXPECT_EQ(rs.Field("SuPrAddrId"), Value(int64_t{7}));
    try {
        rs.Field("Nichtda");
        FAIL();
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), failure_number::kFieldNotFound);
    }
    rs.CloseMe();
    rs.CloseMe();
    EXPECT_THROW(rs.IsEOF(), Failure);

    RecordTable empty;
    empty.addColumn("a");
    MemoryRecordset none(std::move(empty));
    EXPECT_TRUE(none.IsEOF());
    EXPECT_EQ(none.RecordCount(), 0);
    EXPECT_THROW(none.MoveFirst(), Failure);
    EXPECT_FALSE(none.FindFirst("a = 1"));
}

TEST(MemoryRecordset, FieldNamesIgnoreCaseOfUmlautsToo) {
    RecordTable t;
    t.addColumn("Straße");
    t.addColumn("ÄnderungAm");
    t.pushText(0, "Hauptstraße 1");
    t.pushDate(1, 38353);
    t.endRow();
    MemoryRecordset rs(std::move(t));
    EXPECT_EQ(rs.Field("STRAßE"), Value("Hauptstraße 1"));
    EXPECT_EQ(rs.Field("änderungam"), Value(DayNumber{38353}));
    EXPECT_TRUE(rs.FindFirst("ÄNDERUNGAM = #01/01/2005#"));
}

}  // namespace
}  // namespace velmora::host

/*
 * Checks searching rows by a criterion text: which row FindFirst stands on, which texts it
 * refuses, and whether literals put into an already parsed criterion answer like a fresh parse.
 * Two builders make small tables, and the expected rows are zero-based positions in them, so
 * inserting or reordering rows there shifts the expectations. The shape test compares a fresh
 * FindCriterion with one long-lived record set that goes from text to text. The last tests cover
 * moving, closing and looking up fields.
 */
#include "host/db/memory_recordset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "host/db/find_criterion.h"
#include "session/failure.h"

namespace velmora::host {
namespace {

// A class-amount result as the per-order statement gives it: postal code, customer, order, class.
MemoryRecordset classRows() {
    RecordTable t;
    // The order here fixes the column numbers used by the pushes below and by value(2, row) and
    // value(4, row) in the search test: SuPrProcessId and SumAmount.
    for (const char* c :
         {"AdrePlz", "SuPrAddrId", "SuPrProcessId", "PrAmProductClass", "SumAmount"})
        t.addColumn(c);
    struct R {
        const char* plz;
        int64_t addr, order, cls;
        double sum;
    };
    const R rows[] = {{nullptr, 7, 17, 100, 1.5}, {nullptr, 7, 17, 200, 2.5},
                      {"10115", 5, 17, 100, 3},   {"10115", 5, 18, 100, 4},
                      {"O'1", 6, 19, 300, -5},    {"ab", 8, 20, 100, 6}};
    for (const R& r : rows) {
        // A null pointer stands for a null cell, which is pushed too, so that all five columns
        // have a cell before endRow.
        if (r.plz)
            t.pushText(0, r.plz);
        else
            t.pushNull(0);
        t.pushInteger(1, r.addr);
        t.pushInteger(2, r.order);
        t.pushInteger(3, r.cls);
        t.pushDouble(4, r.sum);
        t.endRow();
    }
    return MemoryRecordset(std::move(t));
}

struct Search {
    const char* criterion;
    int row;
};  // row -1: none found

TEST(FindFirst, FindsTheFirstMatchingRowOrStandsAtTheEnd) {
    // Equality and LIKE treat case differently: 'AB' does not equal the stored "ab", yet LIKE 'A*'
    // finds it at row 5. With OR the order of the rows decides, not that of the conditions: row 5
    // has order 20, but row 4 with class 300 comes earlier and wins.
    const Search cases[] = {
        {"AdrePlz='10115'", 2},
        {"AdrePlz IS NULL", 0},
        {"AdrePlz IS NULL AND SuPrProcessId=17", 0},
        {"SuPrAddrId=5 AND SuPrProcessId=18", 3},
        {"SuPrProcessId=18 AND SuPrAddrId=5", 3},
        {"AdrePlz='O''1'", 4},
        {"adreplz = 'AB'", -1},  // texts compare byte by byte
        {"AdrePlz='99999'", -1},
        {"AdrePlz IS NULL AND SuPrProcessId=18", -1},
        {"SuPrProcessId=17.0 AND [SuPrAddrId]=5", 2},
        {"AdrePlz=10115", -1},  // a number never equals a text
        {"AdrePlz IS NOT NULL AND SumAmount < 0", 4},
        {"NOT (AdrePlz = '10115') AND SuPrProcessId >= 19", 4},
        {"SuPrProcessId = 20 OR PrAmProductClass = 300", 4},
        {"(PrAmProductClass <> 100) AND AdrePlz IS NULL", 1},
        {"NOT AdrePlz = '10115'", 4},  // null rows stay unknown under NOT
        {"AdrePlz LIKE 'A*'", 5},
        {"SumAmount = -5", 4},
    };
    for (const Search& s : cases) {
        MemoryRecordset rs = classRows();
        // Starting on the last row shows that a search begins at the first one: going on from
        // here, it could not reach row 0.
        rs.MoveLast();
        EXPECT_EQ(rs.FindFirst(s.criterion), s.row >= 0) << s.criterion;
        if (s.row >= 0) {
            EXPECT_FALSE(rs.IsEOF());
            // Order 17 stands in rows 0 to 2, so this check alone would accept a neighbour;
            // SumAmount, different in all six rows, settles which row it is.
            EXPECT_EQ(rs.Field("SuPrProcessId"), Value(classRows().table().value(2, s.row)))
                << s.criterion;
            EXPECT_EQ(rs.Field("SumAmount"), classRows().table().value(4, s.row)) << s.criterion;
        } else {
            EXPECT_TRUE(rs.IsEOF()) << s.criterion;
            EXPECT_THROW(rs.Field("AdrePlz"), Failure);
        }
    }
}

// The searches differ only in their literals and give row 3, row 0 and a miss in turn, so an
// answer kept from the search before would show. From the second round on, the first search starts
// at the end, where the miss left the record set.
TEST(FindFirst, RepeatedSearchesOfOneShapeUseOneIndexAndStayCorrect) {
    MemoryRecordset rs = classRows();
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(rs.FindFirst("SuPrAddrId=5 AND SuPrProcessId=18"));
        EXPECT_EQ(rs.Field("SumAmount"), Value(4.0));
        ASSERT_TRUE(rs.FindFirst("SuPrAddrId=7 AND SuPrProcessId=17"));
        EXPECT_EQ(rs.Field("PrAmProductClass"), Value(int64_t{100}));
        rs.MoveNext();
        EXPECT_EQ(rs.Field("PrAmProductClass"),
                  Value(int64_t{200}));  // the walk goes on from the found row
        EXPECT_FALSE(rs.FindFirst("SuPrAddrId=9 AND SuPrProcessId=17"));
        EXPECT_TRUE(rs.IsEOF());
    }
}

TEST(FindFirst, RefusesWhatItCannotRead) {
    struct Bad {
        const char* criterion;
        int32_t number;
    };
    // Texts that cannot be parsed expect 3000, while a well-formed text that names a column the
    // table does not have expects 3265.
    const Bad cases[] = {{"AdrePlz=", 3000},
                         {"AdrePlz = 'x", 3000},
                         {"(AdrePlz IS NULL", 3000},
                         {"AdrePlz IS 5", 3000},
                         {"", 3000},
                         {"Unbekannt = 1", 3265},
                         {"AdrePlz = 'a' 'b'", 3000}};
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

// Columns whose names have digits and blanks, texts with quotes, "=" and "AND" inside, negative
// and fractional numbers, dates and nulls.
MemoryRecordset trickyRows() {
    RecordTable t;
    for (const char* c : {"AdrePlz", "Feld2", "Mit Leer", "Preis", "Tag", "Name"}) t.addColumn(c);
    struct R {
        const char* plz;
        int64_t feld2;
        std::optional<int64_t> leer;
        // Different in all six rows, so the shape test can tell the found row by this column
        // alone.
        double preis;
        // 0 stands for a null cell, as in row 2; 38353 is the day the criterion #01/01/2005#
        // finds.
        int32_t tag;
        const char* name;
    };
    const R rows[] = {{nullptr, 7, -7, -1.25, 38353, "it's"},
                      {"10115", 5, 7, 2.5, 38354, "He said \"hi\""},
                      {"O'1", 6, 8, 0.5, 0, "x"},
                      {"AND x=1", -1, -8, 3, 38355, "a=b"},
                      {"a=b", 5, std::nullopt, -3, 38356, nullptr},
                      {"10115", 6, 7, 1, 38357, "y"}};
    for (const R& r : rows) {
        if (r.plz)
            t.pushText(0, r.plz);
        else
            t.pushNull(0);
        t.pushInteger(1, r.feld2);
        if (r.leer)
            t.pushInteger(2, *r.leer);
        else
            t.pushNull(2);
        t.pushDouble(3, r.preis);
        if (r.tag)
            t.pushDate(4, r.tag);
        else
            t.pushNull(4);
        if (r.name)
            t.pushText(5, r.name);
        else
            t.pushNull(5);
        t.endRow();
    }
    return MemoryRecordset(std::move(t));
}

// What the whole parse finds: the first row meeting the criterion, -1 for none.
int parsedRow(const RecordTable& table, const std::string& text) {
    // Each call parses anew and carries nothing over from earlier texts, which makes this scan the
    // reference for the record set. bind has to come before the first matches.
    FindCriterion c = FindCriterion::parse(text);
    c.bind(table);
    for (size_t row = 0; row < table.rowCount(); ++row)
        if (c.matches(table, row)) return static_cast<int>(row);
    return -1;
}

// Texts of a few shapes each, so that a record set searched with them one after the other reuses
// a criterion parsed for another text of the shape (and, with more shapes than it keeps, drops
// and parses shapes again). Every answer must be the whole parse's, in any order.
TEST(FindFirst, TextsOfOneShapeGiveWhatTheWholeParseGives) {
    struct Case {
        const char* criterion;
        int row;
        int32_t failure = 0;
    };
    // Many texts share a shape but not an answer: after AdrePlz='10115', Feld2=6 gives row 5 and
    // Feld2=5 gives row 1. TRUE finds the row that holds -1. A number too large for 64 bits finds
    // nothing instead of failing. The seven failing texts stand last.
    const Case cases[] = {
        {"AdrePlz='10115'", 1},
        {"AdrePlz='O''1'", 2},
        {"AdrePlz='ab'", -1},
        {"adreplz='AND x=1'", 3},
        {"AdrePlz='a=b'", 4},
        {"AdrePlz = 10115", -1},  // a number never equals a text
        {"AdrePlz='10115' AND Feld2=6", 5},
        {"AdrePlz='10115' AND Feld2=5", 1},
        {"AdrePlz='10115'AND Feld2=6", 5},
        {"Feld2=5 AND [Mit Leer]=7", 1},
        {"Feld2=6 AND [Mit Leer]=8", 2},
        {"Feld2=6 AND [Mit Leer]=7", 5},
        {"Feld2=7 AND [Mit Leer]=8", -1},
        {"(Feld2=6)AND([Mit Leer]=8)", 2},
        {"[Mit Leer]=-7", 0},
        {"[Mit Leer]=-8", 3},
        {"[Mit Leer] = - 8", 3},
        {"Feld2=-1", 3},
        {"Feld2 = 5.0", 1},
        {"Feld2=.6e1", 2},
        {"Feld2=5e0", 1},
        {"Feld2='5'", -1},
        {"Feld2=99999999999999999999", -1},
        {"Feld2 = TRUE", 3},
        {"Feld2=FALSE", -1},
        {"Feld2 = NULL", -1},
        {"Feld2=5 AND Feld2=5", 1},
        {"Feld2=5 AND Feld2=6", -1},
        {"Feld2 <> 5 AND AdrePlz = '10115'", 5},
        {"Preis=-1.25", 0},
        {"Preis=2.5", 1},
        {"Preis < -1", 0},
        {"Preis<-2", 4},
        {"Preis>=3", 3},
        {"Tag = #01/01/2005#", 0},
        {"Tag=#2005-01-02#", 1},
        {"AdrePlz IS NULL AND Feld2=7", 0},
        {"AdrePlz IS NULL AND Feld2=5", -1},
        {"AdrePlz is not null and Feld2=5", 1},
        {"Feld2=5 OR Feld2=7", 0},
        {"Feld2=9 OR Feld2=6", 2},
        {"NOT Feld2=7", 1},
        {"NOT (Feld2=5)", 0},
        {"Name=\"He said \"\"hi\"\"\"", 1},
        {"Name='it''s'", 0},
        {"Name = \"x\"", 2},
        {"Name='x'", 2},
        {"Name LIKE 'it*'", 0},
        {"Name LIKE 'a=*'", 3},
        {"Feld2=5a", -1, 3000},
        {"Feld2 = 5 5", -1, 3000},
        {"Feld2 = 6 6", -1, 3000},
        {"AdrePlz='x", -1, 3000},
        {"Tag=#13/45/2005#", -1, 3000},
        {"Unbekannt=1", -1, 3265},
        {"Unbekannt=2", -1, 3265},
    };
    std::vector<size_t> order(std::size(cases));
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // One record set serves all three rounds, so what it keeps from one text is there for the
    // next; a new one per case would have nothing to reuse.
    MemoryRecordset rs = trickyRows();
    const RecordTable& table = rs.table();
    for (int round = 0; round < 3; ++round) {
        if (round == 1) std::reverse(order.begin(), order.end());
        // This works on the order already reversed, where the seven failing texts come first: it
        // moves them to the back, and the round begins with Name LIKE 'a=*'. It needs at least
        // seven cases.
        if (round == 2) std::rotate(order.begin(), order.begin() + 7, order.end());
        for (size_t i : order) {
            const Case& c = cases[i];
            if (c.failure != 0) {
                try {
                    rs.FindFirst(c.criterion);
                    ADD_FAILURE() << c.criterion;
                } catch (const Failure& f) {
                    EXPECT_EQ(f.number(), c.failure) << c.criterion;
                }
                EXPECT_THROW(parsedRow(table, c.criterion), Failure) << c.criterion;
                continue;
            }
            ASSERT_EQ(parsedRow(table, c.criterion), c.row) << c.criterion;
            // Back on row 0, so that for a miss the end checked below was reached by this search
            // and not left over from the one before.
            rs.MoveFirst();
            EXPECT_EQ(rs.FindFirst(c.criterion), c.row >= 0) << c.criterion;
            if (c.row >= 0) {
                EXPECT_EQ(rs.Field("Preis"), table.value(3, static_cast<size_t>(c.row)))
                    << c.criterion;
            } else {
                EXPECT_TRUE(rs.IsEOF()) << c.criterion;
            }
        }
    }
}

TEST(CriterionShape, TakesOutTheLiteralsAndLeavesOddTextsToTheParse) {
    struct Pair {
        const char* a;
        const char* b;
        bool sameShape;
    };
    // A shape keeps each literal's kind, the minus sign, blanks and letter case, but not the
    // value: -1.5 and -2e3 share a shape, -1 and 1 do not. Whole and fractional numbers are one
    // kind, as .5 and 8 show.
    const Pair pairs[] = {
        {"SuPrAddrId=12 AND SuPrProcessId=34", "SuPrAddrId=5 AND SuPrProcessId=6789", true},
        {"AdrePlz='1'", "AdrePlz='O''Brien'", true},
        {"A=\"x\"", "A='y'", true},
        {"A=-1.5", "A=-2e3", true},
        {"[Feld 1]=1 OR Feld2=.5", "[Feld 1]=7 OR Feld2=8", true},
        {"A=1", "A='1'", false},
        {"A=1", "a=1", false},
        {"A=1 AND B=2", "A=1 OR B=2", false},
        {"A = 1", "A=1", false},
        {"A=-1", "A=1", false},
    };
    for (const Pair& p : pairs) {
        CriterionShape a, b;
        ASSERT_TRUE(FindCriterion::scanShape(p.a, a)) << p.a;
        ASSERT_TRUE(FindCriterion::scanShape(p.b, b)) << p.b;
        EXPECT_EQ(a.shape == b.shape, p.sameShape) << p.a << " / " << p.b;
        if (!p.sameShape) continue;
        // The criterion parsed from one text, given the other's literals, holds what the whole
        // parse of the other holds.
        FindCriterion fromA = FindCriterion::parse(p.a);
        const FindCriterion fromB = FindCriterion::parse(p.b);
        ASSERT_TRUE(fromA.setLiterals(b)) << p.a;
        ASSERT_EQ(fromA.literalCount(), fromB.literalCount());
        for (size_t i = 0; i < fromB.literalCount(); ++i)
            EXPECT_EQ(fromA.literal(i), fromB.literal(i)) << p.b << " " << i;
    }
    // False does not mean that the text is wrong: dates and LIKE are turned down here, though the
    // searches above find rows with them. Unclosed quotes and brackets and control characters are
    // turned down too.
    for (const char* odd : {"Tag=#01/01/2005#", "Name LIKE 'x*'", "Name like 'x*'", "A=1a", "A='x",
                            "[A=1", "[]=1", "A ~ 1", "A=\x01", "[A\x02]=1"}) {
        CriterionShape s;
        EXPECT_FALSE(FindCriterion::scanShape(odd, s)) << odd;
    }
    // A criterion refuses literals of another kind or count.
    CriterionShape text, two;
    ASSERT_TRUE(FindCriterion::scanShape("A='1'", text));
    ASSERT_TRUE(FindCriterion::scanShape("A=1 AND B=2", two));
    FindCriterion number = FindCriterion::parse("A=1");
    EXPECT_FALSE(number.setLiterals(text));
    EXPECT_FALSE(number.setLiterals(two));
    // A refusal leaves the criterion as it was, so after both of them it still holds its own 1.
    EXPECT_EQ(number.literal(0), Value(int64_t{1}));
}

TEST(MemoryRecordset, MovesCountsAndCloses) {
    MemoryRecordset rs = classRows();
    EXPECT_EQ(rs.RecordCount(), 6);
    // A new record set stands on row 0 without a move, and the null postal code there reads as an
    // empty Value.
    EXPECT_EQ(rs.Field("adreplz"), Value());
    rs.MoveLast();
    EXPECT_EQ(rs.Field("ADREPLZ"), Value("ab"));
    // Moving on from the last row is allowed and reaches the end; the next move, from the end,
    // throws.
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

// Ä and ä lie outside ASCII, so folding only A to Z would not find ÄnderungAm as änderungam. Names
// in a criterion have to fold as they do in Field, which the last line checks by searching for day
// 38353 written as a date.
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

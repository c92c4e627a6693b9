// Exact bytes of single workbook records, the string forms and the shared-string table's
// CONTINUE splitting (with a small record size so that every split case fits on a line).
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>
#include <span>
#include <string>

#include "sheet/biff_buffer.h"
#include "sheet/cell_format.h"
#include "sheet/format_table.h"
#include "sheet/workbook_format.h"
#include "sheet/xls_writer.h"

namespace velmora::sheet {
namespace {

// Writes workbook records, strings, sheet names and number-format codes through the production
// classes and compares them with fixed expected values. The record tests fill a BiffBuffer, turn
// its bytes into spaced hex and compare that with a text in which bars only mark groups. The
// shared-string tests feed an SstWriter, call finish() and then look at the buffer and at the
// recorded bucket positions. The last two tests need no buffer: they call XlsWriter's static
// functions and cellReference directly.
std::string hex(std::span<const uint8_t> bytes) {
    std::string out;
    // Two hex digits and the terminator take three of the four bytes; a uint8_t cannot print
    // longer with %02X.
    char part[4];
    for (uint8_t b : bytes) {
        std::snprintf(part, sizeof part, "%02X", b);
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// "FC 00 | 14 00" -> "FC 00 14 00"
std::string bytes(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '|') continue;
        // A space is kept only after a character that is not a space. In "00 | 14" the bar goes
        // and then the second space, which leaves "00 14", the form hex() produces.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST(BiffRecords, SingleRecordsHaveTheirExactBytes) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*write)(BiffBuffer&);
        const char* expected;
    };
    // The record rows begin with a two-byte id and a two-byte data length, low byte first. For the
    // fonts 15 00 is 21 bytes: 14 fixed ones, a character count, a flag byte and the five letters
    // of Arial. Bold must show in two places, in bit 0 of the flags (03 with italic) and in the
    // weight, 0x02BC = 700 against 0x0190 = 400.
    const Case cases[] = {
        {"bold italic Arial 12 with weight and bold bit",
         [](BiffBuffer& b) { b.font(u"Arial", 240, true, true); },
         "31 00 15 00 | F0 00 03 00 FF 7F BC 02 00 00 00 00 00 00 | 05 00 41 72 69 61 6C"},
        {"regular font", [](BiffBuffer& b) { b.font(u"Arial", 200, false, false); },
         "31 00 15 00 | C8 00 00 00 FF 7F 90 01 00 00 00 00 00 00 | 05 00 41 72 69 61 6C"},
        {"cell XF: font 5, format 164, right, all groups used",
         [](BiffBuffer& b) { b.xf(5, 164, 0x0001, 0x23, 0xFC); },
         "E0 00 14 00 | 05 00 A4 00 01 00 23 00 00 FC 00 00 00 00 00 00 00 00 C0 20"},
        {"merged A1:E1",
         [](BiffBuffer& b) {
             // The four numbers are written in this order as first row, last row, first column,
             // last column, all from 0, so {0, 0, 0, 4} is A1:E1. The count and one range give 2 +
             // 8 = 10 data bytes, the 0A in the header.
             b.mergedCells({{0, 0, 0, 4}});
         },
         "E5 00 0A 00 | 01 00 00 00 00 00 00 00 04 00"},
        {"row with its own height", [](BiffBuffer& b) { b.row(0, 0, 5, 376, true); },
         "08 02 10 00 | 00 00 00 00 05 00 78 01 00 00 00 00 40 01 0F 00"},
        {"row with the default height", [](BiffBuffer& b) { b.row(7, 1, 3, 255, false); },
         "08 02 10 00 | 07 00 01 00 03 00 FF 00 00 00 00 00 00 01 0F 00"},
        {"column width 20 characters", [](BiffBuffer& b) { b.colInfo(2, 5120); },
         "7D 00 0C 00 | 02 00 02 00 00 14 0F 00 02 00 00 00"},
        {"text cell", [](BiffBuffer& b) { b.labelSst(2, 1, 18, 0x01020304); },
         "FD 00 0A 00 | 02 00 01 00 12 00 04 03 02 01"},
        {"number cell", [](BiffBuffer& b) { b.number(1, 0, 19, -1.5); },
         "03 02 0E 00 | 01 00 00 00 13 00 00 00 00 00 00 00 F8 BF"},
        {"blank cell", [](BiffBuffer& b) { b.blank(3, 0, 18); }, "01 02 06 00 | 03 00 00 00 12 00"},
        {"whole number cell", [](BiffBuffer& b) { b.rk(1, 2, 19, BiffBuffer::wholeNumberRk(-7)); },
         "7E 02 0A 00 | 01 00 02 00 13 00 E6 FF FF FF"},
        {"three whole number cells side by side",
         [](BiffBuffer& b) {
             // An RK whole number is shifted left by two bits and has bit 1 set: 4711 * 4 + 2 =
             // 18846 = 0x499E, written as 9E 49 00 00.
             const BiffBuffer::RkCell cells[] = {{19, BiffBuffer::wholeNumberRk(0)},
                                                 {20, BiffBuffer::wholeNumberRk(4711)},
                                                 {19, BiffBuffer::wholeNumberRk(536870911)}};
             // Row, first column, three cells of six bytes and the last column make 2 + 2 + 18 + 2
             // = 24 data bytes (18 hex). The last column is derived from the count: 4 + 3 - 1 = 6.
             b.mulRk(5, 4, cells, 3);
         },
         "BD 00 18 00 | 05 00 04 00 13 00 02 00 00 00 14 00 9E 49 00 00 13 00 FE FF FF 7F 06 00"},
        {"worksheet BOF", [](BiffBuffer& b) { b.bof(0x0010); },
         "09 08 10 00 | 00 06 10 00 BB 0D CC 07 09 00 00 00 06 00 00 00"},
        {"Latin-1 text compressed", [](BiffBuffer& b) { b.putShortString(u"Grüße"); },
         "05 00 47 72 FC DF 65"},
        {"text outside Latin-1 as UTF-16", [](BiffBuffer& b) { b.putString(u"Łódź"); },
         "04 00 01 41 01 F3 00 64 00 7A 01"},
    };
    for (const Case& c : cases) {
        // A new buffer for every case, because the comparison covers the whole content and not
        // just the last record.
        BiffBuffer b;
        c.write(b);
        EXPECT_EQ(hex(b.bytes()), bytes(c.expected)) << c.name;
    }
}

// An RK holds a whole number of 30 bits with its sign; anything else (a fraction, a number beyond
// that, -0 whose sign it would lose, NaN) is written as NUMBER.
TEST(BiffRecords, WholeNumbersTheRkFormHoldsExactly) {
    struct Case {
        double value;
        uint32_t rk;
    };
    // The result 0 can stand for "not an RK" because a number that fits has bit 1 set; even 0.0
    // gives 0x2. -1 becomes -4 with bit 1 set, which is 0xFFFFFFFE. The limits are -2^29 and 2^29
    // - 1, and the values one step beyond them give 0.
    const Case cases[] = {{0.0, 0x2},
                          {1.0, 0x6},
                          {-1.0, 0xFFFFFFFE},
                          {536870911.0, 0x7FFFFFFE},
                          {-536870912.0, 0x80000002},
                          {536870912.0, 0},
                          {-536870913.0, 0},
                          {0.5, 0},
                          {-0.0, 0},
                          {1e300, 0},
                          {std::nan(""), 0},
                          {2147483647.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(BiffBuffer::wholeNumberRk(c.value), c.rk) << c.value;
}

TEST(BiffRecords, MergedRangesGoIntoRecordsOfAtMost1026) {
    // 2100 ranges are enough for two full records and a partly filled third.
    std::vector<BiffBuffer::Range> ranges(2100, {0, 0, 0, 1});
    BiffBuffer b;
    b.mergedCells(ranges);
    // 1026 + 1026 + 48 ranges, each record 4 + 2 + 8n bytes.
    ASSERT_EQ(b.size(), 3 * 6u + 2100 * 8u);
    // Bytes 0 to 3 are the record's id and length, so its range count is in bytes 4 and 5, low
    // byte first.
    EXPECT_EQ(b.bytes()[4] | b.bytes()[5] << 8, 1026);
    const size_t second = 6 + 1026 * 8;
    EXPECT_EQ(b.bytes()[second] | b.bytes()[second + 1] << 8, biff::kMergedCells);
    // The second record is as full as the first and so has the same size, which puts the third at
    // twice the offset of the second.
    const size_t third = 2 * second;
    EXPECT_EQ(b.bytes()[third + 4] | b.bytes()[third + 5] << 8, 48);
}

struct SstCase {
    const char* name;
    std::vector<std::u16string> strings;
    const char* expected;
};

// GoogleTest finds this overload through the namespace of SstCase and prints the name on a
// failure; without it the parameter would appear as a dump of its raw bytes.
void PrintTo(const SstCase& c, std::ostream* os) { *os << c.name; }

// The fixture has no state of its own; it only binds the parameter type to the test and to the
// list of cases.
class SstSplit : public testing::TestWithParam<SstCase> {};

// Records of at most 20 data bytes: the first record has 12 bytes left after the counts.
TEST_P(SstSplit, KeepsHeadersWholeAndRestartsContinuedCharactersWithAFlag) {
    const SstCase& c = GetParam();
    BiffBuffer b;
    // The buffer starts at stream position 0, both string counts are the number of strings in the
    // case, and 20 is the limit of data bytes per record, headers of four bytes not counted.
    SstWriter sst(b, 0, static_cast<uint32_t>(c.strings.size()),
                  static_cast<uint32_t>(c.strings.size()), 20);
    for (const auto& s : c.strings) sst.add(s);
    sst.finish();
    EXPECT_EQ(hex(b.bytes()), bytes(c.expected));
}

// A string header takes 3 bytes (count and flag). ABCDEF uses 9 of the 12 free bytes; the 3 left
// would hold the next header but no character, so the record ends at 17 bytes (11 hex). Six wide
// characters: 3 + 4 * 2 = 11, and the last byte stays unused rather than take half a character.
// The 40-character string splits into 9 + 19 + 12, as each continuation spends one of its 20 bytes
// on the repeated flag.
INSTANTIATE_TEST_SUITE_P(
    Cases, SstSplit,
    testing::Values(
        SstCase{"HeaderWithoutRoomStartsTheContinue",
                {u"ABCDEFGHI", u"xyz"},
                "FC 00 14 00 | 02 00 00 00 02 00 00 00 | 09 00 00 41 42 43 44 45 46 47 48 49 |"
                "3C 00 06 00 | 03 00 00 78 79 7A"},
        SstCase{"HeaderNeverWithoutItsFirstCharacter",
                {u"ABCDEF", u"xy"},
                "FC 00 11 00 | 02 00 00 00 02 00 00 00 | 06 00 00 41 42 43 44 45 46 |"
                "3C 00 05 00 | 02 00 00 78 79"},
        SstCase{"CompressedCharactersGoOnAfterAFlagByte",
                {u"abcdefghijklmnopqrst"},
                "FC 00 14 00 | 01 00 00 00 01 00 00 00 | 14 00 00 61 62 63 64 65 66 67 68 69 |"
                "3C 00 0C 00 | 00 6A 6B 6C 6D 6E 6F 70 71 72 73 74"},
        SstCase{"WideCharacterIsNeverCut",
                {u"ŁŁŁŁŁŁ"},
                "FC 00 13 00 | 01 00 00 00 01 00 00 00 | 06 00 01 41 01 41 01 41 01 41 01 |"
                "3C 00 05 00 | 01 41 01 41 01"},
        SstCase{"LongStringOverThreeRecords",
                {u"0123456789012345678901234567890123456789"},
                "FC 00 14 00 | 01 00 00 00 01 00 00 00 | 28 00 00 30 31 32 33 34 35 36 37 38 |"
                "3C 00 14 00 | 00 39 30 31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36 37 |"
                "3C 00 0D 00 | 00 38 39 30 31 32 33 34 35 36 37 38 39"}),
    [](const testing::TestParamInfo<SstCase>& caseInfo) {
        // The name becomes part of the test's name, so it must be unique in the list and consist
        // of letters, digits and underscores.
        return std::string(caseInfo.param.name);
    });

TEST(BiffRecords, ExtSstPointsAtEveryBucketsFirstString) {
    // 20 strings, 8 a bucket: buckets start at strings 0, 8 and 16.
    BiffBuffer b;
    b.put32(0xAAAAAAAA);  // something before the SST in the stream
    // 1000 is the stream position of the buffer's first byte, not of the SST record, which follows
    // the four bytes put before it.
    SstWriter sst(b, 1000, 20, 20, 20);
    // The same text is added 20 times and still counts as 20 strings: add() does not merge
    // duplicates, so the caller has to pass each text once if it is to be stored once.
    for (int i = 0; i < 20; ++i) sst.add(u"abcdefghijklmnop");
    sst.finish();
    ASSERT_EQ(sst.buckets().size(), 3u);
    // Four bytes lie before the record, then come its header (4) and the two counts (8), so the
    // first string is at 1000 + 4 + 12. The record offset counts from the record's header and is
    // therefore 12.
    EXPECT_EQ(sst.buckets()[0].streamPos, 1000u + 4 + 12);
    EXPECT_EQ(sst.buckets()[0].recordOffset, 12);
    for (const auto& bucket : sst.buckets()) {
        const size_t at = bucket.streamPos - 1000;
        ASSERT_LT(at + 2, b.size());
        EXPECT_EQ(b.bytes()[at] | b.bytes()[at + 1] << 8, 16) << "a string's count starts there";
        // Going back by the record offset must land on a record header. For a bucket whose string
        // lies in a continuation that is the CONTINUE record's header, not the SST's.
        const size_t record = at - bucket.recordOffset;
        const int id = b.bytes()[record] | b.bytes()[record + 1] << 8;
        EXPECT_TRUE(id == biff::kSst || id == biff::kContinue);
    }
    BiffBuffer ext;
    sst.writeExtSst(ext);
    EXPECT_EQ(ext.size(), 4u + 2 + 3 * 8);
    // The bucket size grows so that 128 buckets suffice: 547 * 128 = 70016 covers 70000 strings,
    // 546 * 128 = 69888 would not. Short tables keep the minimum of 8.
    EXPECT_EQ(SstWriter::bucketSize(70000), 547);
    EXPECT_EQ(SstWriter::bucketSize(100), 8);
}

TEST(XlsNames, SheetNamesFollowTheFormatsRules) {
    // A name has at most 31 UTF-16 units, not bytes: the umlaut rows keep 31 letters that take 62
    // bytes in UTF-8. Forbidden characters and an apostrophe at either end become underscores, a
    // line break becomes a space, and an empty or blank name is replaced by Tabelle1.
    const struct {
        const char* wanted;
        const char* expected;
    } cases[] = {
        {"Umsatzliste", "Umsatzliste"},
        {"a[b]c:d*e?f/g\\h", "a_b_c_d_e_f_g_h"},
        {"Umsatzliste PLZ 10000 - 99999 vom 01.01.2005", "Umsatzliste PLZ 10000 - 99999 v"},
        {"", "Tabelle1"},
        {"   ", "Tabelle1"},
        {"'Zitat'", "_Zitat_"},
        {"Zeile1\nZeile2", "Zeile1 Zeile2"},
        {"Łódź 中", "Łódź 中"},
        {"ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜ", "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜ"},
        {"ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäö", "ÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜäöüßÄÖÜ"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\xF0\x9F\x98\x80",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},  // no half pair
    };
    for (const auto& c : cases)
        EXPECT_EQ(XlsWriter::validSheetName(c.wanted), c.expected) << c.wanted;
}

TEST(XlsNames, FormatCodesFollowTheCellSettings) {
    FormatTable table;
    // Both decimals fields get the same number, so one argument serves either type; formatCode
    // reads the one that belongs to the cell's type.
    auto format = [&](CellType type, int decimals, bool separator, bool symbolShown,
                      const char* symbol) {
        CellFormat f;
        f.type = type;
        f.decimals = static_cast<uint8_t>(decimals);
        f.currencyDecimals = static_cast<uint8_t>(decimals);
        f.currencyShowSeparator = separator;
        f.currencyShowSymbol = symbolShown;
        // The format stores only the id of the symbol, so formatCode must be given the same table
        // that interned it.
        f.currencySymbol = table.internName(symbol);
        return f;
    };
    // A symbol normally stands in quotes after a space. One that contains a quote cannot, so each
    // of its characters gets a backslash instead. An empty symbol leaves no trailing space, and a
    // text cell gives General whatever its decimals and symbol are.
    const struct {
        CellFormat f;
        const char* code;
    } cases[] = {
        {format(CellType::Currency, 2, true, true, "€"), "#,##0.00 \"€\""},
        {format(CellType::Currency, 0, true, true, "€"), "#,##0 \"€\""},
        {format(CellType::Currency, 3, false, true, "CHF"), "0.000 \"CHF\""},
        {format(CellType::Currency, 2, true, false, "€"), "#,##0.00"},
        {format(CellType::Currency, 2, true, true, ""), "#,##0.00"},
        {format(CellType::Currency, 2, true, true, "a\"b"), "#,##0.00\\ \\a\\\"\\b"},
        {format(CellType::Number, 0, false, false, ""), "0"},
        {format(CellType::Number, 3, false, false, ""), "0.000"},
        {format(CellType::Text, 2, true, true, "€"), "General"},
    };
    for (const auto& c : cases) EXPECT_EQ(XlsWriter::formatCode(c.f, table), c.code);
    // Column comes first, then row, both from 1. The letters count in base 26 without a zero: 28 =
    // 1 * 26 + 2 is AB, and 256 = 9 * 26 + 22 is IV.
    EXPECT_EQ(cellReference(1, 1), "A1");
    EXPECT_EQ(cellReference(28, 70000), "AB70000");
    EXPECT_EQ(cellReference(256, 3), "IV3");
}

}  // namespace
}  // namespace velmora::sheet

// Displayed text of amounts and numbers: the host's own rendering of currency cells.
#include <gtest/gtest.h>

#include <ostream>

#include "sheet/cell_format.h"
#include "sheet/display_text.h"
#include "sheet/format_table.h"

namespace velmora::sheet {
namespace {

// Renders amounts and numbers to text and compares the result with what a cell has to show. The
// parameterised test passes the decimals, separators and symbol straight to appendAmount. The
// second test goes through appendNumberText, which takes these settings from a CellFormat and
// looks up their texts in the FormatTable, so the format's ids and the table must belong together.
struct AmountCase {
    const char* name;
    double value;
    int decimals;
    const char* decimalChar;
    const char* thousands;
    const char* symbol;
    const char* expected;
};

void PrintTo(const AmountCase& c, std::ostream* os) { *os << c.name; }

class AmountText : public testing::TestWithParam<AmountCase> {};

TEST_P(AmountText, RendersAsTheHostFormatsAmounts) {
    const AmountCase& c = GetParam();
    // The text starts with a character of its own to show that appendAmount adds to the string and
    // does not replace it.
    std::string out = "x";
    appendAmount(out, c.value, c.decimals, c.decimalChar, c.thousands, c.symbol);
    EXPECT_EQ(out, std::string("x") + c.expected);
}

// Halves round away from zero, 2.5 to 3, where printf would give 2. The sign is decided after
// rounding: -0.001 becomes 0,00 without a minus, -0.5 keeps it. Separators are strings because one
// may take several bytes in UTF-8, and an empty one turns grouping off. 1e20 does not fit into a
// 64-bit integer, so the digits cannot be made by way of one.
INSTANTIATE_TEST_SUITE_P(
    Cases, AmountText,
    testing::Values(AmountCase{"Grouped", 1234.56, 2, ",", ".", "€", "1.234,56 €"},
                    AmountCase{"Negative", -1234.56, 2, ",", ".", "€", "-1.234,56 €"},
                    AmountCase{"Millions", 1234567.891, 2, ",", ".", "€", "1.234.567,89 €"},
                    AmountCase{"ExactThousand", 1000000, 2, ",", ".", "€", "1.000.000,00 €"},
                    AmountCase{"Zero", 0, 2, ",", ".", "€", "0,00 €"},
                    AmountCase{"NegativeRoundingToZeroHasNoSign", -0.001, 2, ",", ".", "€",
                               "0,00 €"},
                    AmountCase{"SmallFraction", 0.05, 2, ",", ".", "€", "0,05 €"},
                    AmountCase{"NegativeBelowOne", -0.5, 2, ",", ".", "€", "-0,50 €"},
                    AmountCase{"NoDecimalsRoundsHalfAway", 2.5, 0, ",", ".", "€", "3 €"},
                    AmountCase{"NegativeHalfAway", -2.5, 0, ",", ".", "€", "-3 €"},
                    AmountCase{"ThreeDigitsNoSeparator", 999.5, 1, ",", ".", "€", "999,5 €"},
                    AmountCase{"WithoutSeparator", 1234567.5, 2, ",", "", "€", "1234567,50 €"},
                    AmountCase{"WithoutSymbol", 1234.5, 2, ",", ".", "", "1.234,50"},
                    AmountCase{"OtherHost", 1234.5, 2, ".", ",", "$", "1,234.50 $"},
                    AmountCase{"MultiByteSeparator", 12345678, 0, ",", "\xE2\x80\x89", "CHF",
                               "12\xE2\x80\x89"
                               "345\xE2\x80\x89"
                               "678 CHF"},
                    AmountCase{"Huge", 1e20, 2, ",", ".", "€", "100.000.000.000.000.000.000,00 €"}),
    [](const testing::TestParamInfo<AmountCase>& caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST(NumberText, FollowsTheCellType) {
    FormatTable table;
    CellFormat number;
    number.type = CellType::Number;
    number.decimals = 0;
    CellFormat currency;
    currency.type = CellType::Currency;
    // Currency cells have a decimals field of their own; the field named decimals, set for the
    // number format above, plays no part here. Separators are left at their defaults, which the
    // expected text shows as a point and a comma.
    currency.currencyDecimals = 3;
    currency.currencySymbol = table.internName("EUR");
    CellFormat text;

    const struct {
        // The cases refer to the formats above instead of copying them, so those must outlive the
        // table and stay unchanged while it is used.
        const CellFormat& format;
        double value;
        const char* expected;
    } cases[] = {
        {number, 4711, "4711"},
        {number, 1234567, "1234567"},  // number cells show no thousands
                                       // separator
        {number, -17.6, "-18"},
        {currency, -1234.5, "-1.234,500 EUR"},
        {text, 12.5, "12,5"},
        {text, 0.1 + 0.2, "0,3"},
    };
    // A text cell given a number shows it without the noise of binary fractions: 0.1 + 0.2 is
    // stored as 0.30000000000000004 and must read 0,3.
    for (const auto& c : cases) {
        std::string out;
        appendNumberText(out, c.value, c.format, table);
        EXPECT_EQ(out, c.expected) << c.value;
    }
}

}  // namespace
}  // namespace velmora::sheet

/*
 * Escapes texts holding tabs, line breaks and backslashes into a single field, compares the result
 * with the expected form and unescapes it again, then feeds in broken escapes that must be
 * refused.
 */
#include "session/field_escape.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

struct EscapeCase {
    const char* name;
    std::string text;
    std::string escaped;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
// struct's raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class FieldEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(FieldEscape, WritesOneLineAndReadsBackTheSameText) {
    const EscapeCase& c = GetParam();
    const std::string escaped = escapeField(c.text);
    EXPECT_EQ(escaped, c.escaped);
    EXPECT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos);
    // Not empty at the start, so an unescapeField that appended to its output would fail, even for
    // the empty text.
    std::string back = "left over";
    ASSERT_TRUE(unescapeField(escaped, back));
    EXPECT_EQ(back, c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FieldEscape,
                         ::testing::Values(EscapeCase{"Empty", "", ""},
                                           EscapeCase{"Plain", "Kunde 4711 äöü", "Kunde 4711 äöü"},
                                           EscapeCase{"Separators", "a\tb\nc\rd", "a\\tb\\nc\\rd"},
                                           EscapeCase{"Backslashes", "C:\\Temp\\n",
                                                      "C:\\\\Temp\\\\n"},
                                           EscapeCase{"OnlyEscapes", "\\\t\n\r", "\\\\\\t\\n\\r"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(FieldEscape, RefusesABrokenEscape) {
    std::string out;
    // A backslash with nothing after it and unknown letters are refused; "\\N" shows that case
    // matters.
    for (const char* broken : {"ends with \\", "\\", "unknown \\x", "\\N"}) {
        EXPECT_FALSE(unescapeField(broken, out)) << broken;
    }
}

}  // namespace
}  // namespace velmora

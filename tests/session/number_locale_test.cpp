// Number texts do not follow the process locale: the window's toolkit switches the C library to
// the user's locale at start-up, and a German locale writes and reads "2,5" where the host's
// texts (info values, class codes, settings, field texts) have "2.5".
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "session/support_services.h"
#include "session/value.h"

namespace velmora {
namespace {

class GermanNumberLocale : public testing::Test {
protected:
    void SetUp() override {
        m_saved = std::setlocale(LC_ALL, nullptr);
        // The test command's setup generates this locale; without it the test cannot show the
        // fault.
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "locale de_DE.UTF-8 is not installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

TEST_F(GermanNumberLocale, TextsAreReadAndWrittenWithThePoint) {
    EXPECT_DOUBLE_EQ(leadingNumber("2.5"), 2.5);
    EXPECT_DOUBLE_EQ(leadingNumber(" 100.25abc"), 100.25);
    EXPECT_EQ(roundHalfEven(leadingNumber("3.5")), 4);
    EXPECT_EQ(Value(2.5).toText(), "2.5");
    EXPECT_EQ(Value(-0.125).toText(), "-0.125");

    support::Services services;
    Value text("1234.75");
    EXPECT_DOUBLE_EQ(services.ValueToDouble(text), 1234.75);
    EXPECT_EQ(services.ValueToText(Value(19.95)), "19.95");
}

}  // namespace
}  // namespace velmora

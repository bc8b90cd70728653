// SPDX-FileCopyrightText: 2001-2026 Orvelo
// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/FixedText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace vrx {
namespace {

// Checks how fixedText turns a double into display text: rounded to a number of significant
// digits, then written with a fixed number of decimals. One table drives the main test, and each
// row runs twice, with a period and with a comma. The remaining tests call the function directly
// for cases the table can't hold: multi-byte separators, very long fractions, NaN and infinity,
// and out-of-range arguments.
struct Case {
    double value;
    int precision;
    int decimals;
    const char* text;  // with a period; the comma form is derived
};

const Case cases[] = {
    {12.3456, 5, 2, "12.35"},
    {99.999, 5, 2, "100.00"},
    {0.0123456, 5, 5, "0.01235"},
    {3.2, 5, 4, "3.2000"},
    {500.0, 5, 0, "500"},
    {-123456.0, 5, 2, "-1.2346E5"},
    {99999.0, 5, 0, "99999"},
    {99999.4, 5, 2, "99999.00"},  // 5 significant digits, zeros after
    {12345.6, 5, 2, "12346.00"},
    {99999.5, 5, 0, "1E5"},  // rounds up past the precision
    {-99999.5, 5, 1, "-1E5"},
    {-99999.4, 5, 1, "-99999.0"},
    {0.0, 5, 3, "0.000"},
    {0.0, 5, 0, "0"},
    {-0.0, 5, 2, "0.00"},
    {-0.001, 5, 2, "0.00"},   // rounds to zero: no minus sign
    {-0.005, 5, 2, "-0.01"},  // half away from zero
    {0.005, 5, 2, "0.01"},
    {2.675, 5, 2, "2.68"},  // decided on the decimal value, not the binary one
    {0.125, 5, 2, "0.13"},
    {1.005, 5, 2, "1.01"},
    {2.5, 5, 0, "3"},
    {-2.5, 5, 0, "-3"},
    {0.95, 5, 0, "1"},
    {0.4, 5, 0, "0"},
    {0.1, 5, 3, "0.100"},
    {1.2222222, 5, 3, "1.222"},
    {-20.0, 5, 2, "-20.00"},
    {50.0, 5, 2, "50.00"},
    {99.0, 5, 1, "99.0"},
    {1.5, 4, 2, "1.50"},
    {20.0, 4, 2, "20.00"},
    {1234.56, 4, 2, "1235.00"},
    {12345.0, 4, 2, "1.235E4"},
    {1e10, 5, 0, "1E10"},
    {123.456789, 5, 10, "123.4600000000"},
    {0.000123456, 3, 8, "0.00012300"},
    {5e-324, 5, 2, "0.00"},
    {1.7976931348623157e308, 5, 2, "1.7977E308"},
    {0.00000123456, 5, 9, "0.000001235"},
};

std::string withComma(std::string text) {
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

TEST(FixedText, TableWithPeriodAndComma) {
    for (const auto& c : cases) {
        EXPECT_EQ(fixedText(c.value, c.precision, c.decimals, "."), c.text)
            << c.value << " " << c.precision << " " << c.decimals;
        EXPECT_EQ(fixedText(c.value, c.precision, c.decimals, ","), withComma(c.text))
            << c.value << " " << c.precision << " " << c.decimals;
    }
}

TEST(FixedText, SeparatorMayBeMoreThanOneByte) {
    // The expected literal is split because a hex escape takes every hex digit that follows:
    // unsplit, the 5 would join \xB7.
    EXPECT_EQ(fixedText(1.5, 5, 1, "\xC2\xB7"),
              "1\xC2\xB7"
              "5");
    EXPECT_EQ(fixedText(-123456.0, 5, 2, "\xC2\xB7"),
              "-1\xC2\xB7"
              "2346E5");
}

TEST(FixedText, TinyValueWithManyDecimals) {
    const std::string text = fixedText(1e-300, 5, 400, ".");
    ASSERT_EQ(text.size(), 402u);
    EXPECT_EQ(text.substr(0, 2), "0.");
    // 1e-300 has its first nonzero digit at decimal place 300, so 299 zeros follow the two
    // characters of "0.".
    EXPECT_EQ(text.substr(2 + 299, 5), "10000");
    EXPECT_EQ(text.find_first_not_of("0.", 0), 2u + 299u);
}

TEST(FixedText, NotANumberHasItsOwnText) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(fixedText(nan, 5, 2, "."), "NAN");
    // The sign of a NaN is dropped, while infinity keeps its minus.
    EXPECT_EQ(fixedText(-nan, 5, 2, ","), "NAN");
    EXPECT_EQ(fixedText(inf, 5, 2, "."), "INF");
    EXPECT_EQ(fixedText(-inf, 5, 2, "."), "-INF");
    EXPECT_FALSE(isNumberText("NAN"));
    EXPECT_FALSE(isNumberText("-INF"));
    EXPECT_TRUE(isNumberText("12.35"));
}

TEST(FixedText, OddArgumentsAreClamped) {
    EXPECT_EQ(fixedText(12.3456, 0, 2, "."), fixedText(12.3456, 1, 2, "."));
    // One significant digit makes 12.3456 into 10, whose two whole digits exceed the precision,
    // hence the exponent.
    EXPECT_EQ(fixedText(12.3456, 1, 2, "."), "1E1");
    EXPECT_EQ(fixedText(3.7, 5, -3, "."), "4");
    EXPECT_EQ(fixedText(3.7, 1000000, 1, "."), "3.7");
}

}  // namespace
}  // namespace vrx

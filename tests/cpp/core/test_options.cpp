/*
 * Tests the option parsers. parse_bool_option, parse_int_option and parse_float_option turn option
 * text into values, and read_option writes the parsed value of a key into its target only when the
 * OptionMap has that key. The numeric parsers behave like std::stoi and std::stof: they skip
 * leading whitespace, ignore trailing text, and report failure with std::invalid_argument or
 * std::out_of_range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/options.h"

TEST(Options, Switches) {
    // Only these exact spellings are true; anything else, including an empty string, is false
    // rather than an error.
    for (const char* t : {"true", "True", "1"}) EXPECT_TRUE(parse_bool_option(t)) << t;
    for (const char* t : {"TRUE", "false", "0", " true", "yes", ""}) EXPECT_FALSE(parse_bool_option(t)) << t;
}

TEST(Options, WholeNumbersTakeTheLeadingInteger) {
    // Parsing stops at the first character that can't continue the integer, so "512.0" gives 512.
    EXPECT_EQ(parse_int_option("512.0"), 512);
    EXPECT_EQ(parse_int_option("  -7abc"), -7);
    try {
        parse_int_option("abc");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
    try {
        // 99999999999 is too large for an int, so the parse fails with out_of_range rather than
        // wrapping.
        parse_int_option("99999999999");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
}

TEST(Options, Reals) {
    // The trailing "x" is ignored after 1.5e2 = 150.
    EXPECT_FLOAT_EQ(parse_float_option(" 1.5e2x"), 150.0f);
    EXPECT_THROW(parse_float_option("x"), std::invalid_argument);
    EXPECT_THROW(parse_float_option("1e99"), std::out_of_range);
    EXPECT_TRUE(std::isinf(parse_float_option("-inf")));
    EXPECT_TRUE(std::isnan(parse_float_option("nan")));
}

TEST(Options, RealsBeyondSinglePrecision) {
    // Overflow is out of range; underflow reads as the denormal or zero that
    // it rounds to, like any value within the range of float.
    const float smallest = std::numeric_limits<float>::denorm_min();
    struct Case { const char* text; float value; };
    // 1e-45 rounds to the smallest denormal, about 1.4e-45, while 1e-50 rounds to zero. The minus
    // sign of -1e-50 survives as -0, which signbit checks.
    for (const Case& c : {Case{"1e-45", smallest}, Case{"-1e-45", -smallest}, Case{"1e-40", 1e-40f},
                          Case{"0x1p-149", smallest}, Case{"1e-50", 0.0f}, Case{"-1e-50x", -0.0f},
                          Case{"1e-37", 1e-37f}, Case{"3.4e38", 3.4e38f}}) {
        const float v = parse_float_option(c.text);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
    }
    // 3.5e38 and 2^128 are above the float maximum of about 3.4028e38, while 3.4e38 just fits.
    for (const char* text : {"1e99", "-1e99", "3.5e38", "0x1p128"}) {
        try {
            parse_float_option(text);
            ADD_FAILURE() << text << " accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "stof") << text;
        }
    }
    // An empty string, a blank, a bare exponent, a lone sign and a dot without digits hold no
    // number.
    for (const char* text : {"", " ", "e5", "-", ".x"}) {
        try {
            parse_float_option(text);
            ADD_FAILURE() << "'" << text << "' accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "stof") << text;
        }
    }
}

TEST(Options, ReadOnlyWhenPresent) {
    const OptionMap options{{"winlen", "12"}, {"flag", "False"}};
    int winlen = -1, hop = -1;
    bool flag = true;
    // The target's type selects the parse: int for winlen, bool for flag.
    read_option(options, "winlen", winlen);
    read_option(options, "timestep", hop);
    // flag starts true, so reading false proves the value was written; "False" is not among the
    // true spellings.
    read_option(options, "flag", flag);
    EXPECT_EQ(winlen, 12);
    EXPECT_EQ(hop, -1);
    EXPECT_FALSE(flag);
}

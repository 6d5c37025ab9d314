/*
 * Checks the option parsers. Switches accept only "true", "True" and "1". Whole numbers and reals
 * take the leading number and let the standard conversion errors through with their own text.
 * read_option leaves the target untouched when the key is absent.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/options.h"

TEST(Options, Switches) {
    for (const char* t : {"true", "True", "1"}) EXPECT_TRUE(parse_bool_option(t)) << t;
    // Matching is exact and case-sensitive, so upper case, a leading space or an empty string all
    // read as false.
    for (const char* t : {"TRUE", "false", "0", " true", "yes", ""}) EXPECT_FALSE(parse_bool_option(t)) << t;
}

TEST(Options, WholeNumbersTakeTheLeadingInteger) {
    EXPECT_EQ(parse_int_option("512.0"), 512);
    EXPECT_EQ(parse_int_option("  -7abc"), -7);
    try {
        parse_int_option("abc");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
    try {
        parse_int_option("99999999999");
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "stoi");
    }
}

TEST(Options, Reals) {
    EXPECT_FLOAT_EQ(parse_float_option(" 1.5e2x"), 150.0f);
    EXPECT_THROW(parse_float_option("x"), std::invalid_argument);
    EXPECT_THROW(parse_float_option("1e99"), std::out_of_range);
}

TEST(Options, ReadOnlyWhenPresent) {
    const OptionMap options{{"winlen", "12"}, {"flag", "False"}};
    int winlen = -1, hop = -1;
    bool flag = true;
    read_option(options, "winlen", winlen);
    read_option(options, "timestep", hop);
    read_option(options, "flag", flag);
    EXPECT_EQ(winlen, 12);
    EXPECT_EQ(hop, -1);
    EXPECT_FALSE(flag);
}

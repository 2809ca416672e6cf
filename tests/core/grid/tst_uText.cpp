/*
 * Checks bil::strToInt against a table of texts: decimal with an optional sign after leading
 * spaces, hexadecimal after $, x, X or 0x, and 0 for any text with stray characters, trailing or
 * tab whitespace, or a value outside int32.
 */
#include "elevation/uFMXBILUtils.h"

#include "tests/support/bilTest.h"

#include <gtest/gtest.h>

#include <limits>

TEST(BILStrToInt, ParsesTheProgramsIntegerForms)
{
    const struct
    {
        const char *text;
        int32_t value;
    } cases[] = {
        {"12", 12},
        {"  -7", -7},
        {"+5", 5},
        {"007", 7},
        {"$1F", 31},
        {"x1f", 31},
        {"X10", 16},
        {"0x10", 16},
        {"0XfF", 255},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        // Nothing else parses, and what does not parse is 0.
        {"", 0},
        {"   ", 0},
        {"12a", 0},
        {"1 2", 0},
        {"12 ", 0},
        {"\t5", 0},
        {"0x", 0},
        {"$", 0},
        {"-", 0},
        {"abc", 0},
        {"1.5", 0},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
        {"$G", 0},
        {"--1", 0},
    };
    // Each failure prints the text in quotes, so empty and blank inputs can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(bil::strToInt(QByteArrayView(c.text)), c.value) << '"' << c.text << '"';
}

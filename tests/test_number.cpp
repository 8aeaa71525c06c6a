/*
 * Checks the string-to-integer conversions against a table of accepted spellings and a list of
 * refused ones. Accepted forms are optional leading spaces, a sign, then decimal digits or
 * hexadecimal after $, x, X or 0x. Each result must fit the 32-bit or 64-bit range, and any other
 * input throws ConvertError.
 */
#include <gtest/gtest.h>

#include "platform/number.h"

using plat::ConvertError;
using plat::StrToInt;
using plat::StrToInt64;

TEST(NumberConversion, AcceptsTheConventionsForms)
{
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},          {"7", 7},           {"  12", 12},         {"+5", 5},
        {"-3", -3},        {"   -42", -42},    {"007", 7},           {"$1F", 31},
        {"$1f", 31},       {"x10", 16},        {"X10", 16},          {"0x10", 16},
        {"0XfF", 255},     {"  $A", 10},       {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},            {"$7FFFFFFF", INT32_MAX},
    };
    // The text is streamed after the check so a failure names its case; "-2147483648" and
    // "$7FFFFFFF" pin both ends of the 32-bit range.
    for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(NumberConversion, RefusesEverythingElse)
{
    const char* bad[] = {"",       " ",     "12 ",  "1 2",  "+",     "-",          "$",          "0x",
                         "x",      "1.5",   "1,5",  "abc",  "-$10",  "$G",         "2147483648", "-2147483649",
                         "$80000000", "\t5", "5\t", "++1",  "0x-1",  "99999999999999999999"};
    // Trailing or tab whitespace, a sign before a hexadecimal prefix, a prefix with no digits, and
    // values one past either 32-bit end all throw, as does a decimal string wider than 64 bits.
    for (const char* text : bad) EXPECT_THROW(StrToInt(text), ConvertError) << '"' << text << '"';
}

TEST(NumberConversion, SixtyFourBitsWhereAsked)
{
    EXPECT_EQ(StrToInt64("1099511627775"), 1099511627775LL);
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), ConvertError);
    // The 40-bit value that StrToInt64 accepts is refused by the 32-bit StrToInt.
    EXPECT_THROW(StrToInt("1099511627775"), ConvertError);
}

// A long hexadecimal number carried past 64 bits and came back as a small one (a fuzz
// finding).
TEST(NumberConversion, HexadecimalNumbersBeyondSixtyFourBitsAreRefused)
{
    const char* tooLong[] = {"$10000000000000001", "x10000000000000000", "0x1FFFFFFFFFFFFFFFF",
                             "$8000000000000000", "$FFFFFFFFFFFFFFFFF"};
    for (const char* text : tooLong) {
        EXPECT_THROW(StrToInt64(text), ConvertError) << text;
        EXPECT_THROW(StrToInt(text), ConvertError) << text;
    }
    EXPECT_EQ(StrToInt64("$7FFFFFFFFFFFFFFF"), INT64_MAX);
    EXPECT_EQ(StrToInt64("$0000000000000000001"), 1);
}

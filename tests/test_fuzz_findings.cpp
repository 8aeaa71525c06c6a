// Inputs that the fuzz targets of fuzz/ found to break a reader, kept so the faults stay fixed.
#include <gtest/gtest.h>

#include "editor/KeyDefinitionsFile.h"
#include "platform/number.h"

// A long hexadecimal number carried past 64 bits and came back as a small one.
TEST(FuzzFindings, HexadecimalNumbersBeyondSixtyFourBitsAreRefused)
{
    const char* tooLong[] = {"$10000000000000001", "x10000000000000000", "0x1FFFFFFFFFFFFFFFF",
                             "$8000000000000000", "$FFFFFFFFFFFFFFFFF"};
    for (const char* text : tooLong) {
        EXPECT_THROW(plat::StrToInt64(text), plat::ConvertError) << text;
        EXPECT_THROW(plat::StrToInt(text), plat::ConvertError) << text;
    }
    EXPECT_EQ(plat::StrToInt64("$7FFFFFFFFFFFFFFF"), INT64_MAX);
    EXPECT_EQ(plat::StrToInt64("$0000000000000000001"), 1);
    // In a key-definitions file such an amount is a format error, not an amount of 1 grosz.
    EXPECT_FALSE(ParseKeyDefinitionLine("$237\t3\t0\t$10000000000000001\t0").has_value());
}

/*
 * Checks the amount helpers against tables of inputs. FormatAmount turns a count of grosze into
 * text with a comma before the last two digits, and NormalizeAmount checks typed text and pads it
 * to two decimals. ConvertAmountText reads text back into grosze, refusing anything that does not
 * fit in int64_t.
 */
#include <gtest/gtest.h>

#include "editor/Amount.h"

TEST(Amounts, FormatAmount)
{
    // Each pair is the digit string before and after FormatAmount, which edits it in place: 1234
    // becomes 12,34, and fewer than three digits get a leading 0, as when 7 becomes 0,07.
    const std::pair<std::string, std::string> cases[] = {
        {"", "0,00"},
        {"0", "0,00"},
        {"7", "0,07"},
        {"42", "0,42"},
        {"100", "1,00"},
        {"1234", "12,34"},
        {"99999999900", "999999999,00"},  // shown whole, longer than can be typed
        {"9223372036854775807", "92233720368547758,07"},
        {"-5", "-0,05"},  // negative amounts keep their sign in front
        {"-1234", "-12,34"},
        {"-9223372036854775808", "-92233720368547758,08"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        FormatAmount(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(Amounts, NormalizeAmount)
{
    // out is left empty for refused cases, whose text is compared with the input instead.
    struct Case {
        std::string in;
        bool ok;
        std::string out = {};
    } cases[] = {
        {"12", true, "12,00"},
        {"", true, ",00"},
        {"12.5", true, "12,50"},
        {"12,5", true, "12,50"},
        {",5", true, ",50"},
        {".5", true, ",50"},
        {"12.50", true, "12,50"},
        {",50", true, ",50"},
        {"007", true, "007,00"},
        {"0,00", true, "0,00"},
        {"12,", false},
        {".", false},
        {"1,234", false},
        {"1.2.3", false},
        {"1,2.", false},
        {"!!!", false},
        {"12a", false},
        {" 12", false},
        {"-5", false},
        // Texts the program wrote, longer than can be typed, follow the same rules.
        {"999999999", true, "999999999,00"},
        {"999999999,00", true, "999999999,00"},
        {"1000000,00", true, "1000000,00"},
        {"92233720368547758,07", true, "92233720368547758,07"},
        // An amount that no 64-bit number holds is refused rather than shown as accepted.
        {"92233720368547758,08", false},
        {"99999999999999999999", false},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(NormalizeAmount(text), c.ok) << c.in;
        // A refused text must come back unchanged.
        EXPECT_EQ(text, c.ok ? c.out : c.in) << c.in;
    }
}

TEST(Amounts, CommitConversion)
{
    // Digits past the second after the comma are dropped, not rounded, so 1,239 gives 123; only a
    // comma separates, so 12.5 is refused.
    struct Case {
        std::string text;
        std::optional<int64_t> grosze;
    } cases[] = {
        {"0,53", 53},
        {"12,5", 1250},
        {"12,50", 1250},
        {"1,239", 123},
        {"1,2399999999999999999999", 123},
        {",", 0},
        {",00", 0},
        {",5", 50},
        {"12", 1200},
        {"12,", 1200},
        {"007,00", 700},
        {"999999999,00", 99999999900},
        {"92233720368547758,07", INT64_MAX},
        {"00000000000000000000000000001,00", 100},
        {"92233720368547758,08", std::nullopt},
        {"92233720368547759", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"12.5", std::nullopt},
        {"1,2,3", std::nullopt},
        {"!!!", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"+12", std::nullopt},
        {"-12", std::nullopt},
        {"1e3", std::nullopt},
        {"1,2x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertAmountText(c.text), c.grosze) << c.text;
}

TEST(Amounts, FormattedAmountsConvertBack)
{
    // Each value is formatted, then read back and normalized; INT64_MAX checks that the top of the
    // range survives the round trip.
    for (int64_t grosze : {int64_t(0), int64_t(7), int64_t(1250), int64_t(99999999900), int64_t(1099511627775), INT64_MAX}) {
        std::string text = std::to_string(grosze);
        FormatAmount(text);
        EXPECT_EQ(ConvertAmountText(text), grosze) << text;
        EXPECT_TRUE(NormalizeAmount(text)) << text;
    }
}

/*
 * Parses whole numbers from text into the range of a 32- or 64-bit integer. StrToInt and
 * StrToInt64 both pass the text to Convert with their type's limits. Convert skips leading blanks,
 * then reads either a hexadecimal number after "$", "x" or "0x", or an optionally signed decimal
 * one. A stray character, no digits, or a value beyond the limits throws ConvertError quoting the
 * whole text.
 */
#include "platform/number.h"

#include <limits>
#include <string>


namespace plat {
namespace {

[[noreturn]] void Fail(std::string_view text)
{
    throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Converts within [min, max]; the limits are those of the target type.
int64_t Convert(std::string_view text, int64_t min, int64_t max)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;

    auto rest = text.substr(i);
    size_t hexStart = 0;
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X'))
        hexStart = 1;
    else if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
        hexStart = 2;

    // A hexadecimal number takes no sign and may reach only max: for 32 bits "$7FFFFFFF" passes,
    // while "$80000000" fails on its last digit.
    if (hexStart) {
        auto digits = rest.substr(hexStart);
        if (digits.empty()) Fail(text);
        uint64_t value = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            // Checked before the step, which could carry past 64 bits.
            if (d < 0 || value > (uint64_t(max) - uint64_t(d)) / 16) Fail(text);
            value = value * 16 + uint64_t(d);
        }
        return int64_t(value);
    }

    bool negative = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) Fail(text);
    // Accumulate as a negative number so that the most negative value fits.
    int64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') Fail(text);
        int d = c - '0';
        if (value < (std::numeric_limits<int64_t>::min() + d) / 10) Fail(text);
        value = value * 10 - d;
    }
    if (!negative) {
        // For 32 bits "2147483648" accumulates to -2147483648, below -max, and fails.
        // "-2147483648" is returned as it stands.
        if (value < -max) Fail(text);
        return -value;
    }
    if (value < min) Fail(text);
    return value;
}

}  // namespace

int32_t StrToInt(std::string_view text)
{
    return int32_t(Convert(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t StrToInt64(std::string_view text)
{
    return Convert(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

}  // namespace plat

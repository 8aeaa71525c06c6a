// The one whole-number conversion, against a plain reading of its rules: leading blanks, an
// optional sign and decimal digits, or hexadecimal digits after "$", "x" or "0x", within the range.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "fuzz_support.h"
#include "platform/number.h"

namespace {

using Wide = __int128;

// What both conversions should give for s, or none where they should fail; it is worked out in 128
// bits so that even the int64 bounds are compared without overflow.
std::optional<Wide> Expected(std::string_view s, Wide min, Wide max)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    s.remove_prefix(i);
    // Past 2^70, digits are still checked but no longer added, so v stays far inside 128 bits
    // while already out of every range.
    const Wide cap = Wide(1) << 70;  // beyond every range: no need to go on
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    size_t skip = 0;
    // "$", "x" or "X" alone starts hexadecimal, as does "0x"; "$ff" and "0xFF" both give 255.
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X')) skip = 1;
    else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) skip = 2;
    if (skip) {
        s.remove_prefix(skip);
        if (s.empty()) return std::nullopt;
        Wide v = 0;
        for (char c : s) {
            if (hex(c) < 0) return std::nullopt;
            if (v < cap) v = v * 16 + hex(c);
        }
        // Hexadecimal takes no sign, so only the upper bound applies: "$80000000" fails for int32
        // but passes for int64.
        return v <= max ? std::optional<Wide>(v) : std::nullopt;
    }
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    Wide v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        if (v < cap) v = v * 10 + (c - '0');
    }
    // The sign is applied after the digits, so "-2147483648" fits int32 while "2147483648" does
    // not.
    if (negative) v = -v;
    return v >= min && v <= max ? std::optional<Wide>(v) : std::nullopt;
}

template <typename T, typename F>
void Check(std::string_view text, F convert)
{
    // A ConvertError counts as no value, so the conversion must throw exactly where Expected gives
    // none and otherwise return the same number.
    std::optional<Wide> want = Expected(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    std::optional<Wide> got;
    try {
        got = Wide(convert(text));
    } catch (const plat::ConvertError&) {
    }
    FUZZ_CHECK(got == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Check<int32_t>(text, plat::StrToInt);
    Check<int64_t>(text, plat::StrToInt64);
    return 0;
}

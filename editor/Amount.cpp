/*
 * Moves amounts between whole grosze and comma text: NormalizeAmount turns typed text into złoty
 * digits, a comma and two grosze digits, and keeps the result only if ConvertAmountText, the
 * commit's reader, turns it into a 64-bit grosze count; FormatAmount renders a grosze digit string
 * in that same form.
 */
#include "editor/Amount.h"

#include <algorithm>
#include <limits>

void FormatAmount(std::string& text)
{
    std::string sign;
    std::string digits = text;
    if (!digits.empty() && digits[0] == '-') {
        sign = "-";
        digits.erase(0, 1);
    }
    // Padding to three digits leaves at least one złoty digit before the comma: "7" becomes "007",
    // then "0,07".
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    digits.insert(digits.size() - 2, ",");
    text = sign + digits;
}

bool NormalizeAmount(std::string& text)
{
    size_t separators = 0, at = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' || c == ',') {
            ++separators;
            at = i;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    if (separators > 1) return false;

    std::string result = text;
    if (separators == 0) {
        result += ",00";
    } else if (at + 2 == result.size()) {
        result[at] = ',';
        result += "0";
    } else if (at + 3 == result.size()) {
        result[at] = ',';
    } else {
        return false;
    }
    // Only what the commit can read counts as an amount.
    if (!ConvertAmountText(result)) return false;
    text = result;
    return true;
}

std::optional<int64_t> ConvertAmountText(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    if (std::count(text.begin(), text.end(), ',') > 1) return std::nullopt;
    for (char c : text)
        if (c != ',' && (c < '0' || c > '9')) return std::nullopt;

    size_t comma = text.find(',');
    std::string_view zloty = text.substr(0, comma);
    std::string_view grosze = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);

    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (char c : zloty) {
        int d = c - '0';
        // Checks that value * 10 + d stays within max before computing it.
        if (value > (max - d) / 10) return std::nullopt;
        value = value * 10 + d;
    }
    int64_t cents = 0;
    if (grosze.size() >= 1) cents += (grosze[0] - '0') * 10;
    if (grosze.size() >= 2) cents += grosze[1] - '0';
    if (value > (max - cents) / 100) return std::nullopt;
    return value * 100 + cents;
}

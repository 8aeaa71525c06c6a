#pragma once
// Payment amounts: whole grosze in memory, złoty and grosze with a comma on screen.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The decimal text of a number of grosze becomes złoty, a comma and two grosze digits
// ("" 0,00; "7" 0,07; "1234" 12,34). A leading minus is kept in front: "-5" gives -0,05.
void FormatAmount(std::string& text);

// Rewrites a typed amount as złoty digits, a comma and two grosze digits and gives true; gives
// false and leaves the text as it is when it can't be read as an amount (or doesn't fit).
bool NormalizeAmount(std::string& text);

// Reads an amount text as the commit does: digits with at most one comma, grosze after it
// (further digits dropped). None for any other text and for an amount beyond 64 bits.
std::optional<int64_t> ConvertAmountText(std::string_view text);

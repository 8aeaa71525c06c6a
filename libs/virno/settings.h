#pragma once
// What the library reads before it talks to a register: the header that names the register and
// the line of "KONFIG.TXT" that says how it is reached.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace virno {

// Decimal digits only, nothing else; false for anything else, the empty text included. Values
// beyond 99999 come back as 99999.
bool Digits(std::string_view text, uint32_t& value);

// The register number of a header ("#" and the number, then "#", then "#"): 0 with the number,
// else 10 (too few lines, no number), 11 (no header), 19 (number outside 1 to 99).
uint8_t ReadHeader(const std::vector<std::string>& lines, uint8_t& number);

struct Settings {
    int com = 1;
    uint32_t baud = 9600;
    int mux = 0;
    int channel = 1;
    int timeout = 5;  // tenths of a second
};

// The settings line of the register: 0, or 7 (no settings file), 13 (incomplete line or empty
// file), 14 (no line for the number), 15 (a value out of range), 16 (malformed).
uint8_t FindSettings(uint8_t number, Settings& settings);

}  // namespace virno

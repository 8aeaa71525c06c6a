#pragma once
// The one whole-number conversion of the program: leading blanks, an optional sign and decimal
// digits, or a hexadecimal number after "$", "x" or "0x". Anything else fails with ConvertError.
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace plat {

class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

int32_t StrToInt(std::string_view text);
int64_t StrToInt64(std::string_view text);

}  // namespace plat

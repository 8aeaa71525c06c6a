// ExtractTabField against a plain split of the line at its TABs. The first byte is the field number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "link/libtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    uint8_t n = data[0];
    std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t') fields.emplace_back();
        else fields.back() += c;
    }
    size_t wanted = n == 0 ? 1 : n;
    std::string expected = wanted <= fields.size() ? fields[wanted - 1] : std::string();
    FUZZ_CHECK(ExtractTabField(n, line) == expected);
    return 0;
}

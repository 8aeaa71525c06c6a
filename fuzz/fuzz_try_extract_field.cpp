// TryExtractField against a plain split of the line. The first byte is the field number, the
// second the delimiter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/RegisterLists.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    uint8_t n = data[0];
    char delimiter = char(data[1]);
    std::string_view line(reinterpret_cast<const char*>(data + 2), size - 2);
    // Every delimiter starts a new field, so "a,,b" with "," gives "a", "" and "b", and field 2 is
    // empty.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == delimiter) fields.emplace_back();
        else fields.back() += c;
    }
    bool expectOk = n != 0 && !line.empty() && n <= fields.size() && !fields[n - 1].empty();
    // Starts non-empty so that a failing call is seen to clear it.
    std::string field = "left over";
    bool ok = TryExtractField(line, n, delimiter, field);
    FUZZ_CHECK(ok == expectOk);
    FUZZ_CHECK(field == (expectOk ? fields[n - 1] : std::string()));
    // With a TAB delimiter, the TAB-only variant must agree in both result and text.
    if (delimiter == '\t') {
        std::string tab;
        FUZZ_CHECK(TryExtractTabField(line, n, tab) == ok && tab == field);
    }
    return 0;
}

// The register number read back from the first line of "konfig.txt".
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "link/s_komunik.h"
#include "platform/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("konfig.txt", data, size);
    std::string number = ReadConfigRegisterNo();
    FUZZ_CHECK(number.size() <= 2);
    if (!number.empty()) {
        // The characters right after the first one of the line.
        FUZZ_CHECK(size >= 2 && number[0] == char(data[1]));
        // A second character below "0" ends the number.
        if (number.size() == 2) FUZZ_CHECK(number[1] == char(data[2]) && uint8_t(number[1]) >= uint8_t('0'));
    }
    return 0;
}

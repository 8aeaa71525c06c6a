// The register library's reading of "KONFIG.TXT": the line of the register named in a request.
// The first byte is the register number asked for; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "libs/virno/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    fuzz::WriteFile("KONFIG.TXT", data + 1, size - 1);
    virno::Settings s;
    uint8_t status = virno::FindSettings(data[0], s);
    FUZZ_CHECK(status == 0 || status == 7 || (status >= 13 && status <= 16));
    if (status == 0) {
        FUZZ_CHECK(s.com >= 1 && s.com <= 9);
        FUZZ_CHECK(s.baud == 9600 || s.baud == 19200);
        FUZZ_CHECK(s.mux == 0 || s.mux == 1);
        FUZZ_CHECK(s.channel >= 1 && s.channel <= 4);
        FUZZ_CHECK(s.timeout >= 1 && s.timeout <= 1000);
    }
    return 0;
}

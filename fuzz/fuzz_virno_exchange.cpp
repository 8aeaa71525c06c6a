// The register library's reading of the exchange files the program hands it: the definitions
// file of __ZDefKlaw, the delete list of __KDefKlaw and the request file of the three reads.
// The first byte picks the command; the rest is the file. "KONFIG.TXT" names every register
// number, on a COM port that leads nowhere, so a file that reads well ends in kStatusSendTimeout.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "link/libtext.h"
#include "ground/virno.h"
#include "ground/register_status.h"

namespace {

void WriteSettings()
{
    std::string text;
    for (int n = 1; n <= 99; ++n) text += "$" + std::to_string(n) + "\tcom1:9600:mux0:1\t1\r\n";
    fuzz::WriteFile("KONFIG.TXT", reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;

    static const bool settings = (WriteSettings(), true);
    (void)settings;
    fuzz::WriteFile("input.txt", data + 1, size - 1);
    LibraryBuffer input{}, output{};
    StrToCBuffer("input.txt", input);
    StrToCBuffer("output.txt", output);
    uint8_t status = 0;
    switch (data[0] % 5) {
    case 0: status = __ZDefKlaw(input.data()); break;
    case 1: status = __KDefKlaw(input.data()); break;
    case 2: status = __ODefKlaw(input.data(), output.data()); break;
    case 3: status = __TowarMax(input.data(), output.data()); break;
    case 4: status = __OPlat(input.data(), output.data()); break;
    }
    // No register answers: the file's own problems, or the silent line.
    FUZZ_CHECK(status == 6 || status == 10 || status == 11 || status == 12 || status == 19 || status == kStatusSendTimeout);
    std::remove("output.txt");
    return 0;
}

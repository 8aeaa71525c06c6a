// The payments file reader ("plat.txt" from the register library).
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/KeyModel.h"
#include "editor/RegisterLists.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("plat.txt", data, size);
    const std::string cash = PaymentNames[0], euro = PaymentNames[4];
    ReadPaymentsFile("plat.txt");
    // Only payments 1 to 3 take names from the file.
    FUZZ_CHECK(PaymentNames[0] == cash && PaymentNames[4] == euro);
    for (size_t k = 1; k <= 3; ++k) FUZZ_CHECK(PaymentNames[k].find('\t') == std::string::npos);
    return 0;
}

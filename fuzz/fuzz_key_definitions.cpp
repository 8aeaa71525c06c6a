// The key-definitions file reader: "klawisz.txt" from the register library or a file of the user.
#include <cstddef>
#include <cstdint>

#include "editor/KeyDefinitionsFile.h"
#include "editor/KeyModel.h"
#include "fuzz_support.h"
#include "platform/textfile.h"

namespace {

// What a definition means: its kind and that kind's own fields.
bool SameMeaning(const KeyDefinition& a, const KeyDefinition& b)
{
    if (a.DefinitionKind != b.DefinitionKind) return false;
    switch (a.DefinitionKind) {
    case KindGoods:
        return a.Plu == b.Plu && a.SingleItem == b.SingleItem && a.PriceRequired == b.PriceRequired &&
               a.EndsReceipt == b.EndsReceipt;
    case KindFunction: return a.Number == b.Number;
    case KindPayment: return a.Number == b.Number && a.Amount == b.Amount;
    default: return true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("klawisz.txt", data, size);
    KeyLinesReadResult result;
    try {
        result = ReadKeyDefinitionLines("klawisz.txt");
    } catch (const plat::IOError&) {
        return 0;
    }
    (void)KeyFileFormatMessage(result.BadLine);
    // Whatever was stored is written back as a line that reads again as the same definition.
    for (const KeySlot& slot : TableOrder) {
        const KeyDefinition& d = slot.Definition();
        FUZZ_CHECK(d.DefinitionKind <= KindPayment);
        auto again = ParseKeyDefinitionLine(KeyDefinitionLine(slot));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->Code == slot.KeyCode());
        FUZZ_CHECK(SameMeaning(again->Definition, d));
    }
    return 0;
}

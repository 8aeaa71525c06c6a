// The goods file reader ("towary.txt" from the register library).
#include <cstddef>
#include <cstdint>

#include "editor/KeyModel.h"
#include "editor/RegisterLists.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("towary.txt", data, size);
    // Reset before each read, so nothing from an earlier input carries over; after the read the
    // list must keep its fixed size with entry 0 nameless.
    ResetGoodsList();
    ReadGoodsFile("towary.txt");
    FUZZ_CHECK(GoodsList.size() == GoodsListSize);
    FUZZ_CHECK(GoodsList[0].Name.empty());
    // Every name comes from the input's bytes, so together they cannot be longer than it.
    size_t total = 0;
    for (const PojedynczyTowar& goods : GoodsList) total += goods.Name.size();
    FUZZ_CHECK(total <= size);
    for (const std::string& item : GoodsItems()) (void)item;
    return 0;
}

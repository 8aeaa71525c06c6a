// The caption file reader (*.bm0).
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/CaptionFile.h"
#include "fuzz_support.h"
#include "platform/textfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("captions.bm0", data, size);
    size_t next = 0, total = 0;
    ReadCaptionLines("captions.bm0", [&](size_t index, const std::string& line) {
        FUZZ_CHECK(index == next);  // every box once, in file order
        ++next;
        total += line.size();
    });
    FUZZ_CHECK(next == CaptionBoxCount);
    FUZZ_CHECK(total <= size);

    // The texts read are written and read back unchanged.
    CaptionTexts texts = ReadCaptionTexts("captions.bm0");
    WriteCaptionTexts("again.bmp", texts);
    FUZZ_CHECK(ReadCaptionTexts("again.bm0") == texts);
    return 0;
}

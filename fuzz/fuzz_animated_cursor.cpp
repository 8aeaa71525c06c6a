// The animated-cursor loader ("hourglas.ani"), on Qt's offscreen platform.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "platform/animated_cursor.h"

// The offscreen platform is set before the application object exists, so the loader's Qt calls
// need no display; the static keeps one application alive for every input.
extern "C" void FuzzTargetInitialize(int* argc, char*** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("hourglas.ani", data, size);
    auto cursor = plat::LoadAnimatedCursor("hourglas.ani");
    if (cursor) {
        // A loaded cursor must have at least one frame, one delay per frame, and each delay from 0
        // to one minute in milliseconds.
        FUZZ_CHECK(!cursor->frames.empty());
        FUZZ_CHECK(cursor->frames.size() == cursor->delaysMs.size());
        for (int delay : cursor->delaysMs) FUZZ_CHECK(delay >= 0 && delay <= 60 * 1000);
    }
    return 0;
}

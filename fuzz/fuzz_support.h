#pragma once
// Shared by the fuzz targets. Each runs in a working folder of its own (fuzz_support.cpp enters
// it before the fuzzer starts), where the readers that take a file name get the fuzzer's bytes
// as a real file and no file of the machine is touched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// The fuzzer's bytes as a file of the working folder.
void WriteFile(const char* name, const uint8_t* data, size_t size);

}  // namespace fuzz

// What a target needs before its first input (a Qt application, say); optional.
extern "C" void FuzzTargetInitialize(int* argc, char*** argv) __attribute__((weak));

// A broken expectation: a finding, like a crash.
#define FUZZ_CHECK(condition)                                                                        \
    do {                                                                                             \
        if (!(condition)) {                                                                          \
            std::fprintf(stderr, "%s:%d: expectation failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                            \
        }                                                                                            \
    } while (0)

#pragma once
// The register's raw status numbers as message codes: one table for the program and for the
// register library that reports them.
#include <stdint.h>

#ifdef __cplusplus
constexpr uint8_t MapRegisterStatus(uint8_t status)
{
    uint8_t s = status & 127;
    if (s <= 25) return s;
    if (s <= 30) return uint8_t(s + 75);
    if (s <= 39) return uint8_t(s + 76);
    if (s <= 50) return uint8_t(s + 160);
    if (s == 63) return 211;
    return 255;
}
#endif

#pragma once
// The register's raw status numbers as message codes: one table for the program and for the
// register library that reports them; and the codes of the line's own faults, which the libraries
// return and the program answers to.
#include <stdint.h>

#ifdef __cplusplus
constexpr uint8_t kStatusSendTimeout = 20;     // nothing could be sent: no port, no channel, no taker
constexpr uint8_t kStatusReceiveTimeout = 21;  // no whole answer came back in time
constexpr uint8_t kStatusOtherRegister = 22;   // a register of another number answered
constexpr uint8_t kStatusBadAnswer = 23;       // an answer damaged, of the wrong kind or length
constexpr uint8_t kStatusNak = 24;             // the register took the command for a damaged one
constexpr uint8_t kStatusNotInVersion = 25;    // a command or choice the register's program lacks
constexpr uint8_t kStatusNoAmountRoom = 229;   // no room for the amounts of payment keys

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

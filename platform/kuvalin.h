#pragma once
// The serial-port library: one port at a time, one command-and-answer exchange per call.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// 0: the port is open and set up; anything else: it is not open.
uint8_t InitializePort(uint8_t comPort, uint16_t baud, uint16_t timeout, uint16_t timeout2);
uint8_t UnInitializePort(void);
// Not 0: the multiplexer has switched to the channel (1 to 4).
uint8_t UstawKanal(uint8_t channel);
// 0: the device answered and its answer is in answer (256 bytes); else a status code.
uint8_t RSSequence(uint8_t command, uint8_t arg1, uint8_t arg2, uint8_t answer[256], uint8_t spare[256]);

#ifdef __cplusplus
}
#endif

#pragma once
// The serial-port library: one port at a time, one command-and-answer exchange per call, over our
// line protocol (docs/protocol.md).
//
// COM1 to COM9 are the devices /dev/ttyS0 to /dev/ttyS8; the environment variable DRUVEL_COM<n>
// (an absolute path, e.g. DRUVEL_COM1=/dev/ttyUSB0 or /dev/pts/7) puts another device in the
// place of COM<n>. Time-outs are in tenths of a second.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// InitializePort's statuses other than 0.
#define KUVALIN_BAD_ARGUMENT 1  // port outside 1 to 9, a speed termios does not know, a time-out of 0
#define KUVALIN_CANNOT_OPEN 2   // the device cannot be opened
#define KUVALIN_NOT_SERIAL 3    // the device is no serial line, or it refuses the settings

// Opens COM<comPort> at baud (8 data bits, no parity, one stop bit, raw). timeout bounds the
// wait for the first answer to what is sent, timeout2 the silence while an answer comes in, both
// in tenths of a second. 0: the port is open and set up; anything else: it is not open.
uint8_t InitializePort(uint8_t comPort, uint16_t baud, uint16_t timeout, uint16_t timeout2);
// Closes the port; harmless when none is open. Always 0.
uint8_t UnInitializePort(void);
// Switches the multiplexer on the line to the channel (1 to 4). Not 0 (the channel) when the
// multiplexer has confirmed; 0 when it has not, or no port is open.
uint8_t UstawKanal(uint8_t channel);
// One exchange: the command byte with parameterCount bytes taken from the start of parameters
// (0 for none) goes to the device, and its answer is put into answer (256 bytes, zero-filled
// first). answerLength is the length of the answer expected: an answer of any other length is a
// bad answer (23); 0 takes any length up to 256 bytes. parameters is only read.
// 0: the device answered and its answer is in answer; else a status code of the error texts
// (20, 21 time-outs, 23 bad answer, 24 NAK, 25 command not in this version, the register's own).
uint8_t RSSequence(uint8_t command, uint8_t answerLength, uint8_t parameterCount, uint8_t answer[256], uint8_t parameters[256]);

#ifdef __cplusplus
}
#endif

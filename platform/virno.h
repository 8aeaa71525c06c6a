#pragma once
// The register-command library. Every name and line is a 256-byte zero-terminated buffer; register
// commands block and return a status byte (0 for success, else a code of the error texts).
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint8_t __TowarMax(const char request[256], const char output[256]);
uint8_t __OPlat(const char request[256], const char output[256]);
uint8_t __ODefKlaw(const char request[256], const char output[256]);
uint8_t __ZDefKlaw(const char definitions[256]);
uint8_t __KDefKlaw(const char deleteList[256]);

// Line files: mode 1 opens for writing from the start, replacing an older file of that name.
bool _OtwartoPlik(uint32_t* handleSlot, const char name[256], int32_t mode);
bool _ZapisanoDoPlikuLinie(uint32_t handle, const char line[256]);
void _ZamknieciePliku(uint32_t* handleSlot);

#ifdef __cplusplus
}
#endif

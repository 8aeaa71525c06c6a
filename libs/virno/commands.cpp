// The register commands (filled in with the settings and exchange-file handling).
#include "platform/virno.h"

extern "C" {

uint8_t __TowarMax(const char*, const char*) { return 20; }
uint8_t __OPlat(const char*, const char*) { return 20; }
uint8_t __ODefKlaw(const char*, const char*) { return 20; }
uint8_t __ZDefKlaw(const char*) { return 20; }
uint8_t __KDefKlaw(const char*) { return 20; }

}  // extern "C"

#pragma once
// The register-command library. Every name and line is a 256-byte zero-terminated buffer; names
// are relative to the current folder and found without regard to letter case. Register commands
// block and return a status byte: 0 for success, else a code of the error texts. A command reads
// its file's header ("#" and the register number, "#", "#"), finds the register's line in
// "KONFIG.TXT" and talks to the register over our line protocol (docs/protocol.md, which lists
// every status and its cause). Output files are written whole or not at all; each begins with
// three header lines of the library's own.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Goods names ("$" PLU, TAB, name in code page 852) of every PLU the register holds.
uint8_t __TowarMax(const char request[256], const char output[256]);
// Names of payments 1 to 3 ("$" number, TAB, name).
uint8_t __OPlat(const char request[256], const char output[256]);
// The register's 64 key definitions as lines of a key-definitions file.
uint8_t __ODefKlaw(const char request[256], const char output[256]);
// Programs the keys of a key-definitions file, all or none; 229: no room for payment amounts.
// Writes the report "RAPORT.TXT".
uint8_t __ZDefKlaw(const char definitions[256]);
// Clears the keys of a delete list ("$" and a key code per line), all or none; writes "RAPORT.TXT".
uint8_t __KDefKlaw(const char deleteList[256]);

// Line files: mode 1 (the only one) opens for writing from the start; the file takes the place
// of an older file of that name when it is closed. Each line written becomes one text line
// ending in CR LF; a line holding CR, LF or 0x1A is refused. After a refused or failed line the
// close drops the new file and the old one stays. The close is true when the new file has taken
// its place (synced to the disk), false when it was dropped or could not be put in place.
bool _OtwartoPlik(uint32_t* handleSlot, const char name[256], int32_t mode);
bool _ZapisanoDoPlikuLinie(uint32_t handle, const char line[256]);
bool _ZamknieciePliku(uint32_t* handleSlot);

#ifdef __cplusplus
}
#endif

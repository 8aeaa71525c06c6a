#pragma once
// The text form of all 64 key definitions, shared with the register-command library and the
// user's saved files: a three-line header, then "$" and the key code, TAB, the kind and its fields.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/KeyModel.h"

// Writes the header (with RegisterNoText as it stands) and the 64 slots in table order, every line
// ended by CR LF. Values are written as stored. Failures raise plat::IOError, and a file that was
// there stays as it was. Changes nothing in memory.
void WriteKeyDefinitionsFile(std::string_view fileName);

// One definition line of the file as the writer puts it (without the line end).
std::string KeyDefinitionLine(const KeySlot& slot);

// One parsed definition line: the key code (taken modulo 65536) and the kind with its own fields.
struct ParsedKeyLine {
    uint16_t Code = 0;
    KeyDefinition Definition;
};

// Parses one definition line; none when a field cannot be converted or lies outside its range
// (a kind outside 0..3 included).
std::optional<ParsedKeyLine> ParseKeyDefinitionLine(std::string_view line);

// Stores the kind and that kind's own fields in the slot; the other fields keep what they held.
void StoreKeyDefinition(KeyDefinition& slot, const KeyDefinition& parsed);

struct KeyLinesReadResult {
    bool Complete = true;  // false: a line broke the format and the reading stopped there
    std::string BadLine;   // that line as read (up to plat::MaxTextLine of it)
};

// Replaces the four tables with the file's definitions: every key undefined, then, after three
// lines dropped, every line stored by its code (codes without a slot are skipped). The tables
// change only when the whole file has been read: a file that can't be opened or read
// (plat::IOError) or a line that breaks the format (which ends the reading) leaves them as they
// were. A line longer than the reader keeps breaks the format.
KeyLinesReadResult ReadKeyDefinitionLines(std::string_view fileName);

// The longest line of the format, and so the most of a bad line that its message shows.
inline constexpr size_t MaxShownKeyLine = 253;

// The message for a line that broke the format: the text and the line's first MaxShownKeyLine
// characters.
std::string KeyFileFormatMessage(std::string_view badLine);

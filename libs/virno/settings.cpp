/*
 * Checks the header of a register's lines and finds that register's line in KONFIG.TXT, turning
 * each problem into a status number of settings.h. FindSettings reads the file through ReadLines
 * and picks the line whose $ tag equals the number. ParseLine then splits that line at TAB and
 * colon and checks each piece with Value and Digits.
 */
#include "libs/virno/settings.h"

#include <sys/stat.h>

#include "libs/virno/files.h"
#include "ground/filecase.h"

namespace virno {
namespace {

constexpr uint8_t kNoSettings = 7, kIncomplete = 13, kNoAssociation = 14, kInvalid = 15, kMalformed = 16;

// Always gives at least one part and keeps empty pieces, so "a::b" split at ':' gives "a", "",
// "b".
std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && plat::SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// One number of the settings line, after its word ("com", "mux") if it has one: 0 or a status.
uint8_t Value(std::string_view piece, std::string_view word, uint32_t low, uint32_t high, uint32_t& value)
{
    if (!word.empty()) {
        // A piece that lacks its word counts as missing when empty, else as malformed.
        if (!StartsWithNoCase(piece, word)) return piece.empty() ? kIncomplete : kMalformed;
        piece.remove_prefix(word.size());
    }
    if (piece.empty()) return kIncomplete;
    if (!Digits(piece, value)) return kMalformed;
    return value < low || value > high ? kInvalid : 0;
}

uint8_t ParseLine(std::string_view line, Settings& s)
{
    std::vector<std::string_view> fields = Split(line, '\t');
    // fields[0] is the $ tag, already matched by FindSettings and not looked at here.
    if (fields.size() > 3) return kMalformed;
    if (fields.size() < 3 || fields[1].empty() || fields[2].empty()) return kIncomplete;
    std::vector<std::string_view> link = Split(fields[1], ':');
    if (link.size() > 4) return kMalformed;
    if (link.size() < 4) return kIncomplete;
    uint32_t com = 0, baud = 0, mux = 0, channel = 0, timeout = 0;
    // Malformed pieces are reported before values out of range, whatever their order.
    uint8_t statuses[] = {
        Value(link[0], "com", 1, 9, com),     Value(link[1], "", 0, 99999, baud),
        Value(link[2], "mux", 0, 1, mux),     Value(link[3], "", 1, 4, channel),
        Value(fields[2], "", 1, 1000, timeout),
    };
    // Incomplete ranks between the two, so "com" with no digit wins over a channel of 7.
    for (uint8_t want : {kMalformed, kIncomplete, kInvalid})
        for (uint8_t st : statuses)
            if (st == want) return st;
    // The range check lets any baud up to 99999 through, so this keeps only the two speeds. For
    // example, com2:19200:mux1:3 with time-out 10 stores 2, 19200, 1, 3 and 10.
    if (baud != 9600 && baud != 19200) return kInvalid;
    s.com = int(com);
    s.baud = baud;
    s.mux = int(mux);
    s.channel = int(channel);
    s.timeout = int(timeout);
    return 0;
}

}  // namespace

bool Digits(std::string_view text, uint32_t& value)
{
    if (text.empty()) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint32_t(c - '0');
        // Clamping at each step keeps value*10+9 within 32 bits; "123456" gives 99999.
        if (value > 99999) value = 99999;
    }
    return true;
}

uint8_t ReadHeader(const std::vector<std::string>& lines, uint8_t& number)
{
    if (lines.empty()) return 10;
    for (size_t i = 0; i < lines.size() && i < 3; ++i)
        if (lines[i].empty() || lines[i][0] != '#') return 11;
    if (lines.size() < 3 || lines[0].size() == 1) return 10;
    uint32_t value = 0;
    if (!Digits(std::string_view(lines[0]).substr(1), value)) return 11;
    if (value < 1 || value > 99) return 19;
    number = uint8_t(value);
    return 0;
}

uint8_t FindSettings(uint8_t number, Settings& settings)
{
    std::string path = ResolveName("KONFIG.TXT");
    std::vector<std::string> lines;
    switch (ReadLines(path, lines, 1024)) {
    case ReadResult::Ok: break;
    case ReadResult::CannotOpen: return kNoSettings;
    case ReadResult::TooLong: return kMalformed;
    }
    bool any = false;
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        any = true;
        // The first non-empty line that is malformed ends the search, even when the wanted line
        // comes after it.
        if (line[0] != '$') return kMalformed;
        // The tag runs from after the $ to the first TAB, or to the end of the line. "$12" TAB
        // "com1…" gives "12", and "$005" matches number 5.
        std::string_view tag = std::string_view(line).substr(1, line.find('\t') == std::string::npos ? std::string::npos : line.find('\t') - 1);
        uint32_t value = 0;
        if (!Digits(tag, value)) return tag.empty() ? kIncomplete : kMalformed;
        if (value == number) return ParseLine(line, settings);
    }
    return any ? kNoAssociation : kIncomplete;
}

}  // namespace virno

/*
 * Copies text into the library's fixed buffers and picks fields out of TAB-separated lines.
 */
#include "link/libtext.h"

#include <algorithm>
#include <cstring>

BoundedText<2> RegisterNoText;

void StrToCBuffer(std::string_view text, LibraryBuffer& buffer)
{
    size_t n = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), n);
    // Every byte after the text is zeroed, so a 300-byte text leaves 255 bytes and one zero.
    std::fill(buffer.begin() + long(n), buffer.end(), '\0');
}

std::string ExtractTabField(uint8_t n, std::string_view line)
{
    unsigned wanted = n == 0 ? 1 : n;
    size_t pos = 0;
    // Skips n-1 TABs, so field 3 of "a" TAB "b" TAB "c" is "c".
    for (unsigned field = 1; field < wanted; ++field) {
        size_t tab = line.find('\t', pos);
        if (tab == std::string_view::npos) return {};
        pos = tab + 1;
    }
    size_t end = line.find('\t', pos);
    return std::string(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

#pragma once
// How text crosses to the register-command library: 256-byte zero-terminated buffers, TAB fields,
// and the register number that ties a request to its line of the settings file.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

using LibraryBuffer = std::array<char, 256>;

// The text's bytes and a zero byte. A text longer than 255 characters keeps its first 255.
void StrToCBuffer(std::string_view text, LibraryBuffer& buffer);

// Field n (counted from 1; 0 counts as 1) of a TAB-separated line; empty when missing or empty.
// The whole line is looked at, whatever its length.
std::string ExtractTabField(uint8_t n, std::string_view line);

// A text that keeps at most N characters of whatever is stored in it.
template <size_t N>
class BoundedText {
public:
    BoundedText& operator=(std::string_view text)
    {
        text_ = std::string(text.substr(0, N));
        return *this;
    }
    operator const std::string&() const { return text_; }
    const std::string& str() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

// The register's number as one or two characters; empty at start.
extern BoundedText<2> RegisterNoText;

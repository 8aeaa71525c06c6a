#pragma once
// Files as the library handles them: names from 256-byte buffers, found without regard to letter
// case, output written whole by the platform's one way of replacing a file (links, mode, owner and
// hard links kept, ground/file_replace.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/file_replace.h"

namespace virno {

// The text of a zero-terminated buffer of 256 bytes (never read past its end).
std::string BufferText(const char* buffer);

// The name of an existing entry of the current folder that differs only in letter case, else
// the name itself.
std::string ResolveName(const std::string& name);

// Text lines by the program's rules: a line ends at CR (an LF right after it belongs to the line
// end), a 0x1A byte ends the file. Anything but a regular file cannot be opened; lines longer
// than maxLine and files larger than kMaxInputFile make the read fail.
enum class ReadResult : uint8_t { Ok, CannotOpen, TooLong };
// Far beyond any exchange or settings file.
inline constexpr size_t kMaxInputFile = 16 * 1024 * 1024;
ReadResult ReadLines(const std::string& path, std::vector<std::string>& lines, size_t maxLine = 4096);

// Writes lines with CR LF whole or not at all: false when the file cannot be created (open),
// or cannot be written or put in place (write).
enum class WriteResult : uint8_t { Ok, CannotOpen, CannotWrite };

class OutputFile {
public:
    explicit OutputFile(const std::string& name);  // name as given; found without regard to case
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Opened() const { return opened_; }
    void Line(std::string_view text);
    // Puts the file in place; on failure the old file stays as it was.
    WriteResult Commit();

private:
    plat::FileReplace file_;
    std::string pending_;
    bool opened_ = false, failed_ = false;
};

}  // namespace virno

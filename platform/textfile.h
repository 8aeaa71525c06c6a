#pragma once
// Text files as the program reads and writes them: writers end lines with CR LF; readers end a
// line at CR (one LF right after it belongs to the line end, a lone LF stays in the line), stop
// at a 0x1A byte and give empty lines past the end. Failures raise IOError.
//
// Only regular files are read (a pipe or a device is an IOError, so nothing blocks or reads
// without end), and every file is written whole by the platform's one way of replacing a file
// (ground/file_replace.h), so a failure part way leaves the old file as it was (a file rewritten
// in place: as long as its room could be had).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ground/file_replace.h"

namespace plat {

class IOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Far beyond any file the program reads or writes; a larger input is refused.
inline constexpr size_t MaxTextFileSize = 16 * 1024 * 1024;
// The most of one line a reader keeps, far beyond the lines of any format of the program.
inline constexpr size_t MaxTextLine = 4096;

// Opens a regular file of at most maxSize bytes for reading, without waiting on a named pipe: the
// descriptor, ready for reads that wait. IOError when it cannot be opened, is not a regular file
// or is larger.
int OpenRegularFile(std::string_view name, uint64_t maxSize);

class TextReader {
public:
    // name: program text, relative to the current folder. IOError when it cannot be opened, is not
    // a regular file or is larger than MaxTextFileSize.
    explicit TextReader(std::string_view name, size_t maxLine = MaxTextLine);
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // The next line, of which at most maxLine bytes are kept; the rest of it is read and dropped.
    std::string ReadLine();
    // The last line read was longer than what was kept of it.
    bool LineCut() const { return cut_; }
    bool Eof();
    void Close();  // failures to close a read file are of no consequence and are ignored

private:
    int Next();
    void Unget(int c);

    std::FILE* file_ = nullptr;
    std::string name_;
    size_t maxLine_;
    size_t read_ = 0;
    bool ended_ = false;
    bool cut_ = false;
    int pending_ = -1;
};

// A file that takes the place of its target only when it has been written whole. A bare name
// replaces the entry of the current folder that differs only in letter case; an existing target
// must be a regular file that may be written. Links, mode, owner and hard links are kept as
// FileReplace keeps them.
class WholeFile {
public:
    explicit WholeFile(std::string_view name);  // IOError when it cannot be created
    ~WholeFile();                               // without Commit the target stays as it was
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    void Write(std::string_view bytes);
    // Writes out, syncs and puts the file in place; IOError (the target unchanged) on failure.
    void Commit();

private:
    void Flush();

    FileReplace file_;
    std::string name_;
    std::string pending_;
};

// The whole content of a file, written as WholeFile does.
void WriteWholeFile(std::string_view name, std::string_view bytes);

class TextWriter {
public:
    // Creates the file or replaces an existing one once closed; until then the old one stays.
    explicit TextWriter(std::string_view name);
    ~TextWriter() = default;  // not closed: nothing is written
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void WriteLine(std::string_view line);
    void Close();

private:
    WholeFile file_;
    bool closed_ = false;
    std::string name_;
};

bool FileExists(std::string_view name);
bool DeleteFile(std::string_view name);  // true when the file is gone afterwards because of this call

}  // namespace plat

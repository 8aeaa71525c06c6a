#pragma once
// Text files as the program reads and writes them: writers end lines with CR LF; readers end a
// line at CR (one LF right after it belongs to the line end, a lone LF stays in the line), stop
// at a 0x1A byte and give empty lines past the end. Failures raise IOError.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace plat {

class IOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TextReader {
public:
    explicit TextReader(std::string_view name);  // name: program text, relative to the current folder
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    std::string ReadLine();
    bool Eof();
    void Close();  // failures to close a read file are of no consequence and are ignored

private:
    int Next();
    void Unget(int c);

    std::FILE* file_ = nullptr;
    std::string name_;
    bool ended_ = false;
    int pending_ = -1;
};

class TextWriter {
public:
    explicit TextWriter(std::string_view name);  // creates the file or empties an existing one
    ~TextWriter();
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;

    void WriteLine(std::string_view line);
    void Close();

private:
    std::FILE* file_ = nullptr;
    std::string name_;
};

bool FileExists(std::string_view name);
bool DeleteFile(std::string_view name);  // true when the file is gone afterwards because of this call

}  // namespace plat

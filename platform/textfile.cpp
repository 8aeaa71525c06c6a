#include "platform/textfile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace plat {
namespace {

[[noreturn]] void Raise(const char* what, const std::string& name, int err)
{
    throw IOError(std::string(what) + " \"" + name + "\": " + std::strerror(err));
}

}  // namespace

TextReader::TextReader(std::string_view name) : name_(name)
{
    std::string path = ToLocalPath(name);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Raise("Cannot open file", name_, EISDIR);
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) Raise("Cannot open file", name_, errno);
}

TextReader::~TextReader()
{
    Close();
}

int TextReader::Next()
{
    if (pending_ >= 0) {
        int c = pending_;
        pending_ = -1;
        return c;
    }
    if (ended_ || !file_) return EOF;
    int c = std::fgetc(file_);
    if (c == EOF) {
        if (std::ferror(file_)) Raise("Cannot read file", name_, errno ? errno : EIO);
        ended_ = true;
    } else if (c == 0x1A) {
        ended_ = true;
        return EOF;
    }
    return c;
}

void TextReader::Unget(int c)
{
    pending_ = c;
}

std::string TextReader::ReadLine()
{
    std::string line;
    for (;;) {
        int c = Next();
        if (c == EOF) return line;
        if (c == '\r') {
            int after = Next();
            if (after != '\n' && after != EOF) Unget(after);
            return line;
        }
        line.push_back(char(c));
    }
}

bool TextReader::Eof()
{
    int c = Next();
    if (c == EOF) return true;
    Unget(c);
    return false;
}

void TextReader::Close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
    ended_ = true;
    pending_ = -1;
}

TextWriter::TextWriter(std::string_view name) : name_(name)
{
    file_ = std::fopen(ToLocalPath(name).c_str(), "wb");
    if (!file_) Raise("Cannot create file", name_, errno);
}

TextWriter::~TextWriter()
{
    if (file_) std::fclose(file_);
}

void TextWriter::WriteLine(std::string_view line)
{
    if (!file_) Raise("File not open", name_, EBADF);
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fwrite("\r\n", 1, 2, file_) != 2)
        Raise("Cannot write file", name_, errno ? errno : EIO);
}

void TextWriter::Close()
{
    if (!file_) return;
    std::FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) Raise("Cannot write file", name_, errno ? errno : EIO);
}

bool FileExists(std::string_view name)
{
    struct stat st {};
    return ::stat(ToLocalPath(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(std::string_view name)
{
    return ::unlink(ToLocalPath(name).c_str()) == 0;
}

}  // namespace plat

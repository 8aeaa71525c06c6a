/*
 * Reads CR-ended text files and writes files whole, raising IOError as 'what "name": reason'.
 * OpenRegularFile opens a file read-only and accepts only a regular file within a size bound.
 * TextReader reads it byte by byte with one byte of pushback, stops at 0x1A or the file's end, and
 * splits lines at CR. WholeFile gathers writes into 64 KiB pieces for its file_ member and puts
 * the file in place on Commit. TextWriter adds CR LF to each line over a WholeFile.
 */
#include "platform/textfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text.h"

namespace plat {
namespace {

[[noreturn]] void Raise(const char* what, const std::string& name, const char* reason)
{
    throw IOError(std::string(what) + " \"" + name + "\": " + reason);
}

constexpr const char* kNotRegular = "Not a regular file";

[[noreturn]] void Raise(const char* what, const std::string& name, int err)
{
    // This code gets its own text instead of a system reason.
    if (err == kNotRegularFile) Raise(what, name, kNotRegular);
    Raise(what, name, SystemErrorText(err).c_str());
}

}  // namespace

int OpenRegularFile(std::string_view name, uint64_t maxSize)
{
    // The name as given goes into messages, while the open uses the local path.
    const std::string shown(name);
    // Without O_NONBLOCK the open of a named pipe would wait for a writer.
    int fd = ::open(ToLocalPath(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Raise("Cannot open file", shown, errno);
    struct stat st {};
    int err = 0;
    const char* reason = nullptr;
    // Each check sets either an error code or a reason; only a file that passes them all is
    // returned open.
    if (::fstat(fd, &st) != 0) {
        err = errno;
    } else if (S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        reason = kNotRegular;
    } else if (uint64_t(st.st_size) > maxSize) {
        err = EFBIG;
    } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        err = errno;
    } else {
        return fd;
    }
    ::close(fd);
    if (reason) Raise("Cannot open file", shown, reason);
    // EIO when no error code was recorded.
    Raise("Cannot open file", shown, err ? err : EIO);
}

TextReader::TextReader(std::string_view name, size_t maxLine) : name_(name), maxLine_(maxLine)
{
    int fd = OpenRegularFile(name, MaxTextFileSize);
    // On success the FILE takes over the descriptor; on failure it is closed here.
    file_ = ::fdopen(fd, "rb");
    if (!file_) {
        int err = errno;
        ::close(fd);
        Raise("Cannot open file", name_, err);
    }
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
    // End of input with the error flag set is a read error, and EIO is used when errno is zero.
    if (c == EOF) {
        if (std::ferror(file_)) Raise("Cannot read file", name_, errno ? errno : EIO);
        ended_ = true;
    } else if (c == 0x1A) {
        ended_ = true;
        return EOF;
    } else if (++read_ > MaxTextFileSize) {
        // A file that grew past the bound while it was read.
        Raise("Cannot read file", name_, EFBIG);
    }
    return c;
}

void TextReader::Unget(int c)
{
    pending_ = c;
}

// A CR ends a line and CR LF counts as one end, while a lone LF stays in the line. With maxLine_
// 3, "abcdef\r" gives "abc" and sets cut_.
std::string TextReader::ReadLine()
{
    std::string line;
    cut_ = false;
    for (;;) {
        int c = Next();
        if (c == EOF) return line;
        if (c == '\r') {
            int after = Next();
            // A byte after a lone CR is pushed back to begin the next line.
            if (after != '\n' && after != EOF) Unget(after);
            return line;
        }
        if (line.size() < maxLine_)
            line.push_back(char(c));
        else
            cut_ = true;
    }
}

bool TextReader::Eof()
{
    // Reads one byte ahead and pushes it back.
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

WholeFile::WholeFile(std::string_view name) : name_(name)
{
    // A name that cannot be created fails here, before anything is written.
    if (int err = file_.Open(ToLocalPath(name))) Raise("Cannot create file", name_, err);
}

WholeFile::~WholeFile() = default;

void WholeFile::Flush()
{
    int err = file_.Write(pending_);
    // pending_ is emptied even when the write fails.
    pending_.clear();
    if (err) Raise("Cannot write file", name_, err);
}

void WholeFile::Write(std::string_view bytes)
{
    constexpr size_t Piece = 64 * 1024;
    if (!file_.IsOpen()) Raise("File not open", name_, EBADF);
    // A piece that large goes out as it is, without a copy, when nothing waits before it.
    if (pending_.empty() && bytes.size() >= Piece) {
        if (int err = file_.Write(bytes)) Raise("Cannot write file", name_, err);
        return;
    }
    pending_.append(bytes);
    if (pending_.size() >= Piece) Flush();
}

void WholeFile::Commit()
{
    if (!file_.IsOpen()) Raise("File not open", name_, EBADF);
    // The last bytes reach the file before it takes its target's place.
    Flush();
    if (int err = file_.Commit()) Raise("Cannot write file", name_, err);
}

void WriteWholeFile(std::string_view name, std::string_view bytes)
{
    WholeFile file(name);
    file.Write(bytes);
    file.Commit();
}

TextWriter::TextWriter(std::string_view name) : file_(name), name_(name) {}

void TextWriter::WriteLine(std::string_view line)
{
    if (closed_) Raise("File not open", name_, EBADF);
    file_.Write(line);
    file_.Write("\r\n");
}

void TextWriter::Close()
{
    if (closed_) return;
    // closed_ is set first, so a second Close does not retry a failed Commit.
    closed_ = true;
    file_.Commit();
}

bool FileExists(std::string_view name)
{
    struct stat st {};
    // Anything but a folder counts, and stat follows links.
    return ::stat(ToLocalPath(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(std::string_view name)
{
    return ::unlink(ToLocalPath(name).c_str()) == 0;
}

}  // namespace plat

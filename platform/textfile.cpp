#include "platform/textfile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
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

[[noreturn]] void Raise(const char* what, const std::string& name, int err)
{
    Raise(what, name, std::strerror(err));
}

constexpr const char* kNotRegular = "Not a regular file";

// The folder part of a path with its slash, and the name after it.
std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

int OpenRegularFile(std::string_view name, uint64_t maxSize)
{
    const std::string shown(name);
    // Without O_NONBLOCK the open of a named pipe would wait for a writer.
    int fd = ::open(ToLocalPath(name).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Raise("Cannot open file", shown, errno);
    struct stat st {};
    int err = 0;
    const char* reason = nullptr;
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
    Raise("Cannot open file", shown, err ? err : EIO);
}

TextReader::TextReader(std::string_view name, size_t maxLine) : name_(name), maxLine_(maxLine)
{
    int fd = OpenRegularFile(name, MaxTextFileSize);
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

std::string TextReader::ReadLine()
{
    std::string line;
    cut_ = false;
    for (;;) {
        int c = Next();
        if (c == EOF) return line;
        if (c == '\r') {
            int after = Next();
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

WholeFile::WholeFile(std::string_view name) : name_(name), path_(ToLocalPath(name))
{
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link stays a link: the file it leads to is the one replaced.
        if (char* real = ::realpath(path_.c_str(), nullptr)) {
            path_ = real;
            std::free(real);
        }
    }
    mode_t mode = 0666;
    bool exists = ::stat(path_.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) Raise("Cannot create file", name_, EISDIR);
        if (!S_ISREG(st.st_mode)) Raise("Cannot create file", name_, kNotRegular);
        // A file that may not be written is not replaced either.
        if (::access(path_.c_str(), W_OK) != 0) Raise("Cannot create file", name_, errno);
        mode = st.st_mode & 07777;
    }
    static std::atomic<unsigned> counter{0};
    const std::string folder = FolderOf(path_);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = folder + ".druvel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) Raise("Cannot create file", name_, errno);
    if (exists && ::fchmod(fd_, mode) != 0) {
        int err = errno;
        Discard();
        Raise("Cannot create file", name_, err);
    }
}

WholeFile::~WholeFile()
{
    Discard();
}

void WholeFile::Discard()
{
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_.c_str());
    fd_ = -1;
}

void WholeFile::Flush()
{
    size_t done = 0;
    while (done < pending_.size()) {
        ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            Discard();
            Raise("Cannot write file", name_, err);
        }
        done += size_t(n);
    }
    pending_.clear();
}

void WholeFile::Write(std::string_view bytes)
{
    if (fd_ < 0) Raise("File not open", name_, EBADF);
    pending_.append(bytes);
    if (pending_.size() >= 64 * 1024) Flush();
}

void WholeFile::Commit()
{
    if (fd_ < 0) Raise("File not open", name_, EBADF);
    Flush();
    int fd = fd_;
    fd_ = -1;
    int err = 0;
    if (::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(temp_.c_str());
        Raise("Cannot write file", name_, err);
    }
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
    closed_ = true;
    file_.Commit();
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

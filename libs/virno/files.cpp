#include "libs/virno/files.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/filecase.h"

namespace virno {

std::string BufferText(const char* buffer)
{
    return std::string(buffer, ::strnlen(buffer, 256));
}

std::string ResolveName(const std::string& name)
{
    return plat::ResolveNameCase(name);
}

int CreateTemp(const std::string& path, std::string& temp)
{
    static std::atomic<unsigned> counter{0};
    std::string dir, base = path;
    if (size_t slash = path.rfind('/'); slash != std::string::npos) {
        dir = path.substr(0, slash + 1);
        base = path.substr(slash + 1);
    }
    if (base.empty()) return -1;
    // Only a regular file is replaced: a device, a pipe or a folder of that name is left alone.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = dir + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool WriteAll(int fd, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool FinishTemp(int fd, const std::string& temp, const std::string& path, bool keep)
{
    bool ok = keep && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

ReadResult ReadLines(const std::string& path, std::vector<std::string>& lines, size_t maxLine)
{
    lines.clear();
    // Only a regular file is read; O_NONBLOCK keeps the open of a named pipe from waiting.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ReadResult::CannotOpen;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return ReadResult::CannotOpen;
    }
    if (uint64_t(st.st_size) > kMaxInputFile) {
        ::close(fd);
        return ReadResult::TooLong;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return ReadResult::CannotOpen;
    }
    std::string line;
    bool any = false;
    size_t total = 0;
    ReadResult result = ReadResult::Ok;
    for (;;) {
        int c = std::fgetc(f);
        if (c == EOF || c == 0x1A) break;
        if (++total > kMaxInputFile) {  // grew past the bound while it was read
            result = ReadResult::TooLong;
            break;
        }
        any = true;
        if (c == '\r') {
            int next = std::fgetc(f);
            if (next != '\n' && next != EOF) std::ungetc(next, f);
            lines.push_back(std::move(line));
            line.clear();
            any = false;
            continue;
        }
        if (line.size() >= maxLine) {
            result = ReadResult::TooLong;
            break;
        }
        line.push_back(char(c));
    }
    if (std::ferror(f)) result = ReadResult::CannotOpen;
    if (any && result == ReadResult::Ok) lines.push_back(std::move(line));
    std::fclose(f);
    return result;
}

OutputFile::OutputFile(const std::string& name)
{
    path_ = ResolveName(name);
    fd_ = CreateTemp(path_, temp_);
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0) FinishTemp(fd_, temp_, path_, false);
}

void OutputFile::Line(std::string_view text)
{
    pending_.append(text);
    pending_ += "\r\n";
    if (pending_.size() >= 8192) {
        if (!WriteAll(fd_, pending_)) failed_ = true;
        pending_.clear();
    }
}

WriteResult OutputFile::Commit()
{
    if (fd_ < 0) return WriteResult::CannotOpen;
    if (!pending_.empty() && !WriteAll(fd_, pending_)) failed_ = true;
    pending_.clear();
    int fd = fd_;
    fd_ = -1;
    return FinishTemp(fd, temp_, path_, !failed_) ? WriteResult::Ok : WriteResult::CannotWrite;
}

}  // namespace virno

/*
 * Reads text files into lines by the library's line rules, and writes output files whole through
 * plat::FileReplace. OutputFile gathers lines, hands them to its FileReplace in chunks, and only
 * Commit puts the new file in place.
 */
#include "libs/virno/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ground/filecase.h"

namespace virno {

std::string BufferText(const char* buffer)
{
    // strnlen stops at 256, so a buffer with no zero byte gives all 256 bytes.
    return std::string(buffer, ::strnlen(buffer, 256));
}

std::string ResolveName(const std::string& name)
{
    return plat::ResolveNameCase(name);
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
        // CR ends the line; an LF right after it is swallowed and any other byte is put back. An
        // LF alone stays in the line as text, so "ab" CR LF "cd" LF "x" gives "ab" and "cd" LF
        // "x".
        if (c == '\r') {
            int next = std::fgetc(f);
            if (next != '\n' && next != EOF) std::ungetc(next, f);
            lines.push_back(std::move(line));
            line.clear();
            any = false;
            continue;
        }
        // A line may hold exactly maxLine bytes; one more fails the read, and the lines already
        // pushed stay in lines.
        if (line.size() >= maxLine) {
            result = ReadResult::TooLong;
            break;
        }
        line.push_back(char(c));
    }
    if (std::ferror(f)) result = ReadResult::CannotOpen;
    // A last line with no CR is kept only when the read succeeded; any is false right after a CR,
    // so no empty line is added.
    if (any && result == ReadResult::Ok) lines.push_back(std::move(line));
    std::fclose(f);
    return result;
}

OutputFile::OutputFile(const std::string& name)
{
    opened_ = file_.Open(ResolveName(name)) == 0;
}

OutputFile::~OutputFile() = default;  // not committed: the old file stays

void OutputFile::Line(std::string_view text)
{
    if (!opened_) return;
    pending_.append(text);
    pending_ += "\r\n";
    // Once 8192 bytes are pending they go to the file. After a failed write, later chunks are
    // dropped unwritten and Commit reports the failure.
    if (pending_.size() >= 8192) {
        if (!failed_ && file_.Write(pending_) != 0) failed_ = true;
        pending_.clear();
    }
}

WriteResult OutputFile::Commit()
{
    if (!opened_) return WriteResult::CannotOpen;
    // Commit works once: with opened_ false, a later Line does nothing and a later Commit gives
    // CannotOpen.
    opened_ = false;
    if (!failed_ && !pending_.empty() && file_.Write(pending_) != 0) failed_ = true;
    pending_.clear();
    if (failed_) {
        file_.Discard();
        return WriteResult::CannotWrite;
    }
    return file_.Commit() == 0 ? WriteResult::Ok : WriteResult::CannotWrite;
}

}  // namespace virno

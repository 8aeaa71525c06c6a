#pragma once
// Work that might hang, eat memory or be cut short by a file size limit, run in a child process
// that cannot outlive its deadline nor take the test process down with it.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The child's exit code (body's result), or nothing when it hung past its alarm of `seconds`,
// crashed or ran out of memory (it may take 1 GiB of address space beyond what it starts with).
// fileSize sets RLIMIT_FSIZE, with SIGXFSZ ignored so that writes beyond it fail instead.
inline std::optional<int> RunInChild(const std::function<int()>& body, unsigned seconds = 10,
                                     std::optional<rlim_t> fileSize = std::nullopt)
{
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::alarm(seconds);
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        if (pages > 0) {
            rlimit memory{rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(1) << 30), RLIM_INFINITY};
            memory.rlim_max = memory.rlim_cur;
            ::setrlimit(RLIMIT_AS, &memory);
        }
        if (fileSize) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit size{*fileSize, *fileSize};
            ::setrlimit(RLIMIT_FSIZE, &size);
        }
        int code = 100;
        try {
            code = body();
        } catch (...) {
            code = 101;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return std::nullopt;
}

// Files of this process cannot grow beyond a size while the object lives (a full disk, played),
// and writes beyond it fail instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, handler_);
    }

private:
    rlimit saved_{};
    void (*handler_)(int);
};

// A named pipe at path, for readers that must not wait on it.
inline bool MakeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}

#include "platform/file_replace.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {
namespace {

// Far beyond any chain of links a user makes; a loop ends here.
constexpr int kMaxLinks = 40;
constexpr std::string_view kTempPrefix = ".druvel-";
constexpr std::string_view kTempSuffix = ".tmp";

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ".druvel-", the process id and a counter joined by "-", ".tmp".
bool IsTempName(std::string_view name)
{
    if (name.size() <= kTempPrefix.size() + kTempSuffix.size()) return false;
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
    for (char c : name.substr(kTempPrefix.size(), name.size() - kTempPrefix.size() - kTempSuffix.size()))
        if ((c < '0' || c > '9') && c != '-') return false;
    return true;
}

// The file that path leads to through its links, and whether it exists (st filled then). A link
// that leads nowhere gives the name where it points; a relative link counts from its own folder.
int FollowLinks(std::string path, std::string& file, struct stat& st, bool& exists)
{
    for (int depth = 0; depth <= kMaxLinks; ++depth) {
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            exists = false;
            file = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            file = path;
            return 0;
        }
        std::string to(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        for (;;) {
            ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
            if (n < 0) return errno;
            if (size_t(n) < to.size()) {
                to.resize(size_t(n));
                break;
            }
            to.resize(to.size() * 2);  // grew since lstat
        }
        if (to.empty()) return ENOENT;
        path = to[0] == '/' ? to : FolderOf(path) + to;
    }
    return ELOOP;
}

// Removes the temporary files of saves that died in folder: a living save holds a lock on its
// own, so only an unlocked one goes. What cannot be opened (another user's) stays.
void RemoveDeadTemps(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name)) continue;
        struct stat named {};
        if (::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dfd, entry->d_name, O_RDONLY | flags);
        if (fd < 0 && errno == EACCES) fd = ::openat(dfd, entry->d_name, O_WRONLY | flags);
        if (fd < 0) continue;
        struct stat opened {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino)
            ::unlinkat(dfd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file in folder, locked for as long as it is open: its descriptor, or -errno.
int CreateTemp(const std::string& folder, mode_t mode, std::string& name)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + std::string(kTempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
               std::string(kTempSuffix);
        int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -errno;
        }
        // Another save's clean-up may have opened it before the lock: it removes what it locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        // Where the file system has no locks, no clean-up can lock it either and it stays.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        return fd;
    }
    return -EEXIST;
}

int WriteAll(int fd, const char* data, size_t size, off_t offset = -1)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = offset < 0 ? ::write(fd, data + done, size - done)
                               : ::pwrite(fd, data + done, size - done, offset + off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

}  // namespace

FileReplace::~FileReplace()
{
    Discard();
}

void FileReplace::Discard()
{
    if (tempFd_ >= 0) {
        ::unlink(temp_.c_str());  // before the lock goes with the close
        ::close(tempFd_);
        tempFd_ = -1;
    }
    if (targetFd_ >= 0) {
        ::close(targetFd_);
        targetFd_ = -1;
    }
    pending_.clear();
}

int FileReplace::Open(const std::string& path)
{
    Discard();
    if (path.empty()) return ENOENT;
    struct stat old {};
    bool exists = false;
    if (int err = FollowLinks(path, target_, old, exists)) return err;
    if (exists) {
        if (S_ISDIR(old.st_mode)) return EISDIR;
        if (!S_ISREG(old.st_mode)) return kNotRegularFile;
        // What the saver may not write is not replaced either. Asked without opening it, so that
        // a file that is replaced sees no write of its own (watchers of the file see one change).
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    }
    const std::string folder = FolderOf(target_);
    RemoveDeadTemps(folder);
    // A file of several names keeps them all only when it is rewritten itself.
    if (exists && old.st_nlink > 1) return OpenInPlace();

    int fd = CreateTemp(folder, exists ? 0600 : 0666, temp_);
    if (fd < 0) {
        // A folder where no file can be made: the file itself may still be written.
        if (exists && (fd == -EACCES || fd == -EPERM)) return OpenInPlace();
        Discard();
        return -fd;
    }
    tempFd_ = fd;
    struct stat made {};
    if (::fstat(tempFd_, &made) != 0) {
        int err = errno;
        Discard();
        return err;
    }
    if (!exists) {
        // A new file gets what the folder and the umask give a new file; owner-only until done.
        mode_ = made.st_mode & 07777;
        if (::fchmod(tempFd_, 0600) != 0) {
            int err = errno;
            Discard();
            return err;
        }
        return 0;
    }
    mode_ = old.st_mode & 07777;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid) {
        if (::fchown(tempFd_, made.st_uid != old.st_uid ? old.st_uid : uid_t(-1),
                     made.st_gid != old.st_gid ? old.st_gid : gid_t(-1)) != 0) {
            // An owner or group the saver cannot give: the old file is rewritten instead.
            ::unlink(temp_.c_str());
            ::close(tempFd_);
            tempFd_ = -1;
            return OpenInPlace();
        }
    }
    return 0;
}

int FileReplace::OpenInPlace()
{
    // O_NONBLOCK keeps a pipe put there meanwhile from waiting.
    targetFd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (targetFd_ < 0) return errno;
    struct stat st {};
    int err = ::fstat(targetFd_, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
    if (err) Discard();
    return err;
}

int FileReplace::Write(std::string_view bytes)
{
    if (tempFd_ < 0) {
        if (targetFd_ < 0) return EBADF;
        pending_.append(bytes);
        return 0;
    }
    int err = WriteAll(tempFd_, bytes.data(), bytes.size());
    if (err) Discard();
    return err;
}

int FileReplace::Commit()
{
    if (tempFd_ < 0) return targetFd_ < 0 ? EBADF : CommitInPlace();
    int err = 0;
    if (::fsync(tempFd_) != 0 || ::fchmod(tempFd_, mode_) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0)
        err = errno;
    if (err) {
        Discard();
        return err;
    }
    // Closed only now: the lock keeps a clean-up from taking the finished file before the rename.
    ::close(tempFd_);
    tempFd_ = -1;
    return 0;
}

int FileReplace::CommitInPlace()
{
    const std::string bytes = std::move(pending_);
    pending_.clear();
    int err = 0;
    struct stat st {};
    if (::fstat(targetFd_, &st) != 0) err = errno;
    // The room taken first, so that a full disk fails before the old content is touched.
    if (!err && off_t(bytes.size()) > st.st_size &&
        ::fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        err = errno;
    if (!err) err = WriteAll(targetFd_, bytes.data(), bytes.size(), 0);
    if (!err && ::ftruncate(targetFd_, off_t(bytes.size())) != 0) err = errno;
    if (!err && ::fsync(targetFd_) != 0) err = errno;
    if (::close(targetFd_) != 0 && !err) err = errno;
    targetFd_ = -1;
    return err;
}

}  // namespace plat

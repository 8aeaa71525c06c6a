#include "ground/file_replace.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace plat {
namespace {

constexpr std::string_view kTempPrefix = ".druvel-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kTempRandomChars = 16;  // 64 random bits, in hex
// A taken name is passed over; this many in a row means something else is wrong.
constexpr int kTempAttempts = 100;
constexpr std::string_view kAccessListAttr = "system.posix_acl_access";

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// ".druvel-", 16 lowercase hex digits, ".tmp": the names this routine makes, and no others.
bool IsTempName(std::string_view name)
{
    if (name.size() != kTempPrefix.size() + kTempRandomChars + kTempSuffix.size()) return false;
    if (name.substr(0, kTempPrefix.size()) != kTempPrefix) return false;
    if (name.substr(name.size() - kTempSuffix.size()) != kTempSuffix) return false;
    for (char c : name.substr(kTempPrefix.size(), kTempRandomChars))
        if ((c < '0' || c > '9') && (c < 'a' || c > 'f')) return false;
    return true;
}

// A temporary name nobody can guess ahead, so that names planted in a shared folder cannot stop
// a save: 0, or the failure of the random source.
int NewTempName(const std::string& folder, std::string& name)
{
    unsigned char bytes[kTempRandomChars / 2];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        got += size_t(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    name = folder;
    name += kTempPrefix;
    for (unsigned char b : bytes) {
        name += kHex[b >> 4];
        name += kHex[b & 15];
    }
    name += kTempSuffix;
    return 0;
}

// Removes the temporary files that dead saves of this user left in folder: a living save holds a
// lock on its own, so only an unlocked one goes, and only while its name still leads to the file
// that was locked. Another user's stay.
void RemoveDeadTemps(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return;
    const int dfd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempName(entry->d_name)) continue;
        struct stat named {};
        if (::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != ::geteuid())
            continue;
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dfd, entry->d_name, O_RDONLY | flags);
        if (fd < 0 && errno == EACCES) fd = ::openat(dfd, entry->d_name, O_WRONLY | flags);
        if (fd < 0) continue;
        struct stat opened {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
            ::fstatat(dfd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, opened))
            ::unlinkat(dfd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A new temporary file in folder, with mode from its creation on, locked for as long as it is
// open: its descriptor, or -errno.
int CreateTemp(const std::string& folder, mode_t mode, std::string& name)
{
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        if (int err = NewTempName(folder, name)) return -err;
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

// The name of the file that fd was opened on, found without following a link again: path itself
// where it names the file, else what the system says fd is, as long as that name leads to it.
int NameOfOpened(int fd, const std::string& path, const struct stat& opened, std::string& name)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && SameFile(st, opened)) {
        name = path;
        return 0;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::string to(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(self.c_str(), to.data(), to.size());
        if (n < 0) return errno;
        if (size_t(n) < to.size()) {
            to.resize(size_t(n));
            break;
        }
        to.resize(to.size() * 2);
    }
    if (to.empty() || to[0] != '/' || ::lstat(to.c_str(), &st) != 0 || !SameFile(st, opened)) return ENOENT;
    name = to;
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
    if (madeEmpty_) {
        // The empty file made where a link pointed goes again, while it is still that one.
        struct stat st {};
        if (::lstat(target_.c_str(), &st) == 0 && SameFile(st, made_) && st.st_size == 0)
            ::unlink(target_.c_str());
        madeEmpty_ = false;
    }
    pending_.clear();
    accessList_.clear();
}

int FileReplace::Open(const std::string& path)
{
    Discard();
    if (path.empty()) return ENOENT;
    // Links are followed by open itself, so that the system's rules for links in shared folders
    // hold for a save as for any other program.
    int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return errno;
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0) {
            if (errno != ENOENT) return errno;
            target_ = path;
            return OpenNew();
        }
        if (!S_ISLNK(named.st_mode)) return ENOENT;
        // A link that leads nowhere: its file is made where it points, empty, and then replaced.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) return errno;
        madeEmpty_ = ::fstat(fd, &made_) == 0 && made_.st_size == 0 && made_.st_nlink == 1;
    }
    struct stat old {};
    int err = ::fstat(fd, &old) != 0 ? errno : 0;
    if (!err && S_ISDIR(old.st_mode)) err = EISDIR;
    if (!err && !S_ISREG(old.st_mode)) err = kNotRegularFile;
    if (!err) err = NameOfOpened(fd, path, old, target_);
    ::close(fd);
    if (err) {
        madeEmpty_ = false;  // without its name, a file made through a link stays
        return err;
    }
    // What the saver may not write is not replaced either. Asked without opening it, so that a
    // file that is replaced sees no write of its own (watchers of the file see one change).
    if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
        err = errno;
        Discard();
        return err;
    }
    return OpenExisting(old);
}

int FileReplace::OpenNew()
{
    const std::string folder = FolderOf(target_);
    RemoveDeadTemps(folder);
    int fd = CreateTemp(folder, 0666, temp_);
    if (fd < 0) return -fd;
    tempFd_ = fd;
    // A new file gets what the folder and the umask give a new file; owner-only until done.
    struct stat made {};
    if (::fstat(tempFd_, &made) != 0 || ::fchmod(tempFd_, 0600) != 0) {
        int err = errno;
        Discard();
        return err;
    }
    mode_ = made.st_mode & 07777;
    return 0;
}

int FileReplace::OpenExisting(const struct stat& old)
{
    const std::string folder = FolderOf(target_);
    RemoveDeadTemps(folder);
    // A file of several names keeps them all only when it is rewritten itself.
    if (old.st_nlink > 1) return OpenInPlace(old);

    int fd = CreateTemp(folder, 0600, temp_);
    if (fd < 0) {
        // A folder where no file can be made: the file itself may still be written.
        if (fd == -EACCES || fd == -EPERM) return OpenInPlace(old);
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
    mode_ = old.st_mode & 07777;
    bool asOld = true;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        asOld = ::fchown(tempFd_, made.st_uid != old.st_uid ? old.st_uid : uid_t(-1),
                         made.st_gid != old.st_gid ? old.st_gid : gid_t(-1)) == 0;
    if (asOld) asOld = CopyAttributes();
    if (!asOld) {
        // An owner, a group or attributes the saver cannot give: the old file is rewritten instead.
        ::unlink(temp_.c_str());
        ::close(tempFd_);
        tempFd_ = -1;
        accessList_.clear();
        return OpenInPlace(old);
    }
    return 0;
}

bool FileReplace::CopyAttributes()
{
    const char* from = target_.c_str();  // the file itself: target_ is no link
    std::string names(1024, '\0');
    ssize_t n;
    while ((n = ::llistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE)
        names.resize(names.size() * 2);
    if (n < 0) return errno == ENOTSUP;  // a file system without attributes
    names.resize(size_t(n));
    std::string value;
    for (size_t at = 0, end; at < names.size(); at = end + 1) {
        end = names.find('\0', at);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(at, end - at);
        value.assign(256, '\0');
        ssize_t size;
        while ((size = ::lgetxattr(from, name.c_str(), value.data(), value.size())) < 0 && errno == ERANGE)
            value.resize(value.size() * 2);
        if (size < 0) {
            if (errno == ENODATA) continue;  // gone meanwhile
            return false;
        }
        value.resize(size_t(size));
        if (::fsetxattr(tempFd_, name.c_str(), value.data(), value.size(), 0) != 0) return false;
        // The access list gives others their access to the file: it is set again, with the mode,
        // when the content is whole; until then the new file stays the owner's.
        if (name == kAccessListAttr) accessList_ = value;
    }
    return accessList_.empty() || ::fchmod(tempFd_, 0600) == 0;
}

int FileReplace::OpenInPlace(const struct stat& old)
{
    // O_NONBLOCK keeps a pipe put there meanwhile from waiting.
    targetFd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (targetFd_ < 0) return errno;
    struct stat st {};
    int err = ::fstat(targetFd_, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? kNotRegularFile : SameFile(st, old) ? 0 : ENOENT;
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
    if (::fsync(tempFd_) != 0 || ::fchmod(tempFd_, mode_) != 0 ||
        (!accessList_.empty() &&
         ::fsetxattr(tempFd_, kAccessListAttr.data(), accessList_.data(), accessList_.size(), 0) != 0) ||
        ::rename(temp_.c_str(), target_.c_str()) != 0)
        err = errno;
    if (err) {
        Discard();
        return err;
    }
    // Closed only now: the lock keeps a clean-up from taking the finished file before the rename.
    ::close(tempFd_);
    tempFd_ = -1;
    madeEmpty_ = false;
    accessList_.clear();
    return 0;
}

int FileReplace::CommitInPlace()
{
    const std::string bytes = std::move(pending_);
    pending_.clear();
    int err = 0;
    struct stat st {};
    if (::fstat(targetFd_, &st) != 0) err = errno;
    // All the room is taken before the old content is touched, so that a full disk fails with the
    // old file whole. Where the file system cannot reserve room, the file is lengthened with
    // zeros past its old content instead, and cut back on a failure.
    if (!err && off_t(bytes.size()) > st.st_size &&
        ::fallocate(targetFd_, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0) {
        err = errno;
        if (err == EOPNOTSUPP || err == ENOSYS) {
            const std::string zeros(std::min<size_t>(bytes.size() - size_t(st.st_size), 65536), '\0');
            err = 0;
            for (off_t at = st.st_size; !err && at < off_t(bytes.size()); at += off_t(zeros.size()))
                err = WriteAll(targetFd_, zeros.data(), std::min(zeros.size(), bytes.size() - size_t(at)), at);
            if (err) (void)::ftruncate(targetFd_, st.st_size);
        }
    }
    // One write, then the cut: the only moment a reader or a crash can meet a mix of both.
    if (!err) err = WriteAll(targetFd_, bytes.data(), bytes.size(), 0);
    if (!err && ::ftruncate(targetFd_, off_t(bytes.size())) != 0) err = errno;
    if (!err && ::fsync(targetFd_) != 0) err = errno;
    if (::close(targetFd_) != 0 && !err) err = errno;
    targetFd_ = -1;
    if (!err) madeEmpty_ = false;
    return err;
}

}  // namespace plat

/*
 * Lets one copy per user and name run. Acquire takes a non-blocking flock on <folder>/<name>.lock.
 * The copy that gets it listens on <name>.sock beside it, and a QSocketNotifier hands each
 * accepted connection to Read. Read collects the bytes until the sender's end of stream and passes
 * them to OnRaiseRequest. A copy that finds the lock held gets OtherRunning, and RequestRaise then
 * sends its title to that socket. Release undoes all of it, and Acquire calls Release first.
 */
#include "platform/single_instance.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {
namespace {

// RequestRaise cuts a title to this many bytes, and Read drops a connection that sends more.
constexpr size_t kMaxTitle = 255;       // a request is a title of at most this many bytes
// Accept closes new connections at once while this many are still being read.
constexpr size_t kMaxConnections = 8;   // requests open at one time
// FileName keeps at most this many bytes of the cleaned name before its hash suffix.
constexpr size_t kMaxNameLength = 64;

bool OwnPrivateFolder(const struct stat& st)
{
    // No permission bits for group or others: mode 0700 passes, 0750 fails.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

void CloseQuietly(int fd)
{
    if (fd >= 0) ::close(fd);
}

// SO_PEERCRED gives the credentials of the process at the other end. ok is false when the call
// fails or returns a short record, so callers test ok before the uid.
uid_t PeerUid(int fd, bool* ok)
{
    struct ucred cred {};
    socklen_t length = sizeof cred;
    *ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && length == sizeof cred;
    return cred.uid;
}

bool SocketAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // sun_path must keep a terminating zero, so a path that fills it is refused. The address was
    // zeroed first, so the copy ends in a zero.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(QObject* parent) : QObject(parent) {}

SingleInstanceLock::~SingleInstanceLock()
{
    Release();
}

bool SingleInstanceLock::MakePrivateFolder(const std::string& path)
{
    if (path.empty() || path[0] != '/') return false;
    // An existing folder is accepted. lstat then refuses a symbolic link in its place instead of
    // following it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && OwnPrivateFolder(st);
}

std::string SingleInstanceLock::PrivateFolder()
{
    // The runtime folder is used only when its path is absolute and it is itself this user's
    // private folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        if (::lstat(runtime, &st) == 0 && OwnPrivateFolder(st)) {
            std::string folder = std::string(runtime) + "/druvel";
            if (MakePrivateFolder(folder)) return folder;
        }
    }
    // For euid 1000 this is "/tmp/druvel-1000".
    std::string folder = "/tmp/druvel-" + std::to_string(geteuid());
    if (MakePrivateFolder(folder)) return folder;
    // Another user can take that name in /tmp before this user's first run. The user's own cache
    // folder is out of everyone else's reach; it is named for the machine, so that a home shared
    // between machines does not make a copy on one of them wait for a copy on another.
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        cache = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        cache = std::string(home) + "/.cache";
    } else if (const passwd* pw = ::getpwuid(geteuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        cache = std::string(pw->pw_dir) + "/.cache";
    } else {
        return {};
    }
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // The cache folder need only be this user's and closed to writes by others (no 022 bits), a
    // looser test than for the folder made inside it.
    if (::stat(cache.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022))
        return {};
    char host[256] = {};
    // Asking for one byte less than the zero-filled buffer keeps a terminator when the name is
    // cut. On failure the host is empty.
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
    folder = cache + "/druvel-" + FileName(host);
    return MakePrivateFolder(folder) ? folder : std::string();
}

// Maps a name to a file name. "Kasa 1" becomes "Kasa_1", which differs from the name, so it gets
// "-" and 8 hex digits of a 32-bit hash of the original bytes. ".x" becomes "_.x" and is hashed
// too. "druvel" comes back unchanged.
std::string SingleInstanceLock::FileName(const std::string& name)
{
    std::string file;
    for (char c : name) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_';
        file += plain ? c : '_';
    }
    if (file.empty() || file[0] == '.') file.insert(file.begin(), '_');
    if (file == name && file.size() <= kMaxNameLength) return file;
    // Names that had to change or are long keep a hash of the whole name, so that they stay distinct.
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    char suffix[10];
    std::snprintf(suffix, sizeof suffix, "-%08x", hash);
    // At most 64 bytes of the cleaned name plus a 9-byte suffix.
    return file.substr(0, kMaxNameLength) + suffix;
}

SingleInstanceLock::State SingleInstanceLock::Acquire(const std::string& name)
{
    Release();
    // Every early return below reports Unavailable until the lock is taken.
    state_ = State::Unavailable;
    std::string folder = PrivateFolder();
    if (folder.empty()) return state_;
    std::string base = folder + "/" + FileName(name);

    // O_NOFOLLOW refuses a symbolic link at the lock path. fstat then checks that the opened file
    // is a regular file of this user.
    int fd = ::open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return state_;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        CloseQuietly(fd);
        return state_;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        CloseQuietly(fd);
        socketPath_ = base + ".sock";
        // Only EWOULDBLOCK, a lock held elsewhere, means another copy; other errors stay
        // Unavailable.
        if (error == EWOULDBLOCK) state_ = State::OtherRunning;
        return state_;
    }
    lockFd_ = fd;
    // From here the state stays First even when the channel below cannot be set up. Later copies'
    // RequestRaise then fails to connect.
    state_ = State::First;

    // The request channel. A socket file left by a copy that was killed is replaced; only the
    // holder of the lock does that, so it never takes away a live copy's channel.
    socketPath_ = base + ".sock";
    sockaddr_un address;
    if (!SocketAddress(socketPath_, &address)) return state_;
    ::unlink(socketPath_.c_str());
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return state_;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(s, 8) != 0) {
        CloseQuietly(s);
        return state_;
    }
    listenFd_ = s;
    // The notifier is owned by this object and calls Accept when the listening socket has
    // connections waiting.
    listener_ = new QSocketNotifier(qintptr(s), QSocketNotifier::Read, this);
    connect(listener_, &QSocketNotifier::activated, this, [this] { Accept(); });
    return state_;
}

bool SingleInstanceLock::RequestRaise(const std::string& title)
{
    if (state_ != State::OtherRunning) return false;
    sockaddr_un address;
    if (!SocketAddress(socketPath_, &address)) return false;
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    // One second bounds each blocking send when the running copy does not read.
    timeval timeout{1, 0};
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    bool sent = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        bool ok = false;
        uid_t peer = PeerUid(s, &ok);
        // The title goes only to a listening process of this same user.
        if (ok && peer == geteuid()) {
            std::string request = title.substr(0, kMaxTitle);
            size_t done = 0;
            while (done < request.size()) {
                // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
                ssize_t n = ::send(s, request.data() + done, request.size() - done, MSG_NOSIGNAL);
                if (n <= 0) break;
                done += size_t(n);
            }
            // Shutting the write side sends the end of stream that Read takes as the end of the
            // request.
            sent = done == request.size() && ::shutdown(s, SHUT_WR) == 0;
        }
    }
    CloseQuietly(s);
    return sent;
}

void SingleInstanceLock::Accept()
{
    for (;;) {
        // The listening socket is non-blocking, so the loop ends once no connection waits.
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        bool ok = false;
        uid_t peer = PeerUid(fd, &ok);
        if (!ok || peer != geteuid() || connections_.size() >= kMaxConnections) {
            CloseQuietly(fd);
            continue;
        }
        // Each Connection lives on the heap, is listed in connections_ and is freed only in Drop.
        auto* c = new Connection{fd, new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this), {}};
        connections_.push_back(c);
        connect(c->notifier, &QSocketNotifier::activated, this, [this, c] { Read(c); });
    }
}

void SingleInstanceLock::Read(Connection* c)
{
    char buffer[512];
    for (;;) {
        ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c->data.append(buffer, size_t(n));
            // A stream of 300 bytes is dropped at once, since it can be no request of
            // RequestRaise.
            if (c->data.size() > kMaxTitle) return Drop(c);  // not a request of ours
            continue;
        }
        // No more data for now: the bytes are kept until the notifier fires again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (n < 0) return Drop(c);
        // The title is moved out before Drop deletes the connection, and the callback runs only
        // after it, when c is no longer touched.
        std::string title = std::move(c->data);  // the request ends with the sender's end of stream
        Drop(c);
        if (OnRaiseRequest) OnRaiseRequest(title);
        return;
    }
}

void SingleInstanceLock::Drop(Connection* c)
{
    connections_.erase(std::remove(connections_.begin(), connections_.end(), c), connections_.end());
    c->notifier->setEnabled(false);
    // deleteLater is needed because Drop can run inside that notifier's own signal.
    c->notifier->deleteLater();
    CloseQuietly(c->fd);
    delete c;
}

void SingleInstanceLock::Release()
{
    while (!connections_.empty()) Drop(connections_.back());
    if (listener_) {
        listener_->setEnabled(false);
        delete listener_;
        listener_ = nullptr;
    }
    if (listenFd_ >= 0) {
        CloseQuietly(listenFd_);
        listenFd_ = -1;
        // The socket file is removed while the lock is still held, so no later first copy's socket
        // can be the one unlinked.
        if (lockFd_ >= 0) ::unlink(socketPath_.c_str());
    }
    // Closing the lock descriptor releases the flock.
    CloseQuietly(lockFd_);
    lockFd_ = -1;
    state_ = State::None;
}

}  // namespace plat

#pragma once
// One running copy per user and name.
//
// The lock is flock() on a file: the kernel releases it when its holder ends for any reason, a
// kill included, so the next copy started is a first copy again. A later copy asks the running
// one to come to the front through a Unix socket beside the lock file. Both lie in a folder that
// belongs to the user alone: $XDG_RUNTIME_DIR/druvel when $XDG_RUNTIME_DIR is the user's own
// private folder, else /tmp/druvel-<uid>, else (another user has taken that name) druvel-<host>
// in the user's cache folder ($XDG_CACHE_HOME or ~/.cache). The folder is created with mode
// 0700 and refused when it is a symbolic link, belongs to someone else or is open to others;
// the running copy also checks that each request comes from a process of its own user, and the
// asking copy that the socket is served by one. So another user's copy can neither hold this
// user's lock nor reach this user's window.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace plat {

class SingleInstanceLock : public QObject {
    Q_OBJECT
public:
    enum class State {
        None,          // nothing asked yet, or released
        First,         // this copy holds the lock and takes requests
        OtherRunning,  // another copy holds it
        Unavailable,   // no safe folder or lock file: the caller runs as if it were alone
    };

    explicit SingleInstanceLock(QObject* parent = nullptr);
    ~SingleInstanceLock() override;

    State Acquire(const std::string& name);
    State GetState() const { return state_; }

    // From a copy that found another one running: asks it to come to the front if its title is
    // this one. False when the running copy cannot be reached.
    bool RequestRaise(const std::string& title);

    void Release();

    // In the copy holding the lock: another copy asked for the window of this title.
    std::function<void(const std::string& title)> OnRaiseRequest;

    // The user's private folder, created when missing; empty when there is no safe one.
    static std::string PrivateFolder();
    // Creates the folder with mode 0700 when it is missing; true when it is a real folder of this
    // user that no one else may enter.
    static bool MakePrivateFolder(const std::string& path);
    // A name as a file name: other characters than letters, digits, '.', '-' and '_' become '_'.
    static std::string FileName(const std::string& name);

private:
    struct Connection {
        int fd;
        QSocketNotifier* notifier;
        std::string data;
    };
    void Accept();
    void Read(Connection* connection);
    void Drop(Connection* connection);

    State state_ = State::None;
    int lockFd_ = -1;
    int listenFd_ = -1;
    std::string socketPath_;
    QSocketNotifier* listener_ = nullptr;
    std::vector<Connection*> connections_;
};

}  // namespace plat

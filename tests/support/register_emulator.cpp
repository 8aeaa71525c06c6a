/*
 * Runs the register emulator as a child process and points DRUVEL_COM<com> at the pseudo-terminal
 * it reports. The constructor makes a temporary folder, saves the variable's earlier value and
 * calls Start, which spawns the program, waits for its link file, reads the path from it and sets
 * the variable. Stop ends the child with SIGTERM, then SIGKILL. Restart reuses the folder, so the
 * state file survives. The destructor stops the child, restores or unsets the variable and deletes
 * the folder.
 */
#include "support/register_emulator.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/helpers.h"

extern char** environ;

namespace {

std::string Var(int com)
{
    return "DRUVEL_COM" + std::to_string(com);
}

}  // namespace

std::string RegisterEmulator::Program()
{
#ifdef DRUVEL_REGISTER_EMULATOR
    return DRUVEL_REGISTER_EMULATOR;
#else
    return "druvel-register";
#endif
}

RegisterEmulator::RegisterEmulator(std::vector<std::string> switches, int com) : switches_(std::move(switches)), com_(com)
{
    // mkdtemp fills in the X's in place; if it fails, folder_ stays empty and Start refuses to
    // run.
    char pattern[] = "/tmp/druvel-register-XXXXXX";
    if (const char* dir = ::mkdtemp(pattern)) folder_ = dir;
    if (const char* old = std::getenv(Var(com_).c_str())) {
        hadOld_ = true;
        oldValue_ = old;
    }
    Start();
}

RegisterEmulator::~RegisterEmulator()
{
    Stop();
    if (hadOld_)
        ::setenv(Var(com_).c_str(), oldValue_.c_str(), 1);
    else
        ::unsetenv(Var(com_).c_str());
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
}

bool RegisterEmulator::Start()
{
    if (folder_.empty()) return false;
    std::string link = folder_ + "/link";
    // A link left from an earlier run would make the wait below succeed before the new emulator is
    // ready.
    std::filesystem::remove(link);
    std::vector<std::string> args{Program(), "--link", link, "--state", state()};
    bool pace = false;
    for (const std::string& s : switches_) {
        if (s == "--pace")
            pace = true;
        else
            args.push_back(s);
    }
    if (!pace) args.push_back("--no-pace");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    pid_ = pid;

    bool exited = false;
    bool ready = WaitFor([&] {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            exited = true;
            return true;
        }
        return std::filesystem::exists(link);
    });
    // A child that exited was already reaped by waitpid; only one that timed out is killed and
    // reaped here.
    if (exited || !ready) {
        if (!exited) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        return false;
    }
    // The link file holds the pseudo-terminal's path; trailing line ends are stripped from it.
    path_ = ReadAll(link);
    while (!path_.empty() && (path_.back() == '\n' || path_.back() == '\r')) path_.pop_back();
    ::setenv(Var(com_).c_str(), path_.c_str(), 1);
    return true;
}

void RegisterEmulator::Stop()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    bool gone = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 3000);
    if (!gone) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

bool RegisterEmulator::Ended(int timeoutMs)
{
    if (pid_ <= 0) return true;
    int status = 0;
    // On timeout pid_ is kept, so running() stays true and Stop can still end the child.
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeoutMs)) return false;
    pid_ = -1;
    return true;
}

bool RegisterEmulator::Restart()
{
    Stop();
    return Start();
}

bool RegisterEmulator::Restart(std::vector<std::string> switches)
{
    switches_ = std::move(switches);
    return Restart();
}

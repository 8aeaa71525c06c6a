#pragma once
// The register emulator (druvel-register) on a pseudo-terminal, for tests: starts it with the
// given switches, points COM<com> at it through DRUVEL_COM<com>, and stops it again.
//
//     RegisterEmulator reg({"--number", "12"});   // COM1, no pacing
//     ASSERT_TRUE(reg.running());
//     ... InitializePort(1, 9600, 5, 5) ... or VIRNO with a KONFIG.TXT naming com1
//
// "--no-pace" is added unless the switches hold "--pace" (which is dropped). The key definitions
// are kept in a state file in a folder of the fixture's own (state()), so that Restart() finds
// them again; pass "--state" to put them elsewhere.
#include <string>
#include <sys/types.h>
#include <vector>

class RegisterEmulator {
public:
    explicit RegisterEmulator(std::vector<std::string> switches = {}, int com = 1);
    ~RegisterEmulator();
    RegisterEmulator(const RegisterEmulator&) = delete;
    RegisterEmulator& operator=(const RegisterEmulator&) = delete;

    bool running() const { return pid_ > 0; }
    const std::string& path() const { return path_; }  // the pseudo-terminal the COM port names
    int com() const { return com_; }
    std::string state() const { return folder_ + "/register-keys.txt"; }
    const std::string& folder() const { return folder_; }

    // Stops the emulator and starts it again, with other switches when given.
    bool Restart();
    bool Restart(std::vector<std::string> switches);
    void Stop();
    // Waits for the emulator to end by itself; true when it did (it is then no longer running).
    bool Ended(int timeoutMs);

    // The program file of the emulator, as built with the tests.
    static std::string Program();

private:
    bool Start();

    std::vector<std::string> switches_;
    int com_;
    pid_t pid_ = -1;
    std::string folder_, path_;
    bool hadOld_ = false;
    std::string oldValue_;
};

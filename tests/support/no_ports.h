#pragma once
// No COM port of the tests reaches a device of the machine: the ports name a path that does not
// exist unless a register emulator puts its pseudo-terminal in their place. Set before main.
#include <cstdlib>
#include <string>

inline const bool kPortsPointNowhere = [] {
    for (int n = 1; n <= 9; ++n)
        setenv(("DRUVEL_COM" + std::to_string(n)).c_str(), "/nonexistent/druvel-no-port", 1);
    return true;
}();

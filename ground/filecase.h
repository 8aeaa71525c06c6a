#pragma once
// File names do not distinguish letter case on the platform the program comes from: the settings
// dialog writes "KONFIG.TXT" and the main window reads "konfig.txt", and both mean one file. A bare
// name (no folder part) that does not exist as written is taken to be the existing entry of the
// current folder whose name differs from it only in the case of ASCII letters, so that readers find
// the file and writers replace it instead of making a second one beside it. Only the C library and
// POSIX are used, so that the register libraries can resolve their names the same way.
#include <string>
#include <string_view>

namespace plat {

// Whether a and b are the same but for the case of ASCII letters, as such names are compared.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// name and result are the operating system's bytes. Without such an entry, or when the name has a
// folder part, the name comes back unchanged. Among several entries the lowest in byte order wins.
std::string ResolveNameCase(std::string_view name);

}  // namespace plat

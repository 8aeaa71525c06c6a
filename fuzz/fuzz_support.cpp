#include "fuzz_support.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {
namespace {

std::string folder;

// Paths on the command line are taken from the folder the fuzzer was started in, so they are
// made absolute before the working folder changes; crash inputs are written there too.
void AbsoluteArguments(int* argc, char*** argv)
{
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    const std::string start = std::filesystem::current_path().string();
    auto absolute = [&](const std::string& path) { return path.empty() || path[0] == '/' ? path : start + "/" + path; };
    static const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                            "-merge_control_file=", "-features_dir=", "-stop_file="};
    bool prefix = false;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-') {
            a = absolute(a);
        } else {
            for (const char* flag : pathFlags)
                if (a.rfind(flag, 0) == 0) {
                    a = flag + absolute(a.substr(std::strlen(flag)));
                    prefix = prefix || std::strcmp(flag, "-artifact_prefix=") == 0;
                }
        }
        args.push_back(a);
    }
    if (!prefix) args.push_back("-artifact_prefix=" + start + "/");
    for (std::string& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
}

void EnterTempFolder()
{
    // In memory where there is such a folder: every input is written as a file.
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/druvel-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
        std::perror("druvel fuzz: temporary folder");
        std::abort();
    }
    folder = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::current_path("/", ec);
        std::filesystem::remove_all(folder, ec);
    });
    // No COM port reaches a device of the machine.
    for (int n = 1; n <= 9; ++n)
        ::setenv(("DRUVEL_COM" + std::to_string(n)).c_str(), "/nonexistent/druvel-fuzz", 1);
}

}  // namespace

void WriteFile(const char* name, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(name, "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror("druvel fuzz: writing the input file");
        std::abort();
    }
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::AbsoluteArguments(argc, argv);
    fuzz::EnterTempFolder();
    if (FuzzTargetInitialize) FuzzTargetInitialize(argc, argv);
    return 0;
}

// The settings file that scripts/run.sh writes into a working folder that has none
// (scripts/settings.sh): any entry named KONFIG.TXT in any letter case is the user's and is kept,
// and a name that comes while the file is made is never written through.
#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "support/helpers.h"

namespace fs = std::filesystem;

namespace {

const char kDemo[] = "$12\tcom1:9600:mux0:1\t5\r\n";

// Every entry under root, as what it is: a folder, a link and where it leads, a file's mode and
// content.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string name = fs::relative(e.path(), root).string();
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        if (S_ISLNK(st.st_mode))
            all[name] = "link to " + fs::read_symlink(e.path()).string();
        else if (S_ISDIR(st.st_mode))
            all[name] = "folder";
        else
            all[name] = "file " + std::to_string(st.st_mode & 0777) + ": " + ReadAll(e.path());
    }
    return all;
}

// Runs commands in bash with the settings functions at hand; $1 is the working folder.
int RunWithSettings(const std::string& commands, const fs::path& work)
{
    QProcess bash;
    bash.start("bash", {"-c", QString::fromStdString("set -euo pipefail; umask 022; . \"$0\"; " + commands),
                        QString(DRUVEL_SOURCE_DIR) + "/scripts/settings.sh", QString::fromStdString(work.string())});
    if (!bash.waitForFinished(10000)) return -1;
    return bash.exitStatus() == QProcess::NormalExit ? bash.exitCode() : -1;
}

}  // namespace

TEST(RunSettings, OnlyAFolderWithoutAnyKonfigEntryGetsTheDemoSettings)
{
    struct Case {
        const char* what;
        const char* work;  // the working folder's name
        std::function<void(const fs::path& work, const fs::path& outside)> plant;
        bool lookFirst;  // as the run command does; without it the entry came meanwhile
        bool written;
    } cases[] = {
        {"nothing there", "run", [](auto&, auto&) {}, true, true},
        {"a working folder itself named konfig.txt", "konfig.txt", [](auto&, auto&) {}, true, true},
        {"a file in other letters", "run", [](auto& work, auto&) { WriteAll(work / "konfig.txt", "mine\r\n"); }, true, false},
        {"a link to the user's own settings",
         "run",
         [](auto& work, auto& outside) {
             WriteAll(outside / "own.txt", "mine\r\n");
             fs::create_symlink(outside / "own.txt", work / "Konfig.Txt");
         },
         true, false},
        {"a link to nothing", "run", [](auto& work, auto& outside) { fs::create_symlink(outside / "none.txt", work / "KONFIG.TXT"); }, true,
         false},
        {"a link to a file, come meanwhile",
         "run",
         [](auto& work, auto& outside) {
             WriteAll(outside / "victim.txt", "not to be touched\n");
             fs::create_symlink(outside / "victim.txt", work / "KONFIG.TXT");
         },
         false, false},
        {"a link to nothing, come meanwhile", "run",
         [](auto& work, auto& outside) { fs::create_symlink(outside / "none.txt", work / "KONFIG.TXT"); }, false, false},
        {"a link to a folder, come meanwhile",
         "run",
         [](auto& work, auto& outside) {
             fs::create_directory(outside / "folder");
             fs::create_symlink(outside / "folder", work / "KONFIG.TXT");
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        fs::path work = root.path() / c.work, outside = root.path() / "outside";
        fs::create_directory(work);
        fs::create_directory(outside);
        c.plant(work, outside);
        std::map<std::string, std::string> expected = Snapshot(root.path());
        if (c.written) expected[fs::path(c.work) / "KONFIG.TXT"] = "file 420: " + std::string(kDemo);
        std::string write = "printf '$12\\tcom1:9600:mux0:1\\t5\\r\\n' | write_settings \"$1\"";
        int status = RunWithSettings(c.lookFirst ? "has_settings \"$1\" || " + write : write, work);
        if (c.lookFirst || c.written) EXPECT_EQ(status, 0);
        else EXPECT_EQ(status, 1);  // the write itself refused
        EXPECT_EQ(Snapshot(root.path()), expected);  // nothing else made, nothing written through
    }
}

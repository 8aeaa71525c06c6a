// The one way a file is replaced, through both of its writers: the platform's text files (every
// save of the program) and the register library's line files (its settings and exchange files).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sys/stat.h>

#include "platform/textfile.h"
#include "platform/virno.h"
#include "support/child.h"
#include "support/helpers.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 4321;

struct Writer {
    const char* what;
    // Opens name, writes the lines and puts the file in place; false when any step failed.
    std::function<bool(const std::string&, std::initializer_list<std::string_view>)> save;
    // Opens name and writes the lines, leaving the file open (the writer is dropped with the process).
    std::function<void(const std::string&, std::string_view)> begin;
};

const Writer kWriters[] = {
    {"platform",
     [](const std::string& name, std::initializer_list<std::string_view> lines) {
         try {
             plat::TextWriter w(name);
             for (auto line : lines) w.WriteLine(line);
             w.Close();
             return true;
         } catch (const plat::IOError&) {
             return false;
         }
     },
     [](const std::string& name, std::string_view line) {
         auto* w = new plat::TextWriter(name);  // left open on purpose
         w->WriteLine(line);
     }},
    {"library",
     [](const std::string& name, std::initializer_list<std::string_view> lines) {
         uint32_t handle = 0;
         if (!_OtwartoPlik(&handle, Buf(name).data(), 1)) return false;
         bool ok = true;
         for (auto line : lines) ok = _ZapisanoDoPlikuLinie(handle, Buf(line).data()) && ok;
         _ZamknieciePliku(&handle);
         return ok;
     },
     [](const std::string& name, std::string_view line) {
         uint32_t handle = 0;
         _OtwartoPlik(&handle, Buf(name).data(), 1);
         _ZapisanoDoPlikuLinie(handle, Buf(line).data());
     }},
};

void PrintTo(const Writer& writer, std::ostream* out)
{
    *out << writer.what;
}

std::vector<std::string> Entries(const std::filesystem::path& folder = ".")
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat Stat(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// The body's result, run in a child that has become the user nobody.
std::optional<int> AsNobody(const std::function<int()>& body)
{
    return RunInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 90;
        return body();
    });
}

}  // namespace

class FileReplace : public ::testing::TestWithParam<Writer> {
protected:
    const Writer& writer() const { return GetParam(); }
    TempFolder folder_;
};

INSTANTIATE_TEST_SUITE_P(BothWriters, FileReplace, ::testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_P(FileReplace, ALinkStaysALinkAndTheFileItLeadsToIsReplaced)
{
    std::filesystem::create_directories("shared/real");
    std::filesystem::create_directory("sub");
    WriteAll("shared/real/konfig.txt", "old settings\r\n");
    // Two links, each relative to its own folder.
    std::filesystem::create_symlink("../shared/real/konfig.txt", "sub/link");
    std::filesystem::create_symlink("sub/link", "KONFIG.TXT");
    ASSERT_TRUE(writer().save("KONFIG.TXT", {"$1\tcom1:9600:mux0:1\t5"}));
    EXPECT_TRUE(std::filesystem::is_symlink("KONFIG.TXT"));
    EXPECT_TRUE(std::filesystem::is_symlink("sub/link"));
    EXPECT_EQ(ReadAll("shared/real/konfig.txt"), "$1\tcom1:9600:mux0:1\t5\r\n");
    EXPECT_EQ(Entries("shared/real"), std::vector<std::string>{"konfig.txt"});

    // A link that leads nowhere yet: the file is made where it points.
    std::filesystem::create_symlink("shared/real/in", "in");
    ASSERT_TRUE(writer().save("in", {"#1", "#", "#"}));
    EXPECT_TRUE(std::filesystem::is_symlink("in"));
    EXPECT_EQ(ReadAll("shared/real/in"), "#1\r\n#\r\n#\r\n");

    // Links in a loop lead to no file: nothing is written and the links stay.
    std::filesystem::create_symlink("b", "a");
    std::filesystem::create_symlink("a", "b");
    EXPECT_FALSE(writer().save("a", {"x"}));
    EXPECT_TRUE(std::filesystem::is_symlink("a"));
    EXPECT_TRUE(std::filesystem::is_symlink("b"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"KONFIG.TXT", "a", "b", "in", "shared", "sub"}));
}

TEST_P(FileReplace, TheNewFileKeepsTheOldOnesModeAndOwner)
{
    struct Case {
        mode_t mode;
        bool rootOnly;
    } cases[] = {{0600, false}, {0640, false}, {0604, false}, {0444, true}};
    for (const Case& c : cases) {
        if (c.rootOnly && ::geteuid() != 0) continue;
        SCOPED_TRACE(c.mode);
        WriteAll("plat.txt", "old\r\n");
        ASSERT_EQ(::chmod("plat.txt", c.mode), 0);
        ASSERT_TRUE(writer().save("plat.txt", {"new"}));
        EXPECT_EQ(ReadAll("plat.txt"), "new\r\n");
        EXPECT_EQ(Stat("plat.txt").st_mode & 07777, c.mode);
        std::filesystem::remove("plat.txt");
    }
    if (::geteuid() != 0) GTEST_SKIP() << "a file of another owner needs root";
    WriteAll("towary.txt", "old\r\n");
    ASSERT_EQ(::chown("towary.txt", kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod("towary.txt", 0640), 0);
    ASSERT_TRUE(writer().save("towary.txt", {"new"}));
    EXPECT_EQ(ReadAll("towary.txt"), "new\r\n");
    struct stat st = Stat("towary.txt");
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherUser);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(FileReplace, AFileOfTwoNamesIsRewrittenSoThatBothSeeTheNewContent)
{
    WriteAll("klawisz.txt", "the old content, longer than the new\r\n");
    ASSERT_EQ(::link("klawisz.txt", "copy.txt"), 0);
    const ino_t inode = Stat("klawisz.txt").st_ino;
    ASSERT_TRUE(writer().save("klawisz.txt", {"new"}));
    EXPECT_EQ(ReadAll("klawisz.txt"), "new\r\n");
    EXPECT_EQ(ReadAll("copy.txt"), "new\r\n");
    EXPECT_EQ(Stat("klawisz.txt").st_ino, inode);
    EXPECT_EQ(Stat("copy.txt").st_nlink, 2u);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"copy.txt", "klawisz.txt"}));
}

// Where a new file could not be what the old one is, the old file is rewritten; a file that may
// not be written is never replaced, though its folder would allow it.
TEST_P(FileReplace, AnotherUsersFilesAndFoldersAreRewrittenOrLeftAlone)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t fileOwner;
        mode_t fileMode;
        bool saved;
    } cases[] = {
        {"a file whose owner the saver cannot give", 0777, 0, 0666, true},
        {"a folder where the saver cannot make a file", 0755, kNobody, 0644, true},
        {"a file the saver may not write", 0777, 0, 0644, false},
        {"the saver's own read-only file", 0777, kNobody, 0444, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
        WriteAll("in", "the old content, longer than the new\r\n");
        ASSERT_EQ(::chown("in", c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod("in", c.fileMode), 0);
        ASSERT_EQ(::chmod(".", c.folderMode), 0);
        const struct stat before = Stat("in");
        EXPECT_EQ(AsNobody([&] { return writer().save("in", {"#1", "#", "#"}) ? 1 : 0; }), int(c.saved));
        ASSERT_EQ(::chmod(".", 0700), 0);
        EXPECT_EQ(ReadAll("in"), c.saved ? "#1\r\n#\r\n#\r\n" : "the old content, longer than the new\r\n");
        const struct stat after = Stat("in");
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_uid, c.fileOwner);
        EXPECT_EQ(after.st_gid, c.fileOwner);
        EXPECT_EQ(after.st_mode & 07777, c.fileMode);
        EXPECT_EQ(Entries(), std::vector<std::string>{"in"});
    }
}

// A save that dies before its file is in place leaves a temporary file; the next save into that
// folder removes it, but never the one of a save that is still running.
TEST_P(FileReplace, TheNextSaveRemovesWhatADeadSaveLeftAndNothingOfALivingOne)
{
    WriteAll("KONFIG.TXT", "old\r\n");
    for (int i = 0; i < 3; ++i) {
        auto killed = RunInChild([&] {
            writer().begin("KONFIG.TXT", "half");
            ::raise(SIGKILL);
            return 0;
        });
        EXPECT_FALSE(killed.has_value());
    }
    // Each dead save's open removed the one before it: the file and one temporary file are left.
    ASSERT_EQ(Entries().size(), 2u);
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "old\r\n");
    ASSERT_TRUE(writer().save("KONFIG.TXT", {"new"}));
    EXPECT_EQ(Entries(), std::vector<std::string>{"KONFIG.TXT"});
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "new\r\n");

    // A save still running, in this process, while another process saves into the same folder.
    plat::TextWriter running("in");
    running.WriteLine("#1");
    std::vector<std::string> temps = Entries();
    temps.erase(std::remove(temps.begin(), temps.end(), "KONFIG.TXT"), temps.end());
    ASSERT_EQ(temps.size(), 1u);
    EXPECT_EQ(Stat(temps[0]).st_mode & 0777, 0600u);  // the content is the owner's until it is in place
    EXPECT_EQ(RunInChild([&] { return writer().save("plat.txt", {"x"}) ? 1 : 0; }), 1);
    EXPECT_TRUE(std::filesystem::exists(temps[0]));
    running.Close();
    EXPECT_EQ(ReadAll("in"), "#1\r\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"KONFIG.TXT", "in", "plat.txt"}));
}

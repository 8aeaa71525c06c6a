// The one way a file is replaced, through both of its writers: the platform's text files (every
// save of the program) and the register library's line files (its settings and exchange files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <regex>
#include <sys/xattr.h>
#include <utility>
#include <sys/stat.h>

#include "platform/textfile.h"
#include "ground/virno.h"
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
         return _ZamknieciePliku(&handle) && ok;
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

namespace {

// Calls of flock by the routine, seen first by the test: the moment right after a temporary file
// is made, and the moment between the clean-up's open of a leftover and its removal.
std::function<void(int fd)> onFlock;

// Sets a system switch for the test and puts it back afterwards; empty when it cannot be set.
class SystemSwitch {
public:
    SystemSwitch(const char* path, const char* value) : path_(path)
    {
        old_ = ReadAll(path_);
        if (old_.empty()) return;
        if (old_.substr(0, old_.find('\n')) == value) {
            set_ = true;
            old_.clear();
            return;
        }
        std::ofstream out(path_);
        set_ = bool(out << value << '\n' << std::flush);
        if (!set_) old_.clear();
    }
    ~SystemSwitch()
    {
        if (!old_.empty()) std::ofstream(path_) << old_;
    }
    explicit operator bool() const { return set_; }

private:
    std::string path_, old_;
    bool set_ = false;
};

// A small ext2 disk of its own (a file system that cannot reserve room ahead), mounted at folder.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : folder_(folder)
    {
        std::filesystem::create_directory(folder_);
        image_ = std::filesystem::absolute(folder_ + ".img");
        const std::string make = "dd if=/dev/zero of='" + image_ + "' bs=1M count=8 status=none && mkfs.ext2 -q -m 0 -F '" +
                                 image_ + "' && mount -o loop '" + image_ + "' '" + folder_ + "' 2>/dev/null";
        mounted_ = ::geteuid() == 0 && std::system(make.c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_) (void)std::system(("umount '" + folder_ + "'").c_str());
        std::filesystem::remove(image_);
    }
    explicit operator bool() const { return mounted_; }

private:
    std::string folder_, image_;
    bool mounted_ = false;
};

std::vector<std::string> TempNames(const std::filesystem::path& folder = ".")
{
    std::vector<std::string> temps;
    for (const std::string& name : Entries(folder))
        if (name.rfind(".druvel-", 0) == 0) temps.push_back(name);
    return temps;
}

std::string Acl(const std::string& path)
{
    std::string out;
    if (std::FILE* p = ::popen(("getfacl -cp '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

}  // namespace

extern "C" int flock(int fd, int operation)
{
    static auto real = reinterpret_cast<int (*)(int, int)>(::dlsym(RTLD_NEXT, "flock"));
    if (onFlock) std::exchange(onFlock, nullptr)(fd);
    return real(fd, operation);
}

// In a shared sticky folder (a common /tmp) the system refuses to follow another user's link for
// anyone but its owner, so that nobody's save is led to write elsewhere; a save keeps that rule.
TEST_P(FileReplace, ALinkOfAnotherUserInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
    // Debian's default; a container may start with it off.
    SystemSwitch protectedLinks("/proc/sys/fs/protected_symlinks", "1");
    if (!protectedLinks) GTEST_SKIP() << "the system does not protect links here";
    struct Case {
        const char* what;
        uid_t linkOwner;
        bool targetThere;
        bool saved;
    } cases[] = {
        {"another user's link to a file", kOtherUser, true, false},
        {"another user's link to nowhere", kOtherUser, false, false},
        {"the saver's own link", 0, true, true},
        {"the saver's own link to nowhere", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
        std::filesystem::create_directory("shared");
        ASSERT_EQ(::chmod("shared", 01777), 0);
        if (c.targetThere) WriteAll("mine.txt", "the saver's own file\r\n");
        std::filesystem::create_symlink("../mine.txt", "shared/KONFIG.TXT");
        ASSERT_EQ(::lchown("shared/KONFIG.TXT", c.linkOwner, c.linkOwner), 0);
        EXPECT_EQ(writer().save("shared/KONFIG.TXT", {"new"}), c.saved);
        EXPECT_TRUE(std::filesystem::is_symlink("shared/KONFIG.TXT"));
        EXPECT_EQ(Entries("shared"), std::vector<std::string>{"KONFIG.TXT"});
        if (c.saved)
            EXPECT_EQ(ReadAll("mine.txt"), "new\r\n");
        else if (c.targetThere)
            EXPECT_EQ(ReadAll("mine.txt"), "the saver's own file\r\n");
        else
            EXPECT_FALSE(std::filesystem::exists("mine.txt"));
        EXPECT_EQ(TempNames(), std::vector<std::string>{});
    }
}

// Names planted in the folder stop no save, and the clean-up takes only what the routine itself
// names, of this user, and only while the name still leads to the file it locked.
TEST_P(FileReplace, PlantedNamesStopNoSaveAndOnlyOurOwnLeftoversGo)
{
    WriteAll("KONFIG.TXT", "old\r\n");
    const std::string pid = std::to_string(::getpid());
    std::vector<std::string> planted;
    for (int n = 0; n < 100; ++n) {
        planted.push_back(".druvel-" + pid + "-" + std::to_string(n) + ".tmp");
        std::filesystem::create_symlink("/nowhere", planted.back());
    }
    // Like ours but not ours: a name of another pattern, and one of another user.
    const std::string near = ".druvel-0123456789abcdef0.tmp", others = ".druvel-00112233445566ff.tmp";
    WriteAll(near, "someone's\r\n");
    WriteAll(others, "another user's\r\n");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(others.c_str(), kOtherUser, kOtherUser), 0);
    }
    planted.insert(planted.end(), {near, others});
    std::sort(planted.begin(), planted.end());

    ASSERT_TRUE(writer().save("KONFIG.TXT", {"new"}));
    EXPECT_EQ(ReadAll("KONFIG.TXT"), "new\r\n");
    if (::geteuid() == 0) {
        EXPECT_EQ(TempNames(), planted);
        EXPECT_EQ(ReadAll(others), "another user's\r\n");
    }
    EXPECT_EQ(ReadAll(near), "someone's\r\n");

    // A dead save's leftover whose name comes to lead to another file between the clean-up's
    // open and its removal: that other file stays.
    for (const std::string& name : planted) std::filesystem::remove(name);
    EXPECT_FALSE(RunInChild([&] {
        writer().begin("KONFIG.TXT", "half");
        ::raise(SIGKILL);
        return 0;
    }).has_value());
    const std::vector<std::string> left = TempNames();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(std::regex_match(left[0], std::regex(R"(\.druvel-[0-9a-f]{16}\.tmp)"))) << left[0];
    WriteAll("keep.txt", "kept\r\n");
    onFlock = [&](int) { std::filesystem::rename("keep.txt", left[0]); };
    ASSERT_TRUE(writer().save("in", {"#1"}));
    EXPECT_EQ(ReadAll(left[0]), "kept\r\n");
}

// The new content is the owner's from the moment its file is made, whatever the old file's mode.
TEST_P(FileReplace, TheTemporaryFileIsTheOwnersFromItsCreation)
{
    WriteAll("KONFIG.TXT", "old\r\n");
    ASSERT_EQ(::chmod("KONFIG.TXT", 0644), 0);
    mode_t atCreation = 0;
    onFlock = [&](int fd) {
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        atCreation = st.st_mode & 07777;
    };
    ASSERT_TRUE(writer().save("KONFIG.TXT", {"new"}));
    EXPECT_EQ(atCreation, 0600u);
    EXPECT_EQ(Stat("KONFIG.TXT").st_mode & 07777, 0644u);
}

// A file rewritten in place keeps its old content until the whole new content is at hand.
TEST_P(FileReplace, ARewriteInPlaceTouchesNothingBeforeTheContentIsWhole)
{
    WriteAll("klawisz.txt", "old\r\n");
    ASSERT_EQ(::link("klawisz.txt", "copy.txt"), 0);
    EXPECT_EQ(RunInChild([&] {
        writer().begin("klawisz.txt", "the first line of the new content");
        return ReadAll("copy.txt") == "old\r\n" ? 1 : 0;
    }),
              1);
    EXPECT_EQ(ReadAll("klawisz.txt"), "old\r\n");
}

// On a full disk whose file system cannot reserve room ahead, a rewrite in place fails before the
// old content changes; with room it goes through.
TEST_P(FileReplace, ARewriteInPlaceOnAFullDiskKeepsTheOldContentWhole)
{
    SmallDisk disk("disk");
    if (!disk) GTEST_SKIP() << "needs root and a loop device for a small ext2 disk";
    const std::string old(5200, 'o');
    WriteAll("disk/KONFIG.TXT", old);
    ASSERT_EQ(::link("disk/KONFIG.TXT", "disk/copy.txt"), 0);
    {
        // Every block taken, down to the last byte.
        const int filler = ::open("disk/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'f');
        for (size_t size = block.size(); size > 0; size /= 2)
            while (::write(filler, block.data(), size) == ssize_t(size)) {
            }
        ::close(filler);
    }
    // Longer than the old content, in lines that each writer takes.
    const std::string line(98, 'n');
    auto save = [&] { return writer().save("disk/KONFIG.TXT", {line, line, line, line, line, line, line, line,
                                                              line, line, line, line, line, line, line, line,
                                                              line, line, line, line, line, line, line, line,
                                                              line, line, line, line, line, line, line, line,
                                                              line, line, line, line, line, line, line, line,
                                                              line, line, line, line, line, line, line, line,
                                                              line, line, line, line, line, line, line, line,
                                                              line, line, line, line, line, line, line, line}); };
    EXPECT_FALSE(save());
    EXPECT_TRUE(ReadAll("disk/KONFIG.TXT") == old);
    EXPECT_TRUE(ReadAll("disk/copy.txt") == old);

    std::filesystem::remove("disk/filler");
    ASSERT_TRUE(save());
    EXPECT_EQ(ReadAll("disk/copy.txt").size(), 64 * (line.size() + 2));
}

// The access list and the other attributes of a file stay with it; where the saver cannot give
// them to a new file, the old one is rewritten and keeps them.
TEST_P(FileReplace, AFileKeepsItsAccessListAndAttributes)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    WriteAll("probe", "");
    if (std::system("setfacl -m u:4321:rw- probe 2>/dev/null") != 0) GTEST_SKIP() << "no access lists here";
    struct Case {
        const char* what;
        const char* attribute;  // set by root beside the access list
        bool asNobody;
        bool sameFile;
    } cases[] = {
        {"the owner's save", "user.origin", false, false},
        {"an attribute the saver cannot give", "security.druvel", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("towary.txt");
        WriteAll("towary.txt", "old\r\n");
        ASSERT_EQ(::chmod("towary.txt", 0640), 0);
        ASSERT_EQ(std::system("setfacl -m u:4321:rw-,g::r-- towary.txt"), 0);
        ASSERT_EQ(::setxattr("towary.txt", c.attribute, "kept", 4, 0), 0);
        if (c.asNobody) {
            ASSERT_EQ(::chown("towary.txt", kNobody, kNobody), 0);
            ASSERT_EQ(::chmod(".", 0777), 0);
        }
        const std::string acl = Acl("towary.txt");
        const struct stat before = Stat("towary.txt");
        if (c.asNobody)
            EXPECT_EQ(AsNobody([&] { return writer().save("towary.txt", {"new"}) ? 1 : 0; }), 1);
        else
            EXPECT_TRUE(writer().save("towary.txt", {"new"}));
        ASSERT_EQ(::chmod(".", 0700), 0);
        EXPECT_EQ(ReadAll("towary.txt"), "new\r\n");
        EXPECT_EQ(Acl("towary.txt"), acl);
        EXPECT_NE(acl.find("user:4321:rw-"), std::string::npos) << acl;
        const struct stat after = Stat("towary.txt");
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino == before.st_ino, c.sameFile);
        char value[8] = {};
        EXPECT_EQ(::getxattr("towary.txt", c.attribute, value, sizeof value), 4);
        EXPECT_STREQ(value, "kept");
    }
}

// The line-file functions through which the settings are written.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "link/libtext.h"
#include "ground/virno.h"
#include "support/child.h"
#include "support/helpers.h"

namespace {

bool WriteFile(const std::string& name, std::initializer_list<std::string_view> lines)
{
    uint32_t handle = 0;
    if (!_OtwartoPlik(&handle, Buf(name).data(), 1)) return false;
    bool ok = handle != 0;
    for (auto line : lines) ok = _ZapisanoDoPlikuLinie(handle, Buf(line).data()) && ok;
    _ZamknieciePliku(&handle);
    EXPECT_EQ(handle, 0u);
    return ok;
}

size_t EntriesInFolder()
{
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(".")) ++n;
    return n;
}

}  // namespace

TEST(VirnoLineFiles, WritesLinesWithCrLfAndReplacesAnOldFile)
{
    TempFolder folder;
    WriteAll("in", "old contents that are longer than the new ones\r\n");
    ASSERT_TRUE(WriteFile("in", {"#7", "#", "#"}));
    EXPECT_EQ(ReadAll("in"), "#7\r\n#\r\n#\r\n");
    EXPECT_EQ(EntriesInFolder(), 1u);  // no temporary file left behind
}

TEST(VirnoLineFiles, ReplacesTheFileThatDiffersOnlyInLetterCase)
{
    TempFolder folder;
    WriteAll("konfig.txt", "$3\tcom1:9600:mux0:1\t5\r\n");
    ASSERT_TRUE(WriteFile("KONFIG.TXT", {"$12\tcom3:19200:mux1:4\t1000"}));
    EXPECT_EQ(ReadAll("konfig.txt"), "$12\tcom3:19200:mux1:4\t1000\r\n");
    EXPECT_FALSE(std::filesystem::exists("KONFIG.TXT"));
}

TEST(VirnoLineFiles, TheFileAppearsOnlyWhenClosed)
{
    TempFolder folder;
    WriteAll("in", "old\r\n");
    uint32_t handle = 0;
    ASSERT_TRUE(_OtwartoPlik(&handle, Buf("in").data(), 1));
    ASSERT_TRUE(_ZapisanoDoPlikuLinie(handle, Buf("#1").data()));
    EXPECT_EQ(ReadAll("in"), "old\r\n");
    _ZamknieciePliku(&handle);
    EXPECT_EQ(ReadAll("in"), "#1\r\n");
}

TEST(VirnoLineFiles, ALineThatWouldNotBeOneLineSpoilsTheFile)
{
    TempFolder folder;
    WriteAll("in", "old\r\n");
    for (std::string_view bad : {std::string_view("a\rb"), std::string_view("a\nb"), std::string_view("a\x1a")}) {
        uint32_t handle = 0;
        ASSERT_TRUE(_OtwartoPlik(&handle, Buf("in").data(), 1));
        EXPECT_TRUE(_ZapisanoDoPlikuLinie(handle, Buf("#1").data()));
        EXPECT_FALSE(_ZapisanoDoPlikuLinie(handle, Buf(bad).data()));
        EXPECT_FALSE(_ZapisanoDoPlikuLinie(handle, Buf("#").data()));  // spoiled from here on
        _ZamknieciePliku(&handle);
        EXPECT_EQ(ReadAll("in"), "old\r\n");
        EXPECT_EQ(EntriesInFolder(), 1u);
    }
}

// The close is true only when the new file has taken the old one's place. A file that cannot be
// put there at the close (its name taken by a folder meanwhile; a file of two names, rewritten in
// place, on a full disk) is as unwritten as a spoiled one.
TEST(VirnoLineFiles, TheCloseTellsWhetherTheFileTookItsPlace)
{
    struct Case {
        const char* what;
        std::function<void()> beforeOpen, beforeClose;
        std::optional<rlim_t> room;  // the room for files from the open to the close
        const char* line;
        bool saved;
    } cases[] = {
        {"a plain save", [] {}, [] {}, std::nullopt, "#1", true},
        {"a file of two names", [] { ASSERT_EQ(::link("in", "second"), 0); }, [] {}, std::nullopt, "#1", true},
        {"a spoiled file", [] {}, [] {}, std::nullopt, "a\nb", false},
        {"its name taken by a folder",
         [] {},
         [] {
             std::filesystem::remove("in");
             std::filesystem::create_directories("in/inside");
         },
         std::nullopt, "#1", false},
        {"a file of two names on a full disk", [] { ASSERT_EQ(::link("in", "second"), 0); }, [] {}, 0, "#1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        WriteAll("in", "old\r\n");
        c.beforeOpen();
        bool saved;
        {
            std::optional<FileSizeLimit> limit;
            if (c.room) limit.emplace(*c.room);
            uint32_t handle = 0;
            ASSERT_TRUE(_OtwartoPlik(&handle, Buf("in").data(), 1));
            _ZapisanoDoPlikuLinie(handle, Buf(c.line).data());
            c.beforeClose();
            saved = _ZamknieciePliku(&handle);
            EXPECT_EQ(handle, 0u);
        }
        EXPECT_EQ(saved, c.saved);
        if (std::filesystem::is_regular_file("in")) {
            EXPECT_EQ(ReadAll("in"), saved ? "#1\r\n" : "old\r\n");
        }
        if (std::filesystem::exists("second")) {
            EXPECT_EQ(ReadAll("second"), ReadAll("in"));
        }
    }

    uint32_t handle = 0;
    EXPECT_FALSE(_ZamknieciePliku(&handle));  // no file
    EXPECT_FALSE(_ZamknieciePliku(nullptr));
}

TEST(VirnoLineFiles, RefusesWhatItCannotOpen)
{
    TempFolder folder;
    std::filesystem::create_directory("adir");
    uint32_t handle = 77;
    EXPECT_FALSE(_OtwartoPlik(&handle, Buf("in").data(), 0));  // only mode 1 is known
    EXPECT_EQ(handle, 0u);
    EXPECT_FALSE(_OtwartoPlik(&handle, Buf("").data(), 1));
    EXPECT_FALSE(_OtwartoPlik(&handle, Buf("adir").data(), 1));
    EXPECT_FALSE(_OtwartoPlik(&handle, Buf("missing/in").data(), 1));
    EXPECT_FALSE(_OtwartoPlik(nullptr, Buf("in").data(), 1));
    EXPECT_FALSE(_ZapisanoDoPlikuLinie(12345, Buf("x").data()));
    _ZamknieciePliku(&handle);  // harmless on no file
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST(VirnoLineFiles, ANameFillingTheWholeBufferIsReadWithinIt)
{
    TempFolder folder;
    LibraryBuffer b;
    b.fill('n');  // no zero byte at all: the name is the 256 bytes, too long for a file name
    uint32_t handle = 0;
    EXPECT_FALSE(_OtwartoPlik(&handle, b.data(), 1));
    std::string name(200, 'n');
    EXPECT_TRUE(WriteFile(name, {"x"}));
    EXPECT_EQ(ReadAll(name), "x\r\n");
}

// The library's reads of its exchange and settings files on what is not a readable regular file:
// each command answers at once with the status of its file, and a pipe or a device of the name
// of a line file is neither opened nor replaced.
TEST(VirnoLineFiles, TheLibraryReadsAndReplacesOnlyRegularFiles)
{
    TempFolder folder;
    const std::string request = "#1\r\n#\r\n#\r\n";
    struct Read {
        const char* what;
        std::string name;
        std::function<uint8_t()> command;
        uint8_t refused, tooLarge;
    } reads[] = {
        {"request", "123.@#$", [] { return __TowarMax(Buf("123.@#$").data(), Buf("towary.txt").data()); }, 6, 11},
        {"definitions", "klawisz.txt", [] { return __ZDefKlaw(Buf("klawisz.txt").data()); }, 6, 11},
        {"delete list", "tmp.plk", [] { return __KDefKlaw(Buf("tmp.plk").data()); }, 6, 11},
        {"settings", "KONFIG.TXT", [] { return __ODefKlaw(Buf("123.@#$").data(), Buf("klawisz.txt").data()); }, 7, 16},
    };
    struct Kind {
        const char* what;
        std::function<bool(const std::string&)> make;
        bool refused;
    } kinds[] = {
        {"named pipe", [](const std::string& n) { return MakeFifo(n); }, true},
        {"endless device", [](const std::string& n) { return ::symlink("/dev/zero", n.c_str()) == 0; }, true},
        {"huge file", [](const std::string& n) {
             WriteAll(n, "#1\r\n#\r\n#\r\n");
             return ::truncate(n.c_str(), off_t(64) << 20) == 0;
         }, false},
    };
    for (const Read& read : reads) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(read.what) + " on a " + kind.what);
            for (auto& e : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(e.path());
            WriteAll("123.@#$", request);
            WriteAll("KONFIG.TXT", "$1\tcom1:9600:mux0:1\t1\r\n");
            std::filesystem::remove(read.name);
            ASSERT_TRUE(kind.make(read.name));
            EXPECT_EQ(RunInChild([&] { return int(read.command()); }, 5),
                      int(kind.refused ? read.refused : read.tooLarge));
        }
    }

    std::filesystem::remove("KONFIG.TXT");
    ASSERT_TRUE(MakeFifo("KONFIG.TXT"));
    EXPECT_EQ(RunInChild([] { return WriteFile("KONFIG.TXT", {"$1\tcom1:9600:mux0:1\t1"}) ? 1 : 0; }, 5), 0);
    struct stat st {};
    EXPECT_TRUE(::lstat("KONFIG.TXT", &st) == 0 && S_ISFIFO(st.st_mode));
}

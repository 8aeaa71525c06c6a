// The line-file functions through which the settings are written.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "link/libtext.h"
#include "platform/virno.h"
#include "support/helpers.h"

namespace {

LibraryBuffer Buf(std::string_view text)
{
    LibraryBuffer b;
    StrToCBuffer(text, b);
    return b;
}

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

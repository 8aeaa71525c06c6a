#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/textfile.h"
#include "support/helpers.h"

using plat::IOError;
using plat::TextReader;
using plat::TextWriter;

namespace {

std::vector<std::string> ReadLines(const std::string& bytes, int count)
{
    WriteAll("in.txt", bytes);
    TextReader r("in.txt");
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(r.ReadLine());
    return lines;
}

}  // namespace

TEST(TextFiles, WriterEndsEveryLineWithCrLf)
{
    TempFolder dir;
    TextWriter w("out.txt");
    w.WriteLine("#01");
    w.WriteLine("");
    w.WriteLine("a\tb");
    w.Close();
    EXPECT_EQ(ReadAll("out.txt"), "#01\r\n\r\na\tb\r\n");
}

TEST(TextFiles, ReaderLineRules)
{
    TempFolder dir;
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"a\rb\r", {"a", "b", ""}},                     // CR alone ends a line
        {"a\nb\r\nc", {"a\nb", "c", ""}},               // a lone LF stays in the line
        {"a\r\n\nb\r\n", {"a", "\nb", ""}},             // only one LF belongs to the line end
        {"a\r\nb\x1A" "c\r\nd\r\n", {"a", "b", ""}},    // 0x1A ends the file
        {"", {"", "", ""}},                             // past the end: empty lines
        {std::string("x\0y\r\n", 5), {std::string("x\0y", 3), ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadLines(c.bytes, int(c.lines.size())), c.lines);
}

TEST(TextFiles, EofFollowsTheSameRules)
{
    TempFolder dir;
    WriteAll("in.txt", "a\r\n\x1A" "rest");
    TextReader r("in.txt");
    EXPECT_FALSE(r.Eof());
    EXPECT_EQ(r.ReadLine(), "a");
    EXPECT_TRUE(r.Eof());
}

TEST(TextFiles, FailuresRaiseIOError)
{
    TempFolder dir;
    EXPECT_THROW(TextReader("missing.txt"), IOError);
    std::filesystem::create_directory("folder");
    EXPECT_THROW(TextReader("folder"), IOError);
    EXPECT_THROW(TextWriter("no/such/folder.txt"), IOError);
    WriteAll("ro.txt", "x");
    ::chmod("ro.txt", 0444);
    if (::geteuid() != 0) {
        EXPECT_THROW(TextWriter("ro.txt"), IOError);
    }
    if (std::filesystem::exists("/dev/full")) {
        TextWriter full("/dev/full");
        EXPECT_THROW(
            {
                for (int i = 0; i < 10000; ++i) full.WriteLine("0123456789");
                full.Close();
            },
            IOError);
    }
}

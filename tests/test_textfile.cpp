/*
 * Tests the platform's text files: how `TextReader` splits lines and where it stops, how
 * `TextWriter` ends them, and how the `IOError` messages read. Writes go through `WholeFile` or
 * its users, and the tests show the old file unchanged until the close and no temporary left after
 * a failure. Each reader of the program is also run on pipes, devices, folders and oversized
 * files. Cases that could hang, grow or need a write limit run in a child from `RunInChild`, whose
 * exit code the test checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>
#include <sys/stat.h>

#include "editor/CaptionFile.h"
#include "editor/KeyDefinitionsFile.h"
#include "editor/RegisterLists.h"
#include "link/s_komunik.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "support/child.h"
#include "support/helpers.h"

using plat::IOError;
using plat::TextReader;
using plat::TextWriter;

namespace {

// Writes `bytes` to in.txt and reads `count` lines; asking for more lines than the file holds
// shows what a read past the end gives.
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
    // The empty line still gets its CR LF and the tab is written as it is: the expected bytes are
    // "#01", CR LF, CR LF, then "a", tab, "b", CR LF.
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
    // Each case asks for one line more than the file holds, so the last empty string is a read
    // past the end. The NUL case shows a line is not cut at a zero byte.
    for (const auto& c : cases) EXPECT_EQ(ReadLines(c.bytes, int(c.lines.size())), c.lines);
}

TEST(TextFiles, EofFollowsTheSameRules)
{
    TempFolder dir;
    WriteAll("in.txt", "a\r\n\x1A" "rest");
    TextReader r("in.txt");
    // Before the first read the line "a" is still there; after it only 0x1A and "rest" remain, and
    // 0x1A counts as the end.
    EXPECT_FALSE(r.Eof());
    EXPECT_EQ(r.ReadLine(), "a");
    EXPECT_TRUE(r.Eof());
}

TEST(TextFiles, FailuresRaiseIOError)
{
    TempFolder dir;
    EXPECT_THROW(TextReader("missing.txt"), IOError);
    std::filesystem::create_directory("folder");
    // A folder opens on the platform but is refused as a text file.
    EXPECT_THROW(TextReader("folder"), IOError);
    EXPECT_THROW(TextWriter("no/such/folder.txt"), IOError);
    WriteAll("ro.txt", "x");
    ::chmod("ro.txt", 0444);
    // Root writes over a read-only mode, so only another user can expect the refusal.
    if (::geteuid() != 0) {
        EXPECT_THROW(TextWriter("ro.txt"), IOError);
    }
    // A device is neither written through nor replaced by a file.
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_THROW(TextWriter("/dev/full"), IOError);
        struct stat st {};
        // Still a character device after the failed write: no temporary was renamed over it.
        EXPECT_TRUE(::stat("/dev/full", &st) == 0 && S_ISCHR(st.st_mode));
    }
}

TEST(TextFiles, ALongLineIsReadToItsEndAndKeptToTheBound)
{
    TempFolder dir;
    // The first line is 10000 bytes and the second exactly `MaxTextLine`. Both must come back at
    // `MaxTextLine`, only the first marked cut, and the rest of the long line must be skipped so
    // the third read gives "b".
    WriteAll("in.txt", std::string(10000, 'x') + "\r\n" + std::string(plat::MaxTextLine, 'y') + "\r\nb\r\n");
    TextReader r("in.txt");
    EXPECT_EQ(r.ReadLine(), std::string(plat::MaxTextLine, 'x'));
    EXPECT_TRUE(r.LineCut());
    EXPECT_EQ(r.ReadLine(), std::string(plat::MaxTextLine, 'y'));
    EXPECT_FALSE(r.LineCut());
    EXPECT_EQ(r.ReadLine(), "b");
    EXPECT_TRUE(r.Eof());
}

// Every reader of the program on what is not a readable regular file: each ends at once with the
// platform's file error, in a child that a hang or a growth without end cannot take down.
TEST(TextFiles, EveryReaderRefusesAPipeADeviceAFolderAndAHugeFile)
{
    TempFolder dir;
    // Each reader of the program with the file name it is given here.
    struct Reader {
        const char* what;
        std::string name;
        std::function<void(const std::string&)> read;
    } readers[] = {
        {"text file", "in.txt", [](const std::string& n) { TextReader(n).ReadLine(); }},
        {"key definitions", "keys.txt", [](const std::string& n) { ReadKeyDefinitionLines(n); }},
        {"captions", "captions.bm0", [](const std::string& n) { ReadCaptionTexts(n); }},
        {"goods", "towary.txt", [](const std::string& n) { ReadGoodsFile(n); }},
        {"payments", "plat.txt", [](const std::string& n) { ReadPaymentsFile(n); }},
        {"settings", "konfig.txt", [](const std::string&) { ReadConfigRegisterNo(); }},
    };
    // Each kind of non-file is made under the reader's name; `make` reports whether it could be
    // made.
    struct Kind {
        const char* what;
        std::function<bool(const std::string&)> make;
    } kinds[] = {
        {"named pipe", [](const std::string& n) { return MakeFifo(n); }},
        {"endless device", [](const std::string& n) { return ::symlink("/dev/zero", n.c_str()) == 0; }},
        {"folder", [](const std::string& n) { return std::filesystem::create_directory(n); }},
        {"huge file", [](const std::string& n) {
             WriteAll(n, "#\r\n#\r\n#\r\n");
             // truncate pads with zero bytes to one past `MaxTextFileSize`, so the start reads as
             // good lines and only the size is wrong.
             return ::truncate(n.c_str(), off_t(plat::MaxTextFileSize) + 1) == 0;
         }},
    };
    for (const Reader& reader : readers) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(reader.what) + " on a " + kind.what);
            // Removes whatever an earlier kind or reader left under the same name.
            std::filesystem::remove_all(reader.name);
            ASSERT_TRUE(kind.make(reader.name));
            auto outcome = RunInChild(
                [&] {
                    try {
                        // Exit code 0 only for an `IOError`; a read that completes gives 1.
                        reader.read(reader.name);
                    } catch (const IOError&) {
                        return 0;
                    }
                    return 1;
                },
                5);
            EXPECT_EQ(outcome, 0) << "1: read without error, 101: another failure, none: hung or ran out";
            std::filesystem::remove_all(reader.name);
        }
    }
}

// ---- Writing whole or not at all --------------------------------------------------------------

namespace {

// The sorted names in the current folder, so a test can see that no temporary was left beside the
// file.
std::vector<std::string> Entries()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(TextFiles, AWriteThatFailsPartWayLeavesTheOldFileAsItWas)
{
    TempFolder dir;
    WriteAll("keys.txt", "the old file\r\n");
    // The third argument limits how much the child may write. Zero fails at once, 100 fails within
    // the first lines, and 70000 fails with most of the 110000 bytes still to go.
    for (rlim_t room : {rlim_t(0), rlim_t(100), rlim_t(70000)}) {
        SCOPED_TRACE(room);
        auto outcome = RunInChild(
            [] {
                try {
                    TextWriter w("keys.txt");
                    // 10000 lines of 10 characters plus CR LF are 110000 bytes, more than any room
                    // tried.
                    for (int i = 0; i < 10000; ++i) w.WriteLine("0123456789");
                    w.Close();
                } catch (const IOError&) {
                    return 0;
                }
                return 1;
            },
            10, room);
        EXPECT_EQ(outcome, 0);
        EXPECT_EQ(ReadAll("keys.txt"), "the old file\r\n");
        EXPECT_EQ(Entries(), std::vector<std::string>{"keys.txt"});  // no temporary left behind
    }

    // Abandoned before its close (an exception on the way): nothing is written either.
    {
        // The writer leaves scope without `Close`, so its destructor must drop what was written.
        TextWriter w("keys.txt");
        w.WriteLine("new");
    }
    EXPECT_EQ(ReadAll("keys.txt"), "the old file\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"keys.txt"});
}

// Pieces as large as the file's buffer go out without a copy when nothing waits before them; small
// and large pieces keep their order, and a large piece that cannot be written fails the file.
TEST(TextFiles, AWholeFileKeepsItsPiecesInOrderWhateverTheirSizes)
{
    TempFolder dir;
    std::string expected;
    {
        plat::WholeFile file("out.bin");
        char fill = 'a';
        // Each piece has its own letter, so any reordering or duplication changes the bytes. The
        // sizes mix pieces below, at and above 65536 bytes, next to one another.
        for (size_t size : {3, 70000, 5, 65536, 65536, 1, 100000, 65535, 2}) {
            const std::string piece(size, fill++);
            file.Write(piece);
            expected += piece;
        }
        file.Commit();
    }
    // `EXPECT_TRUE` on `==` keeps a failure from printing both strings of about 300000 bytes, as
    // `EXPECT_EQ` would.
    EXPECT_TRUE(ReadAll("out.bin") == expected);

    WriteAll("out.bin", "the old file");
    auto outcome = RunInChild(
        [] {
            try {
                plat::WholeFile file("out.bin");
                file.Write(std::string(200000, 'x'));
                file.Commit();
            } catch (const IOError&) {
                return 0;
            }
            return 1;
        },
        10, 100);
    EXPECT_EQ(outcome, 0);
    EXPECT_EQ(ReadAll("out.bin"), "the old file");
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.bin"});
}

TEST(TextFiles, AFolderThatCannotBeWrittenIsAnIOErrorAndLeavesNothing)
{
    TempFolder dir;
    WriteAll("plain.txt", "a file, not a folder\r\n");
    // A system folder where no file is created, a plain file used as a folder, and a path that
    // does not exist.
    for (const char* name : {"/proc/x.txt", "plain.txt/x.txt", "no/such/folder/x.txt"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(plat::WriteWholeFile(name, "x"), IOError);
        EXPECT_THROW(TextWriter{name}, IOError);
    }
    EXPECT_EQ(ReadAll("plain.txt"), "a file, not a folder\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"plain.txt"});
    if (::geteuid() != 0) {  // root writes where permissions forbid it
        std::filesystem::create_directory("ro");
        ::chmod("ro", 0555);
        EXPECT_THROW(TextWriter("ro/x.txt"), IOError);
        ::chmod("ro", 0755);
    }
}

TEST(TextFiles, AWholeWriteReplacesTheFileInAnyCaseAndKeepsItsPermissions)
{
    TempFolder dir;
    WriteAll("KEYS.TXT", "old and longer\r\n");
    ::chmod("KEYS.TXT", 0640);
    TextWriter w("keys.txt");
    w.WriteLine("new");
    // Names differ only in case: the writer takes the existing "KEYS.TXT" as its file, so a single
    // entry under the old name remains.
    EXPECT_EQ(ReadAll("KEYS.TXT"), "old and longer\r\n");  // the old file stays until the close
    w.Close();
    EXPECT_EQ(Entries(), std::vector<std::string>{"KEYS.TXT"});
    EXPECT_EQ(ReadAll("KEYS.TXT"), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat("KEYS.TXT", &st), 0);
    // The replacing file takes the old file's mode 0640 rather than a default one.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A link stays a link to the file it names.
    std::filesystem::create_directory("real");
    WriteAll("real/target.txt", "old\r\n");
    std::filesystem::create_symlink("real/target.txt", "link.txt");
    // The write goes through the link to its target; the link itself is not replaced by a file.
    plat::WriteWholeFile("link.txt", "new\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink("link.txt"));
    EXPECT_EQ(ReadAll("real/target.txt"), "new\r\n");
}

// ---- What a file error says -------------------------------------------------------------------

namespace {

// The locale of a Polish user for as long as the object lives.
class PolishMessages {
public:
    // `setlocale` with a null name only queries, so the current message and character settings are
    // kept for the destructor.
    PolishMessages() : messages_(std::setlocale(LC_MESSAGES, nullptr)), ctype_(std::setlocale(LC_CTYPE, nullptr))
    {
        // Both categories must accept the Polish locale, or the test is skipped.
        ok_ = std::setlocale(LC_MESSAGES, "pl_PL.UTF-8") && std::setlocale(LC_CTYPE, "pl_PL.UTF-8");
    }
    // Restores both categories whatever the test did, so later tests keep their locale.
    ~PolishMessages()
    {
        std::setlocale(LC_MESSAGES, messages_.c_str());
        std::setlocale(LC_CTYPE, ctype_.c_str());
    }
    bool ok() const { return ok_; }

private:
    std::string messages_, ctype_;
    bool ok_ = false;
};

// Gives the text of an `IOError` thrown by `work`, or "no error". Any other exception goes to the
// caller.
std::string ErrorOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const IOError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

// The system's reason after the platform's English frame is program text (Windows-1250), in the
// user's language, not the locale's UTF-8 bytes.
TEST(TextFiles, TheSystemsReasonIsInTheProgramsCodePage)
{
    TempFolder dir;
    PolishMessages polish;
    if (!polish.ok()) GTEST_SKIP() << "no Polish locale";
    const std::string loop = std::strerror(ELOOP);
    // Without a non-ASCII byte in the reason, the locale gave no Polish text and the conversion
    // would prove nothing.
    ASSERT_TRUE(std::any_of(loop.begin(), loop.end(), [](char c) { return c & 0x80; })) << loop;
    std::filesystem::create_symlink("b", "a");
    // Two links naming each other, so opening "a" either way fails with `ELOOP`.
    std::filesystem::create_symlink("a", "b");
    // The English frame is followed by the system's reason passed through `plat::Ansi`, not the
    // raw UTF-8.
    EXPECT_EQ(ErrorOf([] { plat::WriteWholeFile("a", "x"); }), "Cannot create file \"a\": " + plat::Ansi(loop));
    EXPECT_EQ(ErrorOf([] { TextReader("a"); }), "Cannot open file \"a\": " + plat::Ansi(loop));

    // Only root can switch to another user, and root itself would be let through the permissions.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
    // Owner-only write on the folder, so the other user cannot create a file in it.
    ASSERT_EQ(::chmod(".", 0755), 0);
    const std::string expected = "Cannot create file \"new.txt\": " + plat::Ansi("Brak dostępu");
    EXPECT_EQ(expected.substr(expected.size() - 3), "\xEApu");  // the cp1250 e with ogonek
    EXPECT_EQ(RunInChild([&] {
                  // The group goes first, since after `setuid` the process could no longer change
                  // it; 90 marks a failed switch.
                  if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 90;
                  return ErrorOf([] { plat::WriteWholeFile("new.txt", "x"); }) == expected ? 0 : 1;
              }),
              0);
}

/*
 * Tests the caption-file functions against files on disk: the fixed order and limits of the 38
 * caption boxes, how a picture's path becomes its caption file's path, writing every text as a
 * CRLF-ended line, and how reading splits bytes into lines. Reading is checked both through
 * ReadCaptionTexts, which fills a fixed array of texts, and through ReadCaptionLines, which hands
 * each line's index and text to a callback. The tests that touch files create a TempFolder first
 * and then use bare file names.
 */
#include <gtest/gtest.h>

#include "editor/CaptionFile.h"
#include "platform/textfile.h"
#include "support/helpers.h"

TEST(CaptionFile, BoxOrder)
{
    std::vector<std::string> names;
    for (const auto& box : CaptionBoxOrder) names.push_back(box.Name);
    const std::vector<std::string> expected = {
        "Edit1",  "Edit2",  "Edit3",  "Edit4",  "Edit5",  "Edit6",  "Edit7",  "Edit8",  "Edit9",  "Edit1a",
        "Edit2a", "Edit3a", "Edit4a", "Edit5a", "Edit6a", "Edit7a", "Edit8a", "Edit9a", "e0",     "e1",
        "e2",     "e3",     "e4",     "e5",     "e6",     "e7",     "e8",     "e9",     "e0a",    "e1a",
        "e2a",    "e3a",    "e4a",    "e5a",    "e6a",    "e7a",    "e8a",    "e9a"};
    EXPECT_EQ(names, expected);
    for (const auto& box : CaptionBoxOrder) {
        bool fKey = box.KeyIndex <= 8;
        EXPECT_EQ(box.MaxLength, fKey ? 8 : 4) << box.Name;
        std::string name = fKey ? "Edit" + std::to_string(box.KeyIndex + 1) : "e" + std::to_string(box.KeyIndex - 9);
        EXPECT_EQ(std::string(box.Name), name + (box.Line == 2 ? "a" : "")) << box.Name;
    }
}

TEST(CaptionFile, NameBesideThePicture)
{
    // Only the extension after the last dot of the last path part is swapped for "bm0", whatever
    // its case; a name with no such dot gets ".bm0" appended. In "/a/.hidden" the leading dot
    // counts as the extension, so the result is "/a/.bm0".
    const std::pair<std::string, std::string> cases[] = {
        {"insert.bmp", "insert.bm0"},
        {"@#$.bmp", "@#$.bm0"},
        {"/home/u/wkladka.BMP", "/home/u/wkladka.bm0"},
        {"/home/u/my.insert.bmp", "/home/u/my.insert.bm0"},
        {"noextension", "noextension.bm0"},
        {"/home/u.v/noextension", "/home/u.v/noextension.bm0"},  // a dot in the folder is no extension
        {"trailingdot.", "trailingdot.bm0"},
        {"/a/.hidden", "/a/.bm0"},
    };
    for (const auto& [picture, captions] : cases) EXPECT_EQ(CaptionFileName(picture), captions) << picture;
}

namespace {

// Ends each line with CRLF, as the caption file does; an empty list gives an empty string.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

}  // namespace

TEST(CaptionFile, WritesThe38TextsWithCrLf)
{
    TempFolder dir;
    CaptionTexts texts{};
    WriteCaptionTexts("empty.bmp", texts);
    // The 38 empty texts become 38 bare CR LF pairs of 2 bytes each, 76 bytes in all.
    EXPECT_EQ(ReadAll("empty.bm0"), Lines(std::vector<std::string>(38)));
    EXPECT_EQ(ReadAll("empty.bm0").size(), 76u);

    texts[0] = "ABCDE   ";
    // A single high byte is written and read back as it stands, with no conversion.
    texts[25] = std::string("\xA3", 1) + "   ";
    // This text is longer than the 8 characters an F-key box takes, yet it is still written whole.
    texts[2] = "twelve chars";
    // Because the old content is longer than the new, the check below shows that the write
    // replaces the file rather than writing over its start.
    WriteAll("pic.bm0", "old content that is longer than the new one ................................................");
    WriteCaptionTexts("pic.bmp", texts);
    std::vector<std::string> expected(38);
    expected[0] = "ABCDE   ";
    expected[25] = "\xA3   ";
    expected[2] = "twelve chars";
    EXPECT_EQ(ReadAll("pic.bm0"), Lines(expected));

    EXPECT_EQ(ReadCaptionTexts("pic.bm0"), texts);  // trailing blanks included
}

TEST(CaptionFile, WriteFailureIsAnIOError)
{
    // A folder that does not exist makes the write throw plat::IOError.
    EXPECT_THROW(WriteCaptionTexts("/no/such/folder/pic.bmp", CaptionTexts{}), plat::IOError);
}

TEST(CaptionFile, ReadingLineRules)
{
    TempFolder dir;
    std::vector<std::string> ten, forty;
    for (int i = 0; i < 10; ++i) ten.push_back("t" + std::to_string(i));
    for (int i = 0; i < 40; ++i) forty.push_back("f" + std::to_string(i));

    // Each case writes raw bytes and compares the read with an array whose leading boxes hold
    // `first`. The cases pin these rules: a CR ends a line and a following LF is dropped; a lone
    // LF stays inside the text; byte 0x1A ends the whole read, so "fi\x1Ave" gives "fi" and no
    // later line; a last line with no line end is still taken.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> first;  // the texts of the first boxes; every other box is empty
    } cases[] = {
        {"ten lines", Lines(ten), ten},
        {"empty file", "", {}},
        {"LF alone", "a\nb\nc\n", {"a\nb\nc\n"}},
        {"LF alone up to the first CR", "a\nb\rc\r\n", {"a\nb", "c"}},
        {"0x1A inside line 5", "1\r\n2\r\n3\r\n4\r\nfi\x1Ave\r\n6\r\n", {"1", "2", "3", "4", "fi"}},
        {"last line without its end", "x\r\ny", {"x", "y"}},
        // Far beyond any caption, still taken whole, and the next line is the next box's.
        {"a line far beyond any caption", std::string(100000, 'w') + "\r\nz\r\n", {std::string(100000, 'w'), "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll("c.bm0", c.bytes);
        CaptionTexts expected{};
        // With the empty file nothing is copied, so all 38 expected texts stay empty.
        std::copy(c.first.begin(), c.first.end(), expected.begin());
        EXPECT_EQ(ReadCaptionTexts("c.bm0"), expected);
    }

    // Forty lines: only the first 38 fill boxes.
    WriteAll("c.bm0", Lines(forty));
    CaptionTexts texts = ReadCaptionTexts("c.bm0");
    EXPECT_EQ(texts[37], "f37");  // lines 39 and 40 are not used
}

TEST(CaptionFile, ReadHandsEveryLineInOrderAndNothingWhenTheFileIsMissing)
{
    TempFolder dir;
    std::vector<size_t> order;
    // Opening a missing file throws before the callback is ever called.
    EXPECT_THROW(ReadCaptionLines("missing.bm0", [&](size_t i, const std::string&) { order.push_back(i); }),
                 plat::IOError);
    EXPECT_TRUE(order.empty());

    WriteAll("c.bm0", "a\r\n");
    // A file with a single line still gives 38 calls, with indices 0 to 37 in order, whatever the
    // file holds.
    ReadCaptionLines("c.bm0", [&](size_t i, const std::string&) { order.push_back(i); });
    ASSERT_EQ(order.size(), 38u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
}

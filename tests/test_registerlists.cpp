/*
 * Tests the register-list helpers: field lookup in delimited lines, reading the goods and payments
 * files into the shared globals GoodsList and PaymentNames, and building the goods list's display
 * items. The fixture clears GoodsList and saves PaymentNames before each test, and restores both
 * after, since the readers write these globals. Each goods and payments file starts with the
 * three-line header that the readers skip.
 */
#include <gtest/gtest.h>

#include "editor/KeyModel.h"
#include "editor/RegisterLists.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "support/helpers.h"

TEST(TryExtractField, Cases)
{
    // n counts fields from 1, and every failing case expects the field emptied. Field 0, an empty
    // field, a field past the end and an empty line all fail; blanks inside a field are kept, and
    // with ';' as the delimiter a tab is ordinary text.
    struct Case {
        std::string line;
        uint8_t n;
        char delimiter;
        bool ok;
        std::string field;
    } cases[] = {
        {"a\t\tc", 2, '\t', false, ""}, {"a\t\tc", 3, '\t', true, "c"},  {"a\t\tc", 0, '\t', false, ""},
        {"a\tb", 1, '\t', true, "a"},   {"a\tb", 2, '\t', true, "b"},    {"a\tb", 3, '\t', false, ""},
        {"a\tb\t", 3, '\t', false, ""}, {"\tb", 1, '\t', false, ""},     {"", 1, '\t', false, ""},
        {" x \ty", 1, '\t', true, " x "}, {"a;b;c", 3, ';', true, "c"},  {"a;b\tc", 2, ';', true, "b\tc"},
    };
    for (const auto& c : cases) {
        // Starting from "old" shows that a failed lookup clears the field rather than leaving it
        // unchanged.
        std::string field = "old";
        EXPECT_EQ(TryExtractField(c.line, c.n, c.delimiter, field), c.ok) << c.line << " " << int(c.n);
        EXPECT_EQ(field, c.field) << c.line << " " << int(c.n);
    }

    // Lines of any length.
    std::string longLine = std::string(300, 'a') + "\t" + std::string(400, 'b') + "\tend";
    std::string field;
    EXPECT_TRUE(TryExtractTabField(longLine, 2, field));
    EXPECT_EQ(field, std::string(400, 'b'));
    EXPECT_TRUE(TryExtractTabField(longLine, 3, field));
    EXPECT_EQ(field, "end");
    // The line has only three fields, so field 255 fails.
    EXPECT_FALSE(TryExtractTabField(longLine, 255, field));
}

class StartupLists : public testing::Test {
protected:
    void SetUp() override
    {
        GoodsList.clear();
        saved_ = PaymentNames;
    }
    void TearDown() override
    {
        GoodsList.clear();
        PaymentNames = saved_;
    }

    static const std::string header;
    TempFolder dir_;
    std::array<std::string, 5> saved_;
};
// Three CRLF-ended lines that the readers skip before the entries.
const std::string StartupLists::header = "#1\r\n#\r\n#\r\n";

// Traced: " 12 " reads as 12 with the name kept blanks and all, a third field is ignored, control
// bytes around 20 are dropped, and the last line needs no CRLF; 0 and 512 leave no name.
TEST_F(StartupLists, GoodsFileNamesThePlusItGives)
{
    ResetGoodsList();
    WriteAll("towary.txt", header +
                               "$7\tABC\r\n"
                               " 12 \tXY\r\n"
                               "13\t  with blanks  \textra\r\n"
                               "0\tzero\r\n"
                               "512\tbig\r\n"
                               "-3\tminus\r\n"
                               "word\tletters\r\n"
                               "0x1F\thex\r\n"
                               "\x01" "20\x0B\tcontrol\r\n"
                               "511\tlast\r\n"
                               "7\t\x9D\xA5\x86\r\n"
                               "30\tthirty");
    ReadGoodsFile();
    // Still 512 entries, numbered 0 to 511: the line for 512 did not grow the list.
    ASSERT_EQ(GoodsList.size(), 512u);
    EXPECT_EQ(GoodsList[7].Name, "\x9D\xA5\x86");  // a later line replaces; code page 852 kept
    EXPECT_EQ(GoodsList[12].Name, "XY");
    EXPECT_EQ(GoodsList[13].Name, "  with blanks  ");
    EXPECT_EQ(GoodsList[20].Name, "control");
    EXPECT_EQ(GoodsList[31].Name, "hex");  // the program's one number conversion reads hexadecimal too
    EXPECT_EQ(GoodsList[511].Name, "last");
    EXPECT_EQ(GoodsList[30].Name, "thirty");
    EXPECT_EQ(GoodsList[0].Name, "");
    for (size_t plu : {3u, 1u, 2u, 100u}) EXPECT_EQ(GoodsList[plu].Name, "");
}

// Whatever the stopper, PLU 4 before it is read and PLU 6 after it never is.
TEST_F(StartupLists, GoodsLinesThatEndTheReading)
{
    struct Case {
        const char* name;
        std::string stopper;
    } cases[] = {
        {"a PLU without a name", "5\r\n"},
        {"a PLU with an empty name", "5\t\r\n"},
        {"an empty line", "\r\n"},
        {"a line that starts with TAB", "\t6\tX\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGoodsList();
        WriteAll("towary.txt", header + "4\tD\r\n" + c.stopper + "6\tF\r\n");
        ReadGoodsFile();
        EXPECT_EQ(GoodsList[4].Name, "D");
        EXPECT_EQ(GoodsList[5].Name, "");
        EXPECT_EQ(GoodsList[6].Name, "");
    }
}

TEST_F(StartupLists, GoodsFileHeaderIsSkippedAndListIsMadeWhenMissing)
{
    // The file has no header, so its first three lines are skipped as one: PLU 1 to 3 stay
    // unnamed, and the list, emptied by the fixture, is made with 512 entries.
    WriteAll("towary.txt", "1\tone\r\n2\ttwo\r\n3\tthree\r\n4\tfour\r\n");
    ReadGoodsFile("towary.txt");
    ASSERT_EQ(GoodsList.size(), 512u);
    EXPECT_EQ(GoodsList[3].Name, "");
    EXPECT_EQ(GoodsList[4].Name, "four");
}

TEST_F(StartupLists, PaymentsFileRenamesPaymentsOneToThree)
{
    WriteAll("plat.txt", header + "1\tKARTA\x88\r\n");
    ReadPaymentsFile();
    EXPECT_EQ(PaymentNames[1], "KARTA\x88");  // as the register gives it
    EXPECT_EQ(PaymentNames[2], saved_[2]);
    EXPECT_EQ(PaymentNames[3], saved_[3]);

    // Restore the names so that the first file's rename does not carry into the second.
    PaymentNames = saved_;
    // A third field is ignored; a line without a second field, or with an empty one, keeps the
    // payment's old name; index 0 keeps its name, and the line for 4 leaves it as "EURO".
    WriteAll("plat.txt", header + "1\tA\tx\r\n2\r\n3\t\tC\r\n4\tD\r\n");
    ReadPaymentsFile();
    EXPECT_EQ(PaymentNames[0], saved_[0]);
    EXPECT_EQ(PaymentNames[1], "A");
    EXPECT_EQ(PaymentNames[2], saved_[2]);  // no second field
    EXPECT_EQ(PaymentNames[3], saved_[3]);  // an empty one
    EXPECT_EQ(PaymentNames[4], "EURO");
}

TEST_F(StartupLists, FilesThatCannotBeOpenedAreIOErrors)
{
    // Neither file exists here, so both readers throw and leave the globals as they were.
    EXPECT_THROW(ReadGoodsFile(), plat::IOError);
    EXPECT_TRUE(GoodsList.empty());
    EXPECT_THROW(ReadPaymentsFile(), plat::IOError);
    EXPECT_EQ(PaymentNames, saved_);
}

TEST_F(StartupLists, GoodsItems)
{
    ResetGoodsList();
    GoodsList[7].Name = "ABC";
    GoodsList[12].Name = "\x9D\xA5\x86 x";
    // The PLU is padded to three digits and followed by a space and the name, whose bytes come out
    // converted.
    EXPECT_EQ(GoodsItemText(7), "007 ABC");
    EXPECT_EQ(GoodsItemText(12), "012 \xA3\xB9\xE6 x");
    EXPECT_EQ(GoodsItemText(511), "511 ");
    auto items = GoodsItems();
    // PLU 1 to 511, with index i holding PLU i+1; PLU 0 is left out.
    ASSERT_EQ(items.size(), 511u);
    EXPECT_EQ(items[0], "001 ");
    EXPECT_EQ(items[6], "007 ABC");
    EXPECT_EQ(items[510], "511 ");

    GoodsList.clear();  // before the load: numbers only
    EXPECT_EQ(GoodsItems()[6], "007 ");
}

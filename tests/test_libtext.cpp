/*
 * Tests the library text helpers: StrToCBuffer copies a string into a LibraryBuffer with a closing
 * zero, keeping at most 255 characters; ExtractTabField takes the n-th tab-separated field
 * counting from 1, with 0 taken as 1 and fields past the end empty; BoundedText keeps only as many
 * characters as its size.
 */
#include <gtest/gtest.h>

#include "link/libtext.h"

TEST(LibraryBuffer, HoldsTheTextAndAZero)
{
    LibraryBuffer b;
    // Filling with 'x' makes a missing zero or a stray byte visible.
    b.fill('x');
    StrToCBuffer("in", b);
    EXPECT_EQ(b[0], 'i');
    EXPECT_EQ(b[1], 'n');
    EXPECT_EQ(b[2], '\0');

    std::string full(255, 'a');
    StrToCBuffer(full, b);
    EXPECT_EQ(std::string(b.data(), 255), full);
    EXPECT_EQ(b[255], '\0');
}

TEST(LibraryBuffer, LongerTextKeepsItsFirst255Characters)
{
    LibraryBuffer b;
    std::string text(300, 'b');
    text[254] = 'z';
    StrToCBuffer(text, b);
    EXPECT_EQ(b[254], 'z');
    EXPECT_EQ(b[255], '\0');
}

TEST(TabFields, Cases)
{
    struct Case {
        uint8_t n;
        std::string line;
        std::string field;
    } cases[] = {
        {2, "a\tb\tc", "b"},   {0, "a\tb\tc", "a"},  {1, "a\tb\tc", "a"}, {4, "a\tb\tc", ""},
        {3, "a\tb\tc", "c"},   {2, "a\t\tc", ""},    {3, "a\tb\t", ""},   {1, "\tb", ""},
        {2, "a\t b ", " b "},  {1, "", ""},          {2, "", ""},         {255, "a", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractTabField(c.n, c.line), c.field) << int(c.n) << " " << c.line;
}

TEST(TabFields, LongLinesAreReadWhole)
{
    // A first field of 300 characters comes back whole, so fields have no 255-character limit.
    std::string line = std::string(300, 'x') + "\tlast";
    EXPECT_EQ(ExtractTabField(2, line), "last");
    EXPECT_EQ(ExtractTabField(1, line).size(), 300u);
}

TEST(RegisterNumberText, KeepsTwoCharacters)
{
    BoundedText<2> t;
    EXPECT_TRUE(t.empty());
    t = "123";
    EXPECT_EQ(t.str(), "12");
    t = "7";
    EXPECT_EQ(t.str(), "7");
    EXPECT_TRUE(RegisterNoText.empty());  // nothing has set it in this program
}

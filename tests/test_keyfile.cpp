/*
 * Tests the reader and writer of the key-definitions file against the four global key tables. The
 * fixture clears those shared tables before and after each test. Each test writes a file under a
 * relative name, then checks either the exact bytes WriteKeyDefinitionsFile produced or the tables
 * and KeyLinesReadResult that ReadKeyDefinitionLines leaves behind. The rules the tests pin down:
 * three header lines come first, each later line is checked on its own, and any failure leaves
 * every table as it was. RegisterNoText is also global, and it feeds the first header line.
 */
#include <gtest/gtest.h>

#include "editor/KeyDefinitionsFile.h"
#include "link/libtext.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "support/helpers.h"

namespace {

class KeyFile : public testing::Test {
protected:
    void SetUp() override
    {
        // The tables are globals shared by every test in the process, so a slot left by an earlier
        // test would spoil comparisons and AllUndefined.
        Clear();
        // With an empty number the writer's first header line is just "#", unless a test sets a
        // number itself.
        RegisterNoText = "";
    }
    // Clears again on the way out, so definitions made here never reach later tests that use the
    // same globals.
    void TearDown() override { Clear(); }

    // fill({}) value-initializes every KeyDefinition, which gives the undefined kind and zero in
    // every other field; AllUndefined holds right after it.
    static void Clear()
    {
        BaseKeys.fill({});
        LeftAltKeys.fill({});
        RightAltKeys.fill({});
        BothAltFKeys.fill({});
    }

    // Looks only at the kind of each slot in TableOrder, so leftover values in other fields don't
    // count as defined.
    static bool AllUndefined()
    {
        for (const KeySlot& s : TableOrder)
            if (s.Definition().DefinitionKind != KindUndefined) return false;
        return true;
    }

    // Reads a file made of a header and the given body.
    static KeyLinesReadResult ReadBody(const std::string& body, const std::string& header = "#01\r\n#\r\n#\r\n")
    {
        // The default header puts "01" on its first line; callers give body lines with their own
        // CRLF.
        WriteAll("klawisz.txt", header + body);
        return ReadKeyDefinitionLines("klawisz.txt");
    }

    // Dereferences FindSlotByKeyCode without a check, so only codes that have a slot may be
    // passed; the reference lets a test reset the slot too.
    static KeyDefinition& At(unsigned code) { return FindSlotByKeyCode(code)->Definition(); }

    TempFolder dir_;
};

// The writer emits one line per slot in this code order, the same list that
// TableOrderIsTheFileOrder checks against TableOrder.
const int FileCodes[64] = {237, 238, 239, 240, 241, 242, 243, 244, 245, 1,   3,   5,   7,   8,   9,  10,
                           11,  12,  13,  66,  67,  68,  69,  70,  71,  72,  73,  74,  85,  87,  32, 82,
                           83,  84,  76,  77,  78,  38,  143, 37,  168, 40,  41,  45,  43,  63,  86, 44,
                           88,  42,  151, 47,  157, 58,  227, 246, 247, 248, 249, 250, 251, 252, 253, 254};

}  // namespace

TEST_F(KeyFile, AllUndefinedIsTheHeaderAnd64BareLines)
{
    // The number goes into the first header line as given, "#01".
    RegisterNoText = "01";
    // Leftovers in the fields of other kinds don't reach the file.
    BaseKeys[0].Plu = 7;
    BaseKeys[0].Amount = 5;
    WriteKeyDefinitionsFile("out.txt");
    std::string expected = "#01\r\n#\r\n#\r\n";
    // Each undefined slot becomes "$", its decimal code, a tab, kind 0 and CRLF; the first is
    // "$237\t0\r\n".
    for (int code : FileCodes) expected += "$" + std::to_string(code) + "\t0\r\n";
    EXPECT_EQ(ReadAll("out.txt"), expected);

    RegisterNoText = "";
    // Writing again with an empty number shows the first header line shrinks to "#".
    WriteKeyDefinitionsFile("out.txt");
    EXPECT_TRUE(ReadAll("out.txt").starts_with("#\r\n#\r\n#\r\n$237\t0\r\n"));
}

TEST_F(KeyFile, LinesByKind)
{
    BaseKeys[0] = {KindGoods, 0, 7, 1, 0, 1, 0};
    BaseKeys[1] = {KindFunction, 19, 0, 0, 0, 0, 0};
    BaseKeys[2] = {KindPayment, 8, 0, 0, 0, 0, 99999999900};
    BaseKeys[3] = {KindUndefined, 3, 9, 1, 1, 1, 12};
    WriteKeyDefinitionsFile("out.txt");
    // Goods lines carry Plu and the three flags in aggregate order, function lines carry Number
    // followed by an empty last field, and payment lines carry Number, Amount and a closing 0. The
    // undefined slot writes only its kind, leaving out the 3, 9, 1, 1, 1 and 12 in its other
    // fields.
    EXPECT_TRUE(ReadAll("out.txt").starts_with("#\r\n#\r\n#\r\n"
                                               "$237\t1\t7\t1\t0\t1\r\n"
                                               "$238\t2\t19\t\r\n"
                                               "$239\t3\t8\t99999999900\t0\r\n"
                                               "$240\t0\r\n"));
}

TEST_F(KeyFile, WrittenFileReadsBackToTheSameTables)
{
    // Varied definitions over all 64 slots, with values that only a file brings in among them.
    const KeyDefinition samples[] = {
        {KindGoods, 0, 1, 0, 0, 0, 0},        {KindGoods, 0, 511, 1, 1, 1, 0},   {KindGoods, 0, 600, 0, 1, 0, 0},
        {KindFunction, 1, 0, 0, 0, 0, 0},     {KindFunction, 25, 0, 0, 0, 0, 0}, {KindPayment, 0, 0, 0, 0, 0, 0},
        {KindPayment, 8, 0, 0, 0, 0, 99999999900}, {KindPayment, 3, 0, 0, 0, 0, 1099511627775},
        {KindUndefined, 0, 0, 0, 0, 0, 0},
    };
    size_t i = 0;
    // Cycles the nine samples over all 64 slots in TableOrder with i++ % 9, so every kind appears
    // many times.
    for (const KeySlot& s : TableOrder) s.Definition() = samples[i++ % std::size(samples)];
    // The copies are taken before the write, so after Clear and the read the tables are compared
    // with what was written.
    const auto base = BaseKeys, left = LeftAltKeys, right = RightAltKeys;
    const auto both = BothAltFKeys;
    WriteKeyDefinitionsFile("klawisz.txt");
    const std::string written = ReadAll("klawisz.txt");

    // Emptying the tables first shows the values came from the file, not from what was left in
    // memory.
    Clear();
    auto result = ReadKeyDefinitionLines("klawisz.txt");
    EXPECT_TRUE(result.Complete);
    EXPECT_EQ(BaseKeys, base);
    EXPECT_EQ(LeftAltKeys, left);
    EXPECT_EQ(RightAltKeys, right);
    EXPECT_EQ(BothAltFKeys, both);

    WriteKeyDefinitionsFile("again.txt");
    // Writing the read tables again and getting the same bytes shows the read drops nothing that
    // the writer puts out.
    EXPECT_EQ(ReadAll("again.txt"), written);
}

TEST_F(KeyFile, WriteFailureIsAnIOError)
{
    // The folder doesn't exist, so the open for writing fails; this comes out as plat::IOError,
    // not as a result value.
    EXPECT_THROW(WriteKeyDefinitionsFile("no/such/folder/klawisz.txt"), plat::IOError);
}

TEST_F(KeyFile, OneLineCases)
{
    // Stored means the read completes and exactly one slot changes. Skipped means it completes
    // with no change. Error means it is incomplete, BadLine is the line without its CRLF, and
    // nothing changes.
    enum Outcome { Stored, Skipped, Error };
    // The cases fix the field rules. The kind must be 0..3. Goods needs Plu and three flags of 0
    // or 1, and Plu wraps modulo 65536, so 70000 becomes 4464 and -1 becomes 65535. A function
    // number runs 0..31. A payment number runs 0..8, with an amount from 0 to 1099511627775 in
    // decimal or $-hexadecimal, where a leading blank passes and a trailing one doesn't. Fields
    // past the ones a kind uses aren't read.
    struct Case {
        std::string line;
        Outcome outcome;
        unsigned code = 0;
        // The code field ignores its first character and allows a leading blank or $-hexadecimal;
        // $65773 gives 237. Codes with no slot, such as 0, 2, 255 and 300, make the line Skipped,
        // but only after its fields pass, so $300 with function 99 is still an Error.
        KeyDefinition stored{};
    } cases[] = {
        {"$246\t2\t19\t", Stored, 246, {KindFunction, 19}},
        {"$246\t2\t19", Stored, 246, {KindFunction, 19}},
        {"$237\t1\t7\t1\t0\t1", Stored, 237, {KindGoods, 0, 7, 1, 0, 1}},
        {"$237\t1\t70000\t0\t0\t0", Stored, 237, {KindGoods, 0, 70000 % 65536}},
        {"$237\t1\t-1\t0\t0\t0", Stored, 237, {KindGoods, 0, 65535}},
        {"$237\t1\t7\t2\t0\t0", Error},
        {"$237\t1\t7\t0\t0", Error},  // a goods flag missing
        {"$237\t2\t31\t", Stored, 237, {KindFunction, 31}},
        {"$237\t2\t0\t", Stored, 237, {KindFunction, 0}},
        {"$237\t2\t32\t", Error},
        {"$237\t2\tx\t", Error},
        {"$237\t2\t\t", Error},
        {"$237\t3\t8\t100\t0", Stored, 237, {KindPayment, 8, 0, 0, 0, 0, 100}},
        {"$237\t3\t5\t0\tjunk", Stored, 237, {KindPayment, 5}},  // the constant field isn't read
        {"$237\t3\t9\t100\t0", Error},
        {"$237\t3\t0\t-1\t0", Error},
        {"$237\t3\t0\t1099511627775\t0", Stored, 237, {KindPayment, 0, 0, 0, 0, 0, 1099511627775}},
        {"$237\t3\t0\t1099511627776\t0", Error},
        {"$237\t3\t0\t99999999999999999999\t0", Error},
        {"$237\t3\t0\t 100\t0", Stored, 237, {KindPayment, 0, 0, 0, 0, 0, 100}},
        {"$237\t3\t0\t100 \t0", Error},
        {"$237\t3\t0\t$FF\t0", Stored, 237, {KindPayment, 0, 0, 0, 0, 0, 255}},
        {"$237\t3\t0", Error},
        {"$ 237\t0", Stored, 237, {KindUndefined}},
        {"$237 \t0", Error},
        {"#237\t2\t4\t", Stored, 237, {KindFunction, 4}},     // the first character isn't looked at
        {"$$ED\t2\t4\t", Stored, 237, {KindFunction, 4}},     // hexadecimal code
        {"$65773\t2\t4\t", Stored, 237, {KindFunction, 4}},   // 65773 modulo 65536 is 237
        {"$237\t0\tanything", Stored, 237, {KindUndefined}},
        {"$237\t4", Error},  // kinds outside 0..3 break the format
        {"$237\t255", Error},
        {"$237\t-1", Error},
        {"$237\t", Error},
        {"$237", Error},
        {"$", Error},
        {"7", Error},
        {"", Error},
        {"$0\t0", Skipped},
        {"$2\t2\t4\t", Skipped},
        {"$300\t1\t7\t0\t0\t0", Skipped},
        {"$255\t0", Skipped},
        {"$300\t2\t99\t", Error},  // fields are checked before the code is looked up
        {"$237\t0\t" + std::string(400, 'x'), Stored, 237, {KindUndefined}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared per case, because the fixture's SetUp runs once for the whole loop.
        Clear();
        // The line gets its CRLF here, and BadLine is expected to come back without it.
        auto result = ReadBody(c.line + "\r\n");
        if (c.outcome == Error) {
            EXPECT_FALSE(result.Complete);
            EXPECT_EQ(result.BadLine, c.line);
            // Since the tables were empty before the read, this shows a rejected line stores
            // nothing anywhere.
            EXPECT_TRUE(AllUndefined());
            continue;
        }
        EXPECT_TRUE(result.Complete);
        if (c.outcome == Skipped) {
            EXPECT_TRUE(AllUndefined());
            continue;
        }
        EXPECT_EQ(At(c.code), c.stored);
        // Resetting the expected slot and then finding every slot undefined proves the line wrote
        // to that slot alone.
        At(c.code) = {};
        EXPECT_TRUE(AllUndefined()) << "stored elsewhere too";
    }
}

// An amount past 64 bits once came back as a small one (a fuzz finding).
TEST_F(KeyFile, AnAmountBeyondSixtyFourBitsIsAFormatErrorNotAnAmountOfOneGrosz)
{
    // Seventeen hex digits run past 64 bits; keeping only the low 64 bits would leave 1, so the
    // parser must give no value at all.
    EXPECT_FALSE(ParseKeyDefinitionLine("$237\t3\t0\t$10000000000000001\t0").has_value());
}

TEST_F(KeyFile, AFormatErrorStopsTheReadingAndChangesNoDefinition)
{
    BaseKeys[4] = {KindFunction, 3};
    BothAltFKeys[8] = {KindPayment, 1, 0, 0, 0, 0, 10};
    const auto base = BaseKeys, left = LeftAltKeys, right = RightAltKeys;
    const auto both = BothAltFKeys;
    // A good line, then kind 7, then another good line. The reader stops at the second line
    // without applying the first. It also doesn't undefine BaseKeys[4] or BothAltFKeys[8], which a
    // completed read would clear.
    auto result = ReadBody("$237\t2\t5\t\r\n$238\t7\r\n$239\t2\t6\t\r\n");
    EXPECT_FALSE(result.Complete);
    EXPECT_EQ(result.BadLine, "$238\t7");
    // The message is the fixed prefix, converted by plat::Ansi, followed by the bad line with no
    // separator.
    EXPECT_EQ(KeyFileFormatMessage(result.BadLine), plat::Ansi("Błędny format pliku wejsciowego") + "$238\t7");
    EXPECT_EQ(BaseKeys, base);
    EXPECT_EQ(LeftAltKeys, left);
    EXPECT_EQ(RightAltKeys, right);
    EXPECT_EQ(BothAltFKeys, both);
}

TEST_F(KeyFile, EmptyLinesBreakTheFormat)
{
    // An empty line right after the header is already a format error; its BadLine is empty, so the
    // message is the prefix alone.
    auto afterHeader = ReadBody("\r\n$237\t2\t5\t\r\n");
    EXPECT_FALSE(afterHeader.Complete);
    EXPECT_EQ(KeyFileFormatMessage(afterHeader.BadLine), plat::Ansi("Błędny format pliku wejsciowego"));
    EXPECT_TRUE(AllUndefined());

    // A final CRLF CRLF also counts as an empty line and fails, even though the only definition
    // line was good.
    auto atTheEnd = ReadBody("$237\t2\t5\t\r\n\r\n");
    EXPECT_FALSE(atTheEnd.Complete);
    EXPECT_EQ(atTheEnd.BadLine, "");
    EXPECT_TRUE(AllUndefined());  // the good line before it is not kept either
}

// The format's lines are at most 253 characters: a bad line shows no more of itself than that,
// and a line longer than the reader keeps is a format error, however long it is.
TEST_F(KeyFile, LongLinesAndTheirMessage)
{
    const std::string prefix = plat::Ansi("Błędny format pliku wejsciowego");
    // The 300 letters fill the function-number field, which is therefore not a number.
    const std::string bad300 = "$237\t2\t" + std::string(300, 'x');
    auto result = ReadBody(bad300 + "\r\n");
    EXPECT_FALSE(result.Complete);
    // The message shows only the first 253 characters of the bad line.
    EXPECT_EQ(KeyFileFormatMessage(result.BadLine), prefix + bad300.substr(0, 253));

    // Past field 3 a function line is not read, so a long tail is no error while it is kept whole.
    auto kept = ReadBody("$237\t2\t5\t" + std::string(3000, 'x') + "\r\n");
    // A 3000-character tail after a valid number still fits what the reader keeps, so the line is
    // stored.
    EXPECT_TRUE(kept.Complete);
    EXPECT_EQ(At(237).Number, 5);

    Clear();
    // A 10 MiB tail is beyond what the reader keeps, so the line fails even with a valid number 5.
    // Reading stops there, so the good $238 line after it is never applied.
    const std::string huge = "$237\t2\t5\t" + std::string(10 * 1024 * 1024, 'x');
    auto cut = ReadBody(huge + "\r\n$238\t2\t6\t\r\n");
    EXPECT_FALSE(cut.Complete);
    EXPECT_EQ(KeyFileFormatMessage(cut.BadLine), prefix + huge.substr(0, 253));
    EXPECT_TRUE(AllUndefined());
}

TEST_F(KeyFile, ReadingUndefinesEveryKeyFirst)
{
    BaseKeys[4] = {KindFunction, 3};
    BothAltFKeys[8] = {KindPayment, 1, 0, 0, 0, 0, 10};
    // The file defines only 237, yet BaseKeys[4] and BothAltFKeys[8] come out undefined: a
    // completed read leaves every unmentioned slot undefined.
    auto result = ReadBody("$237\t2\t5\t\r\n");
    EXPECT_TRUE(result.Complete);
    EXPECT_EQ(BaseKeys[4].DefinitionKind, KindUndefined);
    EXPECT_EQ(BothAltFKeys[8].DefinitionKind, KindUndefined);

}

// A read that fails, at the open, in a read or at a line that breaks the format, leaves all four
// tables as they were, leftovers in the fields of other kinds included.
TEST_F(KeyFile, AReadThatFailsChangesNoTable)
{
    WriteAll("large.txt", "");
    // One byte over plat::MaxTextFileSize is refused by size, before any line is looked at.
    std::filesystem::resize_file("large.txt", plat::MaxTextFileSize + 1);
    std::filesystem::create_directory("folder.txt");
    // Two good lines, then function number 32, just outside 0..31, so the failure comes after
    // lines that would have been stored.
    WriteAll("bad.txt", "#01\r\n#\r\n#\r\n$237\t2\t5\t\r\n$254\t2\t7\t\r\n$238\t2\t32\t\r\n");
    const struct {
        const char* what;
        const char* name;
        bool raises;
    } cases[] = {
        {"a missing file", "missing.txt", true},
        {"a folder", "folder.txt", true},
        {"a file beyond the bound", "large.txt", true},
        {"a read error", "/proc/self/mem", true},
        {"a format error after good lines", "bad.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        // These slots hold values in fields their kind doesn't use, such as Plu 9 and Amount 77 on
        // a function slot and Number 2 on an undefined one. Any rewriting of them would show in
        // the comparison.
        BaseKeys[0] = {KindFunction, 3, 9, 1, 0, 1, 77};
        BaseKeys[4] = {KindUndefined, 2, 5, 0, 0, 0, 0};
        BothAltFKeys[8] = {KindPayment, 1, 0, 0, 0, 0, 10};
        LeftAltKeys[10] = {KindGoods, 0, 12, 1, 1, 0, 0};
        const auto base = BaseKeys, left = LeftAltKeys, right = RightAltKeys;
        const auto both = BothAltFKeys;
        // Open, size and read failures throw plat::IOError, while a format error returns Complete
        // set to false.
        if (c.raises) {
            EXPECT_THROW(ReadKeyDefinitionLines(c.name), plat::IOError);
        } else {
            EXPECT_FALSE(ReadKeyDefinitionLines(c.name).Complete);
        }
        EXPECT_EQ(BaseKeys, base);
        EXPECT_EQ(LeftAltKeys, left);
        EXPECT_EQ(RightAltKeys, right);
        EXPECT_EQ(BothAltFKeys, both);
    }
}

// CRLF or CR alone ends a line, but LF alone doesn't, so that file is one header line. Short,
// header-only and empty files complete with nothing stored. Header lines are never parsed, even an
// empty line or a definition-shaped one. 0x1A ends the data, and a last line without its ending is
// still read.
TEST_F(KeyFile, LineRulesOfTheFile)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool stores237;
    } cases[] = {
        {"LF alone ends no line", "#\n#\n#\n$237\t2\t5\t\n", false},
        {"fewer than three lines", "#01\r\n#", false},
        {"header alone", "#01\r\n#\r\n#\r\n", false},
        {"empty file", "", false},
        {"header of any content", "junk\tx\r\n\r\n$238\t2\t1\t\r\n$237\t2\t5\t\r\n", true},
        {"0x1A ends the file", "#\r\n#\r\n#\r\n$237\t2\t5\t\r\n\x1A$238\t2\t6\t\r\n\r\n", true},
        {"last line without its end", "#\r\n#\r\n#\r\n$237\t2\t5\t", true},
        {"CR alone ends a line", "#\r#\r#\r$237\t2\t5\t\r", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        WriteAll("k.txt", c.bytes);
        auto result = ReadKeyDefinitionLines("k.txt");
        EXPECT_TRUE(result.Complete) << result.BadLine;
        // 237 is stored as a function only where the case says so. 238 is never stored, because it
        // appears only inside a header or after 0x1A.
        EXPECT_EQ(At(237).DefinitionKind, c.stores237 ? KindFunction : KindUndefined);
        EXPECT_EQ(At(238).DefinitionKind, KindUndefined);
    }
}

TEST_F(KeyFile, LaterLineForTheSameCodeHoldsAndUnknownCodesAreSkipped)
{
    // 237 is defined twice, and the later goods line wins. Codes 2, 300 and 0 have no slot and are
    // passed over. 254 lands in BothAltFKeys[8].
    auto result = ReadBody("$237\t2\t5\t\r\n$2\t2\t6\t\r\n$300\t0\r\n$0\t1\t1\t0\t0\t0\r\n$237\t1\t9\t0\t1\t0\r\n$254\t2\t7\t\r\n");
    EXPECT_TRUE(result.Complete);
    EXPECT_EQ(At(237).DefinitionKind, KindGoods);
    EXPECT_EQ(At(237).Plu, 9);
    // The goods flags "0\t1\t0" set PriceRequired, so PriceRequired is the second of the three
    // flags.
    EXPECT_EQ(At(237).PriceRequired, 1);
    EXPECT_EQ(BothAltFKeys[8].Number, 7);
}

/*
 * Tests the key model that maps the register's keys onto the four global definition tables, along
 * with its code-page conversion and name lists. DefinitionSlotMap turns an Alt mode and a key
 * index into a KeySlot. The KeySlot gives its key code and a reference into its table, and
 * FindSlotByKeyCode goes from a code back to the same slot. TableOrder lists the 64 slots in file
 * order. Tests that write to the tables clear them before and after, because the tables are
 * globals shared with other tests.
 */
#include <gtest/gtest.h>

#include <set>

#include "editor/KeyModel.h"
#include "platform/text.h"

namespace {

// Same reset as the key-file fixture's Clear: every slot gets the value-initialized definition.
void ClearTables()
{
    BaseKeys.fill({});
    LeftAltKeys.fill({});
    RightAltKeys.fill({});
    BothAltFKeys.fill({});
}

// The register's codes by key (rows, KeyIndex 0..18) and Alt mode (columns 0..3); 0: no slot.
constexpr int CodeByKeyAndMode[19][4] = {
    {246, 66, 38, 237},  {247, 67, 143, 238}, {248, 68, 37, 239}, {249, 69, 168, 240}, {250, 70, 40, 241},
    {251, 71, 41, 242},  {252, 72, 45, 243},  {253, 73, 43, 244}, {254, 74, 63, 245},  {1, 0, 0, 0},
    {3, 85, 86, 0},      {5, 87, 44, 0},      {7, 32, 88, 0},     {8, 82, 42, 0},      {9, 83, 151, 0},
    {10, 84, 47, 0},     {11, 76, 157, 0},    {12, 77, 58, 0},    {13, 78, 227, 0},
};

}  // namespace

TEST(KeySlots, EveryPairMapsToItsSlotAndBackThroughItsCode)
{
    std::set<std::pair<int, int>> reached;
    // Of the 76 key and mode pairs, 64 have a code and 12 don't: key 9 in modes 1 to 3, and keys
    // 10 to 18 in mode 3.
    for (int key = 0; key < 19; ++key) {
        for (int mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " key " << key);
            auto slot = DefinitionSlotMap(mode, key);
            int code = CodeByKeyAndMode[key][mode];
            if (code == 0) {
                EXPECT_FALSE(slot);
                continue;
            }
            ASSERT_TRUE(slot);
            EXPECT_EQ(slot->KeyCode(), code);
            EXPECT_EQ(FindSlotByKeyCode(unsigned(code)), slot);
            // Collecting (table, index) pairs catches two key and mode pairs that would share one
            // slot.
            EXPECT_TRUE(reached.insert({int(slot->Table), slot->Index}).second) << "slot reached twice";
        }
    }
    EXPECT_EQ(reached.size(), 64u);
}

TEST(KeySlots, NamedPairs)
{
    EXPECT_EQ(DefinitionSlotMap(0, 9), (KeySlot{KeyTable::BaseKeys, 9}));
    // The table depends on the key as well as the mode: mode 0 sends key 9 to BaseKeys but key 0
    // to BothAltFKeys, and mode 3 sends key 0 to BaseKeys.
    EXPECT_EQ(DefinitionSlotMap(3, 0), (KeySlot{KeyTable::BaseKeys, 0}));
    EXPECT_EQ(DefinitionSlotMap(0, 0), (KeySlot{KeyTable::BothAltFKeys, 0}));
    EXPECT_EQ(DefinitionSlotMap(1, 12), (KeySlot{KeyTable::LeftAltKeys, 12}));
    EXPECT_EQ(DefinitionSlotMap(2, 18), (KeySlot{KeyTable::RightAltKeys, 18}));
    // Values that no control should give are answered, not trusted.
    EXPECT_FALSE(DefinitionSlotMap(-1, 0));
    EXPECT_FALSE(DefinitionSlotMap(4, 0));
    EXPECT_FALSE(DefinitionSlotMap(0, -1));
    EXPECT_FALSE(DefinitionSlotMap(0, 19));
}

TEST(KeySlots, SlotGivesItsOwnDefinition)
{
    ClearTables();
    // Definition() returns a reference into the table itself, so these writes show up in
    // LeftAltKeys[12] and BothAltFKeys[0].
    DefinitionSlotMap(1, 12)->Definition().Plu = 42;
    DefinitionSlotMap(0, 0)->Definition().Number = 7;
    EXPECT_EQ(LeftAltKeys[12].Plu, 42);
    EXPECT_EQ(BothAltFKeys[0].Number, 7);
    ClearTables();
}

TEST(KeySlots, CodesWithoutSlot)
{
    std::set<unsigned> codes;
    for (const KeySlot& s : TableOrder) codes.insert(s.KeyCode());
    ASSERT_EQ(codes.size(), 64u);
    // Codes 0, 2 and 255, and anything above 254 up to the unsigned maximum, have no slot.
    for (unsigned code : {0u, 2u, 255u, 1000u, 65535u, 4294967295u}) EXPECT_FALSE(FindSlotByKeyCode(code)) << code;
    // For 1..254, a slot exists exactly when the code is one of the 64 in TableOrder.
    for (unsigned code = 1; code <= 254; ++code)
        EXPECT_EQ(bool(FindSlotByKeyCode(code)), codes.count(code) == 1) << code;
}

TEST(KeySlots, TableOrderIsTheFileOrder)
{
    const std::vector<int> expected = {
        237, 238, 239, 240, 241, 242, 243, 244, 245, 1,   3,   5,   7,   8,   9,   10,  11, 12, 13, 66,  67,  68,
        69,  70,  71,  72,  73,  74,  85,  87,  32,  82,  83,  84,  76,  77,  78,  38,  143, 37, 168, 40, 41,  45,
        43,  63,  86,  44,  88,  42,  151, 47,  157, 58,  227, 246, 247, 248, 249, 250, 251, 252, 253, 254};
    std::vector<int> codes;
    for (const KeySlot& s : TableOrder) codes.push_back(s.KeyCode());
    EXPECT_EQ(codes, expected);
}

TEST(KeySlots, UndefiningKeepsTheOtherFields)
{
    ClearTables();
    RightAltKeys[3] = {KindPayment, 2, 17, 1, 1, 1, 500};
    // Only the kind changes: RightAltKeys[3] keeps Number 2, Plu 17, the flags 1, 1, 1 and Amount
    // 500.
    UndefineAllKeys();
    EXPECT_EQ(RightAltKeys[3], (KeyDefinition{KindUndefined, 2, 17, 1, 1, 1, 500}));
    ClearTables();
}

TEST(PaymentLimit, CountsEightPaymentsAmongTheCountedSlots)
{
    ClearTables();
    const KeySlot counted[] = {{KeyTable::BaseKeys, 0},      {KeyTable::BaseKeys, 8},      {KeyTable::BaseKeys, 9},
                               {KeyTable::BaseKeys, 18},     {KeyTable::LeftAltKeys, 10},  {KeyTable::LeftAltKeys, 18},
                               {KeyTable::RightAltKeys, 10}, {KeyTable::RightAltKeys, 18}};
    // Seven of the eight counted slots as payments stay under the limit, and the eighth reaches
    // it.
    for (int i = 0; i < 7; ++i) counted[i].Definition().DefinitionKind = KindPayment;
    EXPECT_FALSE(PaymentLimitReached());
    counted[7].Definition().DefinitionKind = KindPayment;
    EXPECT_TRUE(PaymentLimitReached());

    // Other kinds are not counted.
    counted[7].Definition().DefinitionKind = KindGoods;
    EXPECT_FALSE(PaymentLimitReached());

    ClearTables();
    // 27 payments in slots 0 to 8 of the three Alt tables don't reach the limit, because none of
    // those slots is counted.
    for (int i = 0; i < 9; ++i) {
        LeftAltKeys[size_t(i)].DefinitionKind = KindPayment;
        RightAltKeys[size_t(i)].DefinitionKind = KindPayment;
        BothAltFKeys[size_t(i)].DefinitionKind = KindPayment;
    }
    EXPECT_FALSE(PaymentLimitReached());
    ClearTables();
}

TEST(CodePage, PolishLettersAndEverythingElseUnchanged)
{
    const std::pair<uint8_t, uint8_t> letters[] = {
        {0x86, 0xE6}, {0x88, 0xB3}, {0x8D, 0x8F}, {0x8F, 0xC6}, {0x97, 0x8C}, {0x98, 0x9C},
        {0x9D, 0xA3}, {0xA2, 0xF3}, {0xA4, 0xA5}, {0xA5, 0xB9}, {0xA8, 0xCA}, {0xA9, 0xEA},
        {0xAB, 0x9F}, {0xBD, 0xAF}, {0xBE, 0xBF}, {0xE0, 0xD3}, {0xE3, 0xD1}, {0xE4, 0xF1},
    };
    std::set<int> converted;
    for (auto [dos, win] : letters) {
        EXPECT_EQ(DosToWindowsChar(dos), win);
        converted.insert(dos);
    }
    // Apart from the 18 listed bytes, all 238 other byte values come back unchanged.
    for (int b = 0; b < 256; ++b) {
        if (converted.count(b)) continue;
        EXPECT_EQ(DosToWindowsChar(uint8_t(b)), b) << b;
    }
}

TEST(CodePage, TextKeepsItsLengthWhateverItIs)
{
    EXPECT_EQ(DosToWindowsText("\x9D\xA5\x86"), "\xA3\xB9\xE6");
    EXPECT_EQ(DosToWindowsText("AZ az 09 \x81"), "AZ az 09 \x81");
    EXPECT_EQ(DosToWindowsText(""), "");
    // The conversion works byte by byte, so an embedded NUL passes through and the length stays 3.
    EXPECT_EQ(DosToWindowsText(std::string("a\0\x88", 3)), std::string("a\0\xB3", 3));
    std::string longName(300, '\x88');
    EXPECT_EQ(DosToWindowsText(longName), std::string(300, '\xB3'));
}

TEST(NameLists, FunctionTextsAreNumberThreeBlanksAndName)
{
    for (size_t i = 0; i < FunctionNames.size(); ++i) {
        char number[3];
        // The three-byte buffer holds two digits and the terminator, counting from 01.
        std::snprintf(number, sizeof number, "%02zu", i + 1);
        EXPECT_EQ(FunctionNames[i].substr(0, 5), std::string(number) + "   ") << i;
    }
    EXPECT_EQ(FunctionNames[0].substr(5), "BRAK ZDEFIN. FUNKCJI");
    EXPECT_EQ(FunctionNames[18].substr(5), "KWIT PARKINGOWY");
    EXPECT_EQ(FunctionNames[1], plat::Ansi("02   WŁĄCZENIE    KASJERA"));
    // 25 bytes shows that plat::Ansi gives one byte per Polish letter.
    EXPECT_EQ(FunctionNames[1].size(), 25u);  // single-byte text
}

TEST(NameLists, PaymentsAtStart)
{
    const std::array<std::string, 5> expected = {plat::Ansi("GOTÓWKA"), plat::Ansi("PŁATNOŚĆ  1"),
                                                 plat::Ansi("PŁATNOŚĆ  2"), plat::Ansi("PŁATNOŚĆ  3"), "EURO"};
    EXPECT_EQ(PaymentNames, expected);
    // The same text written as raw bytes, which pins down the code page plat::Ansi converts to.
    EXPECT_EQ(PaymentNames[1], "P\xA3" "AT" "NO\x8C\xC6  1");
}

TEST(NameLists, GoodsListIsEmptyUntilTheLoadGivesIt512Entries)
{
    // Expects no earlier test to have loaded the list; GoodsNameOf answers "" for any index
    // without an entry.
    EXPECT_TRUE(GoodsList.empty());
    EXPECT_EQ(GoodsNameOf(1), "");
    ResetGoodsList();
    ASSERT_EQ(GoodsList.size(), 512u);
    for (const auto& g : GoodsList) EXPECT_TRUE(g.Leading.empty() && g.Name.empty() && g.Trailing.empty());
    GoodsList[511].Name = "X";
    // The lookup indexes GoodsList directly, so 511 is the last index with an entry, and 512 and
    // 65535 give "".
    EXPECT_EQ(GoodsNameOf(511), "X");
    EXPECT_EQ(GoodsNameOf(512), "");
    EXPECT_EQ(GoodsNameOf(65535), "");
    // Emptied again so other tests find it as the first check here expects.
    GoodsList.clear();
}

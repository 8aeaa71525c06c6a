#pragma once
// The key definitions as the editor holds them in memory, the register's code for every definable
// key, and the texts by which functions, payments and goods are shown.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One key's definition. Only the fields of its own kind mean anything; the others may hold
// leftovers of earlier definitions and are never read.
struct KeyDefinition {
    uint8_t DefinitionKind = 0;  // 0 undefined, 1 goods, 2 function, 3 payment
    uint8_t Number = 0;          // kind 2: function 1..19; kind 3: payment 0..3, 8 for "EURO"
    uint16_t Plu = 0;            // kind 1: index in GoodsList, 1..511
    uint8_t SingleItem = 0;      // kind 1: "Sprzedaż jednej sztuki"
    uint8_t PriceRequired = 0;   // kind 1: "Obowiązek wpisania ceny"
    uint8_t EndsReceipt = 0;     // kind 1: "Zakończenie paragonu"
    int64_t Amount = 0;          // kind 3: grosze

    friend bool operator==(const KeyDefinition&, const KeyDefinition&) = default;
};

enum : uint8_t { KindUndefined = 0, KindGoods = 1, KindFunction = 2, KindPayment = 3 };

// Payment number of "EURO", the fifth payment.
inline constexpr uint8_t EuroPaymentNumber = 8;

// The four key tables; a slot's index is the KeyIndex of its key (0..8 F1..F9, 9 digit 0,
// 10..18 digits 1..9). Slot 9 of LeftAltKeys and RightAltKeys belongs to no key.
extern std::array<KeyDefinition, 19> BaseKeys;      // F-keys without Alt, digits with both Alt keys
extern std::array<KeyDefinition, 19> LeftAltKeys;   // left Alt with F1..F9 and digits 1..9
extern std::array<KeyDefinition, 19> RightAltKeys;  // right Alt with F1..F9 and digits 1..9
extern std::array<KeyDefinition, 9> BothAltFKeys;   // both Alt keys with F1..F9

// The register's code of each slot, parallel to the key tables; 0 marks the slots without a key.
inline constexpr std::array<uint8_t, 19> BaseKeyCodes{237, 238, 239, 240, 241, 242, 243, 244, 245, 1,
                                                      3,   5,   7,   8,   9,   10,  11,  12,  13};
inline constexpr std::array<uint8_t, 19> LeftAltKeyCodes{66, 67, 68, 69, 70, 71, 72, 73, 74, 0,
                                                         85, 87, 32, 82, 83, 84, 76, 77, 78};
inline constexpr std::array<uint8_t, 19> RightAltKeyCodes{38, 143, 37, 168, 40, 41,  45, 43, 63, 0,
                                                          86, 44,  88, 42,  151, 47, 157, 58, 227};
inline constexpr std::array<uint8_t, 9> BothAltFKeyCodes{246, 247, 248, 249, 250, 251, 252, 253, 254};

enum class KeyTable : uint8_t { BaseKeys, LeftAltKeys, RightAltKeys, BothAltFKeys };

// One key slot: a table and an index in it.
struct KeySlot {
    KeyTable Table = KeyTable::BaseKeys;
    uint8_t Index = 0;

    KeyDefinition& Definition() const;
    constexpr uint8_t KeyCode() const
    {
        switch (Table) {
        case KeyTable::BaseKeys: return BaseKeyCodes.at(Index);
        case KeyTable::LeftAltKeys: return LeftAltKeyCodes.at(Index);
        case KeyTable::RightAltKeys: return RightAltKeyCodes.at(Index);
        case KeyTable::BothAltFKeys: return BothAltFKeyCodes.at(Index);
        }
        return 0;
    }
    friend constexpr bool operator==(const KeySlot&, const KeySlot&) = default;
};

// The 64 key slots in table order, the order of the key-definitions file: BaseKeys 0..18,
// LeftAltKeys 0..8 and 10..18, RightAltKeys 0..8 and 10..18, BothAltFKeys 0..8.
inline constexpr std::array<KeySlot, 64> TableOrder = [] {
    std::array<KeySlot, 64> order{};
    size_t n = 0;
    for (uint8_t i = 0; i < 19; ++i) order[n++] = {KeyTable::BaseKeys, i};
    for (uint8_t i = 0; i < 19; ++i)
        if (i != 9) order[n++] = {KeyTable::LeftAltKeys, i};
    for (uint8_t i = 0; i < 19; ++i)
        if (i != 9) order[n++] = {KeyTable::RightAltKeys, i};
    for (uint8_t i = 0; i < 9; ++i) order[n++] = {KeyTable::BothAltFKeys, i};
    return order;
}();

// The slot of an (AltMode, KeyIndex) pair, or none for a pair that cannot be defined (and for
// values outside 0..3 and 0..18).
std::optional<KeySlot> DefinitionSlotMap(int altMode, int keyIndex);

// The key slot that carries the code, or none.
std::optional<KeySlot> FindSlotByKeyCode(unsigned code);

// True when 8 or more payments stand among F1..F9 without Alt and the digit keys in every mode.
bool PaymentLimitReached();

// Sets DefinitionKind to 0 in every slot of the four tables and changes nothing else.
void UndefineAllKeys();

// A copy of the four key tables, for work that changes all of them or none: it is filled apart and
// takes the tables' place whole.
struct KeyTables {
    std::array<KeyDefinition, 19> Base{}, LeftAlt{}, RightAlt{};
    std::array<KeyDefinition, 9> BothAltF{};

    static KeyTables Current();  // the tables as they stand
    KeyDefinition& Definition(KeySlot slot);
    void UndefineAll();  // DefinitionKind 0 in every slot, as UndefineAllKeys does
    void Commit() const;  // the four tables take this copy's content
};

// The 19 functions by number n at index n - 1: two digits, three blanks, then the name.
extern const std::array<std::string, 19> FunctionNames;

// The five payments by list index; index 4 ("EURO") is payment number 8. The texts of 1..3 may be
// replaced by the register's names at start-up.
extern std::array<std::string, 5> PaymentNames;

// One goods entry; only Name is used. It holds the name in code page 852 as the register gave it.
struct PojedynczyTowar {
    std::string Leading;
    std::string Name;
    std::string Trailing;
};

// The goods by PLU; no entries until the start-up load makes the 512 (PLU 0..511).
extern std::vector<PojedynczyTowar> GoodsList;
inline constexpr size_t GoodsListSize = 512;

// Makes GoodsList 512 entries with every name empty.
void ResetGoodsList();

// The name of a PLU in code page 852; empty for a PLU that the list has no entry for.
const std::string& GoodsNameOf(unsigned plu);

// Code page 852 to Windows-1250 for the 18 Polish letters; every other byte stays as it is.
uint8_t DosToWindowsChar(uint8_t b);
// The same for every character of a text, whatever its length.
std::string DosToWindowsText(std::string_view s);

/*
 * Holds the editor's key definitions in four global tables and maps each (Alt mode, key index)
 * pair and each register key code to a slot in them. KeySlot::Definition reaches the live tables.
 * A KeyTables copy taken with Current, changed, then written back with Commit replaces all four
 * tables at once. The file also keeps the function and payment names, the goods names by PLU, and
 * a per-byte conversion from code page 852 to Windows-1250 for the goods names.
 */
#include "editor/KeyModel.h"

#include "platform/text.h"

std::array<KeyDefinition, 19> BaseKeys{};
std::array<KeyDefinition, 19> LeftAltKeys{};
std::array<KeyDefinition, 19> RightAltKeys{};
std::array<KeyDefinition, 9> BothAltFKeys{};

// BothAltFKeys is reached after the switch, so any value outside the first three tables lands
// there. at() throws std::out_of_range for an index past a table's end, e.g. BothAltFKeys slot 12.
KeyDefinition& KeySlot::Definition() const
{
    switch (Table) {
    case KeyTable::BaseKeys: return BaseKeys.at(Index);
    case KeyTable::LeftAltKeys: return LeftAltKeys.at(Index);
    case KeyTable::RightAltKeys: return RightAltKeys.at(Index);
    case KeyTable::BothAltFKeys: break;
    }
    return BothAltFKeys.at(Index);
}

// Mode 0 sends F-keys (0..8) to BothAltFKeys and digits to BaseKeys; mode 3 sends F-keys to
// BaseKeys and has no digit slots. Modes 1 and 2 use the key index directly except digit 0 (index
// 9). Example: (0, 3) gives BothAltFKeys 3, (0, 12) gives BaseKeys 12, (3, 12) and (1, 9) give
// none.
std::optional<KeySlot> DefinitionSlotMap(int altMode, int keyIndex)
{
    if (keyIndex < 0 || keyIndex > 18) return std::nullopt;
    // The range check above makes this narrowing exact.
    const auto k = uint8_t(keyIndex);
    const bool fKey = k <= 8;
    switch (altMode) {
    case 0: return fKey ? KeySlot{KeyTable::BothAltFKeys, k} : KeySlot{KeyTable::BaseKeys, k};
    case 1:
        if (k == 9) return std::nullopt;
        return KeySlot{KeyTable::LeftAltKeys, k};
    case 2:
        if (k == 9) return std::nullopt;
        return KeySlot{KeyTable::RightAltKeys, k};
    case 3:
        if (!fKey) return std::nullopt;
        return KeySlot{KeyTable::BaseKeys, k};
    default: return std::nullopt;
    }
}

std::optional<KeySlot> FindSlotByKeyCode(unsigned code)
{
    if (code == 0) return std::nullopt;  // the code-table entry of the two slots without a key
    // The first slot in table order with the code wins; the skipped slot 9 of the Alt tables is
    // never compared.
    for (const KeySlot& slot : TableOrder)
        if (slot.KeyCode() == code) return slot;
    return std::nullopt;
}

// Counts all 19 BaseKeys slots plus the digit slots 10..18 of both Alt tables, 37 slots in all;
// the Alt F-key slots and BothAltFKeys are not counted. With 7 payments the result is false, with
// 8 it is true.
bool PaymentLimitReached()
{
    int count = 0;
    for (const KeyDefinition& d : BaseKeys)
        if (d.DefinitionKind == KindPayment) ++count;
    for (size_t i = 10; i <= 18; ++i) {
        if (LeftAltKeys[i].DefinitionKind == KindPayment) ++count;
        if (RightAltKeys[i].DefinitionKind == KindPayment) ++count;
    }
    return count >= 8;
}

// Only the kind changes, so the other fields keep their old values; KeyDefinition documents that
// they are not read while the kind is undefined.
void UndefineAllKeys()
{
    for (auto* table : {&BaseKeys, &LeftAltKeys, &RightAltKeys})
        for (KeyDefinition& d : *table) d.DefinitionKind = KindUndefined;
    for (KeyDefinition& d : BothAltFKeys) d.DefinitionKind = KindUndefined;
}

// Returns the four arrays by value, so edits to the result leave the live tables alone until
// Commit.
KeyTables KeyTables::Current()
{
    return {BaseKeys, LeftAltKeys, RightAltKeys, BothAltFKeys};
}

// Same table choice as KeySlot::Definition, applied to this copy instead of the globals.
KeyDefinition& KeyTables::Definition(KeySlot slot)
{
    switch (slot.Table) {
    case KeyTable::BaseKeys: return Base.at(slot.Index);
    case KeyTable::LeftAltKeys: return LeftAlt.at(slot.Index);
    case KeyTable::RightAltKeys: return RightAlt.at(slot.Index);
    case KeyTable::BothAltFKeys: break;
    }
    return BothAltF.at(slot.Index);
}

void KeyTables::UndefineAll()
{
    for (auto* table : {&Base, &LeftAlt, &RightAlt})
        for (KeyDefinition& d : *table) d.DefinitionKind = KindUndefined;
    for (KeyDefinition& d : BothAltF) d.DefinitionKind = KindUndefined;
}

// Whole-array assignment, so the live tables never hold a mix of old and new slots.
void KeyTables::Commit() const
{
    BaseKeys = Base;
    LeftAltKeys = LeftAlt;
    RightAltKeys = RightAlt;
    BothAltFKeys = BothAltF;
}

const std::array<std::string, 19> FunctionNames{
    plat::Ansi("01   BRAK ZDEFIN. FUNKCJI"),
    plat::Ansi("02   WŁĄCZENIE    KASJERA"),
    plat::Ansi("03   WYŁĄCZENIE KASJERA"),
    plat::Ansi("04   KONIEC ZMIANY KASJERA"),
    plat::Ansi("05   WPŁATA DO KASY"),
    plat::Ansi("06   WYPŁATA Z KASY"),
    plat::Ansi("07   ZESTAW RAPORTÓW"),
    plat::Ansi("08   DOBOWY FISKALNY"),
    plat::Ansi("09   SZCZEGÓŁOWY SPRZEDAŻY"),
    plat::Ansi("10   ZWROTÓW OPAKOWAŃ"),
    plat::Ansi("11   SPRZEDAŻY WG GRUP"),
    plat::Ansi("12   RAPORTY OKRESOWY"),
    plat::Ansi("13   R. MIES. ZA POPRZ.MIES."),
    plat::Ansi("14   DEFINIOWANIE TOWARÓW"),
    plat::Ansi("15   ZMIANA CEN"),
    plat::Ansi("16   MENU"),
    plat::Ansi("17   ODCZYT Z WAGI"),
    plat::Ansi("18   WYŁĄCZENIE KASY"),
    plat::Ansi("19   KWIT PARKINGOWY"),
};

std::array<std::string, 5> PaymentNames{
    plat::Ansi("GOTÓWKA"),
    plat::Ansi("PŁATNOŚĆ  1"),
    plat::Ansi("PŁATNOŚĆ  2"),
    plat::Ansi("PŁATNOŚĆ  3"),
    plat::Ansi("EURO"),
};

std::vector<PojedynczyTowar> GoodsList;

void ResetGoodsList()
{
    // assign replaces every existing entry, so names already loaded are cleared and the size
    // becomes exactly GoodsListSize.
    GoodsList.assign(GoodsListSize, PojedynczyTowar{});
}

const std::string& GoodsNameOf(unsigned plu)
{
    // A function-local static, so the returned reference stays valid for the rest of the run.
    static const std::string none;
    // Only the list's size limits the PLU, so PLU 0 returns entry 0's name once the list is
    // filled.
    return plu < GoodsList.size() ? GoodsList[plu].Name : none;
}

uint8_t DosToWindowsChar(uint8_t b)
{
    switch (b) {
    case 0x86: return 0xE6;  // ć
    case 0x88: return 0xB3;  // ł
    case 0x8D: return 0x8F;  // Ź
    case 0x8F: return 0xC6;  // Ć
    case 0x97: return 0x8C;  // Ś
    case 0x98: return 0x9C;  // ś
    case 0x9D: return 0xA3;  // Ł
    case 0xA2: return 0xF3;  // ó
    case 0xA4: return 0xA5;  // Ą
    case 0xA5: return 0xB9;  // ą
    case 0xA8: return 0xCA;  // Ę
    case 0xA9: return 0xEA;  // ę
    case 0xAB: return 0x9F;  // ź
    case 0xBD: return 0xAF;  // Ż
    case 0xBE: return 0xBF;  // ż
    case 0xE0: return 0xD3;  // Ó
    case 0xE3: return 0xD1;  // Ń
    case 0xE4: return 0xF1;  // ń
    default: return b;
    }
}

// A byte-for-byte mapping, so the result has the input's length; bytes not in the table pass
// through unchanged.
std::string DosToWindowsText(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = char(DosToWindowsChar(uint8_t(c)));
    return out;
}

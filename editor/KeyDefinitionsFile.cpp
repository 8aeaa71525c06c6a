/*
 * Turns the key tables into tab-separated lines and back. The writer puts a header and then one
 * KeyDefinitionLine per slot in table order. The reader skips three lines and parses each
 * following line with ParseKeyDefinitionLine, whose fields go through Field's conversion and range
 * check. It merges each result into a copy of the tables with StoreKeyDefinition and commits the
 * copy only after the last line. KeyFileFormatMessage reports the line that stopped the reading.
 */
#include "editor/KeyDefinitionsFile.h"

#include "link/libtext.h"
#include "platform/number.h"
#include "platform/text.h"
#include "platform/textfile.h"

namespace {

// The largest payment amount the parser accepts, 2^40 − 1; the writer puts out whatever amount is
// stored.
constexpr int64_t MaxFileAmount = (int64_t(1) << 40) - 1;

// A field as a number within [min, max]; none when it can't be converted or is out of range.
std::optional<int64_t> Field(std::string_view line, uint8_t n, int64_t min, int64_t max, bool wide = false)
{
    // n counts from 1, with the code as field 1 and the kind as field 2. Both bounds are
    // inclusive, and wide chooses the 64-bit conversion, which only the payment amount uses.
    std::string text = ExtractTabField(n, line);
    int64_t value;
    try {
        value = wide ? plat::StrToInt64(text) : plat::StrToInt(text);
    } catch (const plat::ConvertError&) {
        return std::nullopt;
    }
    if (value < min || value > max) return std::nullopt;
    return value;
}

constexpr int64_t Int32Min = INT32_MIN, Int32Max = INT32_MAX;

}  // namespace

std::string KeyDefinitionLine(const KeySlot& slot)
{
    const KeyDefinition& d = slot.Definition();
    std::string line = "$" + std::to_string(slot.KeyCode()) + "\t" + std::to_string(d.DefinitionKind);
    switch (d.DefinitionKind) {
    case KindGoods:
        line += "\t" + std::to_string(d.Plu) + "\t" + std::to_string(d.SingleItem) + "\t" +
                std::to_string(d.PriceRequired) + "\t" + std::to_string(d.EndsReceipt);
        break;
    // A function line ends in an empty field after the number, a payment line in a fixed 0, and an
    // undefined key's line right after its kind.
    case KindFunction: line += "\t" + std::to_string(d.Number) + "\t"; break;
    case KindPayment: line += "\t" + std::to_string(d.Number) + "\t" + std::to_string(d.Amount) + "\t0"; break;
    default: break;
    }
    return line;
}

void WriteKeyDefinitionsFile(std::string_view fileName)
{
    plat::TextWriter file(fileName);
    file.WriteLine("#" + RegisterNoText.str());
    file.WriteLine("#");
    file.WriteLine("#");
    for (const KeySlot& slot : TableOrder) file.WriteLine(KeyDefinitionLine(slot));
    file.Close();
}

std::optional<ParsedKeyLine> ParseKeyDefinitionLine(std::string_view line)
{
    ParsedKeyLine parsed;
    // The first character of the code field is the writer's "$" and is not looked at.
    std::string codeField = ExtractTabField(1, line);
    // Needs the "$" and at least one more character; "$" alone or an empty field makes a bad line.
    if (codeField.size() < 2) return std::nullopt;
    try {
        parsed.Code = uint16_t(plat::StrToInt(std::string_view(codeField).substr(1)));
    } catch (const plat::ConvertError&) {
        return std::nullopt;
    }

    auto kind = Field(line, 2, KindUndefined, KindPayment);
    if (!kind) return std::nullopt;
    KeyDefinition& d = parsed.Definition;
    d.DefinitionKind = uint8_t(*kind);

    // A kind that takes no fields reads nothing more; on every kind, fields past the ones read are
    // not examined.
    switch (d.DefinitionKind) {
    case KindGoods: {
        auto plu = Field(line, 3, Int32Min, Int32Max);
        auto single = Field(line, 4, 0, 1);
        auto price = Field(line, 5, 0, 1);
        auto ends = Field(line, 6, 0, 1);
        if (!plu || !single || !price || !ends) return std::nullopt;
        d.Plu = uint16_t(*plu);
        d.SingleItem = uint8_t(*single);
        d.PriceRequired = uint8_t(*price);
        d.EndsReceipt = uint8_t(*ends);
        break;
    }
    case KindFunction: {
        auto number = Field(line, 3, 0, 31);
        if (!number) return std::nullopt;
        d.Number = uint8_t(*number);
        break;
    }
    case KindPayment: {
        auto number = Field(line, 3, 0, 8);
        auto amount = Field(line, 4, 0, MaxFileAmount, true);
        if (!number || !amount) return std::nullopt;
        d.Number = uint8_t(*number);
        d.Amount = *amount;
        break;
    }
    default: break;
    }
    return parsed;
}

void StoreKeyDefinition(KeyDefinition& slot, const KeyDefinition& parsed)
{
    slot.DefinitionKind = parsed.DefinitionKind;
    switch (parsed.DefinitionKind) {
    case KindGoods:
        slot.Plu = parsed.Plu;
        slot.SingleItem = parsed.SingleItem;
        slot.PriceRequired = parsed.PriceRequired;
        slot.EndsReceipt = parsed.EndsReceipt;
        break;
    case KindFunction: slot.Number = parsed.Number; break;
    case KindPayment:
        slot.Number = parsed.Number;
        slot.Amount = parsed.Amount;
        break;
    default: break;
    }
}

KeyLinesReadResult ReadKeyDefinitionLines(std::string_view fileName)
{
    // Read into a copy that takes the tables' place only when the whole file has been read: a file
    // that cannot be opened or read, or that breaks the format, changes nothing.
    KeyTables read = KeyTables::Current();
    // Starting from all keys undefined means that a key with no line in the file ends up
    // undefined.
    read.UndefineAll();
    plat::TextReader file(fileName);
    for (int i = 0; i < 3; ++i) file.ReadLine();  // the header, whoever wrote it
    KeyLinesReadResult result;
    while (!file.Eof()) {
        std::string line = file.ReadLine();
        // A line longer than the reader keeps lies far outside the format.
        auto parsed = file.LineCut() ? std::nullopt : ParseKeyDefinitionLine(line);
        if (!parsed) {
            result.Complete = false;
            result.BadLine = std::move(line);
            return result;
        }
        // A code with no slot is skipped rather than treated as a format error; when two lines
        // share one code, the later line's kind and fields win.
        if (auto slot = FindSlotByKeyCode(parsed->Code)) StoreKeyDefinition(read.Definition(*slot), parsed->Definition);
    }
    file.Close();
    // Reached only when every line has parsed; an early return or an IOError drops the copy, and
    // the tables stay as they were.
    read.Commit();
    return result;
}

std::string KeyFileFormatMessage(std::string_view badLine)
{
    // The fixed text is followed directly, with no separator, by at most MaxShownKeyLine
    // characters of the line.
    return plat::Ansi("Błędny format pliku wejsciowego") + std::string(badLine.substr(0, MaxShownKeyLine));
}

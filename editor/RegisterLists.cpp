/*
 * Reads the tab-separated goods and payments files that the register library writes, fills
 * GoodsList names and payment names 1..3 from them, and builds the goods list items.
 * TryExtractField is the shared field splitter. PluOf and Trimmed turn a goods line's first field
 * into a PLU.
 */
#include "editor/RegisterLists.h"

#include <cstdio>

#include "editor/KeyModel.h"
#include "platform/number.h"
#include "platform/textfile.h"

// Skips n-1 delimiters, then takes text up to the next delimiter or the line's end. Example with
// tabs: "a\tb\tc", n=2 gives "b"; n=4 fails at the third search; "a\t\tc", n=2 finds an empty
// field and fails.
bool TryExtractField(std::string_view line, uint8_t n, char delimiter, std::string& field)
{
    field.clear();
    if (n == 0 || line.empty()) return false;
    size_t pos = 0;
    for (unsigned i = 1; i < n; ++i) {
        size_t next = line.find(delimiter, pos);
        if (next == std::string_view::npos) return false;
        pos = next + 1;
    }
    size_t end = line.find(delimiter, pos);
    std::string_view text = line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    if (text.empty()) return false;
    field = std::string(text);
    return true;
}

bool TryExtractTabField(std::string_view line, uint8_t n, std::string& field)
{
    return TryExtractField(line, n, '\t', field);
}

namespace {

// Blanks and control characters at both ends go.
std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
    // The casts to uint8_t keep bytes 0x80 and above, such as code page 852 letters, from counting
    // as blanks.
    return s;
}

// The PLU of a goods line's first field; 0 when it is no number.
int PluOf(std::string field)
{
    // The field is non-empty because TryExtractField succeeded. A leading '$' becomes '0', so
    // "$12" parses as 12.
    if (field[0] == '$') field[0] = '0';
    try {
        return plat::StrToInt(Trimmed(field));
    } catch (const plat::ConvertError&) {
        // Returning 0 makes the caller skip the line, since 0 is outside 1..511.
        return 0;
    }
}

}  // namespace

void ReadGoodsFile(std::string_view fileName)
{
    plat::TextReader file(fileName);
    // Only grows the list, so names already present for PLUs not in the file are kept.
    if (GoodsList.size() < GoodsListSize) GoodsList.resize(GoodsListSize);
    // The three header lines are skipped.
    for (int i = 0; i < 3; ++i) file.ReadLine();
    while (!file.Eof()) {
        std::string line = file.ReadLine();
        std::string field;
        if (!TryExtractTabField(line, 1, field)) break;
        int plu = PluOf(field);
        // An out-of-range PLU skips just this line, while a missing field ends the whole read.
        if (plu < 1 || plu > 511) continue;
        if (!TryExtractTabField(line, 2, field)) break;
        GoodsList[size_t(plu)].Name = field;
    }
    file.Close();
}

void ReadPaymentsFile(std::string_view fileName)
{
    plat::TextReader file(fileName);
    for (int i = 0; i < 3; ++i) file.ReadLine();
    for (size_t k = 1; k <= 3; ++k) {
        std::string line = file.ReadLine();
        std::string name;
        if (TryExtractTabField(line, 2, name)) PaymentNames[k] = name;
    }
    file.Close();
}

std::string GoodsItemText(unsigned plu)
{
    char digits[16];
    // Pads to at least three digits, e.g. 7 becomes "007"; 16 bytes hold any unsigned value.
    std::snprintf(digits, sizeof digits, "%03u", plu);
    return std::string(digits) + " " + DosToWindowsText(GoodsNameOf(plu));
}

std::vector<std::string> GoodsItems()
{
    std::vector<std::string> items;
    items.reserve(511);
    // PLU 1 goes in first, so item index i shows PLU i+1.
    for (unsigned plu = 1; plu <= 511; ++plu) items.push_back(GoodsItemText(plu));
    return items;
}

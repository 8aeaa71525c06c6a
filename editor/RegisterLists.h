#pragma once
// The goods and payments files that the register-command library writes at start-up, and the
// items of the goods list.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Field n (counted from 1) of a line whose fields are separated by the delimiter, for lines of any
// length. True with the field's characters exactly when field n exists and is not empty; false
// with an empty field when n is 0, the line is empty, has fewer fields or field n is empty.
bool TryExtractField(std::string_view line, uint8_t n, char delimiter, std::string& field);
bool TryExtractTabField(std::string_view line, uint8_t n, std::string& field);

inline constexpr const char* GoodsFileName = "towary.txt";
inline constexpr const char* PaymentsFileName = "plat.txt";

// Sets the names in GoodsList (given its 512 entries first if it has none) from a goods file:
// three header lines, then PLU TAB name (code page 852, kept as it is). A PLU outside 1..511
// skips its line; an empty line, a line that starts with TAB or a PLU without a name ends the
// reading. plat::IOError when the file can't be opened or read.
void ReadGoodsFile(std::string_view fileName = GoodsFileName);

// Replaces the texts of payments 1..3 in PaymentNames with field 2 of lines 4..6 of a payments
// file, where there is one. plat::IOError when the file can't be opened or read.
void ReadPaymentsFile(std::string_view fileName = PaymentsFileName);

// A goods list item: the PLU in three digits, a blank and the name in Windows-1250.
std::string GoodsItemText(unsigned plu);
// The 511 items for PLU 1..511 in order, so that the item index is the PLU minus 1.
std::vector<std::string> GoodsItems();

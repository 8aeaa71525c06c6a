#pragma once
// The register's commands on our line and the layout of their parameters and answers
// (docs/protocol.md), shared by the two libraries and the register emulator.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lineproto {

enum Command : uint8_t {
    kCmdIdentify = 0xFE,      // answer: model letter, program version, highest PLU (16 bits)
    kCmdNumber = 0xC0,        // answer: the register number as two decimal digits, CR
    kCmdReadGoods = 0x20,     // answer: goods names (GoodsAnswer)
    kCmdReadPayments = 0x21,  // answer: names of payments 1 to 3 (NamesAnswer)
    kCmdReadKeys = 0x30,      // answer: the key definitions (KeyRecords)
    kCmdWriteKeys = 0x31,     // parameters: KeyRecords; answer: Status with one status per record
    kCmdClearKeys = 0x32,     // parameters: key codes; answer: Status with one status per code
};

// Register number in a command: 0 speaks to whatever register is on the line.
constexpr uint8_t kAnyRegister = 0;

// Raw statuses of the register that are not plain message numbers.
constexpr uint8_t kRawKeyRefused = 228;    // the key cannot be defined or read
constexpr uint8_t kRawNoAmountRoom = 229;  // no room for the amounts of payment keys
constexpr uint8_t kRawNotInVersion = 25;   // the choice is not in this program version
constexpr uint8_t kRawBadGoodsNumber = 30;
constexpr uint8_t kRawPriceTooHigh = 33;
constexpr uint8_t kRawBadPaymentNumber = 39;
constexpr uint8_t kRawNoGoodsData = 42;
constexpr uint8_t kRawParameterRange = 48;
constexpr uint8_t kRawMemoryLost = 26;

// A raw status as the message code of the libraries: 228 and 229 as they are, the rest with bit 7
// dropped: 0 to 25 unchanged, 26 to 30 to 101 to 105, 31 to 39 to 107 to 115, 40 to 50 to 200 to
// 210, 63 to 211, anything else to 255 (no message).
uint8_t RegisterStatusCode(uint8_t raw);

std::vector<uint8_t> CommandPayload(uint8_t command, uint8_t registerNo, std::span<const uint8_t> params = {});

// One key definition on the line: 11 bytes.
struct KeyRecord {
    uint8_t code = 0;
    uint8_t kind = 0;    // 0 none, 1 goods, 2 function, 3 payment
    uint8_t number = 0;  // function or payment number
    uint8_t flags = 0;   // goods: bit 0 one piece, bit 1 price required, bit 2 ends the receipt
    uint16_t plu = 0;
    uint64_t amount = 0;  // grosze, 40 bits
};
constexpr size_t kKeyRecordSize = 11;
constexpr uint64_t kMaxAmount = (uint64_t(1) << 40) - 1;
constexpr uint8_t kFlagSingle = 1, kFlagPrice = 2, kFlagEnds = 4;

void AppendKeyRecord(std::vector<uint8_t>& out, const KeyRecord& record);
// Empty when the bytes are no whole number of records.
std::optional<std::vector<KeyRecord>> ParseKeyRecords(std::span<const uint8_t> bytes);

// Names of fixed width: count (16 bits), width, then count names of width bytes, each padded with
// zero bytes.
std::vector<uint8_t> EncodeNames(const std::vector<std::string>& names, uint8_t width);
std::optional<std::vector<std::string>> ParseNames(std::span<const uint8_t> bytes);

constexpr uint8_t kGoodsNameWidth = 18;
constexpr uint8_t kPaymentNameWidth = 18;

}  // namespace lineproto

/*
 * Plays the register's side of the command set. Execute checks the address and the command byte,
 * answers the identity and number queries for any model, and serves goods names, payment names and
 * the key-definition table only for the models IsOrba accepts. The key table lives in keys_,
 * indexed by key code. It is read from a tab-separated state file at construction, and a write or
 * clear is taken into memory only after SaveFile has rewritten the whole file. Names are converted
 * from UTF-8 to CP852 and cut to their field width. Write and clear check every record first and
 * commit only when all of them pass.
 */
#include "emulator/register.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <fstream>
#include <sstream>

#include "ground/file_replace.h"

using namespace lineproto;

namespace {

// Goods are numbered 1 to 511 and kept at index plu-1 in goods_. Identify reports the limit low
// byte first: 511 gives 0xFF, 0x01.
constexpr uint16_t kMaxPlu = 511;
constexpr uint64_t kRegisterMaxAmount = 99999999999ULL;  // 999 999 999,99 zł

// A small shop's goods, as a register comes programmed for a demonstration.
const char* const kDefaultGoods[] = {
    "CHLEB ZWYKŁY", "BUŁKA KAJZERKA", "MLEKO 3,2% 1L", "MASŁO EXTRA 200G", "SER ŻÓŁTY GOUDA",
    "JAJA ŚWIEŻE M 10SZT", "KIEŁBASA ŚLĄSKA", "SZYNKA GOTOWANA", "JABŁKA", "ZIEMNIAKI",
    "CUKIER 1KG", "MĄKA PSZENNA 1KG", "KAWA MIELONA 250G", "HERBATA CZARNA", "WODA MINERALNA 1,5L",
    "PIWO ŻYWIEC 0,5L", "SOK POMARAŃCZOWY", "CZEKOLADA MLECZNA", "ŚMIETANA 18%", "TORBA FOLIOWA",
};

// Order matters: Counted selects by position, and Save and the read-keys answer walk the keys in
// this order.
const std::array<uint8_t, 64> kCodes = {
    237, 238, 239, 240, 241, 242, 243, 244, 245, 1, 3, 5, 7, 8, 9, 10, 11, 12, 13,  // F1-F9, digits both Alt
    66, 67, 68, 69, 70, 71, 72, 73, 74, 85, 87, 32, 82, 83, 84, 76, 77, 78,         // left Alt
    38, 143, 37, 168, 40, 41, 45, 43, 63, 86, 44, 88, 42, 151, 47, 157, 58, 227,    // right Alt
    246, 247, 248, 249, 250, 251, 252, 253, 254,                                    // both Alt, F1-F9
};

bool Definable(uint8_t code)
{
    for (uint8_t c : kCodes)
        if (c == code) return true;
    return false;
}

// Cuts bytes, not characters. It is applied after the CP852 conversion, where each character is
// one byte.
std::string Cut(std::string s, size_t n)
{
    if (s.size() > n) s.resize(n);
    return s;
}

// Load reads this format back. A goods key writes its three flag bits as separate fields, so flags
// 5 gives "1\t0\t1". A payment key with number 2 and amount 1500 on code 66 gives
// "$66\t3\t2\t1500\t0"; Load ignores the trailing field.
std::string RecordLine(const KeyRecord& r)
{
    std::string line = "$" + std::to_string(r.code) + "\t" + std::to_string(r.kind);
    switch (r.kind) {
    case 1:
        line += "\t" + std::to_string(r.plu) + "\t" + std::to_string(r.flags & 1) + "\t" + std::to_string((r.flags >> 1) & 1)
                + "\t" + std::to_string((r.flags >> 2) & 1);
        break;
    case 2: line += "\t" + std::to_string(r.number) + "\t"; break;
    case 3: line += "\t" + std::to_string(r.number) + "\t" + std::to_string(r.amount) + "\t0"; break;
    }
    return line;
}

// A refusal names the status of every record; a success is the one status byte.
Register::Reply StatusReply(uint8_t overall, const std::vector<uint8_t>& statuses)
{
    // Each record's status follows in the order the records came, so a refusal of three records
    // gives four bytes.
    std::vector<uint8_t> payload{overall};
    if (overall) payload.insert(payload.end(), statuses.begin(), statuses.end());
    return {FrameType::Status, payload};
}

}  // namespace

// Each step runs only when the one before returned 0. The first error code is returned, and 0
// means saved.
int SaveFile(const std::string& path, std::string_view content)
{
    plat::FileReplace file;
    int err = file.Open(path);
    if (!err) err = file.Write(content);
    if (!err) err = file.Commit();
    return err;
}

std::string SaveError(int err)
{
    return err == plat::kNotRegularFile ? "not a regular file" : std::strerror(err);
}

// The converter is opened once and reset on each call. When it cannot be opened, the input comes
// back unchanged. The output has room for twice the input plus 8 bytes, and conversion stops when
// that room runs out.
std::string ToCp852(const std::string& utf8)
{
    static iconv_t cd = ::iconv_open("CP852//TRANSLIT", "UTF-8");
    if (cd == iconv_t(-1)) return utf8;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* to = out.data();
    size_t toLeft = out.size();
    while (inLeft > 0) {
        if (::iconv(cd, &in, &inLeft, &to, &toLeft) != size_t(-1)) break;
        if (errno != EILSEQ && errno != EINVAL) break;
        // A character the code page lacks, or broken UTF-8: one '?' for it.
        if (toLeft == 0) break;
        *to++ = '?';
        --toLeft;
        // Skips the offending byte and then every continuation byte after it. A lone 0xC5 followed
        // by 'A' gives "?A".
        ++in;
        --inLeft;
        while (inLeft > 0 && (uint8_t(*in) & 0xC0) == 0x80) ++in, --inLeft;
    }
    out.resize(out.size() - toLeft);
    return out;
}

const std::array<uint8_t, 64>& Register::KeyCodes()
{
    return kCodes;
}

// Positions 19 to 27, 37 to 45 and 55 to 63 never count towards the payment limit checked in
// WriteKeys.
bool Register::Counted(uint8_t code)
{
    // BaseKeys (the first 19) and the digits with left or right Alt.
    for (size_t i = 0; i < 64; ++i) {
        if (kCodes[i] != code) continue;
        return i < 19 || (i >= 28 && i < 37) || (i >= 46 && i < 55);
    }
    return false;
}

// Without a goods file, the built-in names fill PLUs 1 to 20. Otherwise lines without a tab or
// outside 1 to 511 are skipped, and a repeated PLU keeps its last name. An unreadable file is
// reported, and the register then starts with no names at all.
Register::Register(RegisterOptions options) : options_(std::move(options)), goods_(kMaxPlu)
{
    if (options_.goodsFile.empty()) {
        for (size_t i = 0; i < std::size(kDefaultGoods); ++i) goods_[i] = Cut(ToCp852(kDefaultGoods[i]), kGoodsNameWidth);
    } else {
        std::ifstream in(options_.goodsFile, std::ios::binary);
        if (!in) std::fprintf(stderr, "druvel-register: cannot read the goods file %s\n", options_.goodsFile.c_str());
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            int plu = std::atoi(line.substr(0, tab).c_str());
            if (plu < 1 || plu > kMaxPlu) continue;
            goods_[size_t(plu - 1)] = Cut(ToCp852(line.substr(tab + 1)), kGoodsNameWidth);
        }
    }
    for (auto& name : options_.paymentNames) name = Cut(ToCp852(name), kPaymentNameWidth);
    // Pads with empty names or drops extras, so exactly three payment names remain.
    options_.paymentNames.resize(3);
    // Gives every definable key its own code even when it is undefined, so the read-keys answer
    // names each key.
    for (uint8_t c : kCodes) keys_[c].code = c;
    Load();
}

bool Register::IsOrba() const
{
    return options_.model == 'k' || options_.model == 0x84 || options_.model == 0x85;
}

// Lines that do not start with '$', such as the header, are skipped. So are unknown codes, kinds
// above 3 and records missing fields. A kind-0 line keeps its default fields, and a later line for
// the same code replaces an earlier one. Check is not applied here.
void Register::Load()
{
    std::ifstream in(options_.stateFile, std::ios::binary);
    if (!in) return;  // a register fresh from the factory: nothing defined
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] != '$') continue;
        std::istringstream fields(line.substr(1));
        unsigned code = 0, kind = 0;
        fields >> code >> kind;
        if (!fields || code > 255 || !Definable(uint8_t(code)) || kind > 3) continue;
        KeyRecord r;
        r.code = uint8_t(code);
        r.kind = uint8_t(kind);
        unsigned a = 0, b = 0, c = 0, d = 0;
        unsigned long long amount = 0;
        if (kind == 1 && (fields >> a >> b >> c >> d)) {
            r.plu = uint16_t(a);
            r.flags = uint8_t((b & 1) | ((c & 1) << 1) | ((d & 1) << 2));
        } else if (kind == 2 && (fields >> a)) {
            r.number = uint8_t(a);
        } else if (kind == 3 && (fields >> a >> amount)) {
            r.number = uint8_t(a);
            r.amount = amount;
        } else if (kind != 0) {
            continue;
        }
        keys_[r.code] = r;
    }
}

// The file is written first and memory second. A failed save leaves keys_ as it was and reports
// kRawMemoryLost.
uint8_t Register::Commit(const std::array<KeyRecord, 256>& table)
{
    if (!Save(table)) return kRawMemoryLost;
    keys_ = table;
    return 0;
}

bool Register::Save(const std::array<KeyRecord, 256>& table) const
{
    // The new memory is in place whole or not at all, through the program's own file replace.
    std::string text = "# druvel-register: key definitions of register " + std::to_string(options_.number) + "\r\n";
    for (uint8_t c : kCodes) text += RecordLine(table[c]) + "\r\n";
    int err = SaveFile(options_.stateFile, text);
    if (err) std::fprintf(stderr, "druvel-register: cannot save the key definitions in %s: %s\n", options_.stateFile.c_str(), SaveError(err).c_str());
    return err == 0;
}

// Returns the first failing raw status. Payment numbers 0 to 3 and 8 pass.
uint8_t Register::Check(const KeyRecord& r) const
{
    if (!Definable(r.code)) return kRawKeyRefused;
    switch (r.kind) {
    case 0: return 0;
    case 1:
        if (r.plu < 1 || r.plu > kMaxPlu) return kRawBadGoodsNumber;
        if (goods_[r.plu - 1].empty()) return kRawNoGoodsData;
        if (r.flags > 7) return kRawParameterRange;
        return 0;
    case 2:
        if (r.number < 1 || r.number > 19) return kRawParameterRange;
        if (r.number == 18 && options_.version < 2) return kRawNotInVersion;
        return 0;
    case 3:
        if (r.number > 3 && r.number != 8) return kRawBadPaymentNumber;
        if (r.number == 8 && options_.version < 2) return kRawNotInVersion;
        if (r.amount > kRegisterMaxAmount) return kRawPriceTooHigh;
        return 0;
    default: return kRawParameterRange;
    }
}

// Works on a copy of the table, and a later record for the same code wins. The overall status is
// the first nonzero one. With statuses 0, kRawKeyRefused, 0, nothing is committed and all three
// are reported. The payment count covers the whole table after the changes.
Register::Reply Register::WriteKeys(std::span<const uint8_t> params)
{
    auto records = ParseKeyRecords(params);
    if (!records || records->empty()) return {FrameType::Status, {kRawParameterRange}};
    std::vector<uint8_t> statuses;
    uint8_t overall = 0;
    std::array<KeyRecord, 256> table = keys_;
    for (const KeyRecord& r : *records) {
        uint8_t s = Check(r);
        statuses.push_back(s);
        if (s && !overall) overall = s;
        if (!s) table[r.code] = r;
    }
    if (!overall) {
        int payments = 0;
        for (uint8_t c : kCodes)
            if (Counted(c) && table[c].kind == 3) ++payments;
        if (payments > options_.paymentLimit) overall = kRawNoAmountRoom;
    }
    if (!overall) overall = Commit(table);
    return StatusReply(overall, statuses);
}

Register::Reply Register::ClearKeys(std::span<const uint8_t> codes)
{
    if (codes.empty()) return {FrameType::Status, {kRawParameterRange}};
    std::vector<uint8_t> statuses;
    uint8_t overall = 0;
    std::array<KeyRecord, 256> table = keys_;
    for (uint8_t c : codes) {
        // A cleared key goes back to a record holding only its code.
        uint8_t s = Definable(c) ? 0 : kRawKeyRefused;
        statuses.push_back(s);
        if (s && !overall) overall = s;
        if (!s) table[c] = KeyRecord{c};
    }
    if (!overall) overall = Commit(table);
    return StatusReply(overall, statuses);
}

// The order of checks is: length, address, lacked commands, then commands any model knows. A wrong
// address is answered with this register's own number. A forced status leaves identify and number
// untouched.
Register::Reply Register::Execute(std::span<const uint8_t> command)
{
    if (command.size() < 2) return {FrameType::Status, {kRawParameterRange}};
    uint8_t cmd = command[0];
    uint8_t addressed = command[1];
    std::span<const uint8_t> params = command.subspan(2);
    if (addressed != kAnyRegister && addressed != options_.number) return {FrameType::Address, {options_.number}};
    for (uint8_t lacking : options_.lackedCommands)
        if (cmd == lacking) return {FrameType::Unknown, {}};
    switch (cmd) {
    case kCmdIdentify: return {FrameType::Data, {options_.model, options_.version, uint8_t(kMaxPlu & 0xFF), uint8_t(kMaxPlu >> 8)}};
    case kCmdNumber:
        // Two ASCII digits and CR: number 7 gives '0', '7', '\r'.
        return {FrameType::Data, {uint8_t('0' + options_.number / 10), uint8_t('0' + options_.number % 10), '\r'}};
    case kCmdReadGoods:
    case kCmdReadPayments:
    case kCmdReadKeys:
    case kCmdWriteKeys:
    case kCmdClearKeys: break;
    default: return {FrameType::Unknown, {}};
    }
    // Another model of the maker speaks the same line but has none of the ORBA's key commands.
    if (!IsOrba()) return {FrameType::Unknown, {}};
    if (options_.forcedStatus >= 0) return {FrameType::Status, {uint8_t(options_.forcedStatus)}};
    switch (cmd) {
    case kCmdReadGoods: return {FrameType::Data, EncodeNames(goods_, kGoodsNameWidth)};
    case kCmdReadPayments: return {FrameType::Data, EncodeNames(options_.paymentNames, kPaymentNameWidth)};
    case kCmdReadKeys: {
        std::vector<uint8_t> out;
        for (uint8_t c : kCodes) AppendKeyRecord(out, keys_[c]);
        return {FrameType::Data, out};
    }
    case kCmdWriteKeys: return WriteKeys(params);
    default: return ClearKeys(params);
    }
}

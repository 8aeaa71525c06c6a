// The register-command library against the register emulator: the exchange files, the settings
// file, the link and the register's own answers, each status from its real cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <filesystem>
#include <sys/resource.h>

#include "libs/protocol/register_cmd.h"
#include "link/errors.h"
#include "link/libtext.h"
#include "ground/virno.h"
#include "ground/register_status.h"
#include "support/helpers.h"
#include "support/register_emulator.h"

namespace {

// Each wrapper passes its file names through Buf and returns the library's status, 0 on success;
// the defaults are the request file and the output files the other tests read.
uint8_t Goods(std::string_view request = "123.@#$", std::string_view output = "towary.txt")
{
    return __TowarMax(Buf(request).data(), Buf(output).data());
}
uint8_t Payments(std::string_view request = "123.@#$", std::string_view output = "plat.txt")
{
    return __OPlat(Buf(request).data(), Buf(output).data());
}
uint8_t ReadKeys(std::string_view request = "123.@#$", std::string_view output = "klawisz.txt")
{
    return __ODefKlaw(Buf(request).data(), Buf(output).data());
}
uint8_t WriteKeys(std::string_view file = "klawisz.txt")
{
    return __ZDefKlaw(Buf(file).data());
}
uint8_t ClearKeys(std::string_view file = "tmp.plk")
{
    return __KDefKlaw(Buf(file).data());
}

// Splits only on CRLF: a lone CR or LF stays inside its line, and a final line without CRLF is
// kept unless empty, so "a\r\nb" gives {"a", "b"} and "a\r\n" gives {"a"}.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string all = ReadAll(path), line;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else {
            line += all[i];
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Ends every line, the last included, with CRLF, so Lines(Join(v)) gives v back when no line holds
// CRLF.
std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// The 64 key codes in the order a definitions file lists them, 19, 18, 18 and 9 per row.
const std::vector<uint8_t> kKeyOrder = {
    237, 238, 239, 240, 241, 242, 243, 244, 245, 1, 3, 5, 7, 8, 9, 10, 11, 12, 13,
    66, 67, 68, 69, 70, 71, 72, 73, 74, 85, 87, 32, 82, 83, 84, 76, 77, 78,
    38, 143, 37, 168, 40, 41, 45, 43, 63, 86, 44, 88, 42, 151, 47, 157, 58, 227,
    246, 247, 248, 249, 250, 251, 252, 253, 254,
};

// The 64 lines of a key-definitions file as the program writes it, all keys undefined but those
// given; codes of no key come last.
std::vector<std::string> KeyLines(const std::map<int, std::string>& defined)
{
    std::vector<std::string> lines;
    for (uint8_t code : kKeyOrder) {
        auto it = defined.find(code);
        // An undefined key's line is "$code\t0"; with {237, "2\t5\t"} the first line is
        // "$237\t2\t5\t".
        lines.push_back("$" + std::to_string(code) + "\t" + (it == defined.end() ? "0" : it->second));
    }
    // Codes outside kKeyOrder follow in the map's ascending order, which lets a file carry a line
    // for a code no key has, such as 2.
    for (auto& [code, text] : defined)
        if (std::find(kKeyOrder.begin(), kKeyOrder.end(), code) == kKeyOrder.end())
            lines.push_back("$" + std::to_string(code) + "\t" + text);
    return lines;
}

// Counts every entry of the working folder, folders included, to show that a failed write leaves
// no extra file.
size_t EntriesInFolder()
{
    size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(".")) ++n;
    return n;
}

class Virno : public ::testing::Test {
protected:
    // The settings name register 1 on com1 and the request header names register 1, so a default
    // emulator is reached with no further set-up.
    void SetUp() override
    {
        Konfig("$1\tcom1:9600:mux0:1\t1");
        Request("#1");
    }
    void Konfig(const std::string& line) { WriteAll("KONFIG.TXT", line + "\r\n"); }
    // The three header lines of a request file: the register's number after '#', then two lines of
    // '#' alone.
    void Request(const std::string& first) { WriteAll("123.@#$", first + "\r\n#\r\n#\r\n"); }
    void Definitions(const std::map<int, std::string>& defined, const std::string& first = "#1")
    {
        // The same three-line header, then one line per key as KeyLines gives them.
        WriteAll("klawisz.txt", Join({first, "#", "#"}) + Join(KeyLines(defined)));
    }

    TempFolder folder;
};

}  // namespace

// --- what the register gives ---

TEST_F(Virno, ReadsTheGoodsTheRegisterHoldsInItsCodePage)
{
    RegisterEmulator reg;
    ASSERT_EQ(Goods(), 0);
    std::vector<std::string> lines = Lines("towary.txt");
    // The first three lines are the header copied from the request.
    ASSERT_EQ(lines.size(), 3u + 20u);  // the built-in shop: 20 goods
    EXPECT_EQ(lines[0], "#1");
    EXPECT_EQ(lines[3], "$1\tCHLEB ZWYK\x9DY");  // Ł in code page 852
    EXPECT_EQ(lines[6], "$4\tMAS\x9DO EXTRA 200G");
    EXPECT_EQ(lines[9], "$7\tKIE\x9D" "BASA \x97L\xA4SKA");
    EXPECT_EQ(lines[22], "$20\tTORBA FOLIOWA");
}

TEST_F(Virno, ReadsAFullGoodsBaseInSeveralBlocks)
{
    std::string goods;
    for (int plu = 1; plu <= 511; ++plu) {
        std::string name = "TOWAR NR " + std::to_string(plu) + " ĄĘŻ";
        // The name is padded or cut to 24 bytes; in a UTF-8 source each of Ą, Ę and Ż takes two
        // bytes, so "TOWAR NR 1 ĄĘŻ" (17 bytes) gets seven X, becomes 21 characters in code page
        // 852 and is cut to 18, leaving four X; for PLU 511 it is 19 bytes, five X, 21 characters,
        // two X left.
        name.resize(18 + 6, 'X');  // longer than the register holds
        goods += std::to_string(plu) + "\t" + name + "\n";
    }
    WriteAll(folder.path() / "goods.txt", goods);
    RegisterEmulator reg({"--goods", (folder.path() / "goods.txt").string()});
    // An old file that only a successful read replaces.
    WriteAll("towary.txt", "old");
    ASSERT_EQ(Goods(), 0);
    std::vector<std::string> lines = Lines("towary.txt");
    ASSERT_EQ(lines.size(), 3u + 511u);
    EXPECT_EQ(lines[3], "$1\tTOWAR NR 1 \xA4\xA8\xBD" "XXXX");  // cut to the register's 18 characters
    EXPECT_EQ(lines[513], "$511\tTOWAR NR 511 \xA4\xA8\xBD" "XX");
}

TEST_F(Virno, ReadsThePaymentNames)
{
    RegisterEmulator reg({"--payments", "KARTA|CZEK|BON TOWAROWY"});
    ASSERT_EQ(Payments(), 0);
    std::vector<std::string> lines = Lines("plat.txt");
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "$1\tKARTA");
    EXPECT_EQ(lines[4], "$2\tCZEK");
    EXPECT_EQ(lines[5], "$3\tBON TOWAROWY");
}

TEST_F(Virno, WrittenDefinitionsAreReadBackAndSurviveARestart)
{
    // Version 2 accepts EURO and function 18, which version 1 refuses.
    RegisterEmulator reg({"--version", "2"});
    std::map<int, std::string> defined = {
        {237, "1\t1\t1\t0\t1"},          // F1: goods 1, one piece, ends the receipt
        {246, "2\t19\t"},                // both Alt F1: function 19
        {1, "3\t8\t99999999900\t0"},     // both Alt digit 0: EURO, the largest amount typed
        {32, "3\t0\t0\t0"},              // left Alt 3: cash, no amount
        {227, "1\t20\t0\t1\t0"},
    };
    Definitions(defined);
    ASSERT_EQ(WriteKeys(), 0);
    // The report answers each of the 64 keys with its status, 0 for accepted.
    std::vector<std::string> report = Lines("RAPORT.TXT");
    ASSERT_EQ(report.size(), 3u + 64u);
    EXPECT_EQ(report[3], "$237\t0");

    ASSERT_TRUE(reg.Restart());
    // Read into another file, so the comparison cannot pick up the klawisz.txt that was written.
    ASSERT_EQ(ReadKeys("123.@#$", "odczyt.txt"), 0);
    std::vector<std::string> lines = Lines("odczyt.txt");
    ASSERT_EQ(lines.size(), 67u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), KeyLines(defined));
}

TEST_F(Virno, DeletesTheListedKeysOnly)
{
    RegisterEmulator reg;
    // 237 and 85 are on the list below and 66 is not, so only 66 keeps its function.
    Definitions({{237, "2\t5\t"}, {85, "2\t6\t"}, {66, "2\t7\t"}});
    ASSERT_EQ(WriteKeys(), 0);
    std::vector<std::string> list = {"#1", "#", "#"};
    for (int code : {237, 238, 239, 240, 241, 242, 243, 244, 245, 1, 3, 5, 7, 8, 9, 10, 11, 12, 13,
                     86, 44, 88, 42, 151, 47, 157, 58, 227, 85, 87, 32, 82, 83, 84, 76, 77, 78})
        list.push_back("$" + std::to_string(code));
    WriteAll("tmp.plk", Join(list));
    ASSERT_EQ(ClearKeys(), 0);
    ASSERT_EQ(ReadKeys(), 0);
    std::vector<std::string> lines = Lines("klawisz.txt");
    ASSERT_EQ(lines.size(), 67u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), KeyLines({{66, "2\t7\t"}}));
}

TEST_F(Virno, TheRegistersAnswersToKeyProgrammingComeFromTheirCauses)
{
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        std::map<int, std::string> keys;
        uint8_t status;
    } cases[] = {
        {"a goods item the register does not hold", {}, {{237, "1\t100\t0\t0\t0"}}, 202},
        {"a PLU outside the goods base", {}, {{237, "1\t600\t0\t0\t0"}}, 105},
        {"a key that cannot be defined", {}, {{237, "0"}, {2, "2\t1\t"}}, 228},
        {"EURO on version 1", {"--version", "1"}, {{237, "3\t8\t100\t0"}}, kStatusNotInVersion},
        {"function 18 on version 1", {"--version", "1"}, {{237, "2\t18\t"}}, kStatusNotInVersion},
        {"a payment that does not exist", {}, {{237, "3\t5\t100\t0"}}, 115},
        {"a function that does not exist", {}, {{237, "2\t20\t"}}, 208},
        {"an amount above the register's", {}, {{237, "3\t1\t100000000000\t0"}}, 109},
        {"nine payment amounts", {}, {{237, "3\t0\t1\t0"}, {238, "3\t1\t1\t0"}, {239, "3\t2\t1\t0"}, {240, "3\t3\t1\t0"},
                                      {241, "3\t0\t1\t0"}, {1, "3\t0\t1\t0"}, {3, "3\t0\t1\t0"}, {85, "3\t0\t1\t0"}, {86, "3\t0\t1\t0"}}, kStatusNoAmountRoom},
    };
    // Each case first stores function 3 on code 245 with a clean write, then tries the case's keys
    // with 245 as function 4; finding function 3 again shows that the whole refused write was
    // dropped, not just the faulty key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterEmulator reg(c.switches);
        Definitions({{245, "2\t3\t"}});
        ASSERT_EQ(WriteKeys(), 0);
        std::map<int, std::string> keys = c.keys;
        keys.emplace(245, "2\t4\t");
        Definitions(keys);
        EXPECT_EQ(WriteKeys(), c.status);
        // Nothing of a refused write is applied.
        ASSERT_EQ(ReadKeys(), 0);
        // Index 3 + 8 is code 245, the ninth code of kKeyOrder after the three header lines.
        EXPECT_EQ(Lines("klawisz.txt").at(3 + 8), "$245\t2\t3\t");
    }
}

TEST_F(Virno, ARegisterThatCannotKeepItsMemoryRefusesTheWrite)
{
    // A state path that cannot be created leaves the register unable to keep its definitions, and
    // it answers 101.
    RegisterEmulator reg({"--state", "/nonexistent/register-keys.txt"});
    Definitions({{237, "2\t5\t"}});
    EXPECT_EQ(WriteKeys(), 101);
    ASSERT_EQ(ReadKeys(), 0);
    EXPECT_EQ(Lines("klawisz.txt").at(3), "$237\t0");
}

TEST_F(Virno, PaymentsOnTheFKeysWithAltNeedNoAmountRoom)
{
    RegisterEmulator reg({"--payment-limit", "2"});
    // With room for two amounts, 237 and 238 take it and the payments on 66, 38 and 246 take none,
    // so this write passes; the next one, whose third payment sits on code 1, does not.
    Definitions({{237, "3\t0\t1\t0"}, {238, "3\t0\t1\t0"}, {66, "3\t1\t1\t0"}, {38, "3\t1\t1\t0"}, {246, "3\t2\t1\t0"}});
    EXPECT_EQ(WriteKeys(), 0);
    Definitions({{237, "3\t0\t1\t0"}, {238, "3\t0\t1\t0"}, {1, "3\t1\t1\t0"}});
    EXPECT_EQ(WriteKeys(), kStatusNoAmountRoom);
}

TEST_F(Virno, TheReportNamesTheKeyThatWasRefused)
{
    RegisterEmulator reg;
    Definitions({{237, "1\t100\t0\t0\t0"}});
    ASSERT_EQ(WriteKeys(), 202);
    std::vector<std::string> report = Lines("RAPORT.TXT");
    ASSERT_EQ(report.size(), 67u);
    // Only the refused key carries a status; the keys after it report 0.
    EXPECT_EQ(report[3], "$237\t202");
    EXPECT_EQ(report[4], "$238\t0");
}

TEST_F(Virno, AnyRawStatusOfTheRegisterComesThroughItsMessageCode)
{
    // Raw 154 has bit 7 set and maps as 26 does, to 101; 19 stays 19, and 60 falls in a range that
    // gives 255.
    for (auto [raw, code] : {std::pair{26, 101}, {31, 107}, {41, 201}, {50, 210}, {63, 211}, {154, 101}, {19, 19}, {60, 255}}) {
        RegisterEmulator reg({"--status", std::to_string(raw)});
        EXPECT_EQ(Goods(), code) << raw;
        EXPECT_EQ(ReadKeys(), code) << raw;
    }
}

// Every raw status against the status table's ranges (bit 7 dropped): the library returns the
// program's message codes, and keeps the two key-programming answers 228 and 229 as they are.
TEST(RegisterStatuses, BecomeTheMessageCodesOfTheStatusTable)
{
    struct Range {
        int low, high, first;  // first: the code of low, counting up; -1 for 255 throughout
    };
    // Each range maps raw statuses low..high to first, first + 1 and so on.
    const Range table[] = {{0, 25, 0}, {26, 30, 101}, {31, 39, 107}, {40, 50, 200}, {51, 62, -1}, {63, 63, 211}, {64, 127, -1}};
    for (int raw = 0; raw < 256; ++raw) {
        int s = raw & 127, code = -2;
        for (const Range& r : table)
            if (s >= r.low && s <= r.high) code = r.first < 0 ? 255 : r.first + (s - r.low);
        ASSERT_NE(code, -2) << raw;
        EXPECT_EQ(StatusToErrorCode(uint8_t(raw)), code) << raw;
        // These two raw answers pass through RegisterStatusCode unchanged, while StatusToErrorCode
        // maps them like any other value.
        const bool keptAsItIs = raw == lineproto::kRawKeyRefused || raw == lineproto::kRawNoAmountRoom;
        EXPECT_EQ(lineproto::RegisterStatusCode(uint8_t(raw)), keptAsItIs ? raw : code) << raw;
    }
}

// --- the link ---

TEST_F(Virno, LinkFaultsGiveTheirStatuses)
{
    struct Case {
        std::vector<std::string> switches;
        uint8_t status;
    } cases[] = {
        {{"--silent"}, kStatusSendTimeout},
        {{"--drop"}, kStatusReceiveTimeout},
        {{"--garble"}, kStatusBadAnswer},
        {{"--nak"}, kStatusNak},
        {{"--number", "6"}, kStatusOtherRegister},     // another register under this register's settings
        {{"--model", "h"}, kStatusNotInVersion},       // another model has no goods command of ours
        {{"--baud", "19200"}, kStatusReceiveTimeout},  // the register set to another speed
    };
    for (const Case& c : cases) {
        // A fresh emulator for each fault, each reached through the same settings for register 1.
        RegisterEmulator reg(c.switches);
        WriteAll("towary.txt", "old");
        EXPECT_EQ(Goods(), c.status) << c.switches[0];
        EXPECT_EQ(ReadAll("towary.txt"), "old");  // a failed read leaves the old file as it was
    }
}

// Version 1 gives its goods and payment names and refuses EURO and function 18 alone.
TEST_F(Virno, TheFirstVersionLacksOnlyEuroAndFunction18)
{
    // One emulator serves every write below, each redefining F1 alone.
    RegisterEmulator reg({"--version", "1", "--payments", "KARTA|CZEK|BON"});
    EXPECT_EQ(Goods(), 0);
    ASSERT_EQ(Payments(), 0);
    EXPECT_EQ(Lines("plat.txt").at(5), "$3\tBON");
    std::vector<std::pair<std::string, uint8_t>> definitions;
    // Function 18 is the only function refused; of the payments, only 8 (EURO) is.
    for (int f = 1; f <= 19; ++f)
        definitions.push_back({"2\t" + std::to_string(f) + "\t", f == 18 ? kStatusNotInVersion : 0});
    for (int p : {0, 1, 2, 3, 8})
        definitions.push_back({"3\t" + std::to_string(p) + "\t100\t0", p == 8 ? kStatusNotInVersion : 0});
    for (const auto& [definition, status] : definitions) {
        Definitions({{237, definition}});
        EXPECT_EQ(WriteKeys(), status) << definition;
    }
}

TEST_F(Virno, ACommandTheRegistersProgramLacksIsReported)
{
    // A register without the command the switch names still gives its goods; the payment read is
    // answered as not in its version, and the old plat.txt stays.
    RegisterEmulator reg({"--lacks", "0x21"});
    EXPECT_EQ(Goods(), 0);
    WriteAll("plat.txt", "old");
    EXPECT_EQ(Payments(), kStatusNotInVersion);
    EXPECT_EQ(ReadAll("plat.txt"), "old");
}

TEST_F(Virno, ReachesTheRegisterThroughItsMultiplexerChannel)
{
    // The settings below name com4, register 12 and 19200 baud, as the emulator is started with;
    // only the multiplexer part changes between the reads.
    RegisterEmulator reg({"--mux", "3", "--number", "12", "--baud", "19200"}, 4);
    Request("#12");
    Konfig("$12\tcom4:19200:mux1:3\t1");
    EXPECT_EQ(Goods(), 0);
    Konfig("$12\tcom4:19200:mux1:2\t1");
    EXPECT_EQ(Goods(), kStatusSendTimeout);  // nothing on that channel
    Konfig("$12\tcom4:19200:mux0:1\t1");
    EXPECT_EQ(Goods(), kStatusSendTimeout);  // the multiplexer is still on channel 2
}

TEST_F(Virno, APortThatCannotBeOpenedReachesNoRegister)
{
    ::setenv("DRUVEL_COM2", "/nonexistent/tty", 1);
    // The port variable points at a path that does not exist, so opening fails and the status is
    // the send time-out; the variable is removed again so no later test sees it.
    Konfig("$1\tcom2:9600:mux0:1\t1");
    EXPECT_EQ(Goods(), kStatusSendTimeout);
    ::unsetenv("DRUVEL_COM2");
}

// --- the settings file ---

TEST_F(Virno, FindsTheRegistersLineInTheSettingsFile)
{
    // Only a lower-case konfig.txt exists, with register 7 on its second line; the header "#07"
    // still finds it.
    RegisterEmulator reg({"--number", "7"});
    std::filesystem::remove("KONFIG.TXT");
    WriteAll("konfig.txt", "$3\tcom9:9600:mux0:1\t5\r\n$7\tcom1:9600:mux0:1\t1\r\n");  // any letter case
    Request("#07");
    EXPECT_EQ(Goods(), 0);
}

TEST_F(Virno, SettingsWrittenThroughTheLineFilesLeadToTheRegister)
{
    RegisterEmulator reg({"--number", "12", "--baud", "19200"}, 3);
    std::filesystem::remove("KONFIG.TXT");
    uint32_t handle = 0;
    // The settings file is written with the library's own line-file calls, and the read that
    // follows finds register 12 through it.
    ASSERT_TRUE(_OtwartoPlik(&handle, Buf("KONFIG.TXT").data(), 1));
    ASSERT_TRUE(_ZapisanoDoPlikuLinie(handle, Buf("$12\tcom3:19200:mux0:1\t5").data()));
    _ZamknieciePliku(&handle);
    Request("#12");
    EXPECT_EQ(Goods(), 0);
}

TEST_F(Virno, SettingsProblemsGiveTheirStatuses)
{
    // 7 for no file; 13 for a line with a field missing; 14 when no line names register 1; 15 for
    // a value out of range, such as com0, com10, 4800 baud, mux2, channel 5 or a last field of 0
    // or 1001; 16 for a line that cannot be parsed.
    struct Case {
        const char* konfig;  // nullptr: no file
        uint8_t status;
    } cases[] = {
        {nullptr, 7},
        {"", 13},
        {"$1\tcom1:9600:mux0:1", 13},
        {"$1\tcom1:9600:mux0\t5", 13},
        {"$1\t\t5", 13},
        {"$1\tcom:9600:mux0:1\t5", 13},
        {"$2\tcom1:9600:mux0:1\t5", 14},
        {"$1\tcom0:9600:mux0:1\t5", 15},
        {"$1\tcom10:9600:mux0:1\t5", 15},
        {"$1\tcom1:4800:mux0:1\t5", 15},
        {"$1\tcom1:9600:mux2:1\t5", 15},
        {"$1\tcom1:9600:mux1:5\t5", 15},
        {"$1\tcom1:9600:mux0:1\t0", 15},
        {"$1\tcom1:9600:mux0:1\t1001", 15},
        {"1\tcom1:9600:mux0:1\t5", 16},
        {"$x\tcom1:9600:mux0:1\t5", 16},
        {"$1\tcom1:9600:mux0:1\t5\tmore", 16},
        {"$1\tcom1:9600:mux0:1:2\t5", 16},
        {"$1\tcom1 :9600:mux0:1\t5", 16},
        {"$1\tcom/dev/pts/0:9600:mux0:1\t5", 16},  // a path is no port
        {"$1\tport1:9600:mux0:1\t5", 16},
        {"$1\tcom1:9600:mux0:1\t5s", 16},
    };
    for (const Case& c : cases) {
        std::filesystem::remove("KONFIG.TXT");
        if (c.konfig) Konfig(c.konfig);
        EXPECT_EQ(Goods(), c.status) << (c.konfig ? c.konfig : "(none)");
    }
}

TEST_F(Virno, TheRequestHeaderNamesARegisterInRange)
{
    // "#0" and "#100" fall outside the register numbers; 10 when a header line or the number is
    // missing; 11 when a line has no '#' or the number is not one.
    struct Case {
        const char* request;
        uint8_t status;
    } cases[] = {
        {"#0\r\n#\r\n#\r\n", 19}, {"#100\r\n#\r\n#\r\n", 19}, {"#\r\n#\r\n#\r\n", 10}, {"#1\r\n#\r\n", 10},
        {"", 10}, {"1\r\n#\r\n#\r\n", 11}, {"#a\r\n#\r\n#\r\n", 11}, {"#1\r\nx\r\n#\r\n", 11},
    };
    for (const Case& c : cases) {
        WriteAll("123.@#$", c.request);
        EXPECT_EQ(Goods(), c.status) << c.request;
    }
}

// --- the exchange files ---

TEST_F(Virno, FileNamesThatCannotServe)
{
    // A folder that can serve neither as a request file (6) nor as an output file (8).
    std::filesystem::create_directory("adir");
    // 1: the request names the settings file, in any letter case and folder; 2: it names the
    // report; 3: an empty output; 4: the output is the settings file or the report; 5: output and
    // request are one file, letter case and "./" aside; 6: a request that cannot be read.
    EXPECT_EQ(Goods("KONFIG.TXT", "towary.txt"), 1);
    EXPECT_EQ(Goods("sub/Konfig.Txt", "towary.txt"), 1);
    EXPECT_EQ(Goods("raport.txt", "towary.txt"), 2);
    EXPECT_EQ(WriteKeys("konfig.txt"), 1);
    EXPECT_EQ(ClearKeys("RAPORT.TXT"), 2);
    EXPECT_EQ(Goods("123.@#$", ""), 3);
    EXPECT_EQ(Goods("123.@#$", "KONFIG.TXT"), 4);
    EXPECT_EQ(ReadKeys("123.@#$", "Raport.txt"), 4);
    EXPECT_EQ(Goods("123.@#$", "123.@#$"), 5);
    EXPECT_EQ(Goods("towary.txt", "TOWARY.TXT"), 5);
    EXPECT_EQ(Goods("./123.@#$", "123.@#$"), 5);
    EXPECT_EQ(Goods("missing.txt", "towary.txt"), 6);
    EXPECT_EQ(Goods("", "towary.txt"), 6);
    EXPECT_EQ(WriteKeys("missing.txt"), 6);
    EXPECT_EQ(Goods("adir", "towary.txt"), 6);
    EXPECT_EQ(Goods("123.@#$", "nofolder/towary.txt"), 8);
    EXPECT_EQ(Goods("123.@#$", "adir"), 8);
}

TEST_F(Virno, AReportThatCannotBeWrittenIsReported)
{
    RegisterEmulator reg;
    Definitions({});
    // A folder in the report's place makes the report unwritable, and the write answers 9.
    std::filesystem::create_directory("RAPORT.TXT");
    EXPECT_EQ(WriteKeys(), 9);
    std::filesystem::remove("RAPORT.TXT");
}

TEST_F(Virno, DefinitionsFilesThatCannotBeRead)
{
    RegisterEmulator reg;
    // 10 for a missing header line or field, 11 for text that is not a number or a line that does
    // not start with '$', 12 for a value out of range.
    struct Case {
        std::string body;
        uint8_t status;
    } cases[] = {
        {"", 10},                              // the header alone
        {"$237\t1\t5\t0\t0\r\n", 10},          // a goods line without its last flag
        {"$237\r\n", 10},                      // no kind
        {"$237\t3\t1\r\n", 10},                // a payment without its amount
        {"\r\n", 11},                          // an empty line
        {"237\t0\r\n", 11},
        {"$237\t2\tx\r\n", 11},
        {"$237\t1\t5\t0\t0\t1 \r\n", 11},      // a blank after a number
        {"$237\t4\r\n", 12},                   // no such kind
        {"$237\t1\t5\t2\t0\t0\r\n", 12},       // a flag is 0 or 1
        {"$300\t0\r\n", 12},                   // no key code so large
        {"$0\t0\r\n", 12},
        {"$237\t1\t65536\t0\t0\t0\r\n", 12},
        {"$237\t3\t1\t1099511627776\t0\r\n", 12},
    };
    for (const Case& c : cases) {
        WriteAll("klawisz.txt", "#1\r\n#\r\n#\r\n" + c.body);
        EXPECT_EQ(WriteKeys(), c.status) << c.body;
    }
    // A list of keys to delete follows the same rules: a code that is no number gives 11, a list
    // with no keys 10.
    WriteAll("tmp.plk", "#1\r\n#\r\n#\r\n$237\r\n$x\r\n");
    EXPECT_EQ(ClearKeys(), 11);
    WriteAll("tmp.plk", "#1\r\n#\r\n#\r\n");
    EXPECT_EQ(ClearKeys(), 10);
}

TEST_F(Virno, AnOutputThatCannotBeWrittenLeavesTheOldFileWhole)
{
    RegisterEmulator reg;
    WriteAll("towary.txt", "old");
    Definitions({});
    size_t entries = EntriesInFolder();
    // A file-size limit makes the writes fail as a full disk would.
    auto old = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // With SIGXFSZ ignored above, a write past the 100-byte limit fails with an error instead of
    // ending the test process; at that size neither the goods list nor the report fits.
    small.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &small);
    uint8_t goods = Goods();
    uint8_t write = WriteKeys();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old);
    // 17 for an output file that could not be written, 18 for a report that could not.
    EXPECT_EQ(goods, 17);
    EXPECT_EQ(write, 18);  // the keys are programmed; their report could not be written
    EXPECT_EQ(ReadAll("towary.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists("RAPORT.TXT"));
    EXPECT_EQ(EntriesInFolder(), entries);  // no temporary file left
}

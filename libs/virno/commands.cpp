// The register commands: each reads the exchange file it is given, finds the register's settings
// line, talks to the register over our line protocol and writes its output file whole.
#include <sys/stat.h>

#include "libs/protocol/link.h"
#include "libs/protocol/register_cmd.h"
#include "libs/protocol/serial.h"
#include "libs/virno/files.h"
#include "libs/virno/settings.h"
#include "ground/virno.h"
#include "ground/filecase.h"
#include "ground/register_status.h"

using namespace lineproto;

namespace virno {
namespace {

constexpr uint8_t kReservedInput = 1, kReservedInputReport = 2, kNoOutputName = 3, kReservedOutput = 4,
                  kSameNames = 5, kCannotOpenInput = 6, kCannotOpenOutput = 8, kCannotOpenReport = 9,
                  kIncompleteInput = 10, kMalformedInput = 11, kInvalidInput = 12, kCannotWriteOutput = 17,
                  kCannotWriteReport = 18;
constexpr const char* kReportName = "RAPORT.TXT";
// A command with its records must go in one frame.
constexpr size_t kMaxRecords = (kMaxPayload - 2) / kKeyRecordSize;
// The longest answer taken to each read, with a margin over what the register holds, so that a
// device that never stops answering is given up within a few blocks.
constexpr size_t kMaxGoodsAnswer = 3 * kMaxPayload;  // 511 names of 18 bytes: 9201
constexpr size_t kMaxPaymentsAnswer = 256;           // 3 names of 18 bytes: 57
constexpr size_t kMaxKeysAnswer = 1024;              // 64 records of 11 bytes: 704

// "KONFIG.TXT" and "RAPORT.TXT" belong to the library, in any folder and letter case.
std::string ReservedAs(const std::string& name)
{
    size_t cut = name.find_last_of("/\\:");
    const std::string_view base = std::string_view(name).substr(cut == std::string::npos ? 0 : cut + 1);
    for (const char* reserved : {"KONFIG.TXT", "RAPORT.TXT"})
        if (plat::SameIgnoringCase(base, reserved)) return reserved;
    return std::string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (plat::SameIgnoringCase(a, b)) return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Reads the input file and its header.
uint8_t ReadInput(const std::string& name, std::vector<std::string>& lines, uint8_t& number)
{
    if (name.empty()) return kCannotOpenInput;
    switch (ReadLines(ResolveName(name), lines)) {
    case ReadResult::Ok: break;
    case ReadResult::CannotOpen: return kCannotOpenInput;
    case ReadResult::TooLong: return kMalformedInput;
    }
    return ReadHeader(lines, number);
}

uint8_t Exchange(const Settings& s, std::vector<uint8_t> command, size_t maxData, Answer& answer)
{
    SerialPort port;
    // A port that cannot be opened reaches no register: as if nothing answered.
    if (port.OpenCom(s.com, s.baud) != SerialPort::OpenResult::Ok) return kStatusSendTimeout;
    Link link(port, Timeouts{s.timeout, s.timeout});
    if (s.mux > 0 && !link.SelectChannel(uint8_t(s.channel))) return kStatusSendTimeout;
    answer = link.Transact(command, maxData);
    return AnswerStatus(answer);
}

void Header(OutputFile& out, uint8_t number, const char* what, size_t lines)
{
    out.Line("#" + std::to_string(number));
    out.Line(std::string("#") + what);
    out.Line("#" + std::to_string(lines));
}

// Goods and payment names become one TAB field of one line: bytes below a blank would split it.
std::string FieldText(std::string name)
{
    for (char& c : name)
        if (uint8_t(c) < 0x20) c = ' ';
    return name;
}

std::string KeyLine(const KeyRecord& r)
{
    std::string line = "$" + std::to_string(r.code) + "\t" + std::to_string(r.kind);
    switch (r.kind) {
    case 1:
        line += "\t" + std::to_string(r.plu) + "\t" + std::to_string(r.flags & kFlagSingle ? 1 : 0) + "\t"
                + std::to_string(r.flags & kFlagPrice ? 1 : 0) + "\t" + std::to_string(r.flags & kFlagEnds ? 1 : 0);
        break;
    case 2: line += "\t" + std::to_string(r.number) + "\t"; break;
    case 3: line += "\t" + std::to_string(r.number) + "\t" + std::to_string(r.amount) + "\t0"; break;
    }
    return line;
}

// The field of a line by its number from 1, TAB-separated; absent fields are empty.
std::string_view Field(std::string_view line, size_t n)
{
    for (size_t i = 1; i < n; ++i) {
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return {};
        line.remove_prefix(tab + 1);
    }
    return line.substr(0, line.find('\t'));
}

// A number field: 0 with the value, or the status of the input file.
uint8_t NumberField(std::string_view line, size_t n, uint64_t high, uint64_t& value)
{
    std::string_view f = Field(line, n);
    if (f.empty()) return kIncompleteInput;
    value = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return kMalformedInput;
        value = value * 10 + uint64_t(c - '0');
        if (value > high) {
            for (char d : f)
                if (d < '0' || d > '9') return kMalformedInput;
            return kInvalidInput;
        }
    }
    return 0;
}

// "$" and a key code, the first field of every line of a definitions file or a delete list.
uint8_t CodeField(std::string_view line, uint8_t& code)
{
    if (line.empty() || line[0] != '$') return kMalformedInput;
    std::string_view f = Field(line, 1).substr(1);
    if (f.empty()) return kIncompleteInput;
    uint64_t v = 0;
    for (char c : f) {
        if (c < '0' || c > '9') return kMalformedInput;
        v = v * 10 + uint64_t(c - '0');
        if (v > 255) v = 256;
    }
    if (v < 1 || v > 255) return kInvalidInput;
    code = uint8_t(v);
    return 0;
}

uint8_t ParseDefinition(std::string_view line, KeyRecord& r)
{
    if (uint8_t s = CodeField(line, r.code)) return s;
    uint64_t v = 0;
    if (uint8_t s = NumberField(line, 2, 3, v)) return s;
    r.kind = uint8_t(v);
    switch (r.kind) {
    case 1: {
        if (uint8_t s = NumberField(line, 3, 65535, v)) return s;
        r.plu = uint16_t(v);
        const uint8_t flags[] = {kFlagSingle, kFlagPrice, kFlagEnds};
        for (size_t i = 0; i < 3; ++i) {
            if (uint8_t s = NumberField(line, 4 + i, 1, v)) return s;
            if (v) r.flags |= flags[i];
        }
        return 0;
    }
    case 2:
        if (uint8_t s = NumberField(line, 3, 255, v)) return s;
        r.number = uint8_t(v);
        return 0;
    case 3:
        if (uint8_t s = NumberField(line, 3, 255, v)) return s;
        r.number = uint8_t(v);
        if (uint8_t s = NumberField(line, 4, kMaxAmount, v)) return s;
        r.amount = v;
        return 0;
    default: return 0;
    }
}

// Lines after the header: each one must hold something.
template <typename Parse>
uint8_t ParseBody(const std::vector<std::string>& lines, Parse parse, size_t& count)
{
    count = 0;
    for (size_t i = 3; i < lines.size(); ++i) {
        if (lines[i].empty()) return kMalformedInput;
        if (uint8_t s = parse(lines[i])) return s;
        ++count;
    }
    if (count == 0) return kIncompleteInput;
    if (count > kMaxRecords) return kInvalidInput;
    return 0;
}

enum class Read : uint8_t { Goods, Payments, Keys };

uint8_t ReadCommand(const char* requestBuffer, const char* outputBuffer, Read what)
{
    std::string request = requestBuffer ? BufferText(requestBuffer) : std::string();
    std::string output = outputBuffer ? BufferText(outputBuffer) : std::string();
    std::string reserved = ReservedAs(request);
    if (!reserved.empty()) return reserved == "KONFIG.TXT" ? kReservedInput : kReservedInputReport;
    if (output.empty()) return kNoOutputName;
    if (!ReservedAs(output).empty()) return kReservedOutput;
    if (!request.empty() && SameFile(ResolveName(request), ResolveName(output))) return kSameNames;

    std::vector<std::string> lines;
    uint8_t number = 0;
    if (uint8_t s = ReadInput(request, lines, number)) return s;
    Settings settings;
    if (uint8_t s = FindSettings(number, settings)) return s;
    OutputFile out(output);
    if (!out.Opened()) return kCannotOpenOutput;

    static const uint8_t commands[] = {kCmdReadGoods, kCmdReadPayments, kCmdReadKeys};
    static const size_t longest[] = {kMaxGoodsAnswer, kMaxPaymentsAnswer, kMaxKeysAnswer};
    Answer answer;
    if (uint8_t s = Exchange(settings, CommandPayload(commands[int(what)], number), longest[int(what)], answer)) return s;

    if (what == Read::Keys) {
        auto records = ParseKeyRecords(answer.payload);
        if (!records) return kStatusBadAnswer;
        for (const KeyRecord& r : *records)
            if (r.kind > 3) return kStatusBadAnswer;
        Header(out, number, "KLAWISZE", records->size());
        for (const KeyRecord& r : *records) out.Line(KeyLine(r));
    } else {
        auto names = ParseNames(answer.payload);
        if (!names) return kStatusBadAnswer;
        if (what == Read::Goods) {
            size_t defined = 0;
            for (const std::string& n : *names) defined += n.empty() ? 0 : 1;
            // Only goods the register holds: a line without a name would end the program's reading.
            Header(out, number, "TOWARY", defined);
            for (size_t i = 0; i < names->size(); ++i)
                if (!(*names)[i].empty()) out.Line("$" + std::to_string(i + 1) + "\t" + FieldText((*names)[i]));
        } else {
            Header(out, number, "PLATNOSCI", names->size());
            for (size_t i = 0; i < names->size(); ++i) out.Line("$" + std::to_string(i + 1) + "\t" + FieldText((*names)[i]));
        }
    }
    return out.Commit() == WriteResult::Ok ? 0 : kCannotWriteOutput;
}

enum class Write : uint8_t { Keys, Clear };

uint8_t WriteCommand(const char* inputBuffer, Write what)
{
    std::string input = inputBuffer ? BufferText(inputBuffer) : std::string();
    std::string reserved = ReservedAs(input);
    if (!reserved.empty()) return reserved == "KONFIG.TXT" ? kReservedInput : kReservedInputReport;

    std::vector<std::string> lines;
    uint8_t number = 0;
    if (uint8_t s = ReadInput(input, lines, number)) return s;
    std::vector<uint8_t> params;
    std::vector<uint8_t> codes;
    size_t count = 0;
    uint8_t s = 0;
    if (what == Write::Keys) {
        s = ParseBody(lines, [&](std::string_view line) {
            KeyRecord r;
            if (uint8_t st = ParseDefinition(line, r)) return st;
            AppendKeyRecord(params, r);
            codes.push_back(r.code);
            return uint8_t(0);
        }, count);
    } else {
        s = ParseBody(lines, [&](std::string_view line) {
            uint8_t code = 0;
            if (uint8_t st = CodeField(line, code)) return st;
            params.push_back(code);
            codes.push_back(code);
            return uint8_t(0);
        }, count);
    }
    if (s) return s;
    Settings settings;
    if (uint8_t st = FindSettings(number, settings)) return st;
    OutputFile report(kReportName);
    if (!report.Opened()) return kCannotOpenReport;

    Answer answer;
    // The status, and one status per record when the register refuses.
    uint8_t status = Exchange(settings, CommandPayload(what == Write::Keys ? kCmdWriteKeys : kCmdClearKeys, number, params),
                              1 + codes.size(), answer);
    if (status == 0 && answer.type != FrameType::Status) status = kStatusBadAnswer;  // data where a status belongs
    // The report: one line per key with what became of it.
    Header(report, number, "RAPORT", codes.size());
    bool perKey = answer.outcome == Outcome::Answered && answer.type == FrameType::Status && answer.payload.size() == codes.size() + 1;
    for (size_t i = 0; i < codes.size(); ++i) {
        uint8_t keyStatus = perKey ? RegisterStatusCode(answer.payload[i + 1]) : status;
        report.Line("$" + std::to_string(codes[i]) + "\t" + std::to_string(keyStatus));
    }
    bool reported = report.Commit() == WriteResult::Ok;
    if (status) return status;
    return reported ? 0 : kCannotWriteReport;
}

}  // namespace
}  // namespace virno

extern "C" {

uint8_t __TowarMax(const char request[256], const char output[256])
{
    return virno::ReadCommand(request, output, virno::Read::Goods);
}

uint8_t __OPlat(const char request[256], const char output[256])
{
    return virno::ReadCommand(request, output, virno::Read::Payments);
}

uint8_t __ODefKlaw(const char request[256], const char output[256])
{
    return virno::ReadCommand(request, output, virno::Read::Keys);
}

uint8_t __ZDefKlaw(const char definitions[256])
{
    return virno::WriteCommand(definitions, virno::Write::Keys);
}

uint8_t __KDefKlaw(const char deleteList[256])
{
    return virno::WriteCommand(deleteList, virno::Write::Clear);
}

}  // extern "C"

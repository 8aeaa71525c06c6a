// The register emulator's side of the line: the frame decoder fed what arrives, as the emulator
// reads it, and every command frame executed by the register it plays.
//
// First byte even: the rest is the line as it comes in. Odd: the rest is a list of commands
// ([length][length bytes]), each sent as a correct command frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "emulator/register.h"
#include "fuzz_support.h"
#include "libs/protocol/frame.h"

using namespace lineproto;

namespace {

Register& TheRegister()
{
    static std::unique_ptr<Register> reg = [] {
        RegisterOptions options;
        options.number = 12;
        options.stateFile = "register-keys.txt";
        return std::make_unique<Register>(options);
    }();
    return *reg;
}

void Deliver(std::span<const uint8_t> line, size_t chunk)
{
    Decoder decoder;
    for (size_t at = 0; at < line.size(); at += chunk) {
        for (size_t i = at; i < std::min(line.size(), at + chunk); ++i) {
            std::optional<Event> ev = decoder.Feed(line[i]);
            while (ev) {
                if (ev->kind == Event::Frame && ev->frame.type == FrameType::Command) {
                    Register::Reply reply = TheRegister().Execute(ev->frame.payload);
                    FUZZ_CHECK(reply.type == FrameType::Data || reply.type == FrameType::Status ||
                               reply.type == FrameType::Unknown || reply.type == FrameType::Address);
                    (void)EncodeFrame(reply.type, false, ev->frame.seq, reply.payload);
                }
                ev = decoder.Drain();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    TheRegister();
    if (!(data[0] & 1)) {
        Deliver(rest, 1 + data[0] % 64);
        return 0;
    }
    std::vector<uint8_t> line;
    uint8_t seq = 0;
    for (size_t at = 0; at < rest.size();) {
        size_t n = std::min<size_t>(rest[at], rest.size() - at - 1);
        std::vector<uint8_t> frame =
            EncodeFrame(FrameType::Command, false, seq++, rest.subspan(at + 1, n));
        line.insert(line.end(), frame.begin(), frame.end());
        at += 1 + n;
    }
    Deliver(line, line.size() ? line.size() : 1);
    return 0;
}

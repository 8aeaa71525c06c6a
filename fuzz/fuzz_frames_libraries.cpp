// The libraries' side of the line: the frame decoder fed byte by byte as the link reads the line,
// and the answer blocks taken apart as the register library reads them.
//
// First byte even: the rest is the line as it comes in, noise and all. Odd: the rest is a list of
// blocks ([length][control][length bytes of payload]) that are framed correctly and sent one
// after the other, which must come out of the decoder exactly as they went in.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "libs/protocol/frame.h"
#include "libs/protocol/link.h"
#include "libs/protocol/register_cmd.h"

using namespace lineproto;

namespace {

void TakeApart(const Frame& f)
{
    FUZZ_CHECK(f.payload.size() <= kMaxPayload);
    // A frame decoded goes out again as the same bytes' frame.
    Decoder again;
    std::vector<uint8_t> bytes = EncodeFrame(f);
    std::optional<Event> ev;
    for (uint8_t b : bytes) {
        FUZZ_CHECK(!ev);
        ev = again.Feed(b);
    }
    FUZZ_CHECK(ev && ev->kind == Event::Frame && ev->frame.type == f.type && ev->frame.more == f.more &&
               ev->frame.seq == f.seq && ev->frame.payload == f.payload);

    Answer answer;
    answer.outcome = Outcome::Answered;
    answer.type = f.type;
    answer.payload = f.payload;
    (void)AnswerStatus(answer);
    if (auto names = ParseNames(f.payload)) {
        for (const auto& name : *names) FUZZ_CHECK(name.size() <= f.payload[2]);
    }
    if (auto records = ParseKeyRecords(f.payload)) {
        FUZZ_CHECK(records->size() * kKeyRecordSize == f.payload.size());
        for (const KeyRecord& r : *records) FUZZ_CHECK(r.amount <= kMaxAmount);
    }
}

// As the link does: a byte at a time; a damaged header is looked past at once.
std::vector<Event> Decode(std::span<const uint8_t> line)
{
    Decoder decoder;
    std::vector<Event> events;
    for (uint8_t b : line) {
        std::optional<Event> ev = decoder.Feed(b);
        while (ev) {
            if (ev->kind == Event::Frame) TakeApart(ev->frame);
            events.push_back(*ev);
            ev = decoder.Drain();
        }
    }
    while (std::optional<Event> ev = decoder.Drain()) events.push_back(*ev);
    FUZZ_CHECK(!decoder.Pending());
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::span<const uint8_t> rest(data + 1, size - 1);
    if (!(data[0] & 1)) {
        Decode(rest);
        return 0;
    }
    std::vector<Frame> sent;
    std::vector<uint8_t> line;
    for (size_t at = 0; at + 2 <= rest.size();) {
        size_t n = std::min<size_t>(rest[at], rest.size() - at - 2);
        Frame f;
        f.type = FrameType(1 + rest[at + 1] % 6);
        f.more = rest[at + 1] & 0x80;
        f.seq = uint8_t(sent.size() * 37);
        f.payload.assign(rest.begin() + long(at + 2), rest.begin() + long(at + 2 + n));
        std::vector<uint8_t> bytes = EncodeFrame(f);
        line.insert(line.end(), bytes.begin(), bytes.end());
        sent.push_back(std::move(f));
        at += 2 + n;
    }
    std::vector<Event> events = Decode(line);
    FUZZ_CHECK(events.size() == sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        FUZZ_CHECK(events[i].kind == Event::Frame);
        const Frame& got = events[i].frame;
        FUZZ_CHECK(got.type == sent[i].type && got.more == sent[i].more && got.seq == sent[i].seq &&
                   got.payload == sent[i].payload);
    }
    return 0;
}

// The frame decoder of the line protocol, fed good, damaged, cut and noisy byte streams.
#include <gtest/gtest.h>

#include "libs/protocol/crc16.h"
#include "libs/protocol/frame.h"

using namespace lineproto;

namespace {

// Drain is asked only after Feed gives an event, then until it gives none, so every event one byte
// sets off is kept in order.
std::vector<Event> FeedAll(Decoder& d, const std::vector<uint8_t>& bytes)
{
    std::vector<Event> events;
    for (uint8_t b : bytes) {
        for (std::optional<Event> ev = d.Feed(b); ev; ev = d.Drain()) events.push_back(*ev);
    }
    return events;
}

// Takes the left stream by value and appends the right, so streams join in one expression.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(LineFrames, CrcIsTheCcittCheck)
{
    // The nine ASCII digits are the usual CRC check input; the expected value fixes the variant
    // Crc16 computes.
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16(text, sizeof text), 0x29B1);
}

TEST(LineFrames, AFrameComesBackWhateverItsPayloadHolds)
{
    // Start bytes, acknowledgement bytes and zeros inside the payload are only data.
    std::vector<uint8_t> payload{kSoh, kAck, kNak, 0, 0xFF, kSoh, kSoh};
    // Each size goes out as a Data frame with the more flag and sequence 0x7F, and must come back
    // as exactly one whole Frame event, leaving the decoder idle.
    for (size_t n : {size_t(0), size_t(1), kMaxPayload}) {
        std::vector<uint8_t> p(n, kSoh);
        if (n == payload.size()) p = payload;
        Decoder d;
        auto events = FeedAll(d, EncodeFrame(FrameType::Data, true, 0x7F, p));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Event::Frame);
        EXPECT_EQ(events[0].frame.type, FrameType::Data);
        EXPECT_TRUE(events[0].frame.more);
        EXPECT_EQ(events[0].frame.seq, 0x7F);
        EXPECT_EQ(events[0].frame.payload, p);
        EXPECT_FALSE(d.InProgress());
    }
    Decoder d;
    auto events = FeedAll(d, EncodeFrame(FrameType::Status, false, 3, payload));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].frame.payload, payload);
}

TEST(LineFrames, NoiseBeforeAFrameIsSkipped)
{
    Decoder d;
    // The four leading bytes give no event; the decoder counts them and still finds the frame
    // behind them.
    auto events = FeedAll(d, std::vector<uint8_t>{0x00, 0x55, 0xF8, 0x80} + EncodeFrame(FrameType::Command, false, 1, std::vector<uint8_t>{0xFE, 0}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Event::Frame);
    EXPECT_EQ(d.NoiseBytes(), 4u);
}

TEST(LineFrames, ADamagedBodyIsReportedWithItsSequence)
{
    std::vector<uint8_t> f = EncodeFrame(FrameType::Data, false, 9, std::vector<uint8_t>{1, 2, 3});
    // The flipped byte is the first after the header or one of the last two; the intact header
    // still gives the sequence 9 along with the CRC fault.
    for (size_t at : {size_t(kHeaderSize), f.size() - 2, f.size() - 1}) {
        std::vector<uint8_t> bad = f;
        bad[at] ^= 0x10;
        Decoder d;
        auto events = FeedAll(d, bad);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Event::Bad);
        EXPECT_EQ(events[0].reason, BadReason::Crc);
        EXPECT_EQ(events[0].seq, 9);
    }
}

TEST(LineFrames, ADamagedHeaderDoesNotSwallowTheFrameAfterIt)
{
    std::vector<uint8_t> good = EncodeFrame(FrameType::Data, false, 5, std::vector<uint8_t>{7, 7});
    // Each header byte after the start byte is damaged in turn and no body follows; the good frame
    // must still come out last.
    for (size_t at = 1; at < kHeaderSize; ++at) {
        std::vector<uint8_t> bad = EncodeFrame(FrameType::Data, false, 4, std::vector<uint8_t>(100, 1));
        bad[at] ^= 0x40;  // for the length: 16 KB more than any frame
        bad.resize(kHeaderSize);  // only the damaged header went over the line
        Decoder d;
        auto events = FeedAll(d, bad + good);
        ASSERT_FALSE(events.empty()) << at;
        EXPECT_EQ(events.front().kind, Event::Bad);
        EXPECT_EQ(events.front().reason, BadReason::HeaderCheck);
        EXPECT_EQ(events.back().kind, Event::Frame) << at;
        EXPECT_EQ(events.back().frame.seq, 5);
    }
}

TEST(LineFrames, LengthsBeyondTheLargestFrameAndUnknownTypesAreRefused)
{
    // Start byte, control, sequence 0, little-endian length, then the low byte of the CRC over the
    // four bytes after the start: the header passes its check, so any refusal comes from its
    // values.
    auto header = [](uint8_t control, size_t length) {
        std::vector<uint8_t> h{kSoh, control, 0, uint8_t(length & 0xFF), uint8_t(length >> 8)};
        h.push_back(uint8_t(Crc16(h.data() + 1, 4) & 0xFF));
        return h;
    };
    for (auto [control, length] : {std::pair{uint8_t(2), kMaxPayload + 1}, {uint8_t(0), size_t(0)}, {uint8_t(7), size_t(0)}, {uint8_t(0x12), size_t(0)}}) {
        Decoder d;
        auto events = FeedAll(d, header(control, length));
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, Event::Bad);
        EXPECT_EQ(events[0].reason, BadReason::HeaderCheck);
    }
}

TEST(LineFrames, ACutFrameStaysInProgressUntilReset)
{
    std::vector<uint8_t> f = EncodeFrame(FrameType::Data, false, 1, std::vector<uint8_t>(50, 2));
    // Only 30 of the frame's bytes arrive, so no event comes and the frame stays in progress;
    // after Reset a fresh frame must decode on its own.
    f.resize(30);
    Decoder d;
    EXPECT_TRUE(FeedAll(d, f).empty());
    EXPECT_TRUE(d.InProgress());
    d.Reset();
    auto events = FeedAll(d, EncodeFrame(FrameType::Data, false, 2, std::vector<uint8_t>{1}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].frame.seq, 2);
}

TEST(LineFrames, ControlPacketsCarryTheirSequenceAndItsComplement)
{
    Decoder d;
    // A control packet is its type, sequence and complement; the raw {kAck, 5, 5} has 5 where the
    // complement 250 belongs, so it is refused.
    auto events = FeedAll(d, EncodeControl(kAck, 200) + EncodeControl(kNak, 0) + std::vector<uint8_t>{kAck, 5, 5});
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, Event::Ack);
    EXPECT_EQ(events[0].seq, 200);
    EXPECT_EQ(events[1].kind, Event::Nak);
    EXPECT_EQ(events[2].kind, Event::Bad);
    EXPECT_EQ(events[2].reason, BadReason::Control);
}

TEST(LineFrames, AFalseControlStartDoesNotHideAFrame)
{
    Decoder d;
    // The lone kNak may produce a Bad event first, so only the last event is checked.
    auto events = FeedAll(d, std::vector<uint8_t>{kNak} + EncodeFrame(FrameType::Data, false, 8, std::vector<uint8_t>{1}));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, Event::Frame);
    EXPECT_EQ(events.back().frame.seq, 8);
}

/*
 * Builds frames and control packets, and parses a byte stream back into them with a state machine.
 * Feed queues each byte into replay_ and Drain steps through that queue until one event appears,
 * so bytes pushed back by a false header or control packet are reparsed before newer ones. The
 * header's own check byte lets a damaged length be rejected before the decoder waits for a body.
 */
#include "libs/protocol/frame.h"

#include "libs/protocol/crc16.h"

namespace lineproto {
namespace {

bool ValidType(uint8_t t)
{
    return t >= uint8_t(FrameType::Command) && t <= uint8_t(FrameType::Mux);
}

uint8_t HeaderCheck(const uint8_t* controlToLength)
{
    return uint8_t(Crc16(controlToLength, 4) & 0xFF);
}

}  // namespace

std::vector<uint8_t> EncodeFrame(FrameType type, bool more, uint8_t seq, std::span<const uint8_t> payload)
{
    // Longer payloads are cut to kMaxPayload, so the length field never exceeds what Step accepts:
    // 5000 bytes go out as 4096.
    size_t n = payload.size() > kMaxPayload ? kMaxPayload : payload.size();
    std::vector<uint8_t> out;
    out.reserve(n + kFrameOverhead);
    out.push_back(kSoh);
    out.push_back(uint8_t(uint8_t(type) | (more ? kMoreFlag : 0)));
    out.push_back(seq);
    // Length goes low byte first, while the CRC at the end goes high byte first.
    out.push_back(uint8_t(n & 0xFF));
    out.push_back(uint8_t(n >> 8));
    // The header check covers the four bytes after SOH: control, sequence and both length bytes.
    out.push_back(HeaderCheck(out.data() + 1));
    out.insert(out.end(), payload.begin(), payload.begin() + n);
    // The frame CRC spans everything after SOH, header check included.
    uint16_t crc = Crc16(out.data() + 1, out.size() - 1);
    out.push_back(uint8_t(crc >> 8));
    out.push_back(uint8_t(crc & 0xFF));
    return out;
}

std::vector<uint8_t> EncodeFrame(const Frame& frame)
{
    return EncodeFrame(frame.type, frame.more, frame.seq, frame.payload);
}

std::vector<uint8_t> EncodeControl(uint8_t kind, uint8_t seq)
{
    // A control packet is kind, sequence and the sequence's complement, e.g. seq 0x05 gives 0xFA,
    // which Step checks.
    return {kind, seq, uint8_t(~seq)};
}

void Decoder::Reset()
{
    state_ = State::Idle;
    buf_.clear();
    replay_.clear();
    need_ = 0;
}

std::optional<Event> Decoder::Feed(uint8_t byte)
{
    // Bytes of a header given up are looked at again, before the new one: one of them may start
    // the real frame.
    replay_.push_back(byte);
    return Drain();
}

std::optional<Event> Decoder::Drain()
{
    std::optional<Event> ev;
    // Stops at the first event, leaving later bytes in replay_ for the next Drain or Feed.
    while (!ev && !replay_.empty()) {
        uint8_t b = replay_.front();
        replay_.pop_front();
        ev = Step(b);
    }
    return ev;
}

std::optional<Event> Decoder::Rescan()
{
    // Everything after the start byte of the header that failed is scanned again.
    replay_.insert(replay_.begin(), buf_.begin() + 1, buf_.end());
    state_ = State::Idle;
    buf_.clear();
    Event ev{Event::Bad, {}, 0, BadReason::HeaderCheck};
    return ev;
}

std::optional<Event> Decoder::Step(uint8_t byte)
{
    switch (state_) {
    case State::Idle:
        if (byte == kSoh) {
            buf_.assign(1, byte);
            state_ = State::Header;
        } else if (byte == kAck || byte == kNak) {
            buf_.assign(1, byte);
            state_ = State::Control;
        } else {
            ++noise_;
        }
        return std::nullopt;
    case State::Control:
        buf_.push_back(byte);
        if (buf_.size() < 3) return std::nullopt;
        state_ = State::Idle;
        // A wrong complement means the ACK or NAK byte was noise.
        if (uint8_t(~buf_[1]) != buf_[2]) {
            // Not a control packet after all: look at its last two bytes again.
            replay_.insert(replay_.begin(), buf_.begin() + 1, buf_.end());
            buf_.clear();
            ++noise_;
            return Event{Event::Bad, {}, 0, BadReason::Control};
        }
        {
            Event ev{buf_[0] == kAck ? Event::Ack : Event::Nak, {}, buf_[1], BadReason::Control};
            buf_.clear();
            return ev;
        }
    case State::Header:
        buf_.push_back(byte);
        if (buf_.size() < kHeaderSize) return std::nullopt;
        {
            uint8_t control = buf_[1];
            size_t length = size_t(buf_[3]) | (size_t(buf_[4]) << 8);
            // Bits 0x70 must be clear: only the more flag and the type bits may be set.
            bool ok = HeaderCheck(buf_.data() + 1) == buf_[5] && ValidType(control & 0x0F)
                      && (control & 0x70) == 0 && length <= kMaxPayload;
            if (!ok) return Rescan();
            // Header, payload and two CRC bytes; a length of 10 makes need_ 18.
            need_ = kHeaderSize + length + 2;
            state_ = State::Body;
        }
        return std::nullopt;
    case State::Body:
        buf_.push_back(byte);
        if (buf_.size() < need_) return std::nullopt;
        {
            state_ = State::Idle;
            // Covers all but SOH and the two trailing CRC bytes.
            uint16_t crc = Crc16(buf_.data() + 1, buf_.size() - 3);
            uint16_t got = uint16_t((buf_[buf_.size() - 2] << 8) | buf_.back());
            // A body failure drops the whole frame without rescanning it, reporting its sequence
            // byte.
            Event ev{Event::Bad, {}, buf_[2], BadReason::Crc};
            if (crc == got) {
                ev.kind = Event::Frame;
                ev.frame.type = FrameType(buf_[1] & 0x0F);
                ev.frame.more = (buf_[1] & kMoreFlag) != 0;
                ev.frame.seq = buf_[2];
                ev.frame.payload.assign(buf_.begin() + kHeaderSize, buf_.end() - 2);
            }
            buf_.clear();
            return ev;
        }
    }
    return std::nullopt;
}

}  // namespace lineproto

#include "libs/protocol/link.h"

#include <algorithm>
#include <random>

#include "libs/protocol/register_cmd.h"
#include "ground/register_status.h"

namespace lineproto {

Link::Link(SerialPort& port, Timeouts timeouts) : port_(port), timeouts_(timeouts)
{
    // A fresh start for every session, so that a register never takes a new command for a
    // repeat of the last one of an earlier session.
    std::random_device rd;
    seq_ = uint8_t(rd());
}

Clock::duration Link::Tenths(int t) const
{
    return std::chrono::milliseconds(int64_t(t < 1 ? 1 : t) * 100);
}

bool Link::Send(const std::vector<uint8_t>& bytes)
{
    return port_.Write(bytes, Clock::now() + port_.LineTime(bytes.size()) + Tenths(timeouts_.sendTenths));
}

void Link::WaitForQuiet(size_t room)
{
    // After a failure the rest of what the register is sending is let pass before we speak again,
    // for as long as the longest frame it may send takes.
    auto gap = port_.LineTime(30) + std::chrono::milliseconds(20);
    auto limit = Clock::now() + port_.LineTime(room + kFrameOverhead) + Tenths(timeouts_.receiveTenths);
    uint8_t buf[512];
    while (Clock::now() < limit) {
        long n = port_.Read(buf, sizeof buf, Clock::now() + gap);
        if (n <= 0) break;
    }
    decoder_.Reset();
}

Link::Received Link::ReceiveFrame(Clock::time_point firstByteDeadline, size_t room)
{
    Received r;
    auto gap = Tenths(timeouts_.receiveTenths);
    Clock::time_point deadline = firstByteDeadline;
    // However the bytes keep coming, a frame has its time: noise never holds the line for good.
    Clock::time_point limit = firstByteDeadline + port_.LineTime(room + kFrameOverhead) + 2 * gap;
    for (;;) {
        uint8_t byte;
        long n = port_.Read(&byte, 1, std::min(deadline, limit));
        if (n <= 0 || Clock::now() >= limit) {
            r.failure = decoder_.InProgress() ? Failure::Cut : Failure::Silent;
            decoder_.Reset();
            return r;
        }
        heard_ = true;
        deadline = Clock::now() + gap;
        std::optional<Event> ev = decoder_.Feed(byte);
        if (!ev && decoder_.AnnouncedLength() > room) {
            // Longer than the answer can be: not waited for.
            decoder_.Reset();
            r.failure = Failure::TooLong;
            return r;
        }
        while (ev) {
            switch (ev->kind) {
            case Event::Frame:
                r.frame = std::move(ev->frame);
                return r;
            case Event::Nak:
                r.failure = Failure::Nak;
                return r;
            case Event::Ack:
                r.failure = Failure::Stray;
                return r;
            case Event::Bad:
                // A damaged header is looked past: the frame may still start in what follows.
                if (ev->reason != BadReason::Crc) {
                    ev = decoder_.Drain();
                    continue;
                }
                r.failure = Failure::Damaged;
                return r;
            }
        }
    }
}

Answer Link::Transact(std::span<const uint8_t> command, size_t maxData)
{
    Answer answer;
    port_.DiscardInput();
    decoder_.Reset();
    heard_ = false;
    uint8_t expect = seq_;
    std::vector<uint8_t> request = EncodeFrame(FrameType::Command, false, seq_++, command);
    bool first = true;
    int attempts = 0;
    Failure last = Failure::Silent;
    while (attempts < kAttempts) {
        ++attempts;
        if (!Send(request)) {
            answer.outcome = heard_ ? Outcome::ReceiveTimeout : Outcome::SendTimeout;
            return answer;
        }
        auto wait = port_.LineTime(request.size()) + Tenths(first ? timeouts_.sendTenths : timeouts_.receiveTenths);
        size_t room = std::min(kMaxPayload, maxData - answer.payload.size());
        Received r = ReceiveFrame(Clock::now() + wait, room);
        if (r.failure == Failure::TooLong) {
            answer.outcome = Outcome::BadAnswer;
            return answer;
        }
        if (r.failure == Failure::None) {
            const Frame& f = r.frame;
            bool answerType = f.type == FrameType::Data || (first && (f.type == FrameType::Status || f.type == FrameType::Unknown || f.type == FrameType::Address));
            if (f.seq == expect && answerType) {
                if (f.type != FrameType::Data) {
                    answer.outcome = Outcome::Answered;
                    answer.type = f.type;
                    answer.payload = f.payload;
                    return answer;
                }
                // Every block but the last is full, so an answer's blocks are as few as can be; a
                // block that fills the answer's room and says more follows is already too long.
                size_t total = answer.payload.size() + f.payload.size();
                if (total > maxData || (f.more && (f.payload.size() < kMaxPayload || total >= maxData))) {
                    answer.outcome = Outcome::BadAnswer;
                    return answer;
                }
                answer.payload.insert(answer.payload.end(), f.payload.begin(), f.payload.end());
                if (!f.more) {
                    answer.outcome = Outcome::Answered;
                    answer.type = FrameType::Data;
                    return answer;
                }
                // The acknowledgement of a block asks for the next one.
                request = EncodeControl(kAck, expect);
                ++expect;
                first = false;
                attempts = 0;
                continue;
            }
            r.failure = Failure::Stray;
        }
        last = r.failure;
        if (last != Failure::Silent) WaitForQuiet(room);
    }
    switch (last) {
    case Failure::Nak: answer.outcome = Outcome::Nak; break;
    case Failure::Damaged:
    case Failure::Stray: answer.outcome = Outcome::BadAnswer; break;
    default: answer.outcome = heard_ ? Outcome::ReceiveTimeout : Outcome::SendTimeout; break;
    }
    return answer;
}

bool Link::SelectChannel(uint8_t channel)
{
    port_.DiscardInput();
    decoder_.Reset();
    uint8_t seq = seq_++;
    uint8_t payload[1] = {channel};
    std::vector<uint8_t> request = EncodeFrame(FrameType::Mux, false, seq, payload);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (!Send(request)) return false;
        Received r = ReceiveFrame(Clock::now() + port_.LineTime(request.size()) + Tenths(timeouts_.sendTenths), 1);
        if (r.failure == Failure::None && r.frame.type == FrameType::Mux && r.frame.seq == seq
            && r.frame.payload.size() == 1 && r.frame.payload[0] == channel)
            return true;
        if (r.failure != Failure::Silent) WaitForQuiet(kMaxPayload);
    }
    return false;
}

uint8_t AnswerStatus(const Answer& answer)
{
    switch (answer.outcome) {
    case Outcome::SendTimeout: return kStatusSendTimeout;
    case Outcome::ReceiveTimeout: return kStatusReceiveTimeout;
    case Outcome::BadAnswer: return kStatusBadAnswer;
    case Outcome::Nak: return kStatusNak;
    case Outcome::Answered: break;
    }
    switch (answer.type) {
    case FrameType::Data: return 0;
    case FrameType::Status: return answer.payload.empty() ? kStatusBadAnswer : RegisterStatusCode(answer.payload[0]);
    case FrameType::Unknown: return kStatusNotInVersion;
    case FrameType::Address: return kStatusOtherRegister;
    default: return kStatusBadAnswer;
    }
}

}  // namespace lineproto

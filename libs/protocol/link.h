#pragma once
// The computer's side of an exchange: one command, its answer in one or more blocks, with
// acknowledgement and a bounded number of repeats (docs/protocol.md).
#include <cstdint>
#include <span>
#include <vector>

#include "libs/protocol/frame.h"
#include "libs/protocol/serial.h"

namespace lineproto {

// Every frame is sent at most this many times.
constexpr int kAttempts = 3;

enum class Outcome : uint8_t {
    Answered,        // the register answered; see type and payload
    SendTimeout,     // not one byte came back for the command
    ReceiveTimeout,  // the register began to answer, the answer did not complete in time
    BadAnswer,       // what came back was damaged or made no sense
    Nak,             // the register said it could not take the command
};

struct Answer {
    Outcome outcome = Outcome::SendTimeout;
    FrameType type = FrameType::Data;
    std::vector<uint8_t> payload;  // Data: all blocks joined
};

// The time-outs are in tenths of a second: send bounds the wait for the first answer to a frame
// of ours, receive the silence inside a frame and the wait for each further block.
struct Timeouts {
    int sendTenths = 5;
    int receiveTenths = 5;
};

class Link {
public:
    Link(SerialPort& port, Timeouts timeouts);

    // Sends the command (command byte, register number, parameters) and gathers its answer; an
    // answer longer than maxData is a bad answer, given up as soon as a header announces it, and
    // the rest of it is not asked for.
    Answer Transact(std::span<const uint8_t> command, size_t maxData);
    // Asks the multiplexer for a channel; true when it confirms.
    bool SelectChannel(uint8_t channel);

private:
    enum class Failure : uint8_t { None, Silent, Cut, Damaged, Nak, Stray, TooLong };
    struct Received {
        Failure failure = Failure::None;
        Frame frame;
    };
    // room: the longest payload the frame may have.
    Received ReceiveFrame(Clock::time_point firstByteDeadline, size_t room);
    bool Send(const std::vector<uint8_t>& bytes);
    void WaitForQuiet(size_t room);
    Clock::duration Tenths(int t) const;

    SerialPort& port_;
    Timeouts timeouts_;
    Decoder decoder_;
    uint8_t seq_;
    bool heard_ = false;
};

// The status code of an answer (ground/register_status.h): 0 for data; the link's own failures
// kStatusSendTimeout, kStatusReceiveTimeout, kStatusBadAnswer, kStatusNak; kStatusOtherRegister
// for an answer from a register of another number; kStatusNotInVersion for a command the register
// does not have; the register's status mapped to the message codes.
uint8_t AnswerStatus(const Answer& answer);

}  // namespace lineproto

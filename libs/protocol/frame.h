#pragma once
// Frames of our line protocol (docs/protocol.md): building them and taking them apart from a byte
// stream that may hold noise, cut frames and damaged ones.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace lineproto {

constexpr uint8_t kSoh = 0x01;  // starts a frame
constexpr uint8_t kAck = 0x06;  // control packet: "go on"
constexpr uint8_t kNak = 0x15;  // control packet: "what I got was damaged, send again"
constexpr uint8_t kMoreFlag = 0x80;
constexpr size_t kHeaderSize = 6;  // SOH, control, sequence, length (2), header check
constexpr size_t kFrameOverhead = kHeaderSize + 2;
constexpr size_t kMaxPayload = 4096;

enum class FrameType : uint8_t {
    Command = 1,  // computer to register: command byte, register number, parameters
    Data = 2,     // register to computer: one block of an answer
    Status = 3,   // register to computer: the register's status for the command
    Unknown = 4,  // register to computer: the command is not in this program version
    Address = 5,  // register to computer: the command named another register number
    Mux = 6,      // computer to multiplexer and back: channel selection
};

struct Frame {
    FrameType type = FrameType::Command;
    bool more = false;  // a Data block that further blocks follow
    uint8_t seq = 0;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> EncodeFrame(FrameType type, bool more, uint8_t seq, std::span<const uint8_t> payload);
std::vector<uint8_t> EncodeFrame(const Frame& frame);
std::vector<uint8_t> EncodeControl(uint8_t kind, uint8_t seq);  // kind: kAck or kNak

enum class BadReason : uint8_t { HeaderCheck, Crc, Control };

struct Event {
    enum Kind : uint8_t { Frame, Ack, Nak, Bad } kind;
    lineproto::Frame frame;  // Frame
    uint8_t seq = 0;         // Ack, Nak
    BadReason reason = BadReason::Crc;
};

// Takes bytes one by one. Bytes outside a frame or control packet are noise and skipped. A header
// that fails its check is given up at once and the scan resumes right after its start byte, so a
// damaged header never makes the decoder swallow the frame that follows.
class Decoder {
public:
    // An event at most per byte; bytes held back for a second look are taken before the new one,
    // so after an event call Feed again only with new bytes (or Drain) to go on.
    std::optional<Event> Feed(uint8_t byte);
    // Goes on with bytes held back, without a new byte.
    std::optional<Event> Drain();
    // Inside a frame or control packet (bytes taken, no event yet).
    bool InProgress() const { return state_ != State::Idle; }
    // Bytes held back that Drain still has to look at.
    bool Pending() const { return !replay_.empty(); }
    // Once a frame's header has passed its check: the payload length it announces; else 0.
    size_t AnnouncedLength() const { return state_ == State::Body ? need_ - kFrameOverhead : 0; }
    void Reset();
    size_t NoiseBytes() const { return noise_; }

private:
    enum class State : uint8_t { Idle, Header, Body, Control };
    std::optional<Event> Step(uint8_t byte);
    std::optional<Event> Rescan();

    State state_ = State::Idle;
    std::vector<uint8_t> buf_;
    size_t need_ = 0;
    size_t noise_ = 0;
    std::deque<uint8_t> replay_;
};

}  // namespace lineproto

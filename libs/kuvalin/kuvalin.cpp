// The serial-port library: one port at a time, one command-and-answer exchange per call, over our
// line protocol (docs/protocol.md).
#include "ground/kuvalin.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "libs/protocol/link.h"
#include "libs/protocol/register_cmd.h"
#include "libs/protocol/serial.h"
#include "ground/register_status.h"

namespace {

// One mutex serialises every entry point; link is emplaced only after a successful open, so its
// presence means the port is open.
std::mutex lock;
lineproto::SerialPort port;
std::optional<lineproto::Link> link;

}  // namespace

extern "C" {

uint8_t InitializePort(uint8_t comPort, uint16_t baud, uint16_t timeout, uint16_t timeout2)
{
    std::lock_guard guard(lock);
    // link is built over port, so it goes before the port closes, and both go before any check, so
    // a failed call leaves no port open.
    link.reset();
    port.Close();
    if (timeout == 0 || timeout2 == 0) return KUVALIN_BAD_ARGUMENT;
    switch (port.OpenCom(comPort, baud)) {
    case lineproto::SerialPort::OpenResult::Ok: break;
    case lineproto::SerialPort::OpenResult::BadArgument: return KUVALIN_BAD_ARGUMENT;
    case lineproto::SerialPort::OpenResult::CannotOpen: return KUVALIN_CANNOT_OPEN;
    case lineproto::SerialPort::OpenResult::NotSerial: return KUVALIN_NOT_SERIAL;
    }
    link.emplace(port, lineproto::Timeouts{timeout, timeout2});
    return 0;
}

uint8_t UnInitializePort(void)
{
    std::lock_guard guard(lock);
    link.reset();
    port.Close();
    return 0;
}

uint8_t UstawKanal(uint8_t channel)
{
    std::lock_guard guard(lock);
    // Channels outside 1 to 4 are refused without touching the line; success returns the channel
    // itself, which is never 0.
    if (!link || channel < 1 || channel > 4) return 0;
    return link->SelectChannel(channel) ? channel : 0;
}

uint8_t RSSequence(uint8_t command, uint8_t answerLength, uint8_t parameterCount, uint8_t answer[256], uint8_t parameters[256])
{
    std::lock_guard guard(lock);
    // The answer is cleared even when the call fails, so a caller never reads a previous
    // exchange's bytes.
    if (answer) std::memset(answer, 0, 256);
    // With no open port nothing can be sent, which is reported as the send time-out.
    if (!link) return kStatusSendTimeout;
    std::span<const uint8_t> params;
    // A null parameters pointer sends no parameters, whatever parameterCount says.
    if (parameters) params = std::span<const uint8_t>(parameters, parameterCount);
    lineproto::Answer a = link->Transact(lineproto::CommandPayload(command, lineproto::kAnyRegister, params), 256);
    uint8_t status = lineproto::AnswerStatus(a);
    if (status != 0) return status;
    // For example, answerLength 4 with a 6-byte payload gives 23; answerLength 0 accepts any
    // payload length.
    if (answerLength != 0 && a.payload.size() != answerLength) return kStatusBadAnswer;
    if (answer) std::memcpy(answer, a.payload.data(), a.payload.size());
    return 0;
}

}  // extern "C"

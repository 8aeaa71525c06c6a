/*
 * Builds and reads the byte layouts that register commands carry: a command payload of command
 * byte, register number and parameters; key records of 11 bytes with the PLU and amount low byte
 * first; and name lists made of a count, a width and zero-padded names. Encoders append to or
 * return vectors, and parsers return nothing when the length does not fit the layout.
 */
#include "libs/protocol/register_cmd.h"

#include <algorithm>

#include "ground/register_status.h"

namespace lineproto {

uint8_t RegisterStatusCode(uint8_t raw)
{
    if (raw == kRawKeyRefused || raw == kRawNoAmountRoom) return raw;
    return MapRegisterStatus(raw);
}

std::vector<uint8_t> CommandPayload(uint8_t command, uint8_t registerNo, std::span<const uint8_t> params)
{
    std::vector<uint8_t> out(2 + params.size());
    out[0] = command;
    out[1] = registerNo;
    std::copy(params.begin(), params.end(), out.begin() + 2);
    return out;
}

void AppendKeyRecord(std::vector<uint8_t>& out, const KeyRecord& r)
{
    out.push_back(r.code);
    out.push_back(r.kind);
    out.push_back(r.number);
    out.push_back(r.flags);
    // The amount goes out in its low five bytes only, so any bits above bit 39 are lost.
    out.push_back(uint8_t(r.plu & 0xFF));
    out.push_back(uint8_t(r.plu >> 8));
    for (int i = 0; i < 5; ++i) out.push_back(uint8_t((r.amount >> (8 * i)) & 0xFF));
}

std::optional<std::vector<KeyRecord>> ParseKeyRecords(std::span<const uint8_t> b)
{
    // An empty span passes this test and yields an empty list.
    if (b.size() % kKeyRecordSize != 0) return std::nullopt;
    std::vector<KeyRecord> out;
    for (size_t i = 0; i < b.size(); i += kKeyRecordSize) {
        KeyRecord r;
        r.code = b[i];
        r.kind = b[i + 1];
        r.number = b[i + 2];
        r.flags = b[i + 3];
        r.plu = uint16_t(b[i + 4] | (b[i + 5] << 8));
        // This OR relies on amount starting at 0 from the struct default.
        for (int k = 0; k < 5; ++k) r.amount |= uint64_t(b[i + 6 + k]) << (8 * k);
        out.push_back(r);
    }
    return out;
}

std::vector<uint8_t> EncodeNames(const std::vector<std::string>& names, uint8_t width)
{
    std::vector<uint8_t> out;
    out.reserve(3 + names.size() * width);
    out.push_back(uint8_t(names.size() & 0xFF));
    out.push_back(uint8_t(names.size() >> 8));
    out.push_back(width);
    for (const std::string& name : names)
        for (size_t i = 0; i < width; ++i) out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
    return out;
}

std::optional<std::vector<std::string>> ParseNames(std::span<const uint8_t> b)
{
    if (b.size() < 3) return std::nullopt;
    size_t count = size_t(b[0]) | (size_t(b[1]) << 8);
    size_t width = b[2];
    // For example, count 2 and width 18 need exactly 3 + 36 = 39 bytes.
    if (width == 0 || b.size() != 3 + count * width) return std::nullopt;
    std::vector<std::string> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = b.data() + 3 + i * width;
        size_t n = 0;
        while (n < width && p[n] != 0) ++n;
        out.emplace_back(reinterpret_cast<const char*>(p), n);
    }
    return out;
}

}  // namespace lineproto

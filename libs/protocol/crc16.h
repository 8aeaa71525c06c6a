#pragma once
// CRC-16/CCITT (polynomial 0x1021, start value 0xFFFF), the check of every frame on the line.
#include <cstddef>
#include <cstdint>

namespace lineproto {

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t crc = 0xFFFF);

}  // namespace lineproto

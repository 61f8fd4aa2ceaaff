#pragma once

#include <cstdint>
#include <optional>

#include "bus/packet.h"

namespace kalmor {

// Data byte index of a packet, or nothing when the packet does not carry it: the frame bytes
// behind the data are checksum and end byte, never data.
inline std::optional<std::uint8_t> PacketData(const TPacket& packet, int index) {
    if (index < 0 || index >= packet.DataSize()) return std::nullopt;
    return packet.Data(index);
}

}  // namespace kalmor

#pragma once

// Packets and their encoded frames as the tests of several layers build them.

#include <cstdint>
#include <vector>

#include <QByteArray>

#include "bus/packet.h"

namespace kalmor::test {

// A packet with the given data, built through the setters a caller of the bus layer uses.
inline TPacket BuildPacket(TPriority priority, std::uint8_t address, bool rtr,
                           const std::vector<std::uint8_t>& data) {
    TPacket packet;
    packet.SetPriority(priority);
    packet.SetAddress(address);
    packet.SetDataSize(static_cast<int>(data.size()));
    for (size_t i = 0; i < data.size(); ++i) packet.SetData(static_cast<int>(i), data[i]);
    packet.SetRtr(rtr);
    return packet;
}

// The bytes of the packet's encoded frame, checksum and end byte included.
inline std::vector<std::uint8_t> WireBytes(TPacket packet) {
    const TPacket::Frame& frame = packet.Encode();
    return std::vector<std::uint8_t>(frame.begin(), frame.begin() + packet.Size());
}

// The same bytes as a socket or a terminal carries them.
inline QByteArray WireFrame(TPacket packet) {
    const TPacket::Frame& frame = packet.Encode();
    return QByteArray(reinterpret_cast<const char*>(frame.data()), packet.Size());
}

}  // namespace kalmor::test

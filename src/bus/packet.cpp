/*
 * Keeps a bus packet as its wire frame: start byte, priority byte, address, size byte, up to eight
 * data bytes, checksum and end byte. Setters write into the frame in place. Encode fills in the
 * trailer once the size is final, and the parser fills the frame directly as a friend.
 */
#include "bus/packet.h"

#include <algorithm>

#include "bus/bus_error.h"

namespace kalmor {
namespace {

struct PriorityInfo {
    TPriority priority;
    std::uint8_t wireByte;
    const char* text;
};

// Indexed by ordinal; the wire bytes are deliberately not in ordinal order.
constexpr std::array<PriorityInfo, 4> kPriorities{{
    {TPriority::kpLow, 0xFB, "Low"},
    {TPriority::kpHigh, 0xF8, "High"},
    {TPriority::kpFirmware, 0xF9, "Firmware"},
    {TPriority::kp3rdParty, 0xFA, "3rd Party "},
}};

}  // namespace

const char* PriorityText(TPriority priority) {
    return kPriorities[static_cast<int>(priority)].text;
}

// The result makes bytes[0..lastIndex] plus the checksum add up to zero mod 256. For 0F F8 01 00
// the sum 0x108 keeps 0x08, so the checksum is 0xF8.
std::uint8_t Checksum(const std::uint8_t* bytes, int lastIndex) {
    std::uint8_t sum = 0;
    for (int i = 0; i <= lastIndex; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return static_cast<std::uint8_t>(-sum);
}

TPacket::TPacket() {
    frame_[0] = kStartByte;
    SetPriority(TPriority::kpHigh);
}

// Searched by wire byte, since the wire bytes don't follow the ordinal.
TPriority TPacket::Priority() const {
    for (const auto& info : kPriorities) {
        if (info.wireByte == frame_[1]) return info.priority;
    }
    throw EInvalidPriority();
}

void TPacket::SetPriority(TPriority priority) {
    frame_[1] = kPriorities[static_cast<int>(priority)].wireByte;
}

void TPacket::SetRtr(bool rtr) {
    if (rtr)
        frame_[3] |= 0x40;
    else
        frame_[3] &= 0x0F;
}

void TPacket::SetDataSize(int size) {
    if (size < 0 || size > kMaxDataSize) throw EBusError("Invalid value for DataSize.");
    // The upper nibble, RTR included, is kept.
    frame_[3] = static_cast<std::uint8_t>((frame_[3] & 0xF0) | size);
}

void TPacket::SetCommand(std::uint8_t command) {
    if (!HasCommand()) throw EBusError("Packet does not have a command byte.");
    frame_[4] = command;
}

const TPacket::Frame& TPacket::Encode() {
    // With no data Size() is 6: the checksum over bytes 0..3 goes to byte 4, and the end byte to
    // 5.
    const int size = Size();
    frame_[0] = kStartByte;
    frame_[size - 2] = Checksum(frame_.data(), size - 3);
    frame_[size - 1] = kEndByte;
    return frame_;
}

TPacket TPacket::Clone() const {
    // Bytes past Size() stay zero in the copy, so Data() beyond DataSize reads 0 there.
    TPacket copy;
    std::copy_n(frame_.begin(), Size(), copy.frame_.begin());
    return copy;
}

}  // namespace kalmor

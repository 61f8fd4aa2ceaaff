#include "bus/packet_parser.h"

#include <algorithm>
#include <cstring>

#include "bus/bus_error.h"

namespace kalmor {

void TPacketParser::Append(const std::uint8_t* bytes, int count) {
    if (count <= 0) return;
    if (Count() + count > kBufferSize) throw EBusError("Buffer overflow.");
    if (head_ > 0) {
        std::memmove(buffer_.data(), Head(), static_cast<size_t>(Count()));
        end_ -= head_;
        head_ = 0;
    }
    std::memcpy(buffer_.data() + end_, bytes, static_cast<size_t>(count));
    end_ += count;
}

bool TPacketParser::HeadIsPlausible() const {
    const int held = Count();
    if (held < 4) return true;
    const std::uint8_t* head = Head();
    const int n = head[3] & 0x0F;
    if (head[0] != TPacket::kStartByte || n > TPacket::kMaxDataSize) return false;
    if (held < n + 6) return true;
    return head[5 + n] == TPacket::kEndByte && head[4 + n] == Checksum(head, 3 + n);
}

void TPacketParser::SkipToNextStart() {
    const std::uint8_t* from = Head() + 1;
    const std::uint8_t* end = buffer_.data() + end_;
    const std::uint8_t* next = std::find(from, end, TPacket::kStartByte);
    head_ = static_cast<int>(next - buffer_.data());
    if (head_ == end_) head_ = end_ = 0;
}

std::optional<TPacket> TPacketParser::Extract() {
    while (Count() > 3 && !HeadIsPlausible()) SkipToNextStart();
    if (Count() < 4 || !HeadIsPlausible()) return std::nullopt;
    const std::uint8_t* head = Head();
    const int n = head[3] & 0x0F;
    if (Count() < n + 6) return std::nullopt;

    TPacket packet;
    std::copy_n(head + 1, 3 + n, packet.frame_.begin() + 1);
    // Bits 4, 5 and 7 of the size byte are not carried over.
    packet.frame_[3] = static_cast<std::uint8_t>(head[3] & 0x4F);
    // The frame leaves the buffer before its priority is judged, so a bad frame can't stall us.
    head_ += n + 6;
    if (head_ == end_) head_ = end_ = 0;
    packet.Priority();  // throws EInvalidPriority for an unknown priority byte
    packet.Encode();
    return packet;
}

}  // namespace kalmor

#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "bus/packet.h"

namespace kalmor {

// Turns a received byte stream into checksum-tested packets and resynchronises after garbage.
// The buffer keeps a read offset and is compacted once per Append instead of after every frame.
class TPacketParser {
public:
    static constexpr int kBufferSize = 2048;

    // Adds count bytes; throws EBusError("Buffer overflow.") and adds nothing when they don't fit.
    void Append(const std::uint8_t* bytes, int count);

    // The next complete valid packet, or nothing. A complete frame with an unknown priority byte
    // is removed first and then reported with EInvalidPriority; the bytes behind it stay.
    std::optional<TPacket> Extract();

    // Bytes held now (0..kBufferSize).
    int Count() const { return end_ - head_; }

private:
    bool HeadIsPlausible() const;
    void SkipToNextStart();
    const std::uint8_t* Head() const { return buffer_.data() + head_; }

    std::array<std::uint8_t, kBufferSize> buffer_{};
    int head_ = 0;
    int end_ = 0;
};

}  // namespace kalmor

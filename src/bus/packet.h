#pragma once

#include <array>
#include <cstdint>

namespace kalmor {

enum class TPriority : std::uint8_t { kpLow = 0, kpHigh = 1, kpFirmware = 2, kp3rdParty = 3 };

// Display text of a priority as the tools show it.
const char* PriorityText(TPriority priority);

// 8-bit two's complement of the sum of bytes[0..lastIndex].
std::uint8_t Checksum(const std::uint8_t* bytes, int lastIndex);

// One bus packet, kept as its wire frame so that encoding never allocates.
class TPacket {
public:
    static constexpr int kMaxDataSize = 8;
    static constexpr int kMaxFrameSize = kMaxDataSize + 6;
    static constexpr std::uint8_t kStartByte = 0x0F;
    static constexpr std::uint8_t kEndByte = 0x04;
    using Frame = std::array<std::uint8_t, kMaxFrameSize>;

    TPacket();

    int Size() const { return DataSize() + 6; }

    TPriority Priority() const;  // throws EInvalidPriority for an unknown priority byte
    void SetPriority(TPriority priority);

    std::uint8_t Address() const { return frame_[2]; }
    void SetAddress(std::uint8_t address) { frame_[2] = address; }

    bool Rtr() const { return (frame_[3] & 0x40) != 0; }
    void SetRtr(bool rtr);

    std::uint8_t DataSize() const { return frame_[3] & 0x0F; }
    void SetDataSize(int size);  // throws EBusError above 8

    bool HasCommand() const { return DataSize() >= 1; }
    std::uint8_t Command() const { return HasCommand() ? frame_[4] : 0; }
    void SetCommand(std::uint8_t command);  // throws EBusError without data

    // Data bytes 0..7, independent of DataSize.
    std::uint8_t Data(int index) const { return frame_[4 + index]; }
    void SetData(int index, std::uint8_t value) { frame_[4 + index] = value; }

    // Completes start byte, checksum and end byte; the caller sends the first Size() bytes.
    const Frame& Encode();
    const Frame& FrameBytes() const { return frame_; }

    // A copy of the first Size() frame bytes as they stand.
    TPacket Clone() const;

private:
    friend class TPacketParser;
    Frame frame_{};
};

}  // namespace kalmor

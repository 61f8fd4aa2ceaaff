#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include <QTime>
#include <QVariant>

#include "bus/packet.h"
#include "model/channel.h"
#include "model/errors.h"
#include "model/module.h"
#include "model/packet_data.h"

namespace kalmor {

// A packet with the given data bytes (command first) to the address of the channel's module.
inline TPacket ChannelPacket(const TChannel& channel, TPriority priority,
                             std::initializer_list<std::uint8_t> data) {
    TPacket packet;
    packet.SetPriority(priority);
    packet.SetAddress(channel.Module() != nullptr ? channel.Module()->Address() : 0);
    packet.SetDataSize(static_cast<int>(data.size()));
    int i = 0;
    for (std::uint8_t byte : data) packet.SetData(i++, byte);
    return packet;
}

// The channel at index as class T. A list whose channels were replaced behind the module's back
// gives ERangeError, which the codecs report as an error line, rather than a crash.
template <typename T>
T& ChannelAt(const TChannels& channels, int index) {
    auto* channel = dynamic_cast<T*>(channels.Items(index));
    if (channel == nullptr) throw ERangeError("Channel of an unexpected kind");
    return *channel;
}

// The 16-bit value of data bytes highIndex and highIndex + 1 (high byte first), when the packet
// carries both.
inline std::optional<int> PacketWord(const TPacket& packet, int highIndex) {
    const std::optional<std::uint8_t> high = PacketData(packet, highIndex);
    const std::optional<std::uint8_t> low = PacketData(packet, highIndex + 1);
    if (!high || !low) return std::nullopt;
    return (*high << 8) | *low;
}

// Text fields in module memory: 8-bit characters from the first byte, the rest 0xFF.
inline void WriteName(TModuleMemory& memory, const QString& name, int first, int width) {
    memory.WriteText(name, first, 0, first + width - 1);
}

inline QString ReadName(const TModuleMemory& memory, int first, int width) {
    return memory.ReadText(first, first + width - 1);
}

// Settings for scripts (TModule::Settings, TChannel::Settings).

// A time of day as "HH:MM".
inline QString HourMinuteText(const QTime& time) {
    return time.toString(QStringLiteral("HH:mm"));
}

// An enumerator's value name from a table in declaration order; empty outside the table.
template <typename E, std::size_t N>
QString EnumValueName(E value, const std::array<const char*, N>& names) {
    const auto i = static_cast<std::size_t>(value);
    return i < N ? QString::fromLatin1(names[i]) : QString();
}

// The members of a bit set in ascending order: bit i stands for first + i.
inline QVariantList BitSetList(std::uint8_t bits, int first) {
    QVariantList members;
    for (int i = 0; i < 8; ++i) {
        if ((bits & (1u << i)) != 0) members.append(first + i);
    }
    return members;
}

}  // namespace kalmor

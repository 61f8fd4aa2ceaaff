#include "bus/packet_text.h"

#include "bus/command_names.h"

namespace kalmor {
namespace {

QString Hex2(std::uint8_t value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

bool IsFirmwareData(const TPacket& packet) {
    return packet.HasCommand() && packet.Command() >= 0x66 && packet.Command() <= 0x68;
}

std::uint8_t ShownFirmwareByte(std::uint8_t value) {
    const auto swapped = static_cast<std::uint8_t>((value << 4) | (value >> 4));
    return static_cast<std::uint8_t>(~swapped);
}

}  // namespace

TMonitorRow MonitorRow(const TPacket& packet, bool received, const QDateTime& when,
                       QChar dateSeparator, QChar timeSeparator) {
    TPacket frame = packet.Clone();
    frame.Encode();
    auto bytes = frame.FrameBytes();
    // Frame bytes 5..11 are data bytes 1..7.
    if (IsFirmwareData(frame)) {
        for (int i = 5; i < frame.Size() - 2 && i <= 11; ++i)
            bytes[i] = ShownFirmwareByte(bytes[i]);
    }
    TMonitorRow row;
    row.received = received;
    row.address = Hex2(frame.Address());
    const QString d(dateSeparator), t(timeSeparator);
    row.time = when.toString(QStringLiteral("dd%1MM%1yyyy hh%2mm%2ss%2zzz").arg(d, t));
    row.command = frame.HasCommand() ? CommandName(frame.Command()) : QStringLiteral("[Scan]");
    for (int i = 0; i < frame.DataSize(); ++i) row.data += Hex2(bytes[4 + i]) + QLatin1Char(' ');
    row.rtr = frame.Rtr() ? QStringLiteral("On") : QStringLiteral("Off");
    row.priority = QString::fromLatin1(PriorityText(frame.Priority()));
    for (int i = 0; i < frame.Size(); ++i) row.raw += Hex2(bytes[i]) + QLatin1Char(' ');
    return row;
}

bool IsPollingPacket(const TPacket& packet) {
    return packet.HasCommand() && (packet.Command() == 0xE5 || packet.Command() == 0xE6);
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(const QString& text) {
    QString digits;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')) digits += c;
    }
    if (digits.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(digits.mid(i, 2).toUInt(nullptr, 16)));
    return bytes;
}

}  // namespace kalmor

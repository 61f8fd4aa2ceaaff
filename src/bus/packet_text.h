#pragma once

#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "bus/packet.h"

namespace kalmor {

// The texts of one packet monitor row.
struct TMonitorRow {
    bool received = false;
    QString address;   // two hex digits
    QString time;      // dd/MM/yyyy hh:mm:ss:zzz with the given separators
    QString command;   // command name, or "[Scan]" for a packet without data
    QString data;      // "XX " per data byte
    QString rtr;       // "On" / "Off"
    QString priority;  // the priority's display text
    QString raw;       // "XX " per frame byte
};

// The row a monitor shows for a packet sent or received at `when`. Firmware data (0x66..0x68)
// is shown as the interface stores it: nibbles swapped and inverted in data bytes 1..7.
TMonitorRow MonitorRow(const TPacket& packet, bool received, const QDateTime& when,
                       QChar dateSeparator = QLatin1Char('/'),
                       QChar timeSeparator = QLatin1Char(':'));

// Temperature requests and reports, which the monitor can hide.
bool IsPollingPacket(const TPacket& packet);

// The data bytes of a hand-typed hex text: every character but 0-9, A-F, a-f is dropped first.
// Nothing for an odd digit count.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(const QString& text);

}  // namespace kalmor

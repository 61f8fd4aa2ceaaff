#pragma once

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

// How a hand-typed data text is read: two hex digits per byte, in order, either case.
enum class THexDataMode {
    // The packet composer's way: every character but 0-9, A-F, a-f is dropped first; an odd
    // digit count is "Invalid data". No limit on the byte count (the data size decides).
    hdLenient,
    // The command line's way: tokens separated by blanks, each an even count of hex digits with
    // an optional 0x/0X prefix; anything else, and more than 8 bytes, is refused by name.
    hdStrict,
};

struct THexData {
    std::vector<std::uint8_t> bytes;
    QString digits;  // the hex digits read, in order (what the composer puts back in its field)
    QString error;   // empty when the text was accepted
    bool Ok() const { return error.isEmpty(); }
};

THexData ParseHexData(const QString& text, THexDataMode mode);

}  // namespace kalmor

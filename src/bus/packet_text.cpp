/*
 * Turns packets into the texts of a packet monitor row and reads hand-typed hex data. MonitorRow
 * works on an encoded copy, so the row shows checksum and end byte whatever state the caller's
 * packet is in. ParseHexData first collects digits with the lenient or strict reader, each
 * returning an error text or nothing, then pairs the digits into bytes.
 */
#include "bus/packet_text.h"

#include <QRegularExpression>

#include "bus/command_names.h"
#include "bus/hex.h"

namespace kalmor {
namespace {

bool IsFirmwareData(const TPacket& packet) {
    return packet.HasCommand() && packet.Command() >= 0x66 && packet.Command() <= 0x68;
}

std::uint8_t ShownFirmwareByte(std::uint8_t value) {
    // For 0x12 the nibbles swap to 0x21, and the inversion gives 0xDE.
    const auto swapped = static_cast<std::uint8_t>((value << 4) | (value >> 4));
    return static_cast<std::uint8_t>(~swapped);
}

bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Keeps the hex digits and drops everything else; an odd count is refused.
QString LenientHexDigits(const QString& text, QString& digits) {
    // For "1a-2B c" the digits are "1a2Bc", five, so the text is refused; an empty text is
    // accepted with no digits.
    for (QChar c : text) {
        if (IsHexDigit(c)) digits += c;
    }
    return digits.size() % 2 == 0 ? QString() : QStringLiteral("Invalid data");
}

// One token of the strict reading, its 0x prefix dropped: the reason it is refused, or nothing.
QString StrictTokenError(const QString& token, const QString& digits) {
    // Checked in this order, so "0x" reports missing digits and "0xF" an odd count. Only one
    // prefix is dropped: "0x0x12" fails on 'x'.
    if (digits.isEmpty()) return QStringLiteral("'%1' has no hex digits after 0x").arg(token);
    for (QChar c : digits) {
        if (!IsHexDigit(c))
            return QStringLiteral("'%1' is not a hex digit (in '%2')").arg(QString(c), token);
    }
    if (digits.size() % 2 != 0)
        return QStringLiteral("'%1' has an odd number of hex digits (two per byte)").arg(token);
    return QString();
}

// Whole tokens only: a slip such as 0xF or a comma is refused rather than guessed at.
QString StrictHexDigits(const QString& text, QString& digits) {
    // The first refused token ends the reading; a blank text has no tokens and is accepted with no
    // bytes.
    for (const QString& token :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const bool prefixed = token.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
        const QString own = prefixed ? token.mid(2) : token;
        const QString error = StrictTokenError(token, own);
        if (!error.isEmpty()) return error;
        digits += own;
    }
    return QString();
}

}  // namespace

namespace {

// "XX " per byte, built in one go: a busy monitor makes several such texts per packet.
QString SpacedHex(const std::uint8_t* bytes, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    // Every byte ends in a space, the last one too: {0x0F, 0xA0} gives "0F A0 ".
    QString text(count * 3, Qt::Uninitialized);
    QChar* out = text.data();
    for (int i = 0; i < count; ++i) {
        *out++ = QLatin1Char(kDigits[bytes[i] >> 4]);
        *out++ = QLatin1Char(kDigits[bytes[i] & 0x0F]);
        *out++ = QLatin1Char(' ');
    }
    return text;
}

// dd/MM/yyyy hh:mm:ss:zzz without parsing a format for every row.
QString MonitorTime(const QDateTime& when, QChar dateSeparator, QChar timeSeparator) {
    const QDate date = when.date();
    const QTime time = when.time();
    QString text;
    // 23 is the full length: 2+1+2+1+4 for the date, one blank, and 2+1+2+1+2+1+3 for the time.
    text.reserve(23);
    const auto number = [&text](int value, int digits) {
        text += QStringLiteral("%1").arg(value, digits, 10, QLatin1Char('0'));
    };
    number(date.day(), 2);
    text += dateSeparator;
    number(date.month(), 2);
    text += dateSeparator;
    number(date.year(), 4);
    text += QLatin1Char(' ');
    number(time.hour(), 2);
    text += timeSeparator;
    number(time.minute(), 2);
    text += timeSeparator;
    number(time.second(), 2);
    text += timeSeparator;
    number(time.msec(), 3);
    return text;
}

}  // namespace

TMonitorRow MonitorRow(const TPacket& packet, bool received, const QDateTime& when,
                       QChar dateSeparator, QChar timeSeparator) {
    TPacket frame = packet.Clone();
    frame.Encode();
    // A copy of the array, so the rewriting below leaves the encoded frame and its checksum as
    // they are.
    auto bytes = frame.FrameBytes();
    // Frame bytes 5..11 are data bytes 1..7.
    if (IsFirmwareData(frame)) {
        // The bound stops before the checksum: with DataSize 4 Size() is 10, so bytes 5..7 (data
        // 1..3) are rewritten. The raw text shows them rewritten too.
        for (int i = 5; i < frame.Size() - 2 && i <= 11; ++i)
            bytes[i] = ShownFirmwareByte(bytes[i]);
    }
    TMonitorRow row;
    row.received = received;
    row.address = Hex(frame.Address(), 2);
    row.time = MonitorTime(when, dateSeparator, timeSeparator);
    row.command = frame.HasCommand() ? CommandName(frame.Command()) : QStringLiteral("[Scan]");
    row.data = SpacedHex(bytes.data() + 4, frame.DataSize());
    row.rtr = frame.Rtr() ? QStringLiteral("On") : QStringLiteral("Off");
    // Throws EInvalidPriority for an unknown priority byte, which the clone keeps.
    row.priority = QString::fromLatin1(PriorityText(frame.Priority()));
    row.raw = SpacedHex(bytes.data(), frame.Size());
    return row;
}

bool IsPollingPacket(const TPacket& packet) {
    return packet.HasCommand() && (packet.Command() == 0xE5 || packet.Command() == 0xE6);
}

THexData ParseHexData(const QString& text, THexDataMode mode) {
    THexData result;
    result.error = mode == THexDataMode::hdStrict ? StrictHexDigits(text, result.digits)
                                                  : LenientHexDigits(text, result.digits);
    if (!result.Ok()) return result;
    // On success the digit count is even, so each pass reads a whole pair: "1234" gives 0x12 and
    // 0x34.
    for (int i = 0; i + 1 < result.digits.size(); i += 2)
        result.bytes.push_back(
            static_cast<std::uint8_t>(result.digits.mid(i, 2).toUInt(nullptr, 16)));
    // Nine bytes give "9 data bytes, at most 8 fit in a packet".
    if (mode == THexDataMode::hdStrict && int(result.bytes.size()) > TPacket::kMaxDataSize)
        result.error = QStringLiteral("%1 data bytes, at most %2 fit in a packet")
                           .arg(result.bytes.size())
                           .arg(TPacket::kMaxDataSize);
    // A refused text yields no bytes, while digits keeps what was read.
    if (!result.Ok()) result.bytes.clear();
    return result;
}

}  // namespace kalmor

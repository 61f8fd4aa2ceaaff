/*
 * Tests the text the monitor shows for a packet (MonitorRow), the check for polling packets, and
 * ParseHexData, which turns typed hex into data bytes under a strict mode and a lenient one.
 */
#include <gtest/gtest.h>

#include "bus/packet_text.h"
#include "support/packet_builders.h"

namespace kalmor {
namespace {

using test::BuildPacket;

struct RowCase {
    const char* name;
    TPacket packet;
    TMonitorRow expected;
};

TEST(MonitorRowTest, ColumnTexts) {
    // An RTR packet shows "[Scan]" as its command, empty data and "On"; an empty raw text means
    // the raw column is not checked for that case.
    const RowCase cases[] = {
        {"interface status request",
         BuildPacket(TPriority::kpHigh, 0x00, false, {0x0E}),
         {false, "00", "", "kcInterfaceStatus", "0E ", "Off", "High", "0F F8 00 01 0E EA 04 "}},
        {"scan request",
         BuildPacket(TPriority::kpLow, 0x1A, true, {}),
         {false, "1A", "", "[Scan]", "", "On", "Low", "0F FB 1A 40 9C 04 "}},
        {"unnamed command",
         BuildPacket(TPriority::kpFirmware, 0x05, false, {0x6A, 0x01}),
         {false, "05", "", "Unknown 6A", "6A 01 ", "Off", "Firmware", ""}},
        {"firmware data is shown swapped and inverted",
         BuildPacket(TPriority::kp3rdParty, 0x05, false, {0x67, 0x12, 0x0F}),
         {false, "05", "", "kcMemBlockStatus", "67 DE 0F ", "Off", "3rd Party ", ""}},
    };
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
    for (const auto& c : cases) {
        // false is passed as the second argument; the check below the loop passes true and expects
        // the raw column to show the same altered byte.
        const TMonitorRow row = MonitorRow(c.packet, false, when);
        EXPECT_EQ(row.address, c.expected.address) << c.name;
        EXPECT_EQ(row.command, c.expected.command) << c.name;
        EXPECT_EQ(row.data, c.expected.data) << c.name;
        EXPECT_EQ(row.rtr, c.expected.rtr) << c.name;
        EXPECT_EQ(row.priority, c.expected.priority) << c.name;
        if (!c.expected.raw.isEmpty()) {
            EXPECT_EQ(row.raw, c.expected.raw) << c.name;
        }
        // The time is written with zero-padded fields and three digits of milliseconds after a
        // colon.
        EXPECT_EQ(row.time, "04/03/2026 05:06:07:089") << c.name;
    }
    const TMonitorRow firmware =
        MonitorRow(BuildPacket(TPriority::kpLow, 0x05, false, {0x67, 0x12}), true, when);
    EXPECT_TRUE(firmware.raw.startsWith("0F FB 05 02 67 DE ")) << firmware.raw.toStdString();
}

TEST(MonitorRowTest, PollingPackets) {
    // The first data byte decides: the two command codes accepted here count as polling and the
    // next one does not; an RTR packet never does.
    EXPECT_TRUE(IsPollingPacket(BuildPacket(TPriority::kpLow, 1, false, {0xE5})));
    EXPECT_TRUE(IsPollingPacket(BuildPacket(TPriority::kpLow, 1, false, {0xE6, 0x20})));
    EXPECT_FALSE(IsPollingPacket(BuildPacket(TPriority::kpLow, 1, false, {0xE7})));
    EXPECT_FALSE(IsPollingPacket(BuildPacket(TPriority::kpLow, 1, true, {})));
}

struct HexDataCase {
    const char* text;
    THexDataMode mode;
    std::vector<std::uint8_t> bytes;  // when accepted
    const char* digits;               // the digits read, also when refused
    const char* error;                // empty when accepted
};

TEST(ParseHexDataTest, ReadsTwoDigitsPerByteInBothModes) {
    using M = THexDataMode;
    // Strict mode accepts blanks between tokens and a whole 0x prefix, rejects any other character
    // and an odd digit count per token, and allows at most 8 bytes. Lenient mode keeps only the
    // ASCII hex digits, so "0xFA 0x05" becomes the digits 0FA005 and the bytes 0F A0 05. Lenient
    // mode has no 8-byte limit and fails only on an odd total of digits.
    const HexDataCase cases[] = {
        // Strict: blanks between tokens, a 0x/0X prefix dropped whole, nothing else.
        {"FA05", M::hdStrict, {0xFA, 0x05}, "FA05", ""},
        {"FA 05", M::hdStrict, {0xFA, 0x05}, "FA05", ""},
        {"0xFA 0x05", M::hdStrict, {0xFA, 0x05}, "FA05", ""},
        {" \t0Xfa\n", M::hdStrict, {0xFA}, "fa", ""},
        {"0x0e0F", M::hdStrict, {0x0E, 0x0F}, "0e0F", ""},
        {"", M::hdStrict, {}, "", ""},
        {"0102030405060708", M::hdStrict, {1, 2, 3, 4, 5, 6, 7, 8}, "0102030405060708", ""},
        {"0xFAB", M::hdStrict, {}, "", "'0xFAB' has an odd number of hex digits (two per byte)"},
        {"a", M::hdStrict, {}, "", "'a' has an odd number of hex digits (two per byte)"},
        {"0xF 0xA", M::hdStrict, {}, "", "'0xF' has an odd number of hex digits (two per byte)"},
        {"G1", M::hdStrict, {}, "", "'G' is not a hex digit (in 'G1')"},
        {"FA,05", M::hdStrict, {}, "", "',' is not a hex digit (in 'FA,05')"},
        {"x0FA", M::hdStrict, {}, "", "'x' is not a hex digit (in 'x0FA')"},
        {"0x0xFA", M::hdStrict, {}, "", "'x' is not a hex digit (in '0x0xFA')"},
        {"\u0661\u0662", M::hdStrict, {}, "", "'\u0661' is not a hex digit (in '\u0661\u0662')"},
        {"0x", M::hdStrict, {}, "", "'0x' has no hex digits after 0x"},
        {"FA 0X", M::hdStrict, {}, "FA", "'0X' has no hex digits after 0x"},
        {"010203040506070809",
         M::hdStrict,
         {},
         "010203040506070809",
         "9 data bytes, at most 8 fit in a packet"},
        // Lenient, as the packet composer cleans its field: only the hex digits count.
        {"FA 05", M::hdLenient, {0xFA, 0x05}, "FA05", ""},
        {"fa:0e-zz", M::hdLenient, {0xFA, 0x0E}, "fa0e", ""},
        {"0xFA 0x05", M::hdLenient, {0x0F, 0xA0, 0x05}, "0FA005", ""},
        {"", M::hdLenient, {}, "", ""},
        {"010203040506070809", M::hdLenient, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "010203040506070809", ""},
        {"FA0", M::hdLenient, {}, "FA0", "Invalid data"},
        {"G1", M::hdLenient, {}, "1", "Invalid data"},
        {"\u0661\u0662A", M::hdLenient, {}, "A", "Invalid data"},  // only ASCII digits count
    };
    for (const auto& c : cases) {
        const THexData data = ParseHexData(QString::fromUtf8(c.text), c.mode);
        const std::string name =
            std::string(c.text) + (c.mode == M::hdStrict ? " (strict)" : " (lenient)");
        EXPECT_EQ(data.error, QString::fromUtf8(c.error)) << name;
        // Ok() must agree with an empty error text in every case.
        EXPECT_EQ(data.Ok(), data.error.isEmpty()) << name;
        EXPECT_EQ(data.bytes, c.bytes) << name;
        // After a strict refusal the digits read so far are not compared; in lenient mode they are
        // compared even on failure, as "G1" keeping "1" shows.
        if (data.Ok() || c.mode == M::hdLenient) {
            EXPECT_EQ(data.digits, QString::fromUtf8(c.digits)) << name;
        }
    }
}

}  // namespace
}  // namespace kalmor

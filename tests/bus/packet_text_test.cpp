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
        const TMonitorRow row = MonitorRow(c.packet, false, when);
        EXPECT_EQ(row.address, c.expected.address) << c.name;
        EXPECT_EQ(row.command, c.expected.command) << c.name;
        EXPECT_EQ(row.data, c.expected.data) << c.name;
        EXPECT_EQ(row.rtr, c.expected.rtr) << c.name;
        EXPECT_EQ(row.priority, c.expected.priority) << c.name;
        if (!c.expected.raw.isEmpty()) {
            EXPECT_EQ(row.raw, c.expected.raw) << c.name;
        }
        EXPECT_EQ(row.time, "04/03/2026 05:06:07:089") << c.name;
    }
    const TMonitorRow firmware =
        MonitorRow(BuildPacket(TPriority::kpLow, 0x05, false, {0x67, 0x12}), true, when);
    EXPECT_TRUE(firmware.raw.startsWith("0F FB 05 02 67 DE ")) << firmware.raw.toStdString();
}

TEST(MonitorRowTest, PollingPackets) {
    EXPECT_TRUE(IsPollingPacket(BuildPacket(TPriority::kpLow, 1, false, {0xE5})));
    EXPECT_TRUE(IsPollingPacket(BuildPacket(TPriority::kpLow, 1, false, {0xE6, 0x20})));
    EXPECT_FALSE(IsPollingPacket(BuildPacket(TPriority::kpLow, 1, false, {0xE7})));
    EXPECT_FALSE(IsPollingPacket(BuildPacket(TPriority::kpLow, 1, true, {})));
}

TEST(ParseHexBytesTest, CleansAndRejectsOddCounts) {
    using Bytes = std::vector<std::uint8_t>;
    EXPECT_EQ(ParseHexBytes("FA 05"), (Bytes{0xFA, 0x05}));
    EXPECT_EQ(ParseHexBytes("fa:0e-zz"), (Bytes{0xFA, 0x0E}));
    EXPECT_EQ(ParseHexBytes(""), Bytes{});
    EXPECT_FALSE(ParseHexBytes("FA0").has_value());
    EXPECT_FALSE(ParseHexBytes(QString::fromUtf8("\u0661\u0662A"))
                     .has_value());  // non-ASCII digits are dropped
}

}  // namespace
}  // namespace kalmor

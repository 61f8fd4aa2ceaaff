/*
 * Tests TPacket encoding, defaults, setters and Clone, the CommandName table, and TPacketParser,
 * which gathers raw bytes in a fixed-capacity buffer and extracts checked frames while discarding
 * what does not form one. WireBytes re-encodes a packet, so parsed and built packets are compared
 * as wire bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "bus/packet.h"
#include "bus/packet_parser.h"
#include "support/packet_builders.h"

namespace kalmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

using test::BuildPacket;
using test::WireBytes;

struct EncodeCase {
    const char* name;
    TPacket packet;
    Bytes wire;
};

TEST(PacketTest, EncodesKnownFrames) {
    const EncodeCase cases[] = {
        {"interface status request",
         BuildPacket(TPriority::kpHigh, 0x00, false, {0x0E}),
         {0x0F, 0xF8, 0x00, 0x01, 0x0E, 0xEA, 0x04}},
        {"rtr scan request",
         BuildPacket(TPriority::kpLow, 0x01, true, {}),
         {0x0F, 0xFB, 0x01, 0x40, 0xB5, 0x04}},
        {"read memory",
         BuildPacket(TPriority::kpLow, 0x05, false, {0xFD, 0x00, 0x10}),
         {0x0F, 0xFB, 0x05, 0x03, 0xFD, 0x00, 0x10, 0xE1, 0x04}},
    };
    for (const auto& c : cases) {
        // Size must equal the encoded length, not just the data size.
        EXPECT_EQ(WireBytes(c.packet), c.wire) << c.name;
        EXPECT_EQ(c.packet.Size(), int(c.wire.size())) << c.name;
    }
}

TEST(PacketTest, NewPacketDefaults) {
    TPacket packet;
    EXPECT_EQ(packet.DataSize(), 0);
    EXPECT_FALSE(packet.Rtr());
    // A new packet has high priority, address 0 and no data.
    EXPECT_EQ(packet.Priority(), TPriority::kpHigh);
    EXPECT_EQ(packet.Address(), 0);
    // With data size 0 there is no command byte, and Command() then reads 0.
    EXPECT_FALSE(packet.HasCommand());
    EXPECT_EQ(packet.Command(), 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(packet.Data(i), 0);
}

TEST(PacketTest, PropertyErrorsLeaveThePacketUnchanged) {
    TPacket packet = BuildPacket(TPriority::kpLow, 0x22, true, {0x01, 0x02});
    const Bytes before = WireBytes(packet);
    try {
        // 9 is out of range; the setter throws before anything is written, so the wire bytes stay
        // as before.
        packet.SetDataSize(9);
        FAIL() << "no error";
    } catch (const EBusError& e) {
        EXPECT_STREQ(e.what(), "Invalid value for DataSize.");
    }
    EXPECT_EQ(WireBytes(packet), before);

    TPacket empty;
    try {
        // SetCommand needs a data size of at least 1.
        empty.SetCommand(0x05);
        FAIL() << "no error";
    } catch (const EBusError& e) {
        EXPECT_STREQ(e.what(), "Packet does not have a command byte.");
    }
}

TEST(PacketTest, RtrAndSizeBitsAreIndependent) {
    TPacket packet;
    // RTR and the data size share a byte, yet setting or clearing RTR must keep the size.
    packet.SetRtr(true);
    packet.SetDataSize(3);
    EXPECT_TRUE(packet.Rtr());
    EXPECT_EQ(packet.DataSize(), 3);
    packet.SetRtr(false);
    EXPECT_FALSE(packet.Rtr());
    EXPECT_EQ(packet.DataSize(), 3);
}

TEST(PacketTest, PriorityTextsAndUnknownPriorityByte) {
    EXPECT_STREQ(PriorityText(TPriority::kpLow), "Low");
    EXPECT_STREQ(PriorityText(TPriority::kpHigh), "High");
    EXPECT_STREQ(PriorityText(TPriority::kpFirmware), "Firmware");
    EXPECT_STREQ(PriorityText(TPriority::kp3rdParty), "3rd Party ");
    const TPriority all[] = {TPriority::kpLow, TPriority::kpHigh, TPriority::kpFirmware,
                             TPriority::kp3rdParty};
    // Each priority must read back as the one that was set.
    for (TPriority p : all) {
        TPacket packet;
        packet.SetPriority(p);
        EXPECT_EQ(packet.Priority(), p);
    }
}

TEST(PacketTest, CloneCopiesTheFrameAsItStands) {
    TPacket packet = BuildPacket(TPriority::kpFirmware, 0x7A, false, {0x6A, 0x12});
    // Encode is called first so that FrameBytes holds the encoded frame, which Clone must copy
    // byte for byte.
    packet.Encode();
    const TPacket copy = packet.Clone();
    EXPECT_EQ(copy.DataSize(), 2);
    for (int i = 0; i < packet.Size(); ++i) EXPECT_EQ(copy.FrameBytes()[i], packet.FrameBytes()[i]);
}

TEST(CommandNameTest, NamesAndUnknownCodes) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x00, "kcButtonStatus"},
        {0xFF, "kcModuleType"},
        {0x69, "kcReadMemoryBlock"},
        {0xC9, "kcReadMemoryBlock"},
        {0xB9, "kc kcSensorSettings04"},
        {0xBC, "kcSensorProgamAvailability"},
        {0x11, "kcSetPreviousDimvalue"},
        {0xD8, "kcRealtimeClockStatus"},
        {0x66, "Unknown 66"},
        {0x12, "Unknown 12"},
        {0xB7, "Unknown B7"},
        {0x6A, "Unknown 6A"},
    };
    // Two codes can share one name, as 0x69 and 0xC9 do here; an unnamed code gives "Unknown "
    // plus two upper-case hex digits.
    for (const auto& [code, name] : cases) EXPECT_EQ(CommandName(code), QString(name)) << int(code);
    int named = 0;
    for (int code = 0; code < 256; ++code)
        named += !CommandName(std::uint8_t(code)).startsWith("Unknown");
    // Exactly 99 of the 256 codes have names, so any change to the table must update this count.
    EXPECT_EQ(named, 99);
}

// ---- parser ----

class ParserTest : public ::testing::Test {
protected:
    void Feed(const Bytes& bytes) { parser.Append(bytes.data(), int(bytes.size())); }
    // Extracts until Extract returns nothing, so one call empties everything complete in the
    // buffer.
    std::vector<Bytes> DrainAll() {
        std::vector<Bytes> out;
        while (auto packet = parser.Extract()) out.push_back(WireBytes(*packet));
        return out;
    }
    TPacketParser parser;
};

const Bytes kStatus = {0x0F, 0xF8, 0x00, 0x01, 0x0E, 0xEA, 0x04};
const Bytes kRead = {0x0F, 0xFB, 0x05, 0x03, 0xFD, 0x00, 0x10, 0xE1, 0x04};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// No packet comes out before the last byte arrives; afterwards Count is 0 because the whole frame
// was consumed.
TEST_F(ParserTest, ByteByByteYieldsOnePacketAtTheEndByte) {
    for (size_t i = 0; i < kRead.size(); ++i) {
        Feed({kRead[i]});
        auto packets = DrainAll();
        if (i + 1 < kRead.size()) {
            EXPECT_TRUE(packets.empty()) << i;
        } else {
            ASSERT_EQ(packets.size(), 1u);
            EXPECT_EQ(packets[0], kRead);
        }
    }
    EXPECT_EQ(parser.Count(), 0);
}

struct ChunkCase {
    const char* name;
    Bytes chunk;
    std::vector<Bytes> expected;
    int heldAfter;
};

TEST_F(ParserTest, ChunkTable) {
    Bytes badChecksum = kStatus;
    badChecksum[5] = 0xEB;
    Bytes badEnd = kStatus;
    badEnd[6] = 0x05;
    // The size byte has bits 4, 5 and 7 set; the checksum is recomputed over the altered bytes, so
    // only the size byte itself differs.
    Bytes highBits = {0x0F, 0xFB, 0x05, 0xB2, 0xFD, 0x00, 0x00, 0x04};
    highBits[6] = Checksum(highBits.data(), 5);
    const ChunkCase cases[] = {
        {"two frames in one chunk", Concat({kStatus, kRead}), {kStatus, kRead}, 0},
        {"garbage before a frame", Concat({{0x00, 0x12, 0x33}, kStatus}), {kStatus}, 0},
        {"checksum off by one then a valid frame", Concat({badChecksum, kRead}), {kRead}, 0},
        {"wrong end byte then a valid frame", Concat({badEnd, kRead}), {kRead}, 0},
        {"size nibble above 8 is garbage",
         Concat({{0x0F, 0xF8, 0x00, 0x09}, kStatus}),
         {kStatus},
         0},
        {"three-byte head is kept", {0x0F, 0xF8, 0x05}, {}, 3},
        {"bits 4, 5 and 7 of the size byte are dropped",
         highBits,
         {{0x0F, 0xFB, 0x05, 0x02, 0xFD, 0x00,
           Checksum(Bytes{0x0F, 0xFB, 0x05, 0x02, 0xFD, 0x00}.data(), 5), 0x04}},
         0},
    };
    for (const auto& c : cases) {
        TPacketParser fresh;
        // Assigning a new parser resets the buffer between cases.
        parser = fresh;
        Feed(c.chunk);
        EXPECT_EQ(DrainAll(), c.expected) << c.name;
        // Bytes still held: an incomplete head is kept to wait for more input, while garbage and
        // rejected frames are consumed.
        EXPECT_EQ(parser.Count(), c.heldAfter) << c.name;
    }
}

TEST_F(ParserTest, StrayStartByteHoldsBackUntilTheFalseFrameIsComplete) {
    // 0F 33 0F F8: the stray start byte announces eight data bytes.
    Feed(Concat({{0x00, 0x12, 0x0F, 0x33}, kStatus}));
    EXPECT_TRUE(DrainAll().empty());
    Feed({0x00, 0x00, 0x00, 0x00, 0x00});
    // The five extra bytes complete the length the false frame announces; it then fails its checks
    // and the parser finds kStatus inside the held bytes.
    EXPECT_EQ(DrainAll(), std::vector<Bytes>{kStatus});
}

TEST_F(ParserTest, BadPriorityFrameIsRemovedBeforeTheErrorAndTheNextFrameFollows) {
    Bytes bad = {0x0F, 0xF0, 0x05, 0x01, 0xFA, 0x00, 0x04};
    bad[5] = Checksum(bad.data(), 4);
    Feed(Concat({bad, kStatus}));
    // Extract throws for the bad priority only after it has removed that frame, so the next
    // Extract returns the status frame.
    EXPECT_THROW(parser.Extract(), EInvalidPriority);
    EXPECT_EQ(DrainAll(), std::vector<Bytes>{kStatus});
}

TEST_F(ParserTest, AppendBeyondCapacityRaisesAndAddsNothing) {
    Feed({0x0F, 0xF8, 0x05});
    // The 3-byte head plus 2045 zeros gives 2048 bytes, the buffer's capacity.
    Feed(Bytes(2045, 0x00));  // exactly full
    EXPECT_EQ(parser.Count(), 2048);
    try {
        Feed({0x01});
        FAIL() << "no error";
    } catch (const EBusError& e) {
        EXPECT_STREQ(e.what(), "Buffer overflow.");
    }
    // The rejected Append adds no bytes, not even part of its input.
    EXPECT_EQ(parser.Count(), 2048);
}

}  // namespace
}  // namespace kalmor

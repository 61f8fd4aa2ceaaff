#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bus/command_names.h"
#include "sim/sim_error.h"
#include "sim/virtual_module.h"

namespace kalmor {
namespace {

using T = TModuleType;
using Bytes = std::vector<int>;

TPacket Request(std::uint8_t address, Bytes data, TPriority priority = TPriority::kpHigh) {
    TPacket packet;
    packet.SetPriority(priority);
    packet.SetAddress(address);
    packet.SetDataSize(static_cast<int>(data.size()));
    for (size_t i = 0; i < data.size(); ++i)
        packet.SetData(static_cast<int>(i), static_cast<std::uint8_t>(data[i]));
    return packet;
}

TPacket Scan(std::uint8_t address) {
    TPacket packet = Request(address, {}, TPriority::kpLow);
    packet.SetRtr(true);
    return packet;
}

Bytes DataOf(const TPacket& packet) {
    Bytes data;
    for (int i = 0; i < packet.DataSize(); ++i) data.push_back(packet.Data(i));
    return data;
}

std::vector<Bytes> Answers(TVirtualModule& module, const TPacket& request) {
    std::vector<TPacket> replies;
    module.Handle(request, replies);
    std::vector<Bytes> data;
    for (const TPacket& reply : replies) data.push_back(DataOf(reply));
    return data;
}

// The module-type reply of every model, written out by hand from where each family reads build,
// serial number and zone: FF, the type code, then the model's own layout.
struct TypeReplyCase {
    T type;
    int build;
    int serial;
    Bytes expected;
};

const std::vector<TypeReplyCase> kTypeReplies{
    // First-generation buttons, the timer panel and the dimmers: build in bytes 5 and 6.
    {T::KXBTN8, 0x0105, 0, {0xFF, 0x01, 0, 0, 0, 0x01, 0x05}},
    {T::KXCON6, 0x0102, 0, {0xFF, 0x05, 0, 0, 0, 0x01, 0x02}},
    {T::KXTPN4, 0x0206, 0, {0xFF, 0x0B, 0, 0, 0, 0x02, 0x06}},
    {T::KXDIM1, 0x0819, 0, {0xFF, 0x07, 0, 0, 0, 0x08, 0x19}},
    {T::KXUNV1, 0x0819, 0, {0xFF, 0x14, 0, 0, 0, 0x08, 0x19}},
    // The LED dimmer reads its build from the last two bytes.
    {T::KXLDM1, 0x0101, 0, {0xFF, 0x0F, 0, 0, 0, 0x01, 0x01}},
    // Dynamic modules: serial in bytes 2 and 3, build in bytes 5 and 6.
    {T::KXBPI8, 0x0301, 0x1A01, {0xFF, 0x16, 0x1A, 0x01, 0, 0x03, 0x01}},
    {T::KXBPA6, 0x0301, 0x1A02, {0xFF, 0x17, 0x1A, 0x02, 0, 0x03, 0x01}},
    {T::KXBPA2, 0x0301, 0x1A03, {0xFF, 0x18, 0x1A, 0x03, 0, 0x03, 0x01}},
    {T::KXBPC6, 0x0301, 0x1A04, {0xFF, 0x19, 0x1A, 0x04, 0, 0x03, 0x01}},
    {T::KXVRL4, 0x0102, 0x3C01, {0xFF, 0x10, 0x3C, 0x01, 0, 0x01, 0x02}},
    {T::KXPRL4, 0x0102, 0x0102, {0xFF, 0x11, 0x01, 0x02, 0, 0x01, 0x02}},
    {T::KXAOU4, 0x1207, 0x4E01, {0xFF, 0x12, 0x4E, 0x01, 0, 0x12, 0x07}},
    // The processor id is not in the reply; it comes with the boot loader exchange.
    {T::KXRCV8, 0x0104, 0x2B01, {0xFF, 0x0A, 0x2B, 0x01, 0, 0x01, 0x04}},
    // First-generation relays: one byte per relay, then the build.
    {T::KXREL1, 0x0814, 0, {0xFF, 0x02, 0, 0x08, 0x14}},
    {T::KXREL4, 0x1025, 0, {0xFF, 0x08, 0, 0, 0, 0, 0x10, 0x25}},
    // Blinds: build in bytes 3 and 4.
    {T::KXSHT1, 0x0815, 0, {0xFF, 0x03, 0, 0x08, 0x15}},
    {T::KXSHT2, 0x0815, 0, {0xFF, 0x09, 0, 0x08, 0x15}},
    // The thermostat: its zone (memory byte 221, 3 here), then the build.
    {T::KXTMP1, 0x094A, 0, {0xFF, 0x0C, 0x03, 0x09, 0x4A}},
    // The controller: build in bytes 2 and 3.
    {T::KXCLM1, 0x0105, 0, {0xFF, 0x0E, 0x01, 0x05}},
};

TEST(VirtualModuleTest, ScanIsAnsweredWithEachModelsTypeReply) {
    std::set<T> covered;
    for (const TypeReplyCase& c : kTypeReplies) {
        SCOPED_TRACE(ModuleTypeName(c.type).toStdString());
        TVirtualModule module(c.type, 0x2C, c.build, c.serial);
        if (c.type == T::KXTMP1) module.Memory().SetBytes(221, 3);
        std::vector<TPacket> replies;
        module.Handle(Scan(0x2C), replies);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(DataOf(replies[0]), c.expected);
        EXPECT_EQ(replies[0].Address(), 0x2C);
        EXPECT_EQ(replies[0].Priority(), TPriority::kpLow);
        EXPECT_FALSE(replies[0].Rtr());
        covered.insert(c.type);
    }
    // Every model the simulator plays is in the table above.
    const std::vector<T> playable = SimPlayableTypes();
    EXPECT_EQ(covered, std::set<T>(playable.begin(), playable.end()));
}

TEST(VirtualModuleTest, AnswersOnlyScansOfItsOwnAddressAndNotWhenSilent) {
    TVirtualModule module(T::KXREL4, 0x05, 0x1025, 0);
    EXPECT_TRUE(Answers(module, Scan(0x06)).empty());
    TPacket withData = Scan(0x05);
    withData.SetDataSize(2);
    withData.SetData(0, cmd::kStatusRequest);
    withData.SetData(1, 0x01);
    EXPECT_EQ(Answers(module, withData), (std::vector<Bytes>{{0xFB, 0x01, 0, 0}}));  // not a scan
    module.SetSilent(true);
    EXPECT_TRUE(Answers(module, Scan(0x05)).empty());
    EXPECT_TRUE(Answers(module, Request(0x05, {cmd::kStatusRequest, 0x01})).empty());
}

TEST(VirtualModuleTest, TypesWithoutClassCannotBePlayed) {
    for (T type : {T::KXRES3, T::KXDIMA, T::KXTYP12, T::KXTYP18, T::KXVOID}) {
        EXPECT_EQ(FindSimModel(type), nullptr);
        EXPECT_THROW(TVirtualModule(type, 1, 0, 0), ESimError);
    }
}

// A whole-memory dump of every image size the models have.
struct DumpCase {
    T type;
    int build;
    int size;
};

TEST(VirtualModuleTest, DumpSendsTheWholeImageAsOrderedFourByteBlocks) {
    const std::vector<DumpCase> cases{
        {T::KXCON6, 0, 96},   {T::KXBTN8, 0, 128},  {T::KXDIM1, 0, 256}, {T::KXSHT2, 0x0815, 512},
        {T::KXREL4, 0, 1024}, {T::KXPRL4, 0, 1280}, {T::KXCLM1, 0, 5376}};
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.size);
        TVirtualModule module(c.type, 0x09, c.build, 0);
        ASSERT_EQ(module.Memory().Size(), c.size);
        for (int i = 0; i < c.size; ++i)
            module.Memory().SetBytes(i, static_cast<std::uint8_t>(i * 7 + i / 256));
        std::vector<TPacket> replies;
        module.Handle(Request(0x09, {cmd::kMemoryDump}, TPriority::kpLow), replies);
        ASSERT_EQ(static_cast<int>(replies.size()), c.size / 4);
        for (int block = 0; block < c.size / 4; ++block) {
            const TPacket& reply = replies[static_cast<size_t>(block)];
            const int index = block * 4;
            ASSERT_EQ(reply.DataSize(), 7);
            ASSERT_EQ(reply.Command(), cmd::kMemoryBlock);
            ASSERT_EQ(reply.Data(1) * 256 + reply.Data(2), index);
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(reply.Data(3 + i), module.Memory().Bytes(index + i));
        }
    }
}

TEST(VirtualModuleTest, ReadsSingleBytesAndBlocks) {
    TVirtualModule module(T::KXBTN8, 0x01, 0, 0);
    module.Memory().Fill(0, 127, 0x11);
    module.Memory().SetBytes(0x7E, 0xAB);
    EXPECT_EQ(Answers(module, Request(0x01, {cmd::kReadMemory, 0x00, 0x7E})),
              (std::vector<Bytes>{{0xFE, 0x00, 0x7E, 0xAB}}));
    EXPECT_EQ(Answers(module, Request(0x01, {cmd::kReadMemoryBlock, 0x00, 0x7C})),
              (std::vector<Bytes>{{0xCC, 0x00, 0x7C, 0x11, 0x11, 0xAB, 0x11}}));
    // Beyond the image there is nothing to read; a request too short to name a byte is ignored.
    EXPECT_TRUE(Answers(module, Request(0x01, {cmd::kReadMemory, 0x00, 0x80})).empty());
    EXPECT_TRUE(Answers(module, Request(0x01, {cmd::kReadMemory, 0x00})).empty());
}

TEST(VirtualModuleTest, WritesChangeMemoryAndEchoAsTheTransferEngineExpects) {
    TVirtualModule module(T::KXREL4, 0x05, 0x1025, 0);
    // A single write answers nothing; the tool reads the byte back itself.
    EXPECT_TRUE(Answers(module, Request(0x05, {cmd::kWriteMemory, 0x01, 0x02, 0x5A})).empty());
    EXPECT_EQ(module.Memory().Bytes(0x102), 0x5A);
    EXPECT_EQ(Answers(module, Request(0x05, {cmd::kReadMemory, 0x01, 0x02})),
              (std::vector<Bytes>{{0xFE, 0x01, 0x02, 0x5A}}));
    // A block write is answered with the block as stored.
    EXPECT_EQ(Answers(module, Request(0x05, {cmd::kWriteMemoryBlock, 0x02, 0x00, 1, 2, 3, 4})),
              (std::vector<Bytes>{{0xCC, 0x02, 0x00, 1, 2, 3, 4}}));
    EXPECT_EQ(module.Memory().Bytes(0x203), 4);
    // At the end of the image only the bytes inside are stored; the echo shows erased bytes beyond.
    EXPECT_EQ(Answers(module, Request(0x05, {cmd::kWriteMemoryBlock, 0x03, 0xFE, 7, 8, 9, 10})),
              (std::vector<Bytes>{{0xCC, 0x03, 0xFE, 7, 8, 0xFF, 0xFF}}));
    EXPECT_EQ(module.Memory().Bytes(1023), 8);
    // A write for another module changes nothing here.
    EXPECT_TRUE(Answers(module, Request(0x06, {cmd::kWriteMemory, 0x00, 0x00, 0x00})).empty());
    EXPECT_EQ(module.Memory().Bytes(0), 0xFF);
}

// Switching, dimming and blind commands change the live state and are answered with the
// family's status packet.
struct CommandCase {
    const char* name;
    T type;
    std::vector<Bytes> commands;  // sent in order; the answers of the last one are checked
    std::vector<Bytes> expected;
};

const std::vector<CommandCase> kCommands{
    // The first generation reports every relay's bit in byte 3.
    {"relay on", T::KXREL4, {{0x02, 0x02}}, {{0xFB, 0x02, 0, 0x02}}},
    {"second relay on", T::KXREL4, {{0x02, 0x02}, {0x02, 0x01}}, {{0xFB, 0x01, 0, 0x03}}},
    {"relay off", T::KXREL4, {{0x02, 0x03}, {0x01, 0x02}}, {{0xFB, 0x02, 0, 0x01}}},
    {"two relays at once",
     T::KXREL4,
     {{0x02, 0x05}},
     {{0xFB, 0x01, 0, 0x05}, {0xFB, 0x04, 0, 0x05}}},
    {"single relay", T::KXREL1, {{0x02, 0x01}}, {{0xFB, 0x01, 0, 0x01}}},
    {"relay status request", T::KXREL4, {{0x02, 0x08}, {0xFA, 0x08}}, {{0xFB, 0x08, 0, 0x08}}},
    // The second generation reports this relay's state (0 off, 1 on) in byte 3.
    {"programmable relay on", T::KXPRL4, {{0x02, 0x04}}, {{0xFB, 0x04, 0, 0x01}}},
    {"programmable relay off", T::KXPRL4, {{0x02, 0x04}, {0x01, 0x04}}, {{0xFB, 0x04, 0, 0x00}}},
    {"virtual relay", T::KXVRL4, {{0x02, 0x10}}, {{0xFB, 0x10, 0, 0x01}}},
    // Dimmers report the level in byte 2; the 0-10 V module with 0xB8 and the level in byte 3.
    {"dimmer", T::KXDIM1, {{0x07, 0x01, 40, 0xFF, 0xFF}}, {{0xEE, 0x01, 40}}},
    {"LED dimmer", T::KXLDM1, {{0x07, 0x01, 75, 0xFF, 0xFF}}, {{0xEE, 0x01, 75}}},
    {"level above 100", T::KXUNV1, {{0x07, 0x01, 180, 0xFF, 0xFF}}, {{0xEE, 0x01, 100}}},
    {"0-10 V channel", T::KXAOU4, {{0x07, 0x02, 40, 0, 0}}, {{0xB8, 0x02, 0, 40}}},
    {"0-10 V status", T::KXAOU4, {{0x07, 0x08, 60, 0, 0}, {0xFA, 0x08}}, {{0xB8, 0x08, 0, 60}}},
    // Blinds pack two bits per blind into byte 3: 1 up, 2 down.
    {"blind up", T::KXSHT2, {{0x05, 0x0C, 0, 0, 0}}, {{0xEC, 0x0C, 0, 0x04}}},
    {"both blinds",
     T::KXSHT2,
     {{0x05, 0x0C, 0, 0, 0}, {0x06, 0x03, 0, 0, 0}},
     {{0xEC, 0x03, 0, 0x06}}},
    {"blind halt", T::KXSHT2, {{0x06, 0x0C, 0, 0, 0}, {0x04, 0x0C}}, {{0xEC, 0x0C, 0, 0x00}}},
    {"single blind", T::KXSHT1, {{0x06, 0x03, 0, 0, 0}}, {{0xEC, 0x03, 0, 0x02}}},
    // Push buttons answer a status request with the buttons held and released.
    {"button status", T::KXBTN8, {{0xFA, 0x05}}, {{0x00, 0x00, 0x05, 0x00}}},
    // Commands of other families, and masks of no channel, change nothing.
    {"relay command to a dimmer", T::KXDIM1, {{0x02, 0x01}}, {}},
    {"blind mask not whole", T::KXSHT2, {{0x05, 0x01, 0, 0, 0}}, {}},
};

TEST(VirtualModuleTest, CommandsChangeLiveStateAndAnswerWithStatus) {
    for (const CommandCase& c : kCommands) {
        SCOPED_TRACE(c.name);
        TVirtualModule module(c.type, 0x30, 0, 0x0102);
        std::vector<Bytes> answers;
        for (const Bytes& command : c.commands) answers = Answers(module, Request(0x30, command));
        EXPECT_EQ(answers, c.expected);
    }
}

TEST(VirtualModuleTest, LiveStateFollowsTheCommands) {
    TVirtualModule relays(T::KXREL4, 0x11, 0x1025, 0);
    Answers(relays, Request(0x11, {0x02, 0x06}));
    EXPECT_TRUE(relays.RelayOn(0x02));
    EXPECT_TRUE(relays.RelayOn(0x04));
    EXPECT_FALSE(relays.RelayOn(0x01));
    TVirtualModule blinds(T::KXSHT2, 0x31, 0x0815, 0);
    Answers(blinds, Request(0x31, {0x06, 0x0C, 0, 0, 0}));
    EXPECT_EQ(blinds.BlindState(0), 0);
    EXPECT_EQ(blinds.BlindState(1), 2);
    TVirtualModule outputs(T::KXAOU4, 0x23, 0x1207, 1);
    Answers(outputs, Request(0x23, {0x07, 0x04, 33, 0, 0}));
    EXPECT_EQ(outputs.DimValue(2), 33);
    EXPECT_EQ(outputs.DimValue(0), 0);
}

class ThermostatTest : public ::testing::Test {
protected:
    ThermostatTest() {
        // Day mode, heating; set points: target 20, comfort 22, day 20; boost 3, alarms 3 and 30.
        module.Memory().SetBytes(222, 6);
        module.Memory().SetBytes(223, 60);
        module.Memory().SetBytes(224, 0);
        module.Memory().SetBytes(225, 0x20);
        module.Memory().SetBytes(226, 40);
        module.Memory().SetBytes(227, 44);
        module.Memory().SetBytes(228, 40);
        module.Memory().SetBytes(231, 6);
        module.Memory().SetBytes(233, 42);
        module.Memory().SetBytes(234, 46);
        module.Memory().SetBytes(239, 0);
        module.SetTemperature(19.5);
    }
    TVirtualModule module{T::KXTMP1, 0x40, 0x094A, 0};
};

TEST_F(ThermostatTest, AnswersTemperatureAndStatusRequests) {
    EXPECT_EQ(Answers(module, Request(0x40, {0xE5, 0x00})), (std::vector<Bytes>{{0xE6, 39}}));
    // Status byte, byte 224, outputs (heater on below the set point), temperature, set point.
    EXPECT_EQ(Answers(module, Request(0x40, {0xFA, 0x01})),
              (std::vector<Bytes>{{0xEA, 0x20, 0x00, 0x01, 39, 40}}));
    module.SetTemperature(16.5);  // more than the boost difference below the set point
    EXPECT_EQ(Answers(module, Request(0x40, {0xFA, 0x01}))[0][3], 0x03);
    module.SetTemperature(-2.5);  // below the low alarm
    EXPECT_EQ(Answers(module, Request(0x40, {0xFA, 0x01}))[0][3], 0x23);
    EXPECT_EQ(Answers(module, Request(0x40, {0xE5, 0x00})), (std::vector<Bytes>{{0xE6, 0xFB}}));
}

TEST_F(ThermostatTest, ModeAndFlagCommandsChangeTheStatusAndTheSetPoint) {
    EXPECT_EQ(Answers(module, Request(0x40, {0xDB, 0x00, 60})),
              (std::vector<Bytes>{{0xEA, 0x40, 0x00, 0x01, 39, 44}}));  // comfort: 22
    EXPECT_EQ(Answers(module, Request(0x40, {0xDF, 0xFF})),
              (std::vector<Bytes>{{0xEA, 0xC0, 0x00, 0x00, 39, 42}}));    // cooling comfort: 21
    EXPECT_EQ(Answers(module, Request(0x40, {0xE1, 0xFF}))[0][1], 0xC1);  // locked
    EXPECT_EQ(Answers(module, Request(0x40, {0xE2, 0xFF}))[0][1], 0xC0);
    EXPECT_EQ(module.Memory().Bytes(225), 0xC0);
}

TEST_F(ThermostatTest, SettingsLandInTheMemoryMap) {
    EXPECT_TRUE(Answers(module, Request(0x40, {0xE4, 1, 45})).empty());
    EXPECT_EQ(module.Memory().Bytes(227), 45);
    EXPECT_TRUE(Answers(module, Request(0x40, {0xE4, 11, 0xFB})).empty());
    EXPECT_EQ(module.Memory().Bytes(218), 0xFB);
    EXPECT_TRUE(Answers(module, Request(0x40, {0xE4, 21, 4})).empty());  // two minutes
    EXPECT_EQ(module.Memory().Bytes(216), 2);
    // The set point itself is reported at once.
    EXPECT_EQ(Answers(module, Request(0x40, {0xE4, 0, 36})),
              (std::vector<Bytes>{{0xEA, 0x20, 0x00, 0x00, 39, 36}}));
    EXPECT_TRUE(Answers(module, Request(0x40, {0xC5, 5})).empty());
    EXPECT_EQ(module.Memory().Bytes(221), 5);
    EXPECT_EQ(DataOf(module.ModuleTypeReply())[2], 5);  // the zone it now announces
}

TEST_F(ThermostatTest, ReportsItsTemperatureOnChangeOnlyWhenAskedTo) {
    EXPECT_FALSE(module.SetTemperature(21.0).has_value());
    module.Memory().SetBytes(239, 1);
    const std::optional<TPacket> report = module.SetTemperature(21.5);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(DataOf(*report), (Bytes{0xE6, 43}));
    EXPECT_FALSE(module.SetTemperature(21.5).has_value());  // no change, no report
    module.Memory().SetBytes(239, 30);                      // periodic reports instead
    EXPECT_FALSE(module.SetTemperature(22.0).has_value());
}

TEST(VirtualModuleTest, DynamicModuleTakesANewAddressWhenTypeAndSerialMatch) {
    TVirtualModule module(T::KXPRL4, 0x10, 0x0102, 0x0102);
    EXPECT_TRUE(Answers(module, Request(0x10, {0x6A, 0x11, 0x01, 0x03, 0x20, 0x01, 0x03},
                                        TPriority::kpFirmware))
                    .empty());
    EXPECT_TRUE(Answers(module, Request(0x10, {0x6A, 0x10, 0x01, 0x02, 0x20, 0x01, 0x02},
                                        TPriority::kpFirmware))
                    .empty());
    EXPECT_EQ(module.Address(), 0x10);
    std::vector<TPacket> replies;
    module.Handle(Request(0x10, {0x6A, 0x11, 0x01, 0x02, 0x20, 0x01, 0x02}, TPriority::kpFirmware),
                  replies);
    EXPECT_EQ(module.Address(), 0x20);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].Address(), 0x20);  // it announces itself from the new address
    EXPECT_EQ(DataOf(replies[0]), (Bytes{0xFF, 0x11, 0x01, 0x02, 0, 0x01, 0x02}));
    EXPECT_TRUE(Answers(module, Scan(0x10)).empty());
    EXPECT_EQ(Answers(module, Scan(0x20)).size(), 1u);
}

TEST(VirtualModuleTest, FixedAddressModuleIgnoresAddressChanges) {
    TVirtualModule module(T::KXREL4, 0x10, 0x1025, 0);
    EXPECT_TRUE(Answers(module, Request(0x10, {0x6A, 0x08, 0, 0, 0x20, 0, 0})).empty());
    EXPECT_EQ(module.Address(), 0x10);
}

TEST(VirtualModuleTest, BootloaderExchange) {
    TVirtualModule outputs(T::KXAOU4, 0x23, 0x1207, 1);
    EXPECT_EQ(Answers(outputs, Request(0x23, {0x60}, TPriority::kpFirmware)),
              (std::vector<Bytes>{{0x61, 0x12, 0x12, 0x07, 0x00, 0x00}}));
    TVirtualModule receiver(T::KXRCV8, 0x08, 0x0104, 0x2B01);
    receiver.SetProcessorId(0x4D21);
    EXPECT_EQ(Answers(receiver, Request(0x08, {0x60}, TPriority::kpFirmware)),
              (std::vector<Bytes>{{0x61, 0x0A, 0x01, 0x04, 0x4D, 0x21}}));
    // Another model's code does not start the boot loader.
    EXPECT_TRUE(Answers(receiver, Request(0x08, {0x62, 0x12, 0x01, 0x04, 0x4D, 0x21})).empty());
    EXPECT_EQ(Answers(receiver, Request(0x08, {0x62, 0x0A, 0x01, 0x04, 0x4D, 0x21})),
              (std::vector<Bytes>{{0x65}}));
    EXPECT_TRUE(receiver.InBootloader());
    // In the boot loader it answers nothing until told to leave.
    EXPECT_TRUE(Answers(receiver, Scan(0x08)).empty());
    EXPECT_TRUE(Answers(receiver, Request(0x08, {0xFD, 0, 0})).empty());
    EXPECT_TRUE(Answers(receiver, Request(0x08, {0x64})).empty());
    EXPECT_FALSE(receiver.InBootloader());
    EXPECT_EQ(Answers(receiver, Scan(0x08)).size(), 1u);
}

TEST(VirtualModuleTest, PressingAButtonSendsItsButtonStatus) {
    TVirtualModule relays(T::KXREL4, 0x11, 0x1025, 0);
    EXPECT_FALSE(relays.PressButton(2, true).has_value());  // a relay, not a button
    EXPECT_FALSE(relays.PressButton(9, true).has_value());
    const std::optional<TPacket> press = relays.PressButton(6, true);  // local button 2
    ASSERT_TRUE(press.has_value());
    EXPECT_EQ(DataOf(*press), (Bytes{0x00, 0x20, 0x00, 0x00}));
    EXPECT_EQ(press->Address(), 0x11);
    EXPECT_EQ(Answers(relays, Request(0x11, {0xFA, 0x30})),
              (std::vector<Bytes>{{0x00, 0x20, 0x10, 0x00}}));
    EXPECT_EQ(DataOf(*relays.PressButton(6, false)), (Bytes{0x00, 0x00, 0x20, 0x00}));
    TVirtualModule controller(T::KXCLM1, 0x41, 0x0105, 0);
    EXPECT_EQ(DataOf(*controller.PressButton(3, true)), (Bytes{0x00, 0x20, 0x00, 0x00}));
}

}  // namespace
}  // namespace kalmor

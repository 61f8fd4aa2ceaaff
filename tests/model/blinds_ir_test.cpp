/*
 * Tests the blind modules KXSHT1 and KXSHT2 and the infrared receiver KXRCV8. It checks what the
 * registry builds and how the blinds' actions and names map into the memory image for each
 * firmware build range. It also checks how status and type-reply packets change state, and which
 * bus packets the blind commands send. Image tests run through the InitiatorsFixture manager,
 * whose button modules at 03 and 05 act as initiators, and round-trip EncodeMemory and
 * DecodeMemory against hand-built images. Packet tests hook each channel's OnChange to a counter,
 * so every step checks both the resulting state and how many notifications it raised.
 */
#include <gtest/gtest.h>

#include "family_test_support.h"
#include "family_test_util.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/families/blinds_ir.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::Bytes;
using test::Create;
using test::FromWire;
using test::ImageBytes;
using test::MakePacket;
using test::Repeat;
using test::SubjectActions;
using test::Text;
using test::TRecordingBus;
using Strings = std::vector<std::string>;

// Returns null when channel i is not a TBlind, since the cast is a pointer dynamic_cast.
TBlind* BlindOf(const TModule& module, int i) {
    return dynamic_cast<TBlind*>(module.Channels().Items(i));
}

TEST(BlindModelTest, RegistryCreatesEachModelWithItsChannels) {
    struct Case {
        TModuleType type;
        int blinds;
        int memory;
    };
    // KXSHT1 holds one blind in a 128-byte image; KXSHT2, as created, holds two blinds in 256
    // bytes.
    for (const Case& c : {Case{TModuleType::KXSHT1, 1, 128}, Case{TModuleType::KXSHT2, 2, 256}}) {
        SCOPED_TRACE(ModuleTypeName(c.type).toStdString());
        auto module = Create<TKXSHT>(c.type);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->TypeId(), c.type);
        EXPECT_EQ(module->Caption(), ModuleTypeName(c.type));
        EXPECT_EQ(module->Memory().Size(), c.memory);
        EXPECT_FALSE(module->DynamicAddress());
        ASSERT_EQ(module->Channels().Count(), c.blinds);
        for (int i = 0; i < c.blinds; ++i) {
            const TBlind* blind = module->Blind(i);
            ASSERT_NE(blind, nullptr);
            // Each blind owns a pair of status bits: blind 1 the mask 03, blind 2 the mask 0C. The
            // status test below reads a blind's state from those two bits.
            EXPECT_EQ(blind->Mask(), 0x03 << (2 * i));
            EXPECT_EQ(blind->Index(), i + 1);
            EXPECT_EQ(blind->Name(), QStringLiteral("Blind %1").arg(i + 1));
            EXPECT_EQ(blind->ChannelType(), TChannelType::chBlind);
            EXPECT_TRUE(blind->HasActionType(TActionType::atSubject));
            EXPECT_FALSE(blind->HasActionType(TActionType::atInitiator));
            EXPECT_FALSE(blind->Local());
            EXPECT_EQ(blind->State(), TBlind::kHalt);
        }
    }
    // The receiver's eight sensors take one bit each and act only as initiators. Their names are
    // not stored in the image, which the last test here checks.
    auto receiver = Create<TKXRCV8>(TModuleType::KXRCV8);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->Memory().Size(), 128);
    EXPECT_TRUE(receiver->DynamicAddress());
    ASSERT_EQ(receiver->Channels().Count(), 8);
    for (int i = 0; i < 8; ++i) {
        const TIrSensor* sensor = receiver->Sensor(i);
        ASSERT_NE(sensor, nullptr);
        EXPECT_EQ(sensor->Mask(), 1 << i);
        EXPECT_EQ(sensor->Index(), i + 1);
        EXPECT_EQ(sensor->Name(), QStringLiteral("IR Sensor %1").arg(i + 1));
        EXPECT_EQ(sensor->ChannelType(), TChannelType::chPushButton);
        EXPECT_TRUE(sensor->HasActionType(TActionType::atInitiator));
        EXPECT_FALSE(sensor->HasActionType(TActionType::atSubject));
        EXPECT_TRUE(sensor->Local());
        EXPECT_FALSE(sensor->NameStored());
    }
}

// Button modules at 03 and 05 as initiators; the blind module under test at 10h.
class BlindFixture : public test::InitiatorsFixture {
protected:
    // Blind 1: codes 0 and 3 from two modules; blind 2 (if any): codes 2 and 1.
    void AddActions(const TModule& module) const {
        // The second argument is the action code, and it picks the group of the blind's table, so
        // codes 0 and 3 land in groups 0 and 3. Channel 0 of module 03 appears as mask 01 and
        // channel 2 as mask 04. Both have code 0, so they encode as the single entry 03 05.
        BlindOf(module, 0)->Actions().AddOrUpdate(Ch(buttons3, 0), 0);
        BlindOf(module, 0)->Actions().AddOrUpdate(Ch(buttons3, 2), 0);
        BlindOf(module, 0)->Actions().AddOrUpdate(Ch(buttons5, 1), 3);
        // KXSHT1 has one blind, so only blind 1 gets actions.
        if (module.Channels().Count() < 2) return;
        BlindOf(module, 1)->Actions().AddOrUpdate(Ch(buttons5, 5), 2);
        BlindOf(module, 1)->Actions().AddOrUpdate(Ch(buttons3, 7), 1);
    }
};

// One firmware build and the image layout expected for it. block is both the stride between the
// blinds' regions and where blind 2's region starts.
struct BlindMapCase {
    const char* what;
    TModuleType type;
    int build;
    int image;
    int block;      // 0: the build keeps nothing
    int groupSize;  // groups of the table: four of 28 bytes, else five
    int nameAt;     // in the block
    bool markers;   // bytes 223 and 239 of each block written as 5
};

TEST_F(BlindFixture, BlindMapsOfEachBuildRange) {
    // KXSHT1 uses 28-byte groups up to 1859, 22 from 1860 and 16 from 2069. KXSHT2 uses 28 up to
    // 2050 and 22 from 2053 to 2066, and stores nothing at 2051, 2052, 2067 and 2068. From 2069 it
    // grows to 512 bytes with 256-byte blocks of 40-byte groups. Four groups of 28 end exactly at
    // the name at 112. Five of 22 end at 110 and five of 16 at 80. Five of 40 end at 200, below
    // the name at 240.
    const BlindMapCase cases[] = {
        {"KXSHT1 build 0", TModuleType::KXSHT1, 0, 128, 128, 28, 112, false},
        {"KXSHT1 build 1859", TModuleType::KXSHT1, 1859, 128, 128, 28, 112, false},
        {"KXSHT1 build 1860", TModuleType::KXSHT1, 1860, 128, 128, 22, 112, false},
        {"KXSHT1 build 2068", TModuleType::KXSHT1, 2068, 128, 128, 22, 112, false},
        {"KXSHT1 build 2069", TModuleType::KXSHT1, 2069, 128, 128, 16, 112, false},
        {"KXSHT2 build 0", TModuleType::KXSHT2, 0, 256, 128, 28, 112, false},
        {"KXSHT2 build 2050", TModuleType::KXSHT2, 2050, 256, 128, 28, 112, false},
        {"KXSHT2 build 2051", TModuleType::KXSHT2, 2051, 256, 0, 0, 0, false},
        {"KXSHT2 build 2052", TModuleType::KXSHT2, 2052, 256, 0, 0, 0, false},
        {"KXSHT2 build 2053", TModuleType::KXSHT2, 2053, 256, 128, 22, 112, false},
        {"KXSHT2 build 2066", TModuleType::KXSHT2, 2066, 256, 128, 22, 112, false},
        {"KXSHT2 build 2067", TModuleType::KXSHT2, 2067, 256, 0, 0, 0, false},
        {"KXSHT2 build 2068", TModuleType::KXSHT2, 2068, 256, 0, 0, 0, false},
        {"KXSHT2 build 2069", TModuleType::KXSHT2, 2069, 512, 256, 40, 240, true},
        {"KXSHT2 build FFFF", TModuleType::KXSHT2, 0xFFFF, 512, 256, 40, 240, true},
    };
    for (const BlindMapCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case adds a fresh module at 10h with its build, and the build also decides the
        // image size checked below.
        TModule* module = Add(c.type, 0x10, c.build);
        AddActions(*module);
        module->EncodeMemory();

        const int blinds = module->Channels().Count();
        // Every byte not written below is expected to stay 0xFF.
        Bytes expected = Repeat(0xFF, c.image);
        auto put = [&expected](int at, const Bytes& bytes) {
            std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
        };
        if (c.block > 0) {
            put(0, {0x03, 0x05});
            // Blind 1's code-3 entry, module 05 with mask 02, opens group 3: byte 84 for 28-byte
            // groups, byte 120 for 40-byte groups.
            put(3 * c.groupSize, {0x05, 0x02});
            put(c.nameAt, Text("Blind 1"));
            if (blinds == 2) {
                // Blind 2's table begins at block. Its code-1 entry 03 80 opens group 1 and its
                // code-2 entry 05 20 opens group 2, at 256 + 40 and 256 + 80 from build 2069 on.
                put(c.block + 1 * c.groupSize, {0x03, 0x80});
                put(c.block + 2 * c.groupSize, {0x05, 0x20});
                put(c.block + c.nameAt, Text("Blind 2"));
            }
            if (c.markers) {
                for (int at : {223, 239, 256 + 223, 256 + 239})
                    expected[static_cast<size_t>(at)] = 5;
            }
        }
        EXPECT_EQ(module->Memory().Working(), expected);

        // Renaming first shows whether decoding restores the names from the image. Builds that
        // store nothing leave "Renamed" in place and decode to no actions at all.
        for (int i = 0; i < blinds; ++i) BlindOf(*module, i)->SetName("Renamed");
        module->DecodeMemory();
        const bool kept = c.block > 0;
        EXPECT_EQ(SubjectActions(*BlindOf(*module, 0)),
                  kept ? (Strings{"03:01 0 0 0 0", "03:04 0 0 0 0", "05:02 3 0 0 0"}) : Strings{});
        EXPECT_EQ(BlindOf(*module, 0)->Name(), kept ? "Blind 1" : "Renamed");
        if (blinds == 2) {
            EXPECT_EQ(SubjectActions(*BlindOf(*module, 1)),
                      kept ? (Strings{"03:80 1 0 0 0", "05:20 2 0 0 0"}) : Strings{});
            EXPECT_EQ(BlindOf(*module, 1)->Name(), kept ? "Blind 2" : "Renamed");
        }
        // A second encode must give the same image, so decoding kept everything the encoder
        // writes.
        if (kept) {
            module->EncodeMemory();
            EXPECT_EQ(module->Memory().Working(), expected);
        }
        EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
        // Removes this case's module before the next case adds another at 10h.
        manager.Modules().Delete(module);
    }
}

// Moving a KXSHT2 from 2068 to 2069 resizes the image to 512 bytes and refills it with 0xFF, so
// the 42 written at byte 0 is gone. The channels keep their names and actions, and the next encode
// writes them in the 2069 layout.
TEST_F(BlindFixture, KXSHT2GrowingTo2069ErasesTheImageButKeepsNamesAndActions) {
    TModule* module = Add(TModuleType::KXSHT2, 0x10, 2068);
    AddActions(*module);
    BlindOf(*module, 1)->SetName("Terrace");
    module->Memory().SetBytes(0, 0x42);

    module->SetBuild(2069);
    EXPECT_EQ(module->Memory().Size(), 512);
    EXPECT_EQ(module->Memory().Working(), Repeat(0xFF, 512));
    EXPECT_EQ(SubjectActions(*BlindOf(*module, 0)).size(), 3u);
    EXPECT_EQ(SubjectActions(*BlindOf(*module, 1)).size(), 2u);

    module->EncodeMemory();
    // The markers sit at 223 and 239 of each 256-byte block, so 479 and 495 belong to the second
    // block.
    for (int at : {223, 239, 479, 495}) EXPECT_EQ(module->Memory().Bytes(at), 5) << at;
    EXPECT_EQ(ImageBytes(*module, 240, 8), Text("Blind 1", {0xFF}));
    EXPECT_EQ(ImageBytes(*module, 496, 8), Text("Terrace", {0xFF}));
    // Blind 2's block starts at 256. Its code-1 entry 03 80 opens the second 40-byte group, and
    // the byte after the entry stays 0xFF.
    EXPECT_EQ(ImageBytes(*module, 256 + 40, 3), (Bytes{0x03, 0x80, 0xFF}));

    // Going back below 2069 shrinks the image to 256 bytes and erases it again.
    module->SetBuild(2068);
    EXPECT_EQ(module->Memory().Size(), 256);
    EXPECT_EQ(module->Memory().Working(), Repeat(0xFF, 256));
}

// At build 0 the KXSHT1 table has four groups, for codes 0 to 3, so the code-4 action has nowhere
// to go. The code-1 action still lands at byte 28 (group 1), and the manager gets one error naming
// address 10 and the blind.
TEST_F(BlindFixture, FourGroupLayoutsReportTheCodeTheyCannotStore) {
    TModule* module = Add(TModuleType::KXSHT1, 0x10, 0);
    BlindOf(*module, 0)->Actions().AddOrUpdate(Ch(buttons3, 0), 1);
    BlindOf(*module, 0)->Actions().AddOrUpdate(Ch(buttons3, 1), 4);  // Roll up/down
    module->EncodeMemory();
    // The byte after the only entry of group 1 stays 0xFF.
    EXPECT_EQ(ImageBytes(*module, 28, 3), (Bytes{0x03, 0x01, 0xFF}));
    EXPECT_EQ(ImageBytes(*module, 112, 8), Text("Blind 1", {0xFF}));
    ASSERT_EQ(manager.Errors().size(), 1);
    EXPECT_EQ(manager.Errors()[0],
              "10. KXSHT1: 1 action(s) of channel \"Blind 1\" could not be stored in the module's "
              "memory");

    // From build 1860 on the fifth group holds it.
    manager.Errors().clear();
    // Build 1860 gives five 22-byte groups, so code 4 is stored at 4 * 22 = 88 as 03 02, the mask
    // of channel 1 of module 03.
    module->SetBuild(1860);
    module->EncodeMemory();
    EXPECT_EQ(ImageBytes(*module, 4 * 22, 3), (Bytes{0x03, 0x02, 0xFF}));
    EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
}

// A KXSHT2 at 10h whose blinds count their change notifications.
class BlindStatusTest : public ::testing::Test {
protected:
    // Built directly through Create and not added to a manager. Each lambda captures this and i,
    // so each blind counts into its own slot.
    BlindStatusTest() {
        module = Create<TKXSHT>(TModuleType::KXSHT2);
        module->SetAddress(0x10);
        for (int i = 0; i < 2; ++i)
            module->Blind(i)->OnChange = [this, i](TChannel*) { ++notified[i]; };
    }
    // Wraps the data bytes in a packet for address 10h and passes it through FromWire before
    // HandlePacket.
    void Receive(const Bytes& data) { module->HandlePacket(FromWire(MakePacket(0x10, data))); }

    std::unique_ptr<TKXSHT> module;
    int notified[2] = {};
};

// Status packets carry EC, a mask in byte 1 and the states in byte 3. When the mask names exactly
// one blind, that blind takes its own bit pair: blind 2 reads 08 as 2 (down), and 24 shifted down
// by two gives 09, whose low pair is 1 (up). Pair value 3, a mask naming both blinds, a missing
// byte 3 and other commands all change nothing and notify nobody. A repeated state notifies again.
TEST_F(BlindStatusTest, StatusTakesTheBlindsTwoBitsWhenItNamesTheBlind) {
    struct Step {
        const char* what;
        Bytes data;
        int state1;
        int state2;
        int notified1;
        int notified2;
    };
    const Step steps[] = {
        {"second blind down", {0xEC, 0x0C, 0x00, 0x08}, 0, 2, 0, 1},
        {"second blind up", {0xEC, 0x0C, 0x00, 0x04}, 0, 1, 0, 2},
        {"the same state notifies again", {0xEC, 0x0C, 0x00, 0x04}, 0, 1, 0, 3},
        {"second blind halt", {0xEC, 0x0C, 0x00, 0x00}, 0, 0, 0, 4},
        {"0x24 shifted by two is 09: up", {0xEC, 0x0C, 0x00, 0x24}, 0, 1, 0, 5},
        {"first blind: its own bits only", {0xEC, 0x03, 0x00, 0x09}, 1, 1, 1, 5},
        {"bit pair 3 has no state", {0xEC, 0x0C, 0x00, 0x0C}, 1, 1, 1, 5},
        {"bit pair 3 for the first", {0xEC, 0x03, 0x00, 0x03}, 1, 1, 1, 5},
        {"both blinds' masks name neither", {0xEC, 0x0F, 0x00, 0x0A}, 1, 1, 1, 5},
        {"no status byte", {0xEC, 0x03, 0x00}, 1, 1, 1, 5},
        {"another command", {0xEE, 0x03, 0x00, 0x02}, 1, 1, 1, 5},
        {"first blind down", {0xEC, 0x03, 0x00, 0x0E}, 2, 1, 2, 5},
    };
    // States and counters accumulate over the steps, so each row depends on the rows before it.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Receive(step.data);
        EXPECT_EQ(module->Blind(0)->State(), step.state1);
        EXPECT_EQ(module->Blind(1)->State(), step.state2);
        EXPECT_EQ(notified[0], step.notified1);
        EXPECT_EQ(notified[1], step.notified2);
    }
    // State 2 counts as active and reads "Down"; 0 reads "Halt" and 3 has no text.
    EXPECT_TRUE(module->Blind(0)->IsActive());
    EXPECT_EQ(BlindStateText(module->Blind(0)->State()), "Down");
    EXPECT_EQ(BlindStateText(0), "Halt");
    EXPECT_EQ(BlindStateText(3), "");
}

// MoveBlind sends 04 plus the direction (halt 04, up 05, down 06), then the blind's mask, with
// three zero bytes for up and down only. Packets go at high priority to the module's address.
// Directions outside 0..2 throw ERangeError before anything is sent, so exactly three packets
// reach the bus.
TEST(BlindCommandTest, MoveBlindSendsTheDirectionsCommandWithTheMask) {
    TRecordingBus bus;
    auto module = Create<TKXSHT>(TModuleType::KXSHT2);
    module->SetAddress(0x12);
    module->SetBus(&bus);
    module->Blind(1)->MoveBlind(TBlind::kUp);
    module->Blind(1)->MoveBlind(TBlind::kHalt);
    module->Blind(0)->MoveBlind(TBlind::kDown);
    EXPECT_THROW(module->Blind(0)->MoveBlind(3), ERangeError);
    EXPECT_THROW(module->Blind(0)->MoveBlind(-1), ERangeError);
    const std::vector<Bytes> expected = {
        {0x05, 0x0C, 0x00, 0x00, 0x00}, {0x04, 0x0C}, {0x06, 0x03, 0x00, 0x00, 0x00}};
    ASSERT_EQ(bus.sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(test::DataOf(bus.sent[i]), expected[i]);
        EXPECT_EQ(bus.sent[i].Address(), 0x12);
        EXPECT_EQ(bus.sent[i].Priority(), TPriority::kpHigh);
    }
    EXPECT_EQ(module->Blind(1)->State(), TBlind::kHalt);
}

// A type reply FF takes the build from bytes 3 and 4, high byte first. For example, 08 15 gives
// 0815h, which is 2069, so KXSHT2 grows to 512 bytes, while 0814h keeps 256. A reply too short to
// hold both bytes resets the build from 0777h to 0, and bytes after byte 4 are ignored.
TEST(BlindTypeReplyTest, RepliesSetTheBuildFromBytesThreeAndFour) {
    struct Case {
        const char* what;
        TModuleType type;
        Bytes data;
        int build;  // expected; the module starts at 0777h
        int image;
    };
    const Case cases[] = {
        {"KXSHT1", TModuleType::KXSHT1, {0xFF, 0x03, 0x00, 0x07, 0x44}, 0x0744, 128},
        {"KXSHT2 from 2069 on", TModuleType::KXSHT2, {0xFF, 0x09, 0x00, 0x08, 0x15}, 0x0815, 512},
        {"KXSHT2 below 2069",
         TModuleType::KXSHT2,
         {0xFF, 0x09, 0x00, 0x08, 0x14, 0x99},
         0x0814,
         256},
        {"four bytes carry no build", TModuleType::KXSHT2, {0xFF, 0x09, 0x00, 0x08}, 0, 256},
        {"two bytes", TModuleType::KXSHT1, {0xFF, 0x03}, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TModule> module = Create(c.type);
        module->SetAddress(0x0B);
        module->SetBuild(0x0777);
        module->HandlePacket(FromWire(MakePacket(0x0B, c.data)));
        EXPECT_EQ(module->Build(), c.build);
        EXPECT_EQ(module->Memory().Size(), c.image);
    }
}

// An infrared receiver at 10h whose keys count their change notifications.
class InfraredTest : public ::testing::Test {
protected:
    // Same set-up as BlindStatusTest, for the receiver's eight sensors.
    InfraredTest() {
        module = Create<TKXRCV8>(TModuleType::KXRCV8);
        module->SetAddress(0x10);
        for (int i = 0; i < 8; ++i)
            module->Sensor(i)->OnChange = [this, i](TChannel*) { ++notified[i]; };
    }
    // address lets a step send a packet meant for another module.
    void Receive(const Bytes& data, std::uint8_t address = 0x10) {
        module->HandlePacket(FromWire(MakePacket(address, data)));
    }
    std::vector<int> States() const {
        std::vector<int> states;
        for (int i = 0; i < 8; ++i) states.push_back(module->Sensor(i)->State());
        return states;
    }

    std::unique_ptr<TKXRCV8> module;
    int notified[8] = {};
};

// Button status 00 carries pressed, released and long-pressed masks in bytes 1 to 3. Sensor 1
// becomes 1 and sensor 3 becomes 2, while sensor 2, already released, raises no notification. EB
// carries one held mask in byte 1: set bits become state 2 and clear bits state 0, so 81 holds
// sensors 1 and 8 and releases sensor 3. Only changes notify. An EB without byte 1, or for another
// address, is ignored.
TEST_F(InfraredTest, ReceiverStatusAndButtonStatusSetTheKeys) {
    using V = std::vector<int>;
    struct Step {
        const char* what;
        Bytes data;
        std::uint8_t address;
        V states;
        V notified;
    };
    const Step steps[] = {
        {"button status",
         {0x00, 0x01, 0x02, 0x04},
         0x10,
         {1, 0, 2, 0, 0, 0, 0, 0},
         {1, 0, 1, 0, 0, 0, 0, 0}},
        {"EB 81: keys 1 and 8 held, all others released",
         {0xEB, 0x81},
         0x10,
         {2, 0, 0, 0, 0, 0, 0, 2},
         {2, 0, 2, 0, 0, 0, 0, 1}},
        {"EB again changes nothing",
         {0xEB, 0x81, 0x00},
         0x10,
         {2, 0, 0, 0, 0, 0, 0, 2},
         {2, 0, 2, 0, 0, 0, 0, 1}},
        {"EB without its bits", {0xEB}, 0x10, {2, 0, 0, 0, 0, 0, 0, 2}, {2, 0, 2, 0, 0, 0, 0, 1}},
        {"EB for another address",
         {0xEB, 0x00},
         0x11,
         {2, 0, 0, 0, 0, 0, 0, 2},
         {2, 0, 2, 0, 0, 0, 0, 1}},
        {"EB 00 releases all",
         {0xEB, 0x00},
         0x10,
         {0, 0, 0, 0, 0, 0, 0, 0},
         {3, 0, 2, 0, 0, 0, 0, 2}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Receive(step.data, step.address);
        EXPECT_EQ(States(), step.states);
        EXPECT_EQ(V(std::begin(notified), std::end(notified)), step.notified);
    }
}

// A type reply FF takes the serial from bytes 2 and 3 and the build from bytes 5 and 6, and keeps
// the build when byte 6 is missing. Bootloader info 61 takes the build from bytes 2 and 3 and the
// processor id from bytes 4 and 5, each only when both of its bytes are there.
TEST_F(InfraredTest, TypeReplyAndBootloaderInfoTakeWhatTheyCarry) {
    TRecordingBus bus;
    module->SetBus(&bus);
    Receive({0xFF, 0x0A, 0x01, 0x04, 0x00, 0x2B, 0x01});
    EXPECT_EQ(module->Serial(), 0x0104);
    EXPECT_EQ(module->Build(), 0x2B01);
    Receive({0xFF, 0x0A, 0x02, 0x05, 0x00, 0x2B});  // no build: it stays
    EXPECT_EQ(module->Serial(), 0x0205);
    EXPECT_EQ(module->Build(), 0x2B01);

    Receive({0x61, 0x0A, 0x12, 0x07, 0x00, 0x03});
    EXPECT_EQ(module->Build(), 0x1207);
    EXPECT_EQ(module->ProcessorId(), 0x0003);
    Receive({0x61, 0x0A, 0x13, 0x08, 0x00});  // a processor id needs both bytes
    EXPECT_EQ(module->Build(), 0x1308);
    EXPECT_EQ(module->ProcessorId(), 0x0003);
    Receive({0x61, 0x0A, 0x14});
    EXPECT_EQ(module->Build(), 0x1308);

    // Every 61 packet is answered, even the one that changed nothing. The answer is 62, the same
    // byte 1, then the module's build and processor id as they stand afterwards, sent at firmware
    // priority to the module's own address.
    ASSERT_EQ(bus.sent.size(), 3u);
    EXPECT_EQ(test::DataOf(bus.sent[0]), (Bytes{0x62, 0x0A, 0x12, 0x07, 0x00, 0x03}));
    EXPECT_EQ(test::DataOf(bus.sent[1]), (Bytes{0x62, 0x0A, 0x13, 0x08, 0x00, 0x03}));
    EXPECT_EQ(test::DataOf(bus.sent[2]), (Bytes{0x62, 0x0A, 0x13, 0x08, 0x00, 0x03}));
    for (const TPacket& packet : bus.sent) {
        EXPECT_EQ(packet.Priority(), TPriority::kpFirmware);
        EXPECT_EQ(packet.Address(), 0x10);
    }
}

// Encoding leaves the receiver's 128-byte image all 0xFF, and decoding ignores its bytes, so
// sensor names live only in the model.
TEST_F(InfraredTest, TheReceiverStoresNothingInItsImage) {
    module->Sensor(2)->SetName("Remote key");
    module->EncodeMemory();
    EXPECT_EQ(module->Memory().Working(), Repeat(0xFF, 128));
    test::Patch(*module, 0, Text("Some bytes"));
    module->DecodeMemory();
    EXPECT_EQ(module->Sensor(2)->Name(), "Remote key");
    EXPECT_EQ(module->Sensor(0)->Name(), "IR Sensor 1");
}

}  // namespace
}  // namespace kalmor

/*
 * Tests the dimmer models KXDIM1, KXUNV1, KXLDM1 and KXAOU4. They cover what the registry creates,
 * how each build range lays out action tables, code-7 parameters and the channel name in the
 * 256-byte memory image, and how full tables are cut off with one error. They also cover KXAOU4
 * per-channel blocks with presets and delays, preset validation, how status packets set channel
 * values, the bytes SetDimValue sends, and how type replies set build and serial. Memory tests
 * encode, compare bytes, decode and encode again to prove a lossless round trip.
 */
#include <gtest/gtest.h>

#include "family_test_support.h"
#include "family_test_util.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/families/dimmers.h"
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

TDimmer* DimmerOf(const TModule& module, int i) {
    // The dynamic_cast yields nullptr for a channel of another class, which the tests use to check
    // each channel's class.
    return dynamic_cast<TDimmer*>(module.Channels().Items(i));
}

TVariableDimmer* VariableOf(const TModule& module, int i) {
    return dynamic_cast<TVariableDimmer*>(module.Channels().Items(i));
}

TEST(DimmerModelTest, RegistryCreatesEachModelWithItsChannels) {
    struct Case {
        TModuleType type;
        int channels;
        const char* name;  // of channel 1
        int memory;
        bool dynamic;
        bool variable;
        bool dim1Class;  // a TKXDIM1 (KXUNV1 is one too)
    };
    const Case cases[] = {
        {TModuleType::KXDIM1, 1, "Dimmer 1", 256, false, false, true},
        {TModuleType::KXUNV1, 1, "Dimmer 1", 256, false, false, true},
        {TModuleType::KXLDM1, 1, "LED Dimmer 1", 256, false, false, false},
        {TModuleType::KXAOU4, 4, "Dimmer 1", 1024, true, true, false},
    };
    for (const Case& c : cases) {
        // KXUNV1 is built as a TKXDIM1. KXAOU4 has four variable dimmers in 1024 bytes (one
        // 256-byte block per channel) and a dynamic address. Channel i always has mask 1 << i and
        // index i + 1.
        SCOPED_TRACE(ModuleTypeName(c.type).toStdString());
        std::unique_ptr<TModule> module = Create(c.type);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->TypeId(), c.type);
        EXPECT_EQ(module->Caption(), ModuleTypeName(c.type));
        EXPECT_EQ(dynamic_cast<TKXDIM1*>(module.get()) != nullptr, c.dim1Class);
        EXPECT_EQ(module->Memory().Size(), c.memory);
        EXPECT_EQ(module->DynamicAddress(), c.dynamic);
        ASSERT_EQ(module->Channels().Count(), c.channels);
        EXPECT_EQ(module->Channels().Items(0)->Name(), c.name);
        for (int i = 0; i < c.channels; ++i) {
            const TDimmer* dimmer = DimmerOf(*module, i);
            ASSERT_NE(dimmer, nullptr);
            EXPECT_EQ(VariableOf(*module, i) != nullptr, c.variable);
            EXPECT_EQ(dimmer->Mask(), 1 << i);
            EXPECT_EQ(dimmer->Index(), i + 1);
            EXPECT_EQ(dimmer->ChannelType(), TChannelType::chDimmer);
            EXPECT_TRUE(dimmer->HasActionType(TActionType::atSubject));
            EXPECT_TRUE(dimmer->HasActionType(TActionType::atInitiator));
            EXPECT_FALSE(dimmer->Local());
            EXPECT_EQ(dimmer->Value(), 0);
            EXPECT_FALSE(dimmer->IsActive());
        }
    }
    auto aou = Create<TKXAOU4>(TModuleType::KXAOU4);
    EXPECT_EQ(aou->Dimmer(3)->Name(), "Dimmer 4");
    // New KXAOU4 channels start with seven presets, the rest of the 14 slots empty (Presets(13)
    // reads 255), Setting237 off and both delays 0.
    EXPECT_EQ(aou->Dimmer(3)->FilledPresets(), (std::vector<int>{25, 50, 75, 100, 75, 50, 25}));
    EXPECT_EQ(aou->Dimmer(3)->Presets(13), 255);
    EXPECT_FALSE(aou->Dimmer(3)->Setting237());
    EXPECT_EQ(aou->Dimmer(3)->StartDelay(), 0);
    EXPECT_EQ(aou->Dimmer(3)->SwitchOffDelay(), 0);
}

// Button modules at 03 and 05 and a KXBTN8 at 21h as initiators; the module under test at 10h.
class DimmerFixture : public test::InitiatorsFixture {
protected:
    DimmerFixture() { buttons21 = Add(TModuleType::KXBTN8, 0x21); }

    TModule* buttons21;
};

// Where a one-channel dimmer's tables lie; groupSize 0: none at this build.
struct DimmerGeometry {
    // The table for action code k starts at k * groupSize. Each entry is two bytes: a module
    // address and the mask of its buttons.
    int groupSize;
    // Entries for code 7 sit here as address and mask pairs. In every geometry this equals 7 *
    // groupSize (196, 182, 168).
    int codeStart;
    // Param1 of each code-7 entry lies here, one byte per entry in entry order.
    int firstStart;
    int secondStart;  // -1: no second parameter
};

struct DimmerMapCase {
    const char* what;
    TModuleType type;
    int build;
    DimmerGeometry geometry;
    const char* name;
};

// From fields to bytes and back for every build range: grouped actions from two modules, and two
// code-7 actions with their parameters, checked byte by byte, decoded and encoded again.
TEST_F(DimmerFixture, OneChannelDimmerMapsOfEachBuildRange) {
    // Build ranges: old covers builds up to 1859, none covers 1860..2072 with no tables, and later
    // covers 2073 upwards. The LED dimmer alone has a Param2 array. The code-7 capacity is
    // (firstStart - codeStart) / 2: 14, 13 and 12.
    const DimmerGeometry old{28, 196, 224, -1};
    const DimmerGeometry none{0, 0, 0, -1};
    const DimmerGeometry later{26, 182, 208, -1};
    const DimmerGeometry led{24, 168, 192, 204};
    const DimmerMapCase cases[] = {
        {"KXDIM1 build 0", TModuleType::KXDIM1, 0, old, "Dimmer 1"},
        {"KXDIM1 build 1859", TModuleType::KXDIM1, 1859, old, "Dimmer 1"},
        {"KXDIM1 build 1860", TModuleType::KXDIM1, 1860, none, "Dimmer 1"},
        {"KXDIM1 build 2000", TModuleType::KXDIM1, 2000, none, "Dimmer 1"},
        {"KXDIM1 build 2072", TModuleType::KXDIM1, 2072, none, "Dimmer 1"},
        {"KXDIM1 build 2073", TModuleType::KXDIM1, 2073, later, "Dimmer 1"},
        {"KXDIM1 build FFFF", TModuleType::KXDIM1, 0xFFFF, later, "Dimmer 1"},
        {"KXUNV1 build 0", TModuleType::KXUNV1, 0, old, "Dimmer 1"},
        {"KXUNV1 build 2073", TModuleType::KXUNV1, 2073, later, "Dimmer 1"},
        {"KXLDM1 build 0", TModuleType::KXLDM1, 0, led, "LED Dimmer 1"},
        {"KXLDM1 build 2000", TModuleType::KXLDM1, 2000, led, "LED Dimmer 1"},
    };
    for (const DimmerMapCase& c : cases) {
        SCOPED_TRACE(c.what);
        TModule* module = Add(c.type, 0x10, c.build);
        TDimmer& dimmer = *DimmerOf(*module, 0);
        // Buttons 1 and 3 of module 03 (masks 01 and 04) share code 1, so they are stored as one
        // entry 03 05. Code 6 gives 05 02, and the two code-7 actions give 21 04 and 05 08 with
        // Param1 50 and 60.
        dimmer.Actions().AddOrUpdate(Ch(buttons3, 0), 1);
        dimmer.Actions().AddOrUpdate(Ch(buttons3, 2), 1);
        dimmer.Actions().AddOrUpdate(Ch(buttons5, 1), 6);
        TChannelAction* dimTo = dimmer.Actions().AddOrUpdate(Ch(buttons21, 2), 7);
        dimTo->SetParam1(50);
        dimTo->SetParam2(3);
        TChannelAction* second = dimmer.Actions().AddOrUpdate(Ch(buttons5, 3), 7);
        second->SetParam1(60);
        second->SetParam2(9);

        const DimmerGeometry& g = c.geometry;
        // Bytes the encoder leaves alone stay 0xFF.
        Bytes expected = Repeat(0xFF, 256);
        auto put = [&expected](int at, const Bytes& bytes) {
            std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
        };
        Strings decoded;
        if (g.groupSize > 0) {
            put(1 * g.groupSize, {0x03, 0x05});
            put(6 * g.groupSize, {0x05, 0x02});
            put(g.codeStart, {0x21, 0x04, 0x05, 0x08});
            put(g.firstStart, {50, 60});
            if (g.secondStart >= 0) put(g.secondStart, {3, 9});
            const bool two = g.secondStart >= 0;
            // Decoding splits the combined entry 03 05 back into one action per button. Param2
            // survives only where a second array exists.
            decoded = {"03:01 1 0 0 0", "03:04 1 0 0 0", "05:02 6 0 0 0",
                       two ? "21:04 7 50 3 0" : "21:04 7 50 0 0",
                       two ? "05:08 7 60 9 0" : "05:08 7 60 0 0"};
        }
        // The name lies at offset 240 in every build, even where there are no tables.
        put(240, Text(c.name));
        module->EncodeMemory();
        EXPECT_EQ(module->Memory().Working(), expected);

        // The rename proves that decoding reads the name back from memory. In the builds without
        // tables, decoding leaves no actions and no error is reported.
        dimmer.SetName("Renamed");
        module->DecodeMemory();
        EXPECT_EQ(SubjectActions(dimmer), decoded);
        EXPECT_EQ(dimmer.Name(), c.name);
        module->EncodeMemory();
        EXPECT_EQ(module->Memory().Working(), expected);
        EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
        manager.Modules().Delete(module);
    }
}

TEST_F(DimmerFixture, LedDimmerCode7ReadsBackWithBothParametersAndItsText) {
    TModule* module = Add(TModuleType::KXLDM1, 0x10);
    TChannelAction* action = DimmerOf(*module, 0)->Actions().AddOrUpdate(Ch(buttons21, 2), 7);
    action->SetParam1(50);
    action->SetParam2(3);
    module->EncodeMemory();
    // Code-7 entry 0 lies at 168/169, its Param1 at 192 and its Param2 at 204.
    EXPECT_EQ(module->Memory().Bytes(168), 0x21);
    EXPECT_EQ(module->Memory().Bytes(169), 0x04);
    EXPECT_EQ(module->Memory().Bytes(192), 50);
    EXPECT_EQ(module->Memory().Bytes(204), 3);

    DimmerOf(*module, 0)->Actions().Clear();
    module->DecodeMemory();
    ASSERT_EQ(DimmerOf(*module, 0)->Actions().Count(), 1);
    const TChannelAction* read = DimmerOf(*module, 0)->Actions().Items(0);
    EXPECT_EQ(read->Initiator(), Ch(buttons21, 2));
    EXPECT_EQ(read->Code(), 7);
    EXPECT_EQ(read->Param1(), 50);
    EXPECT_EQ(read->Param2(), 3);
    EXPECT_EQ(read->Text(), "8. Dim to 50 percent over 3s");
}

// Sixteen more button modules at 40h..4Fh for tables filled to their capacity.
class DimmerCapacityTest : public DimmerFixture {
protected:
    // Button(n) lies on module 40h + n / 8 with mask 1 << (n % 8): n = 13 gives 41h, mask 20h.
    DimmerCapacityTest() { AddSixteenButtonModules(0x40); }
    // The n-th button of the modules at 40h.. (eight per module).
    TChannel* Button(int n) const { return ButtonFrom(0x40, n); }
};

TEST_F(DimmerCapacityTest, Code7TablesHoldWhatTheirReadersReadWithTheirParameters) {
    struct Case {
        const char* what;
        TModuleType type;
        int build;
        DimmerGeometry geometry;
        int capacity;
    };
    const Case cases[] = {
        {"KXDIM1 build 0", TModuleType::KXDIM1, 0, {28, 196, 224, -1}, 14},
        {"KXDIM1 build 2073", TModuleType::KXDIM1, 2073, {26, 182, 208, -1}, 13},
        {"KXLDM1", TModuleType::KXLDM1, 0, {24, 168, 192, 204}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TModule* module = Add(c.type, 0x10, c.build);
        TDimmer& dimmer = *DimmerOf(*module, 0);
        // A grouped action beside them, so the last group is not empty.
        dimmer.Actions().AddOrUpdate(Ch(buttons3, 0), 6);
        // capacity + 1 code-7 actions are added, so exactly one does not fit. They carry Param1 n
        // + 1 and Param2 100 + n.
        for (int n = 0; n <= c.capacity; ++n) {
            TChannelAction* action = dimmer.Actions().AddOrUpdate(Button(n), 7);
            action->SetParam1(n + 1);
            action->SetParam2(100 + n);
        }
        module->EncodeMemory();
        const DimmerGeometry& g = c.geometry;
        const TModuleMemory& memory = module->Memory();
        for (int n = 0; n < c.capacity; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(memory.Bytes(g.codeStart + 2 * n), 0x40 + n / 8);
            EXPECT_EQ(memory.Bytes(g.codeStart + 2 * n + 1), 1 << (n % 8));
            EXPECT_EQ(memory.Bytes(g.firstStart + n), n + 1);
            if (g.secondStart >= 0) {
                EXPECT_EQ(memory.Bytes(g.secondStart + n), 100 + n);
            }
        }
        EXPECT_EQ(ImageBytes(*module, 6 * g.groupSize, 3), (Bytes{0x03, 0x01, 0xFF}));
        // Behind the last parameter array nothing but erased bytes up to the name.
        const int arraysEnd = (g.secondStart >= 0 ? g.secondStart : g.firstStart) + c.capacity;
        EXPECT_EQ(ImageBytes(*module, arraysEnd, 240 - arraysEnd), Repeat(0xFF, 240 - arraysEnd));
        // The overflow reports one error naming the count and the channel. It is cleared so the
        // decode that follows can be checked for errors of its own.
        ASSERT_EQ(manager.Errors().size(), 1);
        EXPECT_EQ(manager.Errors()[0],
                  QStringLiteral("10. %1: 1 action(s) of channel \"%2\" could not be stored in the "
                                 "module's memory")
                      .arg(ModuleTypeName(c.type), dimmer.Name()));
        manager.Errors().clear();

        module->DecodeMemory();
        const Strings read = SubjectActions(dimmer);
        // The grouped action plus capacity code-7 actions come back. The last one, n = capacity -
        // 1, reads for the old geometry (14) as 41:20 with Param1 14 and, without a second array,
        // Param2 0.
        ASSERT_EQ(static_cast<int>(read.size()), c.capacity + 1);
        EXPECT_EQ(read.back(), QStringLiteral("%1:%2 7 %3 %4 0")
                                   .arg(0x40 + (c.capacity - 1) / 8, 2, 16)
                                   .arg(1 << ((c.capacity - 1) % 8), 2, 16, QLatin1Char('0'))
                                   .arg(c.capacity)
                                   .arg(g.secondStart >= 0 ? 100 + c.capacity - 1 : 0)
                                   .toUpper()
                                   .toStdString());
        EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
        manager.Modules().Delete(module);
    }
}

// KXAOU4 channel 3 (block 200h) with presets, delays, Setting237 and actions; the other channels
// keep their defaults.
TEST_F(DimmerFixture, OutputControllerBlocksHoldTableSettingsAndName) {
    TModule* module = Add(TModuleType::KXAOU4, 0x10);
    // Channel index 2 is the third dimmer, so its block starts at 512.
    TVariableDimmer& dimmer = *VariableOf(*module, 2);
    dimmer.SetFilledPresets({10, 20});
    dimmer.SetSetting237(true);
    dimmer.SetStartDelay(85);
    dimmer.SetSwitchOffDelay(170);
    TChannelAction* multiStep = dimmer.Actions().AddOrUpdate(Ch(buttons3, 0), 33);
    multiStep->SetParam1(1);
    multiStep->SetParam2(2);
    multiStep->SetParam3(3);
    dimmer.Actions().AddOrUpdate(Ch(buttons5, 1), 6);
    module->EncodeMemory();

    // A block holds the action table from byte 0 in 6-byte entries (address, mask, code,
    // Param1..Param3). The settings start at 222: 14 preset slots, then byte 236, then Setting237
    // at 237 and the start and switch-off delays at 238 and 239. The name follows at 240.
    auto block = [](const Bytes& table, const Bytes& settings, const std::string& name) {
        Bytes bytes = Repeat(0xFF, 256);
        std::copy(table.begin(), table.end(), bytes.begin());
        std::copy(settings.begin(), settings.end(), bytes.begin() + 222);
        const Bytes text = Text(name);
        std::copy(text.begin(), text.end(), bytes.begin() + 240);
        return bytes;
    };
    const Bytes defaults = {25,   50,   75,   100,  75,   50,   25,   0xFF, 0xFF,
                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    const Bytes edited = {10,   20,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 85,   170};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Bytes expected =
            i == 2 ? block({0x03, 0x01, 33, 1, 2, 3, 0x05, 0x02, 6, 0, 0, 0}, edited, "Dimmer 3")
                   : block({}, defaults, "Dimmer " + std::to_string(i + 1));
        EXPECT_EQ(ImageBytes(*module, 256 * i, 256), expected);
    }

    // The model is changed on purpose, so the checks below can show that decoding restored every
    // value from memory.
    dimmer.SetFilledPresets({1, 2, 3});
    dimmer.SetSetting237(false);
    dimmer.SetStartDelay(0);
    dimmer.SetSwitchOffDelay(0);
    // Any non-zero byte at 237 decodes as set, and encoding writes it back as 0x01.
    module->Memory().SetBytes(512 + 237, 0x05);  // any non-zero byte reads as set
    module->DecodeMemory();
    EXPECT_EQ(dimmer.FilledPresets(), (std::vector<int>{10, 20}));
    // Only 10 and 20 were stored, so slot 2 reads empty (255).
    EXPECT_EQ(dimmer.Presets(2), 255);
    EXPECT_TRUE(dimmer.Setting237());
    EXPECT_EQ(dimmer.StartDelay(), 85);
    EXPECT_EQ(dimmer.SwitchOffDelay(), 170);
    EXPECT_EQ(SubjectActions(dimmer), (Strings{"03:01 33 1 2 3", "05:02 6 0 0 0"}));
    EXPECT_EQ(dimmer.Actions().Items(0)->Text(), "34. Multi step dimmer");
    EXPECT_FALSE(VariableOf(*module, 1)->Setting237());
    module->EncodeMemory();
    EXPECT_EQ(module->Memory().Bytes(512 + 237), 0x01);
    EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
}

TEST_F(DimmerCapacityTest, OutputControllerTableStopsAt37EntriesBeforeThePresets) {
    TModule* module = Add(TModuleType::KXAOU4, 0x10);
    TVariableDimmer& dimmer = *VariableOf(*module, 1);
    dimmer.SetFilledPresets({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    dimmer.SetSetting237(true);
    dimmer.SetStartDelay(0x55);
    dimmer.SetSwitchOffDelay(0xAA);
    // The table fills bytes 0..221 of the block, which makes 222 / 6 = 37 entries. The 38th action
    // is refused.
    for (int n = 0; n < 38; ++n) dimmer.Actions().AddOrUpdate(Button(n), 40);
    module->EncodeMemory();

    // Entry 37 (n = 36) is module 40h + 36 / 8 = 44h, mask 1 << 4 = 10h, at 256 + 36 * 6 = 256 +
    // 216.
    EXPECT_EQ(ImageBytes(*module, 256 + 216, 6),
              (Bytes{0x44, 0x10, 40, 0, 0, 0}));  // entry 37 is button 36 (44h, fifth)
    EXPECT_EQ(ImageBytes(*module, 256 + 222, 18),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xFF, 0x01, 0x55, 0xAA}));
    EXPECT_EQ(ImageBytes(*module, 256 + 240, 9), Text("Dimmer 2", {0xFF}));
    // The blocks of the other channels start with erased bytes, since they hold no actions.
    EXPECT_EQ(ImageBytes(*module, 0, 6), Repeat(0xFF, 6));
    EXPECT_EQ(ImageBytes(*module, 512, 6), Repeat(0xFF, 6));
    ASSERT_EQ(manager.Errors().size(), 1);
    EXPECT_EQ(manager.Errors()[0],
              "10. KXAOU4 (0000): 1 action(s) of channel \"Dimmer 2\" could not be stored in the "
              "module's memory");
    manager.Errors().clear();

    module->DecodeMemory();
    EXPECT_EQ(static_cast<int>(SubjectActions(dimmer).size()), 37);
    EXPECT_EQ(dimmer.Presets(13), 14);
    EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
}

TEST(DimmerPresetTest, FilledPresetsEndAtTheFirstEmptySlotAndRefuseWhatDoesNotFit) {
    auto module = Create<TKXAOU4>(TModuleType::KXAOU4);
    TVariableDimmer& dimmer = *module->Dimmer(0);
    // Writing 255 empties slot 3. FilledPresets stops at the first empty slot, so only 25, 50, 75
    // remain even though slot 4 keeps 75.
    dimmer.SetPresets(3, 255);
    EXPECT_EQ(dimmer.FilledPresets(), (std::vector<int>{25, 50, 75}));
    EXPECT_EQ(dimmer.Presets(4), 75);  // slots behind an empty one keep their values

    dimmer.SetFilledPresets({});
    EXPECT_EQ(dimmer.FilledPresets(), std::vector<int>{});
    dimmer.SetFilledPresets({100});
    const std::vector<int> fifteen(15, 10);
    // Refused: more than the 14 slots, 255 inside the list (it marks an empty slot), negative
    // values, index 14, values above 255, and delays outside 0..255.
    EXPECT_THROW(dimmer.SetFilledPresets(fifteen), ERangeError);
    EXPECT_THROW(dimmer.SetFilledPresets({10, 255}), ERangeError);
    EXPECT_THROW(dimmer.SetFilledPresets({-1}), ERangeError);
    EXPECT_THROW(dimmer.SetPresets(14, 10), ERangeError);
    EXPECT_THROW(dimmer.SetPresets(0, 256), ERangeError);
    EXPECT_THROW(dimmer.SetStartDelay(256), ERangeError);
    EXPECT_THROW(dimmer.SetSwitchOffDelay(-1), ERangeError);
    // The refused calls changed nothing: the presets are still {100}, and slot 1 after it is
    // empty.
    EXPECT_EQ(dimmer.FilledPresets(), std::vector<int>{100});
    EXPECT_EQ(dimmer.Presets(1), 255);
}

// A dimmer module at 10h whose channels count their change notifications.
class DimmerStatusTest : public test::ChannelStatusFixture<4> {
protected:
    // The fixture's Use(type) puts a module of that type at 10h, Receive feeds it a status packet,
    // and notified[i] counts channel i's change notifications.
    int Value(int i) const { return DimmerOf(*module, i)->Value(); }
};

struct DimmerStatusStep {
    const char* what;
    Bytes data;
    int values[4];    // afterwards (only the module's channels are looked at)
    // Counts accumulate over the steps rather than resetting.
    int notified[4];  // so far
};

TEST_F(DimmerStatusTest, PlainDimmerTakesByteTwoOfEveryDimmerStatus) {
    const DimmerStatusStep steps[] = {
        {"EE", {0xEE, 0x01, 40}, {40}, {1}},
        {"EE for another mask", {0xEE, 0x08, 55, 99}, {55}, {2}},
        {"the same value notifies again", {0xEE, 0x00, 55}, {55}, {3}},
        {"no value byte", {0xEE, 0x01}, {55}, {3}},
        {"variable dimmer status", {0xB8, 0x01, 0, 70}, {55}, {3}},
        {"another command", {0xFB, 0x01, 0, 0}, {55}, {3}},
        {"zero", {0xEE, 0x01, 0}, {0}, {4}},
    };
    for (TModuleType type : {TModuleType::KXDIM1, TModuleType::KXUNV1, TModuleType::KXLDM1}) {
        SCOPED_TRACE(ModuleTypeName(type).toStdString());
        // The count is reset by hand because the same counter serves each module type in turn.
        notified[0] = 0;
        Use(type);
        for (const DimmerStatusStep& step : steps) {
            SCOPED_TRACE(step.what);
            Receive(step.data);
            EXPECT_EQ(Value(0), step.values[0]);
            EXPECT_EQ(notified[0], step.notified[0]);
            // A channel counts as active exactly when its value is non-zero.
            EXPECT_EQ(DimmerOf(*module, 0)->IsActive(), step.values[0] != 0);
        }
    }
}

TEST_F(DimmerStatusTest, OutputControllerTakesByteThreeOfReportsNamingTheChannel) {
    Use(TModuleType::KXAOU4);
    const DimmerStatusStep steps[] = {
        {"B8 for channel 3", {0xB8, 0x04, 0, 60}, {0, 0, 60, 0}, {0, 0, 1, 0}},
        {"EE goes through the same override", {0xEE, 0x02, 33, 70}, {0, 70, 60, 0}, {0, 1, 1, 0}},
        {"EE without byte 3", {0xEE, 0x01, 33}, {0, 70, 60, 0}, {0, 1, 1, 0}},
        {"two channels' bits name none", {0xB8, 0x06, 0, 80}, {0, 70, 60, 0}, {0, 1, 1, 0}},
        {"B8 without byte 3", {0xB8, 0x08, 0}, {0, 70, 60, 0}, {0, 1, 1, 0}},
        {"B8 for channel 4", {0xB8, 0x08, 0, 100}, {0, 70, 60, 100}, {0, 1, 1, 1}},
        {"the same value notifies again", {0xB8, 0x08, 9, 100}, {0, 70, 60, 100}, {0, 1, 1, 2}},
    };
    for (const DimmerStatusStep& step : steps) {
        SCOPED_TRACE(step.what);
        Receive(step.data);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Value(i), step.values[i]) << i;
            EXPECT_EQ(notified[i], step.notified[i]) << i;
        }
    }
}

TEST(DimmerCommandTest, SetDimValueSendsTheMaskAndTheFillerOfTheChannelKind) {
    TRecordingBus bus;
    auto dim = Create(TModuleType::KXDIM1);
    dim->SetAddress(0x12);
    dim->SetBus(&bus);
    auto aou = Create(TModuleType::KXAOU4);
    aou->SetAddress(0x13);
    aou->SetBus(&bus);

    // The command is 07, the channel mask, the value (40 = 28h) and two filler bytes. A plain
    // dimmer sends FF FF and a variable dimmer 00 00, even when called through TDimmer.
    DimmerOf(*dim, 0)->SetDimValue(40);
    VariableOf(*aou, 1)->SetDimValue(40);
    DimmerOf(*aou, 3)->SetDimValue(255);  // through the base: still the variable dimmer's bytes
    // Values outside 0..255 throw before anything is sent, so only three packets reach the bus.
    EXPECT_THROW(DimmerOf(*dim, 0)->SetDimValue(256), ERangeError);
    EXPECT_THROW(DimmerOf(*dim, 0)->SetDimValue(-1), ERangeError);

    ASSERT_EQ(bus.sent.size(), 3u);
    EXPECT_EQ(test::DataOf(bus.sent[0]), (Bytes{0x07, 0x01, 0x28, 0xFF, 0xFF}));
    EXPECT_EQ(bus.sent[0].Address(), 0x12);
    EXPECT_EQ(test::DataOf(bus.sent[1]), (Bytes{0x07, 0x02, 0x28, 0x00, 0x00}));
    EXPECT_EQ(bus.sent[1].Address(), 0x13);
    EXPECT_EQ(test::DataOf(bus.sent[2]), (Bytes{0x07, 0x08, 0xFF, 0x00, 0x00}));
    for (const TPacket& packet : bus.sent) EXPECT_EQ(packet.Priority(), TPriority::kpHigh);
    // Sending does not change the model's value, which only a status report from the module sets.
    EXPECT_EQ(DimmerOf(*dim, 0)->Value(), 0);  // the module's report sets it
    EXPECT_EQ(DimValueText(40), "40%");
}

TEST(DimmerTypeReplyTest, RepliesSetBuildAndSerialFromTheBytesTheyCarry) {
    struct Case {
        const char* what;
        TModuleType type;
        Bytes data;
        int build;   // expected; the module starts at 0777h
        int serial;  // expected; the module starts at 0555h
    };
    const Case cases[] = {
        {"KXDIM1", TModuleType::KXDIM1, {0xFF, 0x07, 0, 0, 0, 0x08, 0x19}, 0x0819, 0x0555},
        {"KXDIM1, six bytes", TModuleType::KXDIM1, {0xFF, 0x07, 0, 0, 0, 0x08}, 0x0777, 0x0555},
        {"KXUNV1", TModuleType::KXUNV1, {0xFF, 0x14, 0, 0, 0, 0x08, 0x19}, 0x0819, 0x0555},
        {"KXLDM1, seven bytes",
         TModuleType::KXLDM1,
         {0xFF, 0x0F, 0, 0, 0, 0x08, 0x20},
         0x0820,
         0x0555},
        {"KXLDM1, four bytes", TModuleType::KXLDM1, {0xFF, 0x0F, 0x12, 0x34}, 0x1234, 0x0555},
        {"KXLDM1, three bytes", TModuleType::KXLDM1, {0xFF, 0x0F, 0x34}, 0x0F34, 0x0555},
        {"KXLDM1, two bytes", TModuleType::KXLDM1, {0xFF, 0x0F}, 0x0777, 0x0555},
        {"KXLDM1, the command alone", TModuleType::KXLDM1, {0xFF}, 0x0777, 0x0555},
        {"KXAOU4", TModuleType::KXAOU4, {0xFF, 0x12, 0x01, 0x02, 0, 0x12, 0x07}, 0x1207, 0x0102},
        {"KXAOU4 without build",
         TModuleType::KXAOU4,
         {0xFF, 0x12, 0x01, 0x02, 0, 0x12},
         0x0777,
         0x0102},
        {"KXAOU4 without serial", TModuleType::KXAOU4, {0xFF, 0x12, 0x01}, 0x0777, 0x0555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TModule> module = test::AfterTypeReply(c.type, c.data);
        EXPECT_EQ(module->Build(), c.build);
        EXPECT_EQ(module->Serial(), c.serial);
    }
}

TEST(DimmerTypeReplyTest, TheManagerCreatesTheModelsFromTheirReplies) {
    TKalmor manager;
    TRecordingBus bus;
    manager.SetBus(&bus);
    // Type byte 14h yields a KXUNV1, built as a TKXDIM1, and 12h yields a KXAOU4. The KXAOU4's
    // full caption combines its address 11h and the serial 0102h from its reply.
    bus.Receive(FromWire(MakePacket(0x10, {0xFF, 0x14, 0, 0, 0, 0x08, 0x19})));
    bus.Receive(FromWire(MakePacket(0x11, {0xFF, 0x12, 0x01, 0x02, 0, 0x12, 0x07})));
    ASSERT_EQ(manager.Modules().Count(), 2);
    const TModule* unv = manager.Modules().Items(0);
    EXPECT_NE(dynamic_cast<const TKXDIM1*>(unv), nullptr);
    EXPECT_EQ(unv->TypeId(), TModuleType::KXUNV1);
    EXPECT_EQ(unv->Build(), 0x0819);
    const TModule* aou = manager.Modules().Items(1);
    EXPECT_NE(dynamic_cast<const TKXAOU4*>(aou), nullptr);
    EXPECT_EQ(aou->FullCaption(), "11. KXAOU4 (0102)");
    EXPECT_EQ(aou->Build(), 0x1207);
}

}  // namespace
}  // namespace kalmor

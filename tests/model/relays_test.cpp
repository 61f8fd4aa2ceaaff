/*
 * Tests of the relay models: which channels the registry gives each model, how relay action tables
 * are laid out in module memory at each build range and how much they hold, how a KXREL4's action
 * codes convert when its build crosses 4133, how type replies set build and serial, how status
 * frames change relay states, and which commands switching sends. Most tests use fixtures that put
 * button modules at 03 and 05 and a relay module at 10h under one manager. Each table case deletes
 * its module at the end, so the next case can add one at 10h again.
 */
#include <gtest/gtest.h>

#include "family_test_support.h"
#include "family_test_util.h"
#include "model/channel_action.h"
#include "model/families/buttons.h"
#include "model/families/relays.h"
#include "model/families/relays_v2.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::Bytes;
using test::Concat;
using test::Create;
using test::FromWire;
using test::ImageBytes;
using test::MakePacket;
using test::Repeat;
using test::SubjectActions;
using test::Text;
using test::TRecordingBus;
using Strings = std::vector<std::string>;

// Relays come first in the channel list and local buttons after them; the cast gives null for a
// channel that is no TRelay, and callers either assert on that or dereference it.
TRelay* RelayOf(const TModule& module, int i) {
    return dynamic_cast<TRelay*>(module.Channels().Items(i));
}

// Memory is one block per relay: 1 × 128 for KXREL1, 4 × 256 for KXREL4 and 5 × 256 = 1280 for the
// two second-generation models, which have no local buttons and a dynamic address.
TEST(RelayModelTest, RegistryCreatesEachModelWithItsChannels) {
    struct Case {
        TModuleType type;
        int relays;
        int localButtons;
        int memory;
        bool dynamic;
    };
    const Case cases[] = {
        {TModuleType::KXREL1, 1, 1, 128, false},
        {TModuleType::KXREL4, 4, 4, 1024, false},
        {TModuleType::KXVRL4, 5, 0, 1280, true},
        {TModuleType::KXPRL4, 5, 0, 1280, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ModuleTypeName(c.type).toStdString());
        std::unique_ptr<TModule> module = Create(c.type);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->TypeId(), c.type);
        // Exactly one of the two base classes must match, so a model never derives from both
        // generations.
        EXPECT_EQ(dynamic_cast<TKXREL*>(module.get()) != nullptr, !c.dynamic);
        EXPECT_EQ(dynamic_cast<TKXREL_V2*>(module.get()) != nullptr, c.dynamic);
        EXPECT_EQ(module->Memory().Size(), c.memory);
        EXPECT_EQ(module->DynamicAddress(), c.dynamic);
        ASSERT_EQ(module->Channels().Count(), c.relays + c.localButtons);
        for (int i = 0; i < c.relays; ++i) {
            const TRelay* relay = RelayOf(*module, i);
            ASSERT_NE(relay, nullptr);
            // Relays take the low bits, 1 << i, so relay 3 has mask 0x04; local buttons start at
            // 0x10, so button 4 has 0x80.
            EXPECT_EQ(relay->Mask(), 1 << i);
            EXPECT_EQ(relay->Index(), i + 1);
            // The fifth relay of the second generation keeps its name through the defaults.
            EXPECT_EQ(relay->Name(), i == 4 ? QStringLiteral("Virtual Relay")
                                            : QStringLiteral("Relay %1").arg(i + 1));
            EXPECT_EQ(relay->ChannelType(), TChannelType::chRelay);
            EXPECT_TRUE(relay->HasActionType(TActionType::atSubject));
            EXPECT_TRUE(relay->HasActionType(TActionType::atInitiator));
            EXPECT_FALSE(relay->Local());
            EXPECT_TRUE(relay->NameStored());
            EXPECT_EQ(relay->State(), TRelayState::rsOff);
            EXPECT_EQ(relay->Style(), TRelayStyle::rtNormalOpen);
        }
        for (int i = 0; i < c.localButtons; ++i) {
            auto* button = dynamic_cast<TPushButton*>(module->Channels().Items(c.relays + i));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->Mask(), 0x10 << i);
            EXPECT_EQ(button->Index(), i + 1);
            EXPECT_EQ(button->Name(), QStringLiteral("Local button %1").arg(i + 1));
            EXPECT_TRUE(button->Local());
            EXPECT_FALSE(button->NameStored());
            EXPECT_TRUE(button->HasActionType(TActionType::atInitiator));
            EXPECT_FALSE(button->HasActionType(TActionType::atSubject));
        }
    }
}

// Button modules at 03 and 05 (the latter second generation) as initiators, and the relay module
// under test at 10h.
class RelayFixture : public test::InitiatorsFixture {
protected:
    // Gives the second-generation button module a serial of its own.
    RelayFixture() { buttons5->SetSerial(0x0105); }
};

// Expected memory of the relay maps, laid out from the tables of the relay models.
struct Geometry {
    // Bytes per relay in the memory map; relay i's block starts at i × block.
    int block;
    int nameAt;
    int markerAt;  // -1: none
    int styleAt;   // -1: none
};
// 8 groups of 14 bytes end at 112, where the KXREL1 name starts.
constexpr Geometry kRel1{128, 112, -1, -1};
constexpr Geometry kRel4{256, 240, 239, -1};
constexpr Geometry kV2{256, 240, -1, 234};

// The block is all 0xFF except the table at its start, the marker byte 5 and the style byte where
// the geometry has them, and the name. The name is copied without a terminator, so "Relay 1" is
// followed by the block's 0xFF.
Bytes Block(const Geometry& g, const Bytes& table, const std::string& name,
            std::uint8_t style = 0xFF) {
    Bytes block = Repeat(0xFF, g.block);
    std::copy(table.begin(), table.end(), block.begin());
    if (g.markerAt >= 0) block[static_cast<size_t>(g.markerAt)] = 5;
    if (g.styleAt >= 0) block[static_cast<size_t>(g.styleAt)] = style;
    std::copy(name.begin(), name.end(), block.begin() + g.nameAt);
    return block;
}

// Eight groups of groupSize bytes, each group's pairs then 0xFF.
Bytes Grouped(int groupSize, const std::vector<Bytes>& groups) {
    Bytes table;
    for (int k = 0; k < 8; ++k) {
        Bytes group =
            k < static_cast<int>(groups.size()) ? groups[static_cast<size_t>(k)] : Bytes{};
        group.resize(static_cast<size_t>(groupSize), 0xFF);
        table.insert(table.end(), group.begin(), group.end());
    }
    return table;
}

// None: builds whose map holds no action table, so only the name and marker are written. SixByte:
// one entry per action of address, mask, code and three params.
enum class Table { None, Grouped, SixByte };

struct LayoutCase {
    const char* what;
    TModuleType type;
    int build;
    int relay;             // 0-based relay that gets the actions
    std::uint8_t ownMask;  // a channel of the module itself that initiates one of them
    Table table;
    int groupSize;  // grouped tables
    const Geometry* geometry;
    TRelayStyle style;
};

// From fields to bytes and back: actions from two button modules and from the module itself,
// encoded at each build range, checked byte by byte, decoded again and encoded to the same bytes.
TEST_F(RelayFixture, ActionTablesOfEachBuildRange) {
    // Each build range is tried at the builds on both sides of its edges, e.g. KXREL1 1846
    // grouped, 1847 and 2067 none, 2068 grouped with 12-byte groups.
    const TRelayStyle open = TRelayStyle::rtNormalOpen;
    const LayoutCase cases[] = {
        {"KXREL1 build 0", TModuleType::KXREL1, 0, 0, 0x10, Table::Grouped, 14, &kRel1, open},
        {"KXREL1 build 1846", TModuleType::KXREL1, 1846, 0, 0x10, Table::Grouped, 14, &kRel1, open},
        {"KXREL1 build 1847", TModuleType::KXREL1, 1847, 0, 0x10, Table::None, 0, &kRel1, open},
        {"KXREL1 build 1900", TModuleType::KXREL1, 1900, 0, 0x10, Table::None, 0, &kRel1, open},
        {"KXREL1 build 2067", TModuleType::KXREL1, 2067, 0, 0x10, Table::None, 0, &kRel1, open},
        {"KXREL1 build 2068", TModuleType::KXREL1, 2068, 0, 0x10, Table::Grouped, 12, &kRel1, open},
        {"KXREL4 build 0", TModuleType::KXREL4, 0, 1, 0x10, Table::Grouped, 30, &kRel4, open},
        {"KXREL4 build 2066", TModuleType::KXREL4, 2066, 3, 0x80, Table::Grouped, 30, &kRel4, open},
        {"KXREL4 build 2067", TModuleType::KXREL4, 2067, 1, 0x10, Table::None, 0, &kRel4, open},
        {"KXREL4 build 2069", TModuleType::KXREL4, 2069, 1, 0x10, Table::None, 0, &kRel4, open},
        {"KXREL4 build 2070", TModuleType::KXREL4, 2070, 1, 0x10, Table::None, 0, &kRel4, open},
        {"KXREL4 build 2071", TModuleType::KXREL4, 2071, 1, 0x10, Table::Grouped, 28, &kRel4, open},
        {"KXREL4 build 4132", TModuleType::KXREL4, 4132, 2, 0x40, Table::Grouped, 28, &kRel4, open},
        {"KXREL4 build 4133", TModuleType::KXREL4, 4133, 1, 0x10, Table::SixByte, 0, &kRel4, open},
        {"KXREL4 build FFFF", TModuleType::KXREL4, 0xFFFF, 3, 0x20, Table::SixByte, 0, &kRel4,
         open},
        {"KXVRL4 virtual relay", TModuleType::KXVRL4, 0, 4, 0x01, Table::SixByte, 0, &kV2,
         TRelayStyle::rtNormalClosed},
        {"KXPRL4 relay 1", TModuleType::KXPRL4, 0x1234, 0, 0x10, Table::SixByte, 0, &kV2, open},
        {"KXPRL4 closed", TModuleType::KXPRL4, 0, 3, 0x10, Table::SixByte, 0, &kV2,
         TRelayStyle::rtNormalClosed},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        TModule* module = Add(c.type, 0x10, c.build);
        TRelay& relay = *RelayOf(*module, c.relay);
        relay.SetStyle(c.style);
        // Params 7, 8 and 9 on the first action survive only in six-byte tables; grouped tables
        // decode them as 0.
        TChannelAction* first = relay.Actions().AddOrUpdate(Ch(buttons3, 0), 1);
        first->SetParam1(7);
        first->SetParam2(8);
        first->SetParam3(9);
        relay.Actions().AddOrUpdate(Ch(buttons3, 2), 1);
        relay.Actions().AddOrUpdate(Ch(buttons5, 1), 2);
        // The module's own initiator, found by mask: a local button on first-generation models,
        // relay 1 (mask 0x01) on the KXVRL4, which has no local buttons.
        relay.Actions().AddOrUpdate(
            module->Channels().FindChannel(c.ownMask, TActionType::atInitiator), 3);
        module->EncodeMemory();

        Bytes table;
        Strings decoded;
        // Own channel as the decoder prints it, e.g. ownMask 0x80 gives "10:80".
        const std::string own =
            QStringLiteral("10:%1").arg(c.ownMask, 2, 16, QLatin1Char('0')).toUpper().toStdString();
        if (c.table == Table::Grouped) {
            // Both code-1 actions from 03 merge into one pair 03 05 (0x01 | 0x04), yet they decode
            // again as two actions 03:01 and 03:04. Group 0 stays empty because no action has code
            // 0.
            table = Grouped(c.groupSize, {{}, {0x03, 0x05}, {0x05, 0x02}, {0x10, c.ownMask}});
            decoded = {"03:01 1 0 0 0", "03:04 1 0 0 0", "05:02 2 0 0 0", own + " 3 0 0 0"};
        } else if (c.table == Table::SixByte) {
            table = {0x03, 0x01, 1, 7, 8, 9, 0x03, 0x04,      1, 0, 0, 0,
                     0x05, 0x02, 2, 0, 0, 0, 0x10, c.ownMask, 3, 0, 0, 0};
            decoded = {"03:01 1 7 8 9", "03:04 1 0 0 0", "05:02 2 0 0 0", own + " 3 0 0 0"};
        }
        Bytes expected;
        // Number of relay blocks, e.g. 1024 / 256 = 4 on a KXREL4; only the relay under test gets
        // the table.
        const int relays = module->Memory().Size() / c.geometry->block;
        for (int i = 0; i < relays; ++i) {
            const QString name = RelayOf(*module, i)->Name();
            // Closed is written as 0x00 and open as 0xFF; geometries without a style byte ignore
            // it.
            const std::uint8_t style =
                RelayOf(*module, i)->Style() == TRelayStyle::rtNormalClosed ? 0x00 : 0xFF;
            const Bytes block =
                Block(*c.geometry, i == c.relay ? table : Bytes{}, name.toStdString(), style);
            expected.insert(expected.end(), block.begin(), block.end());
        }
        EXPECT_EQ(module->Memory().Working(), expected);

        // Name and style are changed before decoding, so the checks below prove that decoding
        // restores them from memory.
        const QString name = relay.Name();
        relay.SetName("Renamed");
        // Style is read only where the map holds it.
        if (c.geometry->styleAt >= 0)
            relay.SetStyle(c.style == open ? TRelayStyle::rtNormalClosed : open);
        module->DecodeMemory();
        EXPECT_EQ(SubjectActions(relay), decoded);
        EXPECT_EQ(relay.Name(), name);
        EXPECT_EQ(relay.Style(), c.style);
        // Encoding again must give the same bytes, so encoding and decoding lose nothing.
        module->EncodeMemory();
        EXPECT_EQ(module->Memory().Working(), expected);
        // No error is expected, since four actions fit every table.
        EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
        manager.Modules().Delete(module);
    }
}

// Relay 3's style byte sits at 2 × 256 + 234 = 746. Any byte but 0xFF reads as closed, and
// encoding writes closed back as 0x00, so 0x01 and 0xFE come back as 0x00.
TEST(RelayMemoryTest, StyleByteOfTheSecondGeneration) {
    struct Case {
        std::uint8_t byte;
        TRelayStyle style;
        std::uint8_t back;
    };
    const Case cases[] = {
        {0xFF, TRelayStyle::rtNormalOpen, 0xFF},
        {0x00, TRelayStyle::rtNormalClosed, 0x00},
        {0x01, TRelayStyle::rtNormalClosed, 0x00},
        {0xFE, TRelayStyle::rtNormalClosed, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        auto module = Create<TKXREL_V2>(TModuleType::KXVRL4);
        // Encoding first lays down a full image, so a single byte can be set in it.
        module->EncodeMemory();
        module->Memory().SetBytes(2 * 256 + 234, c.byte);
        module->DecodeMemory();
        EXPECT_EQ(module->Relay(2)->Style(), c.style);
        // Relay 2 reads its own block, which still holds 0xFF.
        EXPECT_EQ(module->Relay(1)->Style(), TRelayStyle::rtNormalOpen);
        module->EncodeMemory();
        EXPECT_EQ(module->Memory().Bytes(2 * 256 + 234), c.back);
    }
}

// Sixteen more button modules at 20h..2Fh, for tables filled to their capacity.
class RelayCapacityTest : public RelayFixture {
protected:
    // 16 modules of eight buttons each give 128 initiators.
    RelayCapacityTest() { AddSixteenButtonModules(0x20); }
    // The n-th button of the modules at 20h.. (eight per module).
    TChannel* Button(int n) const { return ButtonFrom(0x20, n); }
};

// One action more than the capacity is added, so exactly one cannot be stored. Entry n sits at 256
// + 6n and holds module 0x20 + n / 8, mask 1 << n % 8 and code 1; n = 9 gives 21 02 01.
TEST_F(RelayCapacityTest, SixByteTablesHoldWhatTheModuleReads) {
    struct Case {
        const char* what;
        TModuleType type;
        int build;
        int capacity;    // entries stored and read back
        int afterTable;  // first byte of the block behind the table
        Bytes tail;      // the block's bytes from afterTable to the name
    };
    const Case cases[] = {
        {"KXREL4 from 4133: 38 entries", TModuleType::KXREL4, 4133, 38, 228,
         Concat({Repeat(0xFF, 11), {0x05}})},
        {"second generation: 39 entries", TModuleType::KXPRL4, 0, 39, 234, Repeat(0x00, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TModule* module = Add(c.type, 0x10, c.build);
        TRelay& relay = *RelayOf(*module, 1);
        relay.SetStyle(TRelayStyle::rtNormalClosed);  // its byte is 00 on the second generation
        for (int n = 0; n <= c.capacity; ++n) relay.Actions().AddOrUpdate(Button(n), 1);
        module->EncodeMemory();

        const int block = 256;
        for (int n = 0; n < c.capacity; ++n)
            ASSERT_EQ(ImageBytes(*module, block + 6 * n, 3),
                      (Bytes{static_cast<std::uint8_t>(0x20 + n / 8),
                             static_cast<std::uint8_t>(1 << (n % 8)), 1}))
                << n;
        EXPECT_EQ(ImageBytes(*module, block + c.afterTable, static_cast<int>(c.tail.size())),
                  c.tail);
        EXPECT_EQ(ImageBytes(*module, block + 240, 8), Text("Relay 2", {0xFF}));
        // The neighbours' blocks are untouched.
        EXPECT_EQ(ImageBytes(*module, 0, 228), Repeat(0xFF, 228));
        EXPECT_EQ(ImageBytes(*module, 2 * block, 228), Repeat(0xFF, 228));
        // The single error names the module as address, then type; dynamic-address models add "
        // (0000)".
        ASSERT_EQ(manager.Errors().size(), 1);
        EXPECT_EQ(manager.Errors()[0],
                  QStringLiteral("10. %1: 1 action(s) of channel \"Relay 2\" could not be stored "
                                 "in the module's memory")
                      .arg(module->DynamicAddress() ? ModuleTypeName(c.type) + " (0000)"
                                                    : ModuleTypeName(c.type)));

        module->DecodeMemory();
        // Only what was stored reads back; the action that did not fit is gone.
        EXPECT_EQ(static_cast<int>(SubjectActions(relay).size()), c.capacity);
        EXPECT_EQ(relay.Style(), TRelayStyle::rtNormalClosed);
        manager.Errors().clear();
        manager.Modules().Delete(module);
    }
}

// A grouped table stores one pair per module in each group, so a group holds groupSize / 2
// modules: 15 at build 2066 and 14 at build 2071.
TEST_F(RelayCapacityTest, GroupedTablesHoldHalfTheirGroupSizeInModules) {
    struct Case {
        const char* what;
        int build;
        int groupSize;
    };
    const Case cases[] = {{"build 2066", 2066, 30}, {"build 2071", 2071, 28}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TModule* module = Add(TModuleType::KXREL4, 0x10, c.build);
        TRelay& relay = *RelayOf(*module, 0);
        const int pairs = c.groupSize / 2;
        // Code 7 from one button of each of pairs + 1 modules.
        for (int m = 0; m <= pairs; ++m) relay.Actions().AddOrUpdate(Button(8 * m), 7);
        module->EncodeMemory();
        Bytes group;
        for (int m = 0; m < pairs; ++m)
            group.insert(group.end(), {static_cast<std::uint8_t>(0x20 + m), 0x01});
        // Group 7 starts at 7 × groupSize: bytes 210 to 239 at build 2066, bytes 196 to 223 at
        // build 2071.
        EXPECT_EQ(ImageBytes(*module, 7 * c.groupSize, c.groupSize), group);
        // At build 2066 the last pair of the last group takes the byte otherwise written as 5.
        EXPECT_EQ(module->Memory().Bytes(239), c.groupSize == 30 ? 0x01 : 0x05);
        EXPECT_EQ(ImageBytes(*module, 240, 8), Text("Relay 1", {0xFF}));
        // The module past the group's pairs is reported as one error.
        EXPECT_EQ(manager.Errors().size(), 1);

        module->DecodeMemory();
        EXPECT_EQ(static_cast<int>(SubjectActions(relay).size()), pairs);
        manager.Errors().clear();
        manager.Modules().Delete(module);
    }
}

// A KXREL4 whose relay 1 is the subject of an action from button 03:1 and the initiator of an
// action on the relay of a KXREL1; only the first is the KXREL4's to convert.
TEST_F(RelayFixture, KXREL4ConvertsItsRelaysCodesWhenTheBuildCrosses4133) {
    struct Case {
        int from;
        int to;
        int before;
        int after;
    };
    const Case cases[] = {
        {4132, 4133, 0, 1}, {4132, 4133, 1, 5},  {4132, 4133, 2, 9},  {4132, 4133, 3, 0},
        {4132, 4133, 6, 0}, {4132, 4133, 7, 0},  {0, 0xFFFF, 1, 5},   {4133, 4132, 0, 3},
        {4133, 4132, 1, 0}, {4133, 4132, 4, 0},  {4133, 4132, 5, 1},  {4133, 4132, 8, 1},
        {4133, 4132, 9, 2}, {4133, 4132, 12, 2}, {4133, 4132, 13, 3}, {4133, 4132, 39, 3},
        {0x1100, 0, 6, 1},  {4133, 5000, 5, 5},  {0, 4132, 6, 6},     {4132, 4132, 1, 1},
    };
    // The KXREL1 at 11h is shared by all cases; its action has the KXREL4's relay as initiator, so
    // its code is the KXREL1's and must not change.
    TModule* other = Add(TModuleType::KXREL1, 0x11);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " code " << c.before);
        TModule* module = Add(TModuleType::KXREL4, 0x10, c.from);
        TChannel* relay = Ch(module, 0);
        TChannelAction* own = relay->Actions().AddOrUpdate(Ch(buttons3, 0), c.before);
        TChannelAction* foreign = Ch(other, 0)->Actions().AddOrUpdate(relay, c.before);
        module->SetBuild(c.to);
        EXPECT_EQ(module->Build(), c.to);
        EXPECT_EQ(own->Code(), c.after);
        EXPECT_EQ(foreign->Code(), c.before);
        // Memory size does not depend on the build.
        EXPECT_EQ(module->Memory().Size(), 1024);
        manager.Modules().Delete(module);
    }
}

TEST_F(RelayFixture, KXREL4TypeRepliesConvertToo) {
    TModule* module = Add(TModuleType::KXREL4, 0x10, 4132);
    TChannelAction* action = Ch(module, 2)->Actions().AddOrUpdate(Ch(buttons3, 1), 1);
    // Bytes 0x10 0x25 give build 0x1025 = 4133, so the reply alone carries the module across the
    // edge, and code 1 becomes 5. Action text starts with code + 1.
    module->HandlePacket(FromWire(MakePacket(0x10, {0xFF, 0x08, 0x0F, 0, 0, 0, 0x10, 0x25})));
    EXPECT_EQ(module->Build(), 4133);
    EXPECT_EQ(action->Code(), 5);
    EXPECT_EQ(action->Text(), "6. On");
    // A reply too short to carry a build gives the default build, back in the old list.
    module->HandlePacket(FromWire(MakePacket(0x10, {0xFF, 0x08, 0x0F, 0, 0})));
    EXPECT_EQ(module->Build(), 0);
    EXPECT_EQ(action->Code(), 1);
    EXPECT_EQ(action->Text(), "2. On");
}

// On first-generation models the build comes from the reply's last two bytes, big-endian, and a
// reply too short for them sets build 0; serial stays as it was. Second-generation replies carry
// the serial after the type, and a missing build or serial keeps the value the module had.
TEST(RelayTypeReplyTest, RepliesSetBuildAndSerialFromTheBytesTheyCarry) {
    struct Case {
        const char* what;
        TModuleType type;
        Bytes data;
        int build;   // expected; the module starts at 0777h
        int serial;  // expected; the module starts at 0555h
    };
    const Case cases[] = {
        {"KXREL1, five bytes", TModuleType::KXREL1, {0xFF, 0x02, 0x00, 0x10, 0x25}, 0x1025, 0x0555},
        {"KXREL1, four bytes", TModuleType::KXREL1, {0xFF, 0x02, 0x00, 0x10}, 0, 0x0555},
        {"KXREL4, eight bytes",
         TModuleType::KXREL4,
         {0xFF, 0x08, 0x0F, 0, 0, 0, 0x08, 0x17},
         0x0817,
         0x0555},
        {"KXREL4, seven bytes", TModuleType::KXREL4, {0xFF, 0x08, 0x0F, 0, 0, 0, 0x08}, 0, 0x0555},
        {"KXREL4, five bytes", TModuleType::KXREL4, {0xFF, 0x08, 0x0F, 0, 0}, 0, 0x0555},
        {"KXPRL4", TModuleType::KXPRL4, {0xFF, 0x11, 0x01, 0x02, 0x00, 0x10, 0x25}, 0x1025, 0x0102},
        {"KXVRL4 without build", TModuleType::KXVRL4, {0xFF, 0x10, 0x01, 0x02}, 0x0777, 0x0102},
        {"KXVRL4 without serial", TModuleType::KXVRL4, {0xFF, 0x10, 0x01}, 0x0777, 0x0555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TModule> module = test::AfterTypeReply(c.type, c.data);
        EXPECT_EQ(module->Build(), c.build);
        EXPECT_EQ(module->Serial(), c.serial);
    }
}

// Replies from unknown addresses create modules, and the second byte picks the model: 0x08 gives a
// TKXREL4 and 0x11 a TKXPRL4 here.
TEST(RelayTypeReplyTest, TheManagerCreatesTheModelsFromTheirReplies) {
    TKalmor manager;
    TRecordingBus bus;
    manager.SetBus(&bus);
    bus.Receive(FromWire(MakePacket(0x10, {0xFF, 0x08, 0x0F, 0, 0, 0, 0x10, 0x25})));
    bus.Receive(FromWire(MakePacket(0x20, {0xFF, 0x11, 0x01, 0x02, 0x00, 0x10, 0x26})));
    ASSERT_EQ(manager.Modules().Count(), 2);
    const TModule* rel4 = manager.Modules().Items(0);
    EXPECT_NE(dynamic_cast<const TKXREL4*>(rel4), nullptr);
    EXPECT_EQ(rel4->Build(), 0x1025);
    const TModule* prl4 = manager.Modules().Items(1);
    EXPECT_NE(dynamic_cast<const TKXPRL4*>(prl4), nullptr);
    EXPECT_EQ(prl4->Serial(), 0x0102);
    EXPECT_EQ(prl4->Build(), 0x1026);
    // Found again by its serial from another address.
    bus.Receive(FromWire(MakePacket(0x21, {0xFF, 0x11, 0x01, 0x02, 0x00, 0x10, 0x27})));
    EXPECT_EQ(manager.Modules().Count(), 2);
    EXPECT_EQ(prl4->Address(), 0x21);
    EXPECT_EQ(prl4->Build(), 0x1027);
}

// A relay module at 10h whose relays count their change notifications.
class RelayStatusTest : public test::ChannelStatusFixture<8> {
protected:
    // The fixture counts each channel's change notifications in notified[i] for eight channels,
    // relays first.
    TRelayState State(int i) const { return RelayOf(*module, i)->State(); }
};

struct StatusStep {
    const char* what;
    Bytes data;
    TRelayState relay2;  // afterwards
    int notified1;       // relay 1's notifications so far
    int notified2;       // relay 2's
};

constexpr TRelayState kOn = TRelayState::rsOn;
constexpr TRelayState kOff = TRelayState::rsOff;
constexpr TRelayState kSpecial = TRelayState::rsSpecial;

// A status frame FB, relay mask, 00, state byte notifies the addressed relay whenever the frame
// matches it, even when the state is unchanged. The relay's own bit (0x02) means on, and with 0x20
// also set it means special; 0x20 alone leaves the relay off. Frames without a state byte, frames
// for a local button's mask and other commands change nothing.
TEST_F(RelayStatusTest, FirstGenerationReadsTheRelaysBitsAndNotifiesEveryMatch) {
    Use(TModuleType::KXREL4);
    const StatusStep steps[] = {
        {"on with its special bit", {0xFB, 0x02, 0x00, 0x22}, kSpecial, 0, 1},
        {"on", {0xFB, 0x02, 0x00, 0x02}, kOn, 0, 2},
        {"on again", {0xFB, 0x02, 0x00, 0x02}, kOn, 0, 3},
        {"off", {0xFB, 0x02, 0x00, 0x00}, kOff, 0, 4},
        {"special bit without the relay's bit", {0xFB, 0x02, 0x00, 0x20}, kOff, 0, 5},
        {"other relays' bits", {0xFB, 0x02, 0x00, 0xFD}, kOff, 0, 6},
        {"all bits", {0xFB, 0x02, 0x00, 0xFF}, kSpecial, 0, 7},
        {"for relay 1", {0xFB, 0x01, 0x00, 0x03}, kSpecial, 1, 7},
        {"no state byte", {0xFB, 0x02, 0x00}, kSpecial, 1, 7},
        {"no relay byte", {0xFB}, kSpecial, 1, 7},
        {"a local button's bit", {0xFB, 0x20, 0x00, 0x20}, kSpecial, 1, 7},
        {"another command", {0xFA, 0x02, 0x00, 0x00}, kSpecial, 1, 7},
    };
    for (const StatusStep& step : steps) {
        SCOPED_TRACE(step.what);
        Receive(step.data);
        EXPECT_EQ(State(1), step.relay2);
        EXPECT_EQ(notified[0], step.notified1);
        EXPECT_EQ(notified[1], step.notified2);
        // Relay 1 is switched on by the one frame that addresses it, with bit 0x01 set.
        EXPECT_EQ(State(0), step.notified1 > 0 ? kOn : kOff);
    }
    for (int i = 4; i < 8; ++i) EXPECT_EQ(notified[i], 0) << "local button " << i - 3;
    // Relay 2 is left in the special state and reports itself active.
    EXPECT_TRUE(RelayOf(*module, 1)->IsActive());
}

// Only the low two bits of the state byte count: 0 is off, 1 is on, and 2 or 3 keep the state. So
// 0x05 gives on, 0x22 keeps on and 0xFC gives off.
TEST_F(RelayStatusTest, SecondGenerationReadsAStateCodeAndNotifiesEveryMatch) {
    Use(TModuleType::KXPRL4);
    const StatusStep steps[] = {
        {"code 1: on", {0xFB, 0x02, 0x00, 0x01}, kOn, 0, 1},
        {"code 2 keeps the state", {0xFB, 0x02, 0x00, 0x02}, kOn, 0, 2},
        {"code 3 keeps the state", {0xFB, 0x02, 0x00, 0x03}, kOn, 0, 3},
        {"code 0: off", {0xFB, 0x02, 0x00, 0x00}, kOff, 0, 4},
        {"only the low two bits count", {0xFB, 0x02, 0x00, 0x05}, kOn, 0, 5},
        {"bits of the first generation", {0xFB, 0x02, 0x00, 0x22}, kOn, 0, 6},
        {"high bits, code 0", {0xFB, 0x02, 0x00, 0xFC}, kOff, 0, 7},
        {"for relay 1", {0xFB, 0x01, 0x00, 0x01}, kOff, 1, 7},
        {"no state byte", {0xFB, 0x02, 0x00}, kOff, 1, 7},
    };
    for (const StatusStep& step : steps) {
        SCOPED_TRACE(step.what);
        Receive(step.data);
        EXPECT_EQ(State(1), step.relay2);
        EXPECT_EQ(notified[0], step.notified1);
        EXPECT_EQ(notified[1], step.notified2);
    }
    EXPECT_EQ(State(0), kOn);
    EXPECT_FALSE(RelayOf(*module, 1)->IsActive());
}

// Switching on sends 02 and switching off sends 01, each followed by the relay's mask (0x04 for
// relay 3) at high priority. SetRelayState sends the same frames and sends nothing for special.
// The relay's state stays off, because only the module's status frames set it.
TEST(RelayCommandTest, SwitchingSendsTheRelaysMaskAndLeavesTheStateToTheModule) {
    TRecordingBus bus;
    auto module = Create<TKXREL>(TModuleType::KXREL4);
    module->SetAddress(0x12);
    module->SetBus(&bus);
    TRelay& relay = *module->Relay(2);
    relay.SwitchRelay(true);
    relay.SwitchRelay(false);
    relay.SetRelayState(TRelayState::rsOn);
    relay.SetRelayState(TRelayState::rsOff);
    relay.SetRelayState(TRelayState::rsSpecial);  // nothing to send for it
    const std::vector<Bytes> expected = {{0x02, 0x04}, {0x01, 0x04}, {0x02, 0x04}, {0x01, 0x04}};
    ASSERT_EQ(bus.sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(test::DataOf(bus.sent[i]), expected[i]);
        EXPECT_EQ(bus.sent[i].Address(), 0x12);
        EXPECT_EQ(bus.sent[i].Priority(), TPriority::kpHigh);
    }
    EXPECT_EQ(relay.State(), TRelayState::rsOff);
    EXPECT_EQ(RelayStateText(TRelayState::rsSpecial), "Special");
}

}  // namespace
}  // namespace kalmor

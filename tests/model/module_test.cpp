/*
 * Tests of TModule's base behaviour through the TTestModule helper. They cover creation through
 * the per-type class registry and the memory size a build chooses. Captions are checked, as is
 * sending either through a directly attached bus or through the bus of the TKalmor manager that
 * owns the module. Other tests cover dispatch of incoming packets to channels or to the module,
 * address changes, the bootloader exchange, and the encode and decode error paths. Failures are
 * reported in the manager's Errors, or in LastError when there is no manager. A failed encode
 * keeps the previous image.
 */
#include <gtest/gtest.h>

#include "bus/bus_error.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::MakePacket;
using test::ModuleClass;
using test::NewTestModule;
using test::ScopedModuleClass;
using test::TRecordingBus;
using test::TTestModule;
using Bytes = std::vector<std::uint8_t>;

// The message of any std::exception is returned, so tests can compare exact texts. Other thrown
// types are not caught here.
std::string MessageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// These types have no registered class, so the factory returns nullptr instead of a module.
TEST(ModuleFactoryTest, TypesWithoutClassCreateNothing) {
    for (TModuleType type : {TModuleType::KXRES3, TModuleType::KXDIMA, TModuleType::KXTYP12,
                             TModuleType::KXTYP18, TModuleType::KXVOID}) {
        EXPECT_FALSE(HasModuleClass(type));
        EXPECT_EQ(CreateModuleOfType(type), nullptr);
    }
}

TEST(ModuleFactoryTest, CreatedModulesCarryTheirTypeAndRegistryDefaults) {
    for (int i = 0; i < kModuleTypeCount; ++i) {
        const TModuleType type = *ModuleTypeFromOrdinal(i);
        // The scope registers an empty class for this type only until the end of the iteration, so
        // every type can be created here.
        ScopedModuleClass scope(type, ModuleClass{});
        std::unique_ptr<TModule> module = CreateModuleOfType(type);
        ASSERT_NE(module, nullptr);
        SCOPED_TRACE(ModuleTypeValueName(type).toStdString());
        EXPECT_EQ(module->TypeId(), type);
        EXPECT_EQ(module->Address(), 0);
        EXPECT_EQ(module->Build(), 0);
        EXPECT_EQ(module->Caption(), ModuleTypeName(type));
        EXPECT_EQ(module->Memory().Size(), ModuleMemorySize(type, 0));
        EXPECT_EQ(module->DynamicAddress(), ModuleTypeDynamic(type));
        EXPECT_EQ(module->Kalmor(), nullptr);
        EXPECT_TRUE(module->IntelligentTransfer());
        EXPECT_EQ(module->TransferSpeed(), TTransferSpeed::tsBulk);
    }
    EXPECT_FALSE(HasModuleClass(TModuleType::KXRES3));  // the scope gave the table back
}

TEST(ModuleFactoryTest, InitRunsTheSubclassStepsInOrder) {
    // Init runs CreateChannels, then AddChannels with the image size, then LoadDefaults, in that
    // order. Channels are numbered from 1.
    auto module = NewTestModule(TModuleType::KXREL4, {std::nullopt, std::nullopt, test::Relays()});
    EXPECT_EQ(module->steps, (std::vector<std::string>{"CreateChannels", "AddChannels size 1024",
                                                       "LoadDefaults"}));
    ASSERT_EQ(module->Channels().Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(module->Channel(i)->Index(), i + 1);
        EXPECT_EQ(module->Channel(i)->resets, 1);  // LoadDefaults reset every channel
    }
}

// On KXSHT2, build 0x0814 keeps the 256-byte size, so byte 3 survives. Build 0x0815 needs 512
// bytes, and resizing erases the image to 0xFF.
TEST(ModuleTest, SetBuildResizesOnlyWhenTheSizeChanges) {
    auto module = NewTestModule(TModuleType::KXSHT2, {});
    EXPECT_EQ(module->Memory().Size(), 256);
    module->Memory().SetBytes(3, 0x33);
    module->SetBuild(0x0814);
    EXPECT_EQ(module->Memory().Bytes(3), 0x33);
    module->SetBuild(0x0815);
    EXPECT_EQ(module->Memory().Size(), 512);
    EXPECT_EQ(module->Memory().Bytes(3), 0xFF);
    EXPECT_EQ(module->Build(), 0x0815);
}

// FullCaption is the address as two uppercase hex digits, ". ", then the caption or the type name
// when the caption is empty. On dynamic types the serial follows as four hex digits in
// parentheses.
TEST(ModuleTest, CaptionsAndFullCaption) {
    struct Case {
        TModuleType type;
        std::uint8_t address;
        const char* caption;
        int serial;
        const char* full;
    };
    const Case cases[] = {
        {TModuleType::KXREL4, 0x05, "Hall", 0, "05. Hall"},
        {TModuleType::KXREL4, 0xAB, "", 0x1234, "AB. KXREL4"},  // serial only shows when dynamic
        {TModuleType::KXPRL4, 0x0A, "Kitchen", 0x1234, "0A. Kitchen (1234)"},
        {TModuleType::KXBPC6, 0xFF, "x", 0x00FE, "FF. x (00FE)"},
    };
    for (const auto& c : cases) {
        auto module = NewTestModule(c.type, {});
        module->SetAddress(c.address);
        module->SetCaption(c.caption);
        module->SetSerial(c.serial);
        EXPECT_EQ(module->FullCaption().toStdString(), c.full);
    }
}

// A module can send only through a bus of its own or through its manager's. A member cannot be
// given a bus of its own, and the failed SetBus leaves Bus null.
TEST(ModuleTest, SendingNeedsATransport) {
    auto module = NewTestModule(TModuleType::KXREL4, {});
    const TPacket packet = MakePacket(1, {0xFA, 0x01});
    EXPECT_EQ(MessageOf([&] { module->SendPacket(packet); }),
              "Unable to send. Bus not attached or not in networked mode.");

    TKalmor manager;
    TTestModule* member = static_cast<TTestModule*>(manager.Modules().Add(std::move(module)));
    // A member of a manager without bus has no active bus either.
    EXPECT_EQ(MessageOf([&] { member->SendPacket(packet); }),
              "Unable to send. Bus not attached or not in networked mode.");
    EXPECT_EQ(MessageOf([&] { manager.SendPacket(packet); }),
              "Failed to send. Kalmor is not connected to a bus.");
    TRecordingBus bus;
    EXPECT_EQ(MessageOf([&] { member->SetBus(&bus); }),
              "Cannot manually set bus in networked mode.");
    EXPECT_EQ(member->Bus(), nullptr);
    // Once the manager has a bus, the member sends through it, and ActiveBus reports that bus.
    manager.SetBus(&bus);
    member->SendPacket(packet);
    EXPECT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(member->ActiveBus(), &bus);
}

// A bus set directly passes on only the packets addressed to the module: here one of two.
TEST(ModuleTest, DirectlyAttachedModuleHearsItsAddressAndForgetsAFreedBus) {
    auto module = NewTestModule(TModuleType::KXREL4, {std::nullopt, std::nullopt, test::Relays()});
    module->SetAddress(0x05);
    auto bus = std::make_unique<TRecordingBus>();
    module->SetBus(bus.get());
    bus->Receive(MakePacket(0x05, {0xFB, 0x01}));
    bus->Receive(MakePacket(0x06, {0xFB, 0x01}));
    ASSERT_EQ(module->handled.size(), 1u);
    module->SendPacket(MakePacket(0x05, {0xFA, 0x01}));
    EXPECT_EQ(bus->sent.size(), 1u);

    // Destroying the bus leaves the module with no bus, so a later send throws EBusError instead
    // of using a freed bus.
    bus.reset();
    EXPECT_EQ(module->Bus(), nullptr);
    EXPECT_THROW(module->SendPacket(MakePacket(0x05, {0xFA, 0x01})), EBusError);
}

// A packet for another address and a packet with no data reach no channel.
TEST(ModuleTest, DispatchIgnoresOtherAddressesAndEmptyPackets) {
    auto module = NewTestModule(TModuleType::KXREL4, {std::nullopt, std::nullopt, test::Relays()});
    module->SetAddress(0x05);
    module->HandlePacket(MakePacket(0x06, {0xFB, 0x01}));
    module->HandlePacket(MakePacket(0x05, {}, TPriority::kpLow, true));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(module->Channel(i)->packets.empty());

    // 0xFB reaches all four channels. A 0xFF reply goes to the module and no channel.
    module->HandlePacket(MakePacket(0x05, {0xFB, 0x01}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(module->Channel(i)->packets.size(), 1u);
    module->HandlePacket(MakePacket(0x05, {0xFF, 0x08}));  // module type goes to the module
    EXPECT_EQ(module->typeReplies.size(), 1u);
    EXPECT_EQ(module->Channel(0)->packets.size(), 1u);
}

// A module that is not dynamic stores the new address at once, forgets that it was detected and
// sends nothing.
TEST(ModuleTest, ChangeAddressStoresOrAsksTheModule) {
    TRecordingBus bus;
    auto plain = NewTestModule(TModuleType::KXREL4, {});
    plain->SetBus(&bus);
    plain->SetDetected(true);
    plain->ChangeAddress(0x20);
    EXPECT_EQ(plain->Address(), 0x20);
    EXPECT_FALSE(plain->Detected());
    EXPECT_TRUE(bus.sent.empty());

    // A dynamic module keeps its address and asks the device at the old address at firmware
    // priority. The serial bytes 0x01 0x02 come before and after the new address 0x20.
    auto dynamic = NewTestModule(TModuleType::KXPRL4, {});
    dynamic->SetBus(&bus);
    dynamic->SetAddress(0x10);
    dynamic->SetSerial(0x0102);
    dynamic->SetDetected(true);
    dynamic->ChangeAddress(0x20);
    EXPECT_EQ(dynamic->Address(), 0x10);
    EXPECT_FALSE(dynamic->Detected());
    ASSERT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(bus.sent[0].Address(), 0x10);
    EXPECT_EQ(bus.sent[0].Priority(), TPriority::kpFirmware);
    EXPECT_EQ(test::DataOf(bus.sent[0]), (Bytes{0x6A, 0x11, 0x01, 0x02, 0x20, 0x01, 0x02}));
}

// RequestBootloader sends 0x60. The replies 0x61 and 0x65 are each answered with one packet, and
// all three packets go to 0x31 at firmware priority.
TEST(ModuleTest, BootloaderExchange) {
    TRecordingBus bus;
    auto module = NewTestModule(TModuleType::KXAOU4, {});
    module->SetBus(&bus);
    module->SetAddress(0x31);
    module->SetBuild(0x1207);
    module->RequestBootloader();
    bus.Receive(MakePacket(0x31, {0x61}));
    bus.Receive(MakePacket(0x31, {0x65}));
    ASSERT_EQ(bus.sent.size(), 3u);
    const Bytes expected[] = {{0x60}, {0x62, 0x12, 0x12, 0x07, 0x00, 0x00}, {0x64}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(test::DataOf(bus.sent[i]), expected[i]);
        EXPECT_EQ(bus.sent[i].Address(), 0x31);
        EXPECT_EQ(bus.sent[i].Priority(), TPriority::kpFirmware);
    }
}

class MemoryCodecTest : public ::testing::Test {
protected:
    // A KXREL1 test module with an 8-byte image, owned by the manager at address 0x05, holding
    // bytes 0..7.
    MemoryCodecTest() {
        auto made = NewTestModule(TModuleType::KXREL1, {8, false, {}});
        made->SetAddress(0x05);
        module = made.get();
        manager.Modules().Add(std::move(made));
        for (int i = 0; i < 8; ++i) module->Memory().SetBytes(i, static_cast<std::uint8_t>(i));
    }
    TKalmor manager;
    TTestModule* module;
};

TEST_F(MemoryCodecTest, FailedDecodeBecomesAnErrorLine) {
    // A fault in decoding becomes a line in the manager's Errors, with the address in hex and the
    // exception's message.
    module->deserialize = [](TTestModule&, int) { throw std::runtime_error("bad byte"); };
    module->DecodeMemory();
    EXPECT_EQ(manager.Errors(),
              QStringList{"Error deserializing memory for module 05. Message: bad byte"});
}

TEST_F(MemoryCodecTest, FailedEncodeKeepsThePreviousImage) {
    const Bytes before = module->Memory().Working();
    // The write at index 8 fails on the 8-byte image after byte 0 was already changed. The old
    // image comes back whole, 0x42 included.
    module->serialize = [](TTestModule& m, int) {
        m.Memory().SetBytes(0, 0x42);
        m.Memory().SetBytes(8, 0x00);  // past the image
    };
    module->EncodeMemory();
    EXPECT_EQ(module->Memory().Working(), before);
    EXPECT_EQ(
        manager.Errors(),
        QStringList{"Error serializing memory for module 05. Message: Memory index out of bounds"});

    // A successful encode starts from an erased image: only byte 0 is set, and the rest read 0xFF.
    module->serialize = [](TTestModule& m, int) { m.Memory().SetBytes(0, 0x42); };
    module->EncodeMemory();
    EXPECT_EQ(module->Memory().Working(), (Bytes{0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// A fault without a message, or one that is no exception class, is a failure all the same.
TEST_F(MemoryCodecTest, EncodeTellsWhetherItSucceeded) {
    struct Case {
        const char* name;
        std::function<void()> fault;
        bool succeeds;
    };
    // Every fault counts as a failure, even an empty message or a thrown int. After one, the image
    // is back to the bytes SetText gave it.
    const Case cases[] = {
        {"no fault", [] {}, true},
        {"a fault with a message", [] { throw std::runtime_error("no room"); }, false},
        {"a fault without a message", [] { throw std::runtime_error(""); }, false},
        {"a fault that is no exception class", [] { throw 42; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        module->Memory().SetText(u"0102030405060708");
        // c is captured by reference; the lambda is used only within the same iteration.
        module->serialize = [&c](TTestModule& m, int) {
            m.Memory().SetBytes(0, 0xAA);
            c.fault();
        };
        EXPECT_EQ(module->EncodeMemory(), c.succeeds);
        EXPECT_EQ(module->EncodeMemoryFor(module->Build()), c.succeeds);
        EXPECT_EQ(module->Memory().Text(), c.succeeds ? "AAFFFFFFFFFFFFFF" : "0102030405060708");
    }
}

// Without a manager, the same error line is kept in LastError, and each new failure replaces it.
TEST(ModuleTest, WithoutManagerFailuresGoToLastError) {
    auto module = NewTestModule(TModuleType::KXREL1, {4, false, {}});
    module->SetAddress(0x07);
    module->deserialize = [](TTestModule&, int) { throw std::runtime_error("oops"); };
    module->DecodeMemory();
    EXPECT_EQ(module->LastError(), "Error deserializing memory for module 07. Message: oops");
    module->serialize = [](TTestModule&, int) { throw std::runtime_error("full"); };
    module->EncodeMemory();
    EXPECT_EQ(module->LastError(), "Error serializing memory for module 07. Message: full");
}

}  // namespace
}  // namespace kalmor

/*
 * Tests the manager itself: scanning, bus state reports, routing of received packets to modules by
 * address, creating and finding modules from type replies, the clock packet, the module list and
 * selections, the first free address, and ownership among manager, modules and transports. The
 * fixture attaches a recording transport that keeps every sent packet in bus.sent and lets a test
 * inject received ones. It also records each OnModuleDetected call together with its isNew flag.
 * Two test classes stand in: one for a relay type kept at its address and one for a type whose
 * modules are found by type and serial.
 */
#include <gtest/gtest.h>

#include "bus/bus_error.h"
#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "model/detector.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::FromWire;
using test::MakePacket;
using test::ModuleClass;
using test::ScopedModuleClass;
using test::TRecordingBus;
using test::TTestModule;
using Bytes = std::vector<std::uint8_t>;

// One OnModuleDetected call: the module reported and whether the manager created it for this
// reply.
struct Detection {
    TModule* module;
    bool isNew;
};

// A manager on a recording transport with test classes for a relay type (KXREL4, fixed address)
// and a second-generation type (KXPRL4, dynamic address).
class KalmorTest : public ::testing::Test {
protected:
    KalmorTest() {
        manager.SetBus(&bus);
        manager.OnModuleDetected = [this](TKalmor* sender, TModule* module, bool isNew) {
            EXPECT_EQ(sender, &manager);
            detections.push_back({module, isNew});
        };
    }
    TTestModule* Add(TModuleType type, std::uint8_t address, int serial = 0) {
        // Added straight to the list, so these modules start without any detection report.
        auto module = test::NewTestModule(type, {});
        module->SetAddress(address);
        module->SetSerial(serial);
        return static_cast<TTestModule*>(manager.Modules().Add(std::move(module)));
    }
    // FromWire gives the packet as a transport delivers it, so detection also sees the bytes that
    // follow the data.
    void Announce(std::uint8_t address, Bytes data) {
        bus.Receive(FromWire(MakePacket(address, data)));
    }

    ScopedModuleClass relayClass{TModuleType::KXREL4, {}};
    ScopedModuleClass dynamicClass{TModuleType::KXPRL4, {}};
    TRecordingBus bus;
    TKalmor manager;
    std::vector<Detection> detections;
};

TEST_F(KalmorTest, ScanQueuesEveryAddressAndReportsProgress) {
    std::vector<int> scanned;
    int completed = 0;
    manager.OnScan = [&](TKalmor*, int address) { scanned.push_back(address); };
    manager.OnScanComplete = [&](TKalmor*) {
        EXPECT_EQ(scanned.size(), bus.sent.size());  // after the last request was written
        ++completed;
    };
    // The full range 00 to FF gives 256 low-priority RTR requests without data, one per address in
    // order, each reported through OnScan, and completion fires once.
    manager.Scan(0x00, 0xFF);
    ASSERT_EQ(bus.sent.size(), 256u);
    for (int a = 0; a < 256; ++a) {
        const TPacket& p = bus.sent[static_cast<size_t>(a)];
        EXPECT_EQ(p.Address(), a);
        EXPECT_EQ(p.Priority(), TPriority::kpLow);
        EXPECT_TRUE(p.Rtr());
        EXPECT_EQ(p.DataSize(), 0);
        EXPECT_EQ(scanned[static_cast<size_t>(a)], a);
    }
    EXPECT_EQ(completed, 1);

    // A single-address scan sends one more request and completes on its own, so the count of
    // completions reaches 2.
    manager.ScanAddress(0x42);
    EXPECT_EQ(bus.sent.back().Address(), 0x42);
    EXPECT_EQ(completed, 2);
    // A range whose start lies above its end sends nothing, so the count stays at 257.
    manager.Scan(5, 3);
    EXPECT_EQ(bus.sent.size(), 257u);
}

TEST_F(KalmorTest, ScanCompletionAfterTheManagerIsGoneIsDropped) {
    TRecordingBus slow;
    // holdCallbacks keeps the transport's callbacks until ReleaseHeld, so here they run only after
    // the manager below is destroyed.
    slow.holdCallbacks = true;
    int completed = 0;
    {
        TKalmor gone;
        gone.OnScanComplete = [&](TKalmor*) { ++completed; };
        gone.SetBus(&slow);
        gone.Scan(1, 2);
    }
    slow.ReleaseHeld();
    // The held completion must find the manager gone and call none of its handlers.
    EXPECT_EQ(completed, 0);
}

TEST(KalmorSendTest, WithoutBusSendAndScanFail) {
    TKalmor manager;
    try {
        // Without a transport even a scan of one address throws EBusError with this message.
        manager.Scan(0, 0);
        ADD_FAILURE();
    } catch (const EBusError& e) {
        EXPECT_STREQ(e.what(), "Failed to send. Kalmor is not connected to a bus.");
    }
    EXPECT_FALSE(manager.Connected());
    // The TCP and serial transports the manager offers exist even though it is not connected.
    EXPECT_NE(manager.TcpBus(), nullptr);
    EXPECT_NE(manager.SerialBus(), nullptr);
}

TEST_F(KalmorTest, BusStatePacketsRaiseOnBusStatus) {
    std::vector<std::pair<bool, bool>> states;
    manager.OnBusStatus = [&](TKalmor*, bool active, bool full) {
        states.emplace_back(active, full);
    };
    // Address 00 carries bus state. The expected pairs are the active and full flags reported
    // after each command in turn; the last one leaves the manager active with the buffer not full.
    for (std::uint8_t command : {0x0B, 0x09, 0x0A, 0x0C}) bus.Receive(MakePacket(0x00, {command}));
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>{
                          {true, true}, {false, true}, {true, true}, {true, false}}));
    EXPECT_TRUE(manager.BusActive());
    EXPECT_FALSE(manager.BufferFull());
}

TEST_F(KalmorTest, OtherPacketsGoToEveryModuleOfTheirAddress) {
    TTestModule* a = Add(TModuleType::KXREL4, 0x05);
    TTestModule* other = Add(TModuleType::KXREL4, 0x06);
    TTestModule* b = Add(TModuleType::KXREL4, 0x05);
    // Both modules at 05 get the packet and the one at 06 does not; the RTR packet without data
    // goes to none of them.
    bus.Receive(MakePacket(0x05, {0xFB, 0x01}));
    bus.Receive(MakePacket(0x05, {}, TPriority::kpLow, true));  // no data: nobody
    EXPECT_EQ(a->handled.size(), 1u);
    EXPECT_EQ(b->handled.size(), 1u);
    EXPECT_TRUE(other->handled.empty());
    EXPECT_TRUE(manager.Modules().HasDuplicateAddress(0x05));
    EXPECT_FALSE(manager.Modules().HasDuplicateAddress(0x06));
    EXPECT_TRUE(manager.AddressInUse(0x06));
    EXPECT_FALSE(manager.AddressInUse(0x07));
    // With two modules at 05, the lookup returns the one earlier in the list.
    EXPECT_EQ(manager.Modules().FindByAddress(0x05), a);
}

TEST_F(KalmorTest, NewModuleIsCreatedOnceAndThenFound) {
    // Type code 08 maps to KXREL4 through relayClass. The manager creates a module at the replying
    // address, marks it detected and passes the reply on to it.
    Announce(0x05, {0xFF, 0x08, 0x10, 0x25});
    ASSERT_EQ(manager.Modules().Count(), 1);
    auto* module = static_cast<TTestModule*>(manager.Modules().Items(0));
    EXPECT_EQ(module->TypeId(), TModuleType::KXREL4);
    EXPECT_EQ(module->Address(), 0x05);
    EXPECT_TRUE(module->Detected());
    EXPECT_EQ(module->typeReplies.size(), 1u);  // the family saw the reply
    ASSERT_EQ(detections.size(), 1u);
    EXPECT_EQ(detections[0].module, module);
    EXPECT_TRUE(detections[0].isNew);

    // Clearing the flag shows that a repeated reply sets it again on the same module, makes no
    // second module and reports isNew false.
    module->SetDetected(false);
    Announce(0x05, {0xFF, 0x08, 0x10, 0x25});
    EXPECT_EQ(manager.Modules().Count(), 1);
    ASSERT_EQ(detections.size(), 2u);
    EXPECT_FALSE(detections[1].isNew);
    EXPECT_TRUE(module->Detected());
    EXPECT_EQ(module->typeReplies.size(), 2u);
}

TEST_F(KalmorTest, DynamicModuleIsFoundByTypeAndSerialWhereverItAnnounces) {
    TTestModule* known = Add(TModuleType::KXPRL4, 0x10, 0x0102);
    // Code 11h is the KXPRL4 type, and bytes 01 02 form serial 0102h, which matches the known
    // module. That module moves from 10h to 20h and no new one is made.
    Announce(0x20, {0xFF, 0x11, 0x01, 0x02});
    EXPECT_EQ(manager.Modules().Count(), 1);
    EXPECT_EQ(known->Address(), 0x20);
    ASSERT_EQ(detections.size(), 1u);
    EXPECT_FALSE(detections[0].isNew);

    Announce(0x21, {0xFF, 0x11, 0x01, 0x03});  // another serial: another module
    ASSERT_EQ(manager.Modules().Count(), 2);
    TModule* second = manager.Modules().Items(1);
    EXPECT_EQ(second->Address(), 0x21);
    EXPECT_EQ(second->Serial(), 0x0103);
    EXPECT_TRUE(detections.back().isNew);
    EXPECT_EQ(known->Address(), 0x20);
}

TEST_F(KalmorTest, WhatCreatesNothing) {
    struct Case {
        const char* name;
        Bytes data;
    };
    // Code 04 has no class registered in this fixture, so nothing can be built from the reply.
    const Case cases[] = {
        {"type code 0", {0xFF, 0x00, 0x10, 0x25}},
        {"type code beyond the registry", {0xFF, 0x1A, 0x10, 0x25}},
        {"type code FF", {0xFF, 0xFF}},
        {"type without a class", {0xFF, 0x04, 0x10, 0x25}},
        {"1-byte reply: no type at all", {0xFF}},
        {"3-byte reply of a dynamic type: no serial", {0xFF, 0x11, 0x01}},
    };
    for (const Case& c : cases) {
        Announce(0x05, c.data);
        EXPECT_EQ(manager.Modules().Count(), 0) << c.name;
        EXPECT_TRUE(detections.empty()) << c.name;
    }
    // With automatic detection off, even a valid relay reply creates nothing and reports nothing.
    manager.SetAutoDetect(false);
    Announce(0x05, {0xFF, 0x08, 0x10, 0x25});
    EXPECT_EQ(manager.Modules().Count(), 0);
    EXPECT_TRUE(detections.empty());
}

TEST_F(KalmorTest, ShortRepliesUseOnlyTheBytesTheyCarry) {
    // A 1-byte reply whose checksum happens to look like a known code must not count as one.
    for (int address = 0; address < 256; ++address) {
        // Each of the 256 packets carries only FFh as data; whatever bytes follow it on the wire
        // must never be read as a type code.
        const TPacket reply = FromWire(MakePacket(static_cast<std::uint8_t>(address), {0xFF}));
        bus.Receive(reply);
    }
    EXPECT_EQ(manager.Modules().Count(), 0);

    // 3 bytes carry a type but no serial: enough for a fixed-address type.
    Announce(0x07, {0xFF, 0x08, 0x10});
    ASSERT_EQ(manager.Modules().Count(), 1);
    EXPECT_EQ(manager.Modules().Items(0)->Address(), 0x07);

    // A known dynamic module is not moved by a reply without serial.
    TTestModule* known = Add(TModuleType::KXPRL4, 0x10, 0x0000);
    Announce(0x30, {0xFF, 0x11, 0x01});
    EXPECT_EQ(known->Address(), 0x10);
    // The two modules are the relay from 07h and the known one; the short reply at 30h created
    // none and moved none.
    EXPECT_EQ(manager.Modules().Count(), 2);
}

TEST_F(KalmorTest, SendClockTakesTheInjectedTime) {
    struct Case {
        QDateTime now;
        Bytes data;
    };
    const Case cases[] = {
        {QDateTime(QDate(2024, 1, 1), QTime(13, 45)), {0xD8, 0, 13, 45}},  // a Monday
        {QDateTime(QDate(2024, 1, 7), QTime(0, 0)), {0xD8, 6, 0, 0}},      // a Sunday
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59)), {0xD8, 3, 23, 59}},
    };
    // The packet is D8h, then the weekday counted from Monday as 0, the hour and the minute;
    // seconds are dropped, so 23:59:59 gives 23 and 59.
    for (const Case& c : cases) {
        // Clock replaces the manager's time source, so SendClock reads the fixed moment of the
        // case.
        manager.Clock = [&c] { return c.now; };
        manager.SendClock();
        const TPacket& p = bus.sent.back();
        EXPECT_EQ(test::DataOf(p), c.data);
        EXPECT_EQ(p.Address(), 0x00);
        EXPECT_EQ(p.Priority(), TPriority::kpLow);
    }
}

TEST_F(KalmorTest, ClearDetectedAndSelections) {
    TTestModule* a = Add(TModuleType::KXREL4, 0x05);
    TTestModule* b = Add(TModuleType::KXREL4, 0x06);
    a->SetDetected(true);
    b->SetDetected(true);
    manager.Modules().ClearDetected();
    EXPECT_FALSE(a->Detected() || b->Detected());

    TModules selection;
    selection.Add(a);
    // A selection keeps each module only once, so adding a again still leaves two entries.
    selection.Add(a);
    selection.Add(b);
    EXPECT_EQ(selection.Count(), 2);
    manager.Modules().Add(b);  // already held: nothing
    auto stray = test::NewTestModule(TModuleType::KXREL4, {});
    // A raw pointer may only name a module the list already holds; one the manager does not own
    // throws and the list stays at two.
    EXPECT_THROW(manager.Modules().Add(static_cast<TModule*>(stray.get())), std::logic_error);
    EXPECT_EQ(manager.Modules().Count(), 2);
    selection.Delete(b);  // a selection frees through the owning manager
    EXPECT_EQ(manager.Modules().Count(), 1);
    EXPECT_EQ(selection.Count(), 1);
    selection.Clear();  // a selection only forgets
    EXPECT_EQ(manager.Modules().Count(), 1);
}

// Ownership: the manager's list owns its modules; any order of destruction leaves nothing
// dangling (the sanitizers watch these).
TEST_F(KalmorTest, FirstFreeAddressIsTheLowestUnusedFromOne) {
    // all holds 01 to FF, and allButLast leaves only FF free.
    std::vector<std::uint8_t> all;
    for (int a = 1; a <= 0xFF; ++a) all.push_back(static_cast<std::uint8_t>(a));
    std::vector<std::uint8_t> allButLast(all.begin(), all.end() - 1);
    const struct {
        const char* name;
        std::vector<std::uint8_t> used;
        int expected;
    } cases[] = {
        {"empty", {}, 1},
        {"01 and 02", {0x01, 0x02}, 3},
        {"a gap", {0x01, 0x02, 0x04}, 3},
        {"00 is no candidate", {0x00}, 1},
        {"two on 01", {0x01, 0x01, 0x03}, 2},
        {"up to FE", allButLast, 0xFF},
        {"01 to FF", all, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manager.Modules().Clear();
        // Added from the top, so list order is not address order.
        for (auto it = c.used.rbegin(); it != c.used.rend(); ++it) Add(TModuleType::KXREL4, *it);
        // The search starts at 01, ignores 00 and repeated addresses, and returns 256 once every
        // address from 01 to FF is taken, one past the byte range.
        EXPECT_EQ(FirstFreeAddress(manager.Modules()), c.expected);
    }
}

TEST(KalmorOwnershipTest, TransportFreedBeforeTheManager) {
    TKalmor manager;
    auto bus = std::make_unique<TRecordingBus>();
    manager.SetBus(bus.get());
    auto module = test::NewTestModule(TModuleType::KXREL4, {});
    TModule* member = manager.Modules().Add(std::move(module));
    // Freeing the transport clears it from the manager and from its module, and a later send
    // throws rather than using it.
    bus.reset();
    EXPECT_EQ(manager.Bus(), nullptr);
    EXPECT_EQ(member->ActiveBus(), nullptr);
    EXPECT_THROW(manager.SendPacket(MakePacket(0, {0x0E})), EBusError);
}

TEST(KalmorOwnershipTest, ManagerFreedBeforeTheTransport) {
    ScopedModuleClass relays(TModuleType::KXREL4, {});
    TRecordingBus bus;
    auto manager = std::make_unique<TKalmor>();
    manager->SetBus(&bus);
    bus.Receive(FromWire(MakePacket(0x05, {0xFF, 0x08})));
    ASSERT_EQ(manager->Modules().Count(), 1);
    manager.reset();  // frees the module it created
    // With the manager gone, the transport still receives and sends; none of this may reach the
    // freed manager or the module it created.
    bus.Receive(FromWire(MakePacket(0x05, {0xFF, 0x08})));
    bus.Receive(MakePacket(0x05, {0xFB, 0x01}));
    bus.Send(MakePacket(0x05, {}));
}

TEST(KalmorOwnershipTest, ModuleFreedBeforeManagerAndTransport) {
    TKalmor manager;
    TRecordingBus managerBus;
    manager.SetBus(&managerBus);
    TModule* member = manager.Modules().Add(test::NewTestModule(TModuleType::KXREL4, {}));
    member->SetAddress(0x05);
    // Deleting through the list frees the module, and the packet sent to its address afterwards
    // reaches nobody.
    manager.Modules().Delete(member);
    EXPECT_EQ(manager.Modules().Count(), 0);
    managerBus.Receive(MakePacket(0x05, {0xFB, 0x01}));

    // Directly attached: freeing the module unregisters it, freeing the bus forgets it.
    auto direct = std::make_unique<TRecordingBus>();
    auto loner = test::NewTestModule(TModuleType::KXREL4, {});
    loner->SetBus(direct.get());
    loner.reset();
    direct->Receive(MakePacket(0x00, {0xFB, 0x01}));
    auto other = test::NewTestModule(TModuleType::KXREL4, {});
    other->SetBus(direct.get());
    direct.reset();
    EXPECT_EQ(other->Bus(), nullptr);
}

TEST(KalmorOwnershipTest, RemoveHandsOwnershipBackAndAddMovesBetweenManagers) {
    TKalmor first;
    TKalmor second;
    TModule* module = first.Modules().Add(test::NewTestModule(TModuleType::KXREL4, {}));
    // Remove hands the module back as an owning pointer and clears its manager; adding it to
    // second makes second its owner.
    std::unique_ptr<TModule> owned = first.Modules().Remove(module);
    EXPECT_EQ(owned.get(), module);
    EXPECT_EQ(module->Kalmor(), nullptr);
    EXPECT_EQ(second.Modules().Add(std::move(owned)), module);
    EXPECT_EQ(module->Kalmor(), &second);
    EXPECT_EQ(first.Modules().Count(), 0);
    second.Modules().Clear();  // frees it
    EXPECT_EQ(second.Modules().Count(), 0);
    // A list that belongs to no manager cannot take ownership, so adding to it throws logic_error.
    EXPECT_THROW(TModules().Add(test::NewTestModule(TModuleType::KXREL4, {})), std::logic_error);
}

TEST(KalmorOwnershipTest, OwnedTransportsCloseAndGoWithTheManager) {
    for (bool serial : {false, true}) {
        // Each pass attaches one of the manager's own transports while it is unconnected, then
        // destroys the manager with that transport attached and a detector built on it still
        // alive.
        auto manager = std::make_unique<TKalmor>();
        TAbstractBus* bus = serial ? static_cast<TAbstractBus*>(manager->SerialBus())
                                   : static_cast<TAbstractBus*>(manager->TcpBus());
        manager->SetBus(bus);
        EXPECT_EQ(manager->Bus(), bus);
        EXPECT_FALSE(manager->Connected());
        TDetector detector(manager.get());
        manager.reset();  // the detector outlives the manager and its transports
    }
}

}  // namespace
}  // namespace kalmor

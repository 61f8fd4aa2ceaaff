/*
 * Tests how the manager fans its events out: the single handler on the manager runs first, then
 * each registered link in registration order. Registration must hold up while handlers add, remove
 * or free links or modules in the middle of a dispatch. RecordBusEvents and RecordChanges write
 * every event into one shared log with a tag per receiver, so comparing one vector shows both
 * which receivers ran and in what order. The fixture's manager sends through a recording
 * transport, and Receive feeds it packets in wire form so they pass through the same decoding as
 * real traffic.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/channel_action.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::FromWire;
using test::MakePacket;
using test::ScopedModuleClass;
using test::TRecordingBus;
using test::TTestModule;
using Log = std::vector<std::string>;

using test::Hex2;

using test::ChannelPlace;

// The five bus events on the manager's single handlers or on a link: both carry them under the
// same names.
template <typename Target>
void RecordBusEvents(Target& target, const std::string& who, Log& log) {
    // Each lambda copies the tag but holds the log by reference, so the log must outlive the
    // target's handlers.
    target.OnScan = [&log, who](TKalmor*, int address) {
        log.push_back("scan " + Hex2(address) + " " + who);
    };
    target.OnScanComplete = [&log, who](TKalmor*) { log.push_back("complete " + who); };
    target.OnModuleDetected = [&log, who](TKalmor*, TModule* module, bool isNew) {
        log.push_back("detected " + Hex2(module->Address()) + (isNew ? " new " : " known ") + who);
    };
    target.OnBusStatus = [&log, who](TKalmor*, bool active, bool full) {
        log.push_back(std::string("bus ") + (active ? "active" : "off") +
                      (full ? " full " : " ready ") + who);
    };
    target.OnChannelStatus = [&log, who](TKalmor*, TChannel* channel) {
        log.push_back("status " + ChannelPlace(channel) + " " + who);
    };
}

void RecordChanges(TKalmorLink& link, Log& log) {
    link.OnModuleAdded = [&log](TKalmor*, TModule* m) {
        log.push_back("added " + Hex2(m->Address()));
    };
    link.OnModuleRemoving = [&log](TKalmor*, TModule* m) {
        log.push_back("removing " + Hex2(m->Address()));
    };
    link.OnModuleChanged = [&log](TKalmor*, TModule* m) {
        log.push_back("changed " + Hex2(m->Address()));
    };
    link.OnActionsChanged = [&log](TKalmor*, TChannel* c) {
        log.push_back("actions " + ChannelPlace(c));
    };
}

class KalmorLinkTest : public ::testing::Test {
protected:
    KalmorLinkTest() { manager.SetBus(&bus); }

    TTestModule* Add(std::uint8_t address) {
        auto module = test::NewTestModule(TModuleType::KXREL4, {{}, {}, test::Relays()});
        module->SetAddress(address);
        return static_cast<TTestModule*>(manager.Modules().Add(std::move(module)));
    }
    void Receive(std::uint8_t address, const std::vector<std::uint8_t>& data) {
        bus.Receive(FromWire(MakePacket(address, data)));
    }

    // Gives KXREL4 a test class while the fixture lives; the detection tests below create their
    // module at 05 through it.
    ScopedModuleClass relayClass{TModuleType::KXREL4, {{}, {}, test::Relays()}};
    TRecordingBus bus;
    TKalmor manager;
    Log log;
};

TEST_F(KalmorLinkTest, EveryEventReachesTheSingleHandlerFirstThenTheLinksInRegistrationOrder) {
    TKalmorLink first;
    TKalmorLink second;
    RecordBusEvents(manager, "single", log);
    RecordBusEvents(first, "first", log);
    RecordBusEvents(second, "second", log);
    manager.AddLink(&first);
    manager.AddLink(&second);
    manager.AddLink(&first);  // once is enough

    // One event of each kind in turn: a scan of one address, which also completes; a type reply
    // that detects a new module at 05; a bus state packet on address 00; and a channel change.
    manager.ScanAddress(0x07);
    Receive(0x05, {0xFF, 0x08});
    Receive(0x00, {0x0B});
    // Channel index 1 of the detected module appears as 05:2 in the log, the place ChannelPlace
    // prints.
    manager.Modules().Items(0)->Channels().Items(1)->NotifyChange();

    EXPECT_EQ(log, (Log{"scan 07 single", "scan 07 first", "scan 07 second", "complete single",
                        "complete first", "complete second", "detected 05 new single",
                        "detected 05 new first", "detected 05 new second", "bus active full single",
                        "bus active full first", "bus active full second", "status 05:2 single",
                        "status 05:2 first", "status 05:2 second"}));
}

TEST_F(KalmorLinkTest, LinksRemovedOrAddedByAHandlerTakeEffectFromTheNextCall) {
    TKalmorLink first;
    TKalmorLink second;
    TKalmorLink third;
    auto self = std::make_unique<TKalmorLink>();
    bool once = true;
    // On the first packet only, it removes second and adds third while the manager is still
    // dispatching that packet.
    first.OnBusStatus = [&](TKalmor*, bool, bool) {
        log.push_back("first");
        if (!once) return;
        once = false;
        manager.RemoveLink(&second);
        manager.AddLink(&third);
    };
    // Frees itself while its own handler runs, and goes on using what it captured.
    self->OnBusStatus = [&](TKalmor*, bool, bool) {
        self.reset();
        log.push_back("self");
    };
    second.OnBusStatus = [&](TKalmor*, bool, bool) { log.push_back("second"); };
    third.OnBusStatus = [&](TKalmor*, bool, bool) { log.push_back("third"); };
    manager.AddLink(&first);
    manager.AddLink(self.get());
    manager.AddLink(&second);

    // The first packet calls first and self; second, removed during this dispatch, is skipped, and
    // third is not called yet. The second packet calls first and third, and self, freed by then,
    // is no longer in the list.
    Receive(0x00, {0x0B});
    Receive(0x00, {0x0C});
    EXPECT_EQ(log, (Log{"first", "self", "first", "third"}));
}

TEST_F(KalmorLinkTest, AFreedLinkLeavesEveryManagerItWasRegisteredWith) {
    TKalmor other;
    TRecordingBus otherBus;
    other.SetBus(&otherBus);
    auto link = std::make_unique<TKalmorLink>();
    link->OnBusStatus = [&](TKalmor*, bool, bool) { log.push_back("called"); };
    manager.AddLink(link.get());
    other.AddLink(link.get());
    // Destroying the link must unregister it from both managers, or the two packets below would
    // call a handler of a freed object.
    link.reset();
    Receive(0x00, {0x0B});
    otherBus.Receive(MakePacket(0x00, {0x0B}));
    EXPECT_TRUE(log.empty());
}

TEST_F(KalmorLinkTest, AFreedManagerTellsItsLinksBeforeItsModulesGo) {
    auto owned = std::make_unique<TKalmor>();
    owned->Modules().Add(test::NewTestModule(TModuleType::KXREL4, {{}, {}, test::Relays()}));
    TKalmorLink told;
    auto gone = std::make_unique<TKalmorLink>();
    const TKalmor* destroyed = nullptr;
    int calls = 0;
    RecordChanges(told, log);
    told.OnDestroyed = [&](TKalmor* sender) {
        destroyed = sender;
        ++calls;
    };
    gone->OnDestroyed = [&](TKalmor*) { log.push_back("freed link called"); };
    owned->AddLink(&told);
    owned->AddLink(gone.get());
    // gone is freed before the manager, so only told remains to be called when the manager goes.
    gone.reset();

    const TKalmor* address = owned.get();
    // Destroying the manager calls OnDestroyed once, with the manager's own address as sender; the
    // empty log shows that no removal of its module reached told afterwards.
    owned.reset();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(destroyed, address);
    EXPECT_TRUE(log.empty());  // no removal reported after it said goodbye
    // The link outlives the manager and is freed at the end of the test without touching it.
}

TEST_F(KalmorLinkTest, AListenerThatRemovesTheModuleEndsTheCallsAboutIt) {
    TKalmorLink remover;
    TKalmorLink reader;
    remover.OnModuleDetected = [&](TKalmor*, TModule* module, bool) {
        log.push_back("remover");
        // Deleting the module inside the handler stops the dispatch for it, so reader never sees
        // the freed module.
        manager.Modules().Delete(module);
    };
    // Would read a freed module if it were called after the removal.
    reader.OnModuleDetected = [&](TKalmor*, TModule* module, bool) {
        log.push_back("reader " + Hex2(module->Address()));
    };
    manager.AddLink(&remover);
    manager.AddLink(&reader);
    Receive(0x05, {0xFF, 0x08});
    EXPECT_EQ(log, (Log{"remover"}));
    EXPECT_EQ(manager.Modules().Count(), 0);

    // The same from the single handler, which runs first.
    manager.RemoveLink(&remover);
    // The single handler now deletes the module before any link runs, so reader is not called and
    // the log keeps its one entry.
    manager.OnModuleDetected = [&](TKalmor*, TModule* module, bool) {
        manager.Modules().Delete(module);
    };
    Receive(0x06, {0xFF, 0x08});
    EXPECT_EQ(log, (Log{"remover"}));
}

// A reset takes the module's own actions and those its channels start on other modules; the
// others are reported as they lose theirs, the module itself once at the end.
TEST_F(KalmorLinkTest, ResetToDefaultsRestoresTheModuleAndReportsItOnce) {
    TTestModule* reset = Add(0x05);
    TTestModule* other = Add(0x06);
    reset->SetCaption(QStringLiteral("Hall"));
    other->Channel(0)->Actions().AddOrUpdate(reset->Channel(0), 3);  // started by the reset one
    reset->Channel(1)->Actions().AddOrUpdate(other->Channel(1), 4);  // stored in the reset one
    TKalmorLink link;
    RecordChanges(link, log);
    manager.AddLink(&link);

    // Only one actions report reaches the link, for the other module's channel shown as 06:1,
    // followed by a single changed report for the reset module.
    reset->ResetToDefaults();
    EXPECT_EQ(log, (Log{"actions 06:1", "changed 05"}));
    EXPECT_EQ(reset->Caption(), "KXREL4");
    for (int i = 0; i < reset->Channels().Count(); ++i) {
        EXPECT_EQ(reset->Channel(i)->resets, 2) << i;  // once at creation, once now
        EXPECT_EQ(reset->Channel(i)->Actions().Count(), 0) << i;
    }
    EXPECT_EQ(other->Channel(0)->Actions().Count(), 0);
    EXPECT_EQ(other->Channel(1)->Actions().Count(), 0);
}

}  // namespace
}  // namespace kalmor

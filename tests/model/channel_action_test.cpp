/*
 * Tests actions, the links from an initiator channel to a subject channel. Each action is owned by
 * one channel's list, the subject's when AddOrUpdate makes it, and is also listed by its
 * initiator. The tests check that both sides stay in step through AddOrUpdate, Attach, Detach,
 * Delete, Clear, role changes, copying, and the deletion of modules or a whole manager. The
 * fixture builds one manager holding button, relay and blind test modules, and B, R and R2 pick
 * their channels by zero-based index. Further tests cover action texts per subject module,
 * AddAllOnOff codes, channel lookup by mask and role, name truncation, the order of change
 * notifications, status requests and the initiator index.
 */
#include <gtest/gtest.h>

#include "bus/bus_error.h"
#include "model/channel_action.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::ModuleClass;
using test::NewTestModule;
using test::TTestModule;

// Runs the body and returns the what() text of any std::exception it throws, or "(no error)" if it
// returns normally. Tests then compare error messages as plain strings. Anything not derived from
// std::exception still propagates.
std::string MessageOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// An installation: buttons at 01, relays at 05 and 09, a blind (subject only) at 06.
class ActionsTest : public ::testing::Test {
protected:
    // The blind channel carries only the subject role (test::kSubject). That lets
    // RolesAreCheckedOnInitiatorAndSubject provoke the initiator error with it.
    ActionsTest() {
        buttons = Add(TModuleType::KXBTN8, 0x01, test::Buttons());
        relays = Add(TModuleType::KXREL4, 0x05, test::Relays());
        relays2 = Add(TModuleType::KXREL4, 0x09, test::Relays());
        blinds = Add(TModuleType::KXSHT1, 0x06,
                     {{TChannelType::chBlind, 0x01, test::kSubject, "Blind 1"}});
    }
    TTestModule* Add(TModuleType type, std::uint8_t address,
                     std::vector<test::ChannelLayout> channels) {
        auto module = NewTestModule(type, {std::nullopt, std::nullopt, std::move(channels)});
        module->SetAddress(address);
        // The manager takes ownership of the module, and the returned pointer is a non-owning
        // view. The static_cast relies on NewTestModule having built a TTestModule.
        return static_cast<TTestModule*>(manager.Modules().Add(std::move(module)));
    }
    TChannel* B(int i) const { return buttons->Channels().Items(i); }
    TChannel* R(int i) const { return relays->Channels().Items(i); }
    TChannel* R2(int i) const { return relays2->Channels().Items(i); }

    TKalmor manager;
    TTestModule* buttons;
    TTestModule* relays;
    TTestModule* relays2;
    TTestModule* blinds;
};

TEST_F(ActionsTest, AddOrUpdateKeepsOneActionPerInitiator) {
    // The action lives in R0's list as subject and in B0's list as initiator. A second AddOrUpdate
    // with the same initiator returns the same object and changes only its code, from 2 to 5.
    // Param1 stays 17, and each side still counts one entry.
    TChannelAction* first = R(0)->Actions().AddOrUpdate(B(0), 2);
    first->SetParam1(17);
    TChannelAction* second = R(0)->Actions().AddOrUpdate(B(0), 5);
    EXPECT_EQ(first, second);
    EXPECT_EQ(R(0)->Actions().Count(), 1);
    EXPECT_EQ(B(0)->Actions().Count(), 1);
    EXPECT_EQ(second->Code(), 5);
    EXPECT_EQ(second->Param1(), 17);
    EXPECT_EQ(second->Subject(), R(0));
    EXPECT_EQ(second->Initiator(), B(0));
}

// The list remembers which initiators it may hold, to skip its walk; an action that comes in
// another way than AddOrUpdate, or changes its initiator, must still be found.
TEST_F(ActionsTest, AddOrUpdateFindsActionsThatChangedInitiatorOrMovedIn) {
    TChannelAction* changed = R(0)->Actions().AddOrUpdate(B(0), 1);
    // The initiator changes behind AddOrUpdate's back, so the lookup for B2 must still find this
    // action rather than make a second one.
    changed->SetInitiator(B(2));
    EXPECT_EQ(R(0)->Actions().AddOrUpdate(B(2), 7), changed);
    EXPECT_EQ(changed->Code(), 7);

    TChannelAction* moved = R(1)->Actions().AddOrUpdate(B(3), 1);
    // The action made on R1 is moved into R0's list, so R0 holds two. AddOrUpdate for B3 must
    // return it even though R0's list never added B3 itself.
    R(0)->Actions().Attach(moved);
    EXPECT_EQ(R(0)->Actions().AddOrUpdate(B(3), 4), moved);
    EXPECT_EQ(R(0)->Actions().Count(), 2);

    // Clearing must also reset whatever the list remembers about its initiators. Otherwise a stale
    // entry for B3 could be found, or a new action for B2 refused.
    R(0)->Actions().Clear();
    TChannelAction* fresh = R(0)->Actions().AddOrUpdate(B(2), 1);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(R(0)->Actions().Count(), 1);
    EXPECT_EQ(R(0)->Actions().FindByInitiator(B(3)), nullptr);
}

TEST_F(ActionsTest, DeleteAndClearRemoveFromBothSides) {
    // B0 now initiates three actions (on R0, R1 and R2-0), and B1 initiates one on R1.
    TChannelAction* a = R(0)->Actions().AddOrUpdate(B(0), 1);
    R(1)->Actions().AddOrUpdate(B(0), 1);
    R2(0)->Actions().AddOrUpdate(B(0), 1);
    R(1)->Actions().AddOrUpdate(B(1), 1);

    // B0's list only references a, so Delete through it is ignored and B0 still counts three.
    B(0)->Actions().Delete(a);  // not the subject's list: nothing happens
    EXPECT_EQ(B(0)->Actions().Count(), 3);
    TChannelActions::DeleteAction(a);  // through the owner
    EXPECT_EQ(R(0)->Actions().Count(), 0);
    EXPECT_EQ(B(0)->Actions().Count(), 2);

    // Clearing an initiator's list removes its actions from every subject as well. R1 keeps only
    // B1's action, and R2-0 ends up empty.
    B(0)->Actions().Clear();  // every action B0 starts, on every subject
    EXPECT_EQ(B(0)->Actions().Count(), 0);
    EXPECT_EQ(R(1)->Actions().Count(), 1);
    EXPECT_EQ(R2(0)->Actions().Count(), 0);
    EXPECT_EQ(B(1)->Actions().Count(), 1);
}

// Clear frees each action once and leaves none behind on the other side, whether one list holds
// a single action of the cleared one or many (moved in), and for a channel acting on itself;
// actions of other channels stay where they were.
TEST_F(ActionsTest, ClearLeavesNoActionOnEitherSide) {
    // Each round first empties all three modules, then clears the same setup once from B0's side
    // and once from R0's side.
    for (const bool fromInitiator : {true, false}) {
        SCOPED_TRACE(fromInitiator ? "the initiator's list" : "the subject's list");
        ClearAllActions(buttons);
        ClearAllActions(relays);
        ClearAllActions(relays2);
        for (int i = 0; i < 4; ++i) R(i)->Actions().AddOrUpdate(B(0), 1);
        // Four actions of B0 on the relays2 channels are moved into R0's list. R0 then owns
        // several actions of the same initiator, not just one.
        for (int i = 0; i < 4; ++i) R(0)->Actions().Attach(R2(i)->Actions().AddOrUpdate(B(0), 2));
        R(0)->Actions().AddOrUpdate(B(1), 3);
        // R0 initiates an action on itself, so that action appears in R0's list both as subject
        // and as initiator. This gives the count 1 + 4 + 1 + 2 = 8.
        R(0)->Actions().AddOrUpdate(R(0), 4);
        ASSERT_EQ(R(0)->Actions().Count(), 8);  // the one on itself counts twice

        (fromInitiator ? B(0) : R(0))->Actions().Clear();
        // From B0's side all eight of its actions go. R0 keeps B1's action and its own action on
        // itself (counted twice), which makes 3. From R0's side, everything R0 holds goes, and B0
        // keeps only its actions on R1..R3, which makes 3.
        EXPECT_EQ(B(0)->Actions().Count(), fromInitiator ? 0 : 3);
        ASSERT_EQ(R(0)->Actions().Count(), fromInitiator ? 3 : 0);
        EXPECT_EQ(B(1)->Actions().Count(), fromInitiator ? 1 : 0);
        for (int i = 1; i < 4; ++i) EXPECT_EQ(R(i)->Actions().Count(), fromInitiator ? 0 : 1);
        // Whatever survives must not point back at the cleared channel from the other side.
        for (const TChannelAction* action : B(0)->Actions()) EXPECT_NE(action->Subject(), R(0));
        for (const TChannelAction* action : R(0)->Actions()) EXPECT_NE(action->Initiator(), B(0));
    }
}

// A manager that goes frees every action of its modules, among themselves at once; the lists of
// another manager's modules that shared actions with them keep only the others.
TEST_F(ActionsTest, AManagerThatGoesLeavesNoActionInAnotherOne) {
    // The second manager is held in a unique_ptr so that it can be destroyed in the middle of the
    // test.
    auto other = std::make_unique<TKalmor>();
    auto add = [&](TModuleType type, std::uint8_t address,
                   std::vector<test::ChannelLayout> layout) {
        auto module = NewTestModule(type, {std::nullopt, std::nullopt, std::move(layout)});
        module->SetAddress(address);
        return other->Modules().Add(std::move(module));
    };
    TModule* otherButtons = add(TModuleType::KXBTN8, 0x21, test::Buttons());
    TModule* otherRelays = add(TModuleType::KXREL4, 0x25, test::Relays());
    TChannel* ob = otherButtons->Channels().Items(0);
    TChannel* orl = otherRelays->Channels().Items(0);
    // The actions span both managers: orl is subject of ob (both in the other manager) and of R0.
    // R1 is subject of ob and of B0, and R2 is subject of orl.
    orl->Actions().AddOrUpdate(ob, 1);    // both sides go
    orl->Actions().AddOrUpdate(R(0), 2);  // its initiator stays
    R(1)->Actions().AddOrUpdate(ob, 3);   // its subject stays
    R(1)->Actions().AddOrUpdate(B(0), 4);
    R(2)->Actions().AddOrUpdate(orl, 5);

    // Destroying the other manager frees every action that touches its channels. R0 loses the
    // action it initiated, R1 keeps only B0's action, and R2 loses orl's action.
    other.reset();
    EXPECT_EQ(R(0)->Actions().Count(), 0);
    ASSERT_EQ(R(1)->Actions().Count(), 1);
    EXPECT_EQ(R(1)->Actions().Items(0)->Initiator(), B(0));
    EXPECT_EQ(B(0)->Actions().Count(), 1);
    EXPECT_EQ(R(2)->Actions().Count(), 0);
}

TEST_F(ActionsTest, ClearSubjectActionsKeepsWhatTheChannelInitiates) {
    R(0)->Actions().AddOrUpdate(B(0), 1);
    R2(0)->Actions().AddOrUpdate(R(0), 3);  // R0 initiates an action on R2-0
    // Only actions with R0 as subject go, and they also leave their initiators' lists (B0 ends
    // empty). The action R0 initiates on R2-0 stays in R0's list.
    R(0)->Actions().ClearSubjectActions();
    ASSERT_EQ(R(0)->Actions().Count(), 1);
    EXPECT_EQ(R(0)->Actions().Items(0)->Subject(), R2(0));
    EXPECT_EQ(B(0)->Actions().Count(), 0);
}

TEST_F(ActionsTest, RolesAreCheckedOnInitiatorAndSubject) {
    TChannel* blind = blinds->Channels().Items(0);
    // A rejected initiator throws before anything is added, so neither the subject nor the blind
    // holds a partial action.
    EXPECT_EQ(MessageOf([&] { R(0)->Actions().AddOrUpdate(blind, 1); }),
              "Failed to set initiator. Channel does not have the initiator type.");
    EXPECT_EQ(R(0)->Actions().Count(), 0);
    EXPECT_EQ(blind->Actions().Count(), 0);

    TChannelAction* a = R(0)->Actions().AddOrUpdate(B(0), 1);
    // Failed role changes throw and leave the action's initiator and subject as they were.
    EXPECT_EQ(MessageOf([&] { a->SetInitiator(blind); }),
              "Failed to set initiator. Channel does not have the initiator type.");
    EXPECT_EQ(a->Initiator(), B(0));
    EXPECT_EQ(MessageOf([&] { a->SetSubject(B(1)); }),
              "Failed to set subject. Channel does not have the subject type.");
    EXPECT_EQ(a->Subject(), R(0));

    // A valid subject change moves the action from R0's list to the blind's list. Changing the
    // initiator likewise moves it from B0's list to B2's list.
    a->SetSubject(blind);
    EXPECT_EQ(a->Subject(), blind);
    EXPECT_EQ(R(0)->Actions().Count(), 0);
    EXPECT_EQ(blind->Actions().Count(), 1);
    a->SetInitiator(B(2));
    EXPECT_EQ(B(0)->Actions().Count(), 0);
    EXPECT_EQ(B(2)->Actions().Count(), 1);
    a->SetSubject(nullptr);  // nothing
    EXPECT_EQ(a->Subject(), blind);
}

TEST_F(ActionsTest, AttachMovesOwnershipOrAddsTheInitiatorSide) {
    TChannelAction* a = R(0)->Actions().AddOrUpdate(B(0), 1);
    // Attaching to another subject list moves ownership there and takes the action out of R0's
    // list. Attaching it again to its owner adds no duplicate.
    R(1)->Actions().Attach(a);  // R1 takes it over
    EXPECT_EQ(a->Owner(), &R(1)->Actions());
    EXPECT_EQ(R(0)->Actions().Count(), 0);
    R(1)->Actions().Attach(a);  // already its owner
    EXPECT_EQ(R(1)->Actions().Count(), 1);
    B(0)->Actions().Detach(a);
    EXPECT_EQ(B(0)->Actions().Count(), 0);
    // Attaching on the initiator B0 only restores the initiator-side reference, and the owner
    // stays R1's list.
    B(0)->Actions().Attach(a);  // the initiator side
    EXPECT_EQ(B(0)->Actions().Count(), 1);
    EXPECT_EQ(a->Owner(), &R(1)->Actions());
}

TEST_F(ActionsTest, CopyToMakesTheTargetInitiatorOfTheSameSubjects) {
    // B0 initiates on R0 (code 2, Param1 9) and on R2-1 (code 7). B1 already initiates on R1 and
    // on R2-1 (code 1).
    R(0)->Actions().AddOrUpdate(B(0), 2)->SetParam1(9);
    R2(1)->Actions().AddOrUpdate(B(0), 7);
    R(1)->Actions().AddOrUpdate(B(1), 4);  // B1 already has an action of its own
    R2(1)->Actions().AddOrUpdate(B(1), 1);
    // The returned 3 matches B1's list afterwards: the action on R1, the one on R2-1 (updated to
    // code 7 instead of adding a second) and a new one on R0 with code 2. R2-1 therefore still
    // holds two actions.
    EXPECT_EQ(B(0)->Actions().CopyTo(B(1)->Actions()), 3);
    TChannelAction* copied = R(0)->Actions().FindByInitiator(B(1));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->Code(), 2);
    EXPECT_EQ(copied->Param1(), 0);  // parameters are not copied
    EXPECT_EQ(R2(1)->Actions().FindByInitiator(B(1))->Code(), 7);
    EXPECT_EQ(R2(1)->Actions().Count(), 2);
}

TEST_F(ActionsTest, TextPicksTheSubjectModulesList) {
    struct Case {
        TModuleType type;
        int build;
        int code;
        int params[3];
        const char* text;
    };
    const Case cases[] = {
        {TModuleType::KXDIM1, 0, 7, {40, 0, 0}, "8. Dim to 40 percent"},
        {TModuleType::KXLDM1, 0, 7, {50, 3, 9}, "8. Dim to 50 percent over 3s"},
        {TModuleType::KXREL4, 0x1024, 1, {5, 0, 0}, "2. On"},
        {TModuleType::KXREL4, 0x1025, 1, {0, 0, 0}, "2. Off"},
        {TModuleType::KXPRL4, 0, 40, {0, 0, 0}, "41. INVALID ACTION"},
        {TModuleType::KXPRL4, 0, 39, {0, 0, 0}, "40. Cancel inhibit"},
        {TModuleType::KXPRL4, 0, -1, {0, 0, 0}, "0. INVALID ACTION"},
        {TModuleType::KXBTN8, 0, 0, {0, 0, 0}, "1. INVALID ACTION"},
    };
    // Each case adds a subject module at 20h with the case's type and build, then deletes it, so
    // the address is free for the next case. The text numbers the code from 1 (code 7 reads "8.",
    // code -1 reads "0."). Codes the subject's module does not know, such as 40 on KXPRL4 or any
    // code on a button module, read INVALID ACTION. The two KXREL4 rows differ in build and
    // Param1, and they read On and Off.
    for (const auto& c : cases) {
        TTestModule* subject = Add(c.type, 0x20, test::Relays());
        subject->SetBuild(c.build);
        TChannelAction* a = subject->Channels().Items(0)->Actions().AddOrUpdate(B(0), c.code);
        a->SetParam1(c.params[0]);
        a->SetParam2(c.params[1]);
        a->SetParam3(c.params[2]);
        EXPECT_EQ(a->Text().toStdString(), c.text);
        manager.Modules().Delete(subject);
    }
    EXPECT_EQ(B(0)->Actions().Count(), 0);  // deleting the modules took their actions along
}

TEST_F(ActionsTest, AddAllOnOffUsesEachModulesCodes) {
    struct Case {
        TModuleType type;
        int build;
        int on;
        int off;
    };
    const Case cases[] = {
        {TModuleType::KXREL1, 0, 1, 0},      {TModuleType::KXDIM1, 0, 1, 0},
        {TModuleType::KXLDM1, 0, 1, 0},      {TModuleType::KXUNV1, 0, 1, 0},
        {TModuleType::KXREL4, 0x1024, 1, 0}, {TModuleType::KXREL4, 0x1025, 5, 1},
        {TModuleType::KXVRL4, 0, 5, 1},      {TModuleType::KXPRL4, 0, 5, 1},
        {TModuleType::KXSHT1, 0, -1, -1},    {TModuleType::KXAOU4, 0, -1, -1},
    };
    // Each module lives only for one iteration, outside any manager, and channel 3 is local.
    // AddAllOnOff gives B7 an action on every non-local channel of the selection, using the
    // module's on or off code. Rows with -1 get no action at all, and the second call replaces the
    // code instead of adding an action.
    for (const auto& c : cases) {
        TModules selection;
        auto module = NewTestModule(c.type, {std::nullopt, std::nullopt, test::Relays()});
        module->SetBuild(c.build);
        module->Channels().Items(3)->SetLocal(true);
        selection.Add(module.get());
        SCOPED_TRACE(ModuleTypeValueName(c.type).toStdString());
        for (bool allOff : {false, true}) {
            AddAllOnOff(selection, B(7), allOff);
            for (int i = 0; i < 4; ++i) {
                TChannelAction* a = module->Channels().Items(i)->Actions().FindByInitiator(B(7));
                if (c.on < 0 || i == 3) {
                    EXPECT_EQ(a, nullptr);
                } else {
                    ASSERT_NE(a, nullptr);
                    EXPECT_EQ(a->Code(), allOff ? c.off : c.on);
                    EXPECT_EQ(module->Channels().Items(i)->Actions().Count(), 1);
                }
            }
        }
    }
    // The modules were destroyed at the end of each iteration, taking B7's actions with them.
    EXPECT_EQ(B(7)->Actions().Count(), 0);
}

TEST_F(ActionsTest, ClearAllActionsEmptiesEveryChannelOfTheModule) {
    R(0)->Actions().AddOrUpdate(B(0), 1);
    R(3)->Actions().AddOrUpdate(B(1), 1);
    R2(0)->Actions().AddOrUpdate(R(2), 1);
    ClearAllActions(relays);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(R(i)->Actions().Count(), 0);
    EXPECT_EQ(R2(0)->Actions().Count(), 0);
    EXPECT_EQ(B(0)->Actions().Count(), 0);
}

TEST_F(ActionsTest, ChannelLookupAndNames) {
    // R2's mask is 0x04. Buttons have no subject role and a null module finds nothing, so both
    // lookups return nullptr.
    EXPECT_EQ(FindModuleChannel(relays, 0x04, TActionType::atInitiator), R(2));
    EXPECT_EQ(FindModuleChannel(buttons, 0x04, TActionType::atSubject), nullptr);
    EXPECT_EQ(FindModuleChannel(nullptr, 0x04, TActionType::atSubject), nullptr);
    // Two channels with one mask: the last wins.
    relays->Channels().Create<test::TTestChannel>(TChannelType::chRelay, std::uint8_t{0x04},
                                                  test::kBoth);
    EXPECT_EQ(relays->Channels().FindChannel(0x04, TActionType::atSubject),
              relays->Channels().Items(4));
    EXPECT_FALSE(buttons->Channels().AnyHasActionType(TActionType::atSubject));
    EXPECT_TRUE(relays->Channels().AnyHasActionType(TActionType::atSubject));

    // Names keep at most 15 characters, so the 20-character input is cut to its first 15.
    R(0)->SetName("Twenty characters!!!");
    EXPECT_EQ(R(0)->Name(), "Twenty characte");
    EXPECT_EQ(R(0)->Name().size(), 15);
    EXPECT_EQ(R(1)->DisplayName(), "Relay 2 (CH2)");
    // HasBits is true only when every bit of the second value is set in the first: 0x05 contains
    // 0x04 but lacks bit 0x02 of 0x06.
    EXPECT_TRUE(HasBits(0x05, 0x04));
    EXPECT_FALSE(HasBits(0x05, 0x06));
}

TEST_F(ActionsTest, NotifyChangeCallsLinksThenOwnHandlerThenManager) {
    std::vector<std::string> log;
    auto first = std::make_unique<TChannelLink>();
    TChannelLink second;
    TChannelLink silent;
    first->OnChange = [&](TChannel* c) { log.push_back("first " + c->Name().toStdString()); };
    second.OnChange = [&](TChannel*) { log.push_back("second"); };
    R(0)->OnChange = [&](TChannel*) { log.push_back("own"); };
    manager.OnChannelStatus = [&](TKalmor* sender, TChannel* c) {
        EXPECT_EQ(sender, &manager);
        log.push_back("manager " + c->Name().toStdString());
    };
    R(0)->AddLink(first.get());
    R(0)->AddLink(&silent);
    R(0)->AddLink(&second);
    // Links run in the order they were added, and a link without OnChange (silent) is skipped. The
    // channel's own handler runs next, and the manager's OnChannelStatus runs last with the
    // manager as sender.
    R(0)->NotifyChange();
    EXPECT_EQ(log, (std::vector<std::string>{"first Relay 1", "second", "own", "manager Relay 1"}));

    log.clear();
    first.reset();  // a freed link unregisters itself
    R(0)->RemoveLink(&second);
    R(0)->NotifyChange();
    EXPECT_EQ(log, (std::vector<std::string>{"own", "manager Relay 1"}));
    R(1)->AddLink(&second);
    // Deleting the module while second is still linked to R1 checks that the freed channel lets go
    // of it, so destroying second later touches no freed channel.
    manager.Modules().Delete(relays);  // a freed channel lets go of its links
}

TEST_F(ActionsTest, RequestStatusAsksTheModule) {
    test::TRecordingBus bus;
    manager.SetBus(&bus);
    // R2 belongs to the module at 05h, and its mask is 0x04. The request goes out as one
    // low-priority packet of FA followed by that mask.
    R(2)->RequestStatus();
    ASSERT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(bus.sent[0].Address(), 0x05);
    EXPECT_EQ(bus.sent[0].Priority(), TPriority::kpLow);
    EXPECT_EQ(test::DataOf(bus.sent[0]), (std::vector<std::uint8_t>{0xFA, 0x04}));
}

// Initiators are looked up in an index: every change to the channels must show in it.
TEST_F(ActionsTest, InitiatorLookupFollowsEveryChangeOfTheChannels) {
    TChannels& channels = relays->Channels();
    EXPECT_EQ(channels.FindChannel(0x04, TActionType::atInitiator), R(2));
    // Each step changes the initiator index differently: a new channel, a role change, Remove,
    // SetItems and Clear.
    TChannel* twin =
        channels.Create<test::TTestChannel>(TChannelType::chRelay, std::uint8_t{0x04}, test::kBoth);
    EXPECT_EQ(channels.FindChannel(0x04, TActionType::atInitiator), twin);  // the last wins
    // Without the initiator role the twin leaves the index, and mask 0x04 finds R2 again.
    twin->SetActionTypes({TActionType::atSubject});
    EXPECT_EQ(channels.FindChannel(0x04, TActionType::atInitiator), R(2));
    std::unique_ptr<TChannel> removed = channels.Remove(R(2));
    EXPECT_EQ(channels.FindChannel(0x04, TActionType::atInitiator), nullptr);
    TChannel* moved = removed.get();
    // SetItems puts the removed channel at position 0 and hands back the channel it replaced. The
    // index must then find the moved channel by 0x04, and nothing by 0x01 any more.
    std::unique_ptr<TChannel> replaced = channels.SetItems(0, std::move(removed));
    EXPECT_EQ(channels.FindChannel(0x04, TActionType::atInitiator), moved);
    EXPECT_EQ(channels.FindChannel(0x01, TActionType::atInitiator), nullptr);
    channels.Clear();
    EXPECT_EQ(channels.FindChannel(0x04, TActionType::atInitiator), nullptr);
}

}  // namespace
}  // namespace kalmor

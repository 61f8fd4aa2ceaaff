// The transfer sequence over a recording transport, with scripted modules answering at once; time
// passes only when a test ticks a timer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/kalmor.h"
#include "model/module_type.h"
#include "model/transfer_sequence.h"
#include "support/scripted_module.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::ScriptedModule;
using test::TRecordingBus;
using Bytes = std::vector<std::uint8_t>;

// Test fixture that records each event of a sequence as a short string, so a test can compare a
// whole run with one expected list.
class TransferSequenceTest : public ::testing::Test, protected test::TScriptedInstallation {
protected:
    // Runs queued calls and lets the scripted modules answer until nothing moves.
    void Pump() {
        // The cap of 100 rounds stops a sequence that never stops sending from looping forever;
        // the pump ends early at the first round that sends nothing new.
        for (int round = 0; round < 100; ++round) {
            const size_t before = bus.sent.size();
            // Posted events are delivered both before and after the scripts answer, because the
            // sequence starts modules and reports on them through the event loop.
            QCoreApplication::sendPostedEvents();
            for (auto& script : scripts) script->Run();
            QCoreApplication::sendPostedEvents();
            if (bus.sent.size() == before) return;
        }
    }

    std::unique_ptr<TTransferSequence> Sequence(std::vector<TModule*> modules, TTransferMode mode) {
        auto sequence = std::make_unique<TTransferSequence>(std::move(modules), mode);
        TTransferSequence* s = sequence.get();
        // position counts from 0, so "02 started 1/3" is the second of three modules.
        s->OnModuleStarted = [this](TModule* m, int position, int count) {
            events.push_back(Name(m) + " started " + std::to_string(position) + "/" +
                             std::to_string(count));
        };
        // unconfirmed is the number of written bytes that the module did not confirm.
        s->OnModuleDone = [this](TModule* m, int unconfirmed) {
            events.push_back(Name(m) + " done " + std::to_string(unconfirmed));
        };
        // The failure kind goes into events as its integer value, and the message text goes into
        // messages.
        s->OnModuleFailed = [this](TModule* m, TTransferFailure failure, const QString& message) {
            events.push_back(Name(m) + " failed " + std::to_string(static_cast<int>(failure)));
            messages << message;
        };
        // In these tests end 0 is a normal finish, 1 follows Cancel, 2 follows Stop, and 3 follows
        // a lost connection or a missing transport.
        s->OnFinished = [this](TSequenceEnd end) {
            events.push_back("finished " + std::to_string(static_cast<int>(end)));
        };
        s->OnProgress = [this](TModule*, TTransferMode, int) { ++progress; };
        return sequence;
    }
    static std::string Name(const TModule* m) {
        // Two hex digits, zero padded; for example address 5 gives "05".
        return QStringLiteral("%1").arg(m->Address(), 2, 16, QLatin1Char('0')).toStdString();
    }
    // Counts the packets sent to address; with typeOnly it counts only type requests, which carry
    // no command.
    int Requests(std::uint8_t address, bool typeOnly) const {
        int count = 0;
        for (const TPacket& p : bus.sent)
            if (p.Address() == address && (!typeOnly || !p.HasCommand())) ++count;
        return count;
    }
    // A module matches its snapshot when no byte of its image differs from it.
    static bool SameAsSnapshot(const TModule& m) { return m.Memory().ChangedCount() == 0; }

    // The run's events in the order they arrived, the failure messages, and the number of progress
    // reports.
    std::vector<std::string> events;
    QStringList messages;
    int progress = 0;
};

TEST_F(TransferSequenceTest, ReadsAndWritesThreeModulesInOrder) {
    std::vector<TModule*> modules{AddButtons(0x01, 1), AddButtons(0x02, 2), AddButtons(0x03, 3)};
    auto read = Sequence(modules, TTransferMode::tmBackup);
    read->Start();
    EXPECT_TRUE(events.empty());  // nothing inside the start call
    Pump();
    EXPECT_EQ(events,
              (std::vector<std::string>{"01 started 0/3", "01 done 0", "02 started 1/3",
                                        "02 done 0", "03 started 2/3", "03 done 0", "finished 0"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(modules[static_cast<size_t>(i)]->Memory().Working(), Script(i).memory);
        EXPECT_TRUE(SameAsSnapshot(*modules[static_cast<size_t>(i)]));
        // One type request, then the dump.
        EXPECT_EQ(Requests(static_cast<std::uint8_t>(i + 1), true), 1);
        EXPECT_EQ(Requests(static_cast<std::uint8_t>(i + 1), false), 2);
    }
    // A read of each of these modules reports progress 128 times.
    EXPECT_EQ(progress, 3 * 128);

    events.clear();
    // Renaming channel 0 changes each module's image, so the changed-only write has something to
    // send; afterwards each script holds the new image and each snapshot matches.
    for (TModule* m : modules) m->Channels().Items(0)->SetName("Renamed");
    auto write = Sequence(modules, TTransferMode::tmRestore);
    write->SetIntelligentTransfer(true);
    write->Start();
    Pump();
    EXPECT_EQ(events,
              (std::vector<std::string>{"01 started 0/3", "01 done 0", "02 started 1/3",
                                        "02 done 0", "03 started 2/3", "03 done 0", "finished 0"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Script(i).memory, modules[static_cast<size_t>(i)]->Memory().Working());
        EXPECT_TRUE(SameAsSnapshot(*modules[static_cast<size_t>(i)]));
    }
}

TEST_F(TransferSequenceTest, EmptyListFinishesFromTheEventLoopAndSendsNothing) {
    auto sequence = Sequence({}, TTransferMode::tmRestore);
    sequence->Start();
    EXPECT_TRUE(events.empty());
    // Start leaves the sequence running until the event loop delivers the finish.
    EXPECT_TRUE(sequence->Running());
    Pump();
    EXPECT_EQ(events, std::vector<std::string>{"finished 0"});
    EXPECT_FALSE(sequence->Running());
    // With no modules nothing is sent, not even a type request.
    EXPECT_TRUE(bus.sent.empty());
}

// A silent module fails after six silent seconds in either phase; the user's answer decides.
TEST_F(TransferSequenceTest, SilentModuleWaitsForRetrySkipOrCancel) {
    enum class Answer { Retry, Skip, Cancel };
    struct Case {
        const char* name;
        bool silentInCheck;  // else it answers the type request but not the memory requests
        Answer answer;
        std::vector<std::string> tail;  // events after the failure
    };
    const std::vector<Case> cases = {
        {"check, skip", true, Answer::Skip, {"03 started 2/3", "03 done 0", "finished 0"}},
        {"transfer, skip", false, Answer::Skip, {"03 started 2/3", "03 done 0", "finished 0"}},
        {"check, cancel", true, Answer::Cancel, {"finished 1"}},
        {"transfer, retry",
         false,
         Answer::Retry,
         {"02 started 1/3", "02 done 0", "03 started 2/3", "03 done 0", "finished 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Empty();
        const std::vector<TModule*> modules = {AddButtons(0x01, 1), AddButtons(0x02, 2),
                                               AddButtons(0x03, 3)};
        // The image before the run; a failed or skipped read must leave it in place.
        const Bytes before = modules[1]->Memory().Working();
        if (c.silentInCheck)
            Script(1).silent = true;
        else
            Script(1).drop = [](const TPacket& reply) {
                return reply.HasCommand() && reply.Command() != cmd::kModuleType;
            };
        auto sequence = Sequence(modules, TTransferMode::tmBackup);
        sequence->Start();
        Pump();
        ASSERT_EQ(events.size(), 3u);  // 01 read, 02 started
        // Six ticks make six silent seconds: the check counts on the sequence's timer and the
        // transfer on the module's own timer, and nothing fails before the sixth tick.
        for (int tick = 1; tick <= 6; ++tick) {
            EXPECT_EQ(events.size(), 3u) << "tick " << tick;
            if (c.silentInCheck)
                sequence->TimerTick();
            else
                modules[1]->TransferTimerTick();
            Pump();
        }
        ASSERT_EQ(events.size(), 4u);
        // Failure kind 0 is a module that did not answer.
        EXPECT_EQ(events[3], "02 failed 0");
        // The failed read gave the image back and took no snapshot.
        EXPECT_EQ(modules[1]->Memory().Working(), before);
        EXPECT_TRUE(SameAsSnapshot(*modules[1]));

        // Where the sent list stood, so the retry case can find the first packets sent after the
        // answer.
        const size_t sentBefore = bus.sent.size();
        // The script answers normally from here on, so a retry can complete.
        Script(1).silent = false;
        Script(1).drop = nullptr;
        Script(1).Skip();
        if (c.answer == Answer::Retry) sequence->Retry();
        if (c.answer == Answer::Skip) sequence->Skip();
        if (c.answer == Answer::Cancel) sequence->Cancel();
        Pump();
        // Retry runs module 02 again, Skip goes on with 03, and Cancel finishes with end 1 without
        // reaching 03.
        EXPECT_EQ(std::vector<std::string>(events.begin() + 4, events.end()), c.tail);
        if (c.answer == Answer::Retry) {
            // Over again from the check and the first byte.
            EXPECT_FALSE(bus.sent[sentBefore].HasCommand());
            EXPECT_EQ(test::HexData(bus.sent[sentBefore + 1]), "CB");
            EXPECT_EQ(modules[1]->Memory().Working(), Script(1).memory);
        } else {
            EXPECT_EQ(modules[1]->Memory().Working(), before);
        }
        const bool thirdRead = c.answer != Answer::Cancel;
        EXPECT_EQ(modules[2]->Memory().Working() == Script(2).memory, thirdRead);
        // Two requests to 03 mean it got both its type check and its dump.
        EXPECT_EQ(Requests(0x03, false), thirdRead ? 2 : 0);
    }
}

TEST_F(TransferSequenceTest, StopEndsTheRunWithoutASnapshotAndGivesAReadItsImageBack) {
    for (const TTransferMode mode : {TTransferMode::tmBackup, TTransferMode::tmRestore}) {
        SCOPED_TRACE(static_cast<int>(mode));
        events.clear();
        // The second pass reuses the module that the first pass added.
        TModule* module =
            manager.Modules().Count() == 0 ? AddButtons(0x01, 1) : manager.Modules().Items(0);
        // The snapshot comes before the edit, so changed counts the edit that the stopped run must
        // leave in place.
        module->Memory().TakeSnapshot();
        module->Channels().Items(0)->SetName(mode == TTransferMode::tmBackup ? "Before read"
                                                                             : "Before write");
        module->EncodeMemory();
        const Bytes working = module->Memory().Working();
        const int changed = module->Memory().ChangedCount();
        ASSERT_GT(changed, 0);
        // Half of the reply stream arrives, then the bus goes quiet.
        int replies = 0;
        // replies counts only replies other than the type answer; after eight of them the script
        // stops answering, so the transfer is still active when Stop is called.
        Script(0).drop = [&](const TPacket& reply) {
            return reply.Command() != cmd::kModuleType && ++replies > 8;
        };
        auto sequence = Sequence({module}, mode);
        sequence->Start();
        Pump();
        ASSERT_TRUE(module->TransferActive());
        // Stop ends the module's transfer inside the call; the finish with end 2 arrives later
        // through the event loop.
        sequence->Stop();
        EXPECT_FALSE(module->TransferActive());
        Pump();
        EXPECT_EQ(events.back(), "finished 2");
        // A stopped read puts back the image it started from and a stopped write takes no
        // snapshot, so in both modes the image and the changed count are as they were.
        EXPECT_EQ(module->Memory().Working(), working);
        EXPECT_EQ(module->Memory().ChangedCount(), changed);
        // Reset so that the next mode's pass runs against a script that answers normally.
        Script(0).drop = nullptr;
        Script(0).Skip();
    }
}

// A connection lost in the middle of the second of three modules ends the run at once: the
// second gets its image back, the third is never asked, and only the first keeps a snapshot.
TEST_F(TransferSequenceTest, LostConnectionEndsTheRunAsAStopDoes) {
    std::vector<TModule*> modules{AddButtons(0x01, 1), AddButtons(0x02, 2), AddButtons(0x03, 3)};
    // Snapshots are taken first so that only a completed read brings a module's changed count back
    // to 0.
    for (TModule* m : modules) m->Memory().TakeSnapshot();
    const Bytes second = modules[1]->Memory().Working();
    int replies = 0;
    Script(1).drop = [&](const TPacket& reply) {
        return reply.Command() != cmd::kModuleType && ++replies > 8;
    };
    auto sequence = Sequence(modules, TTransferMode::tmBackup);
    sequence->Start();
    Pump();
    ASSERT_TRUE(modules[1]->TransferActive());
    // Losing the bus ends the active transfer inside the call.
    bus.Lose();
    EXPECT_FALSE(modules[1]->TransferActive());
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"01 started 0/3", "01 done 0", "02 started 1/3",
                                                "finished 3"}));
    // Unfinished names the module whose transfer was cut off.
    EXPECT_EQ(sequence->Unfinished(), modules[1]);
    EXPECT_EQ(modules[0]->Memory().Working(), Script(0).memory);
    EXPECT_TRUE(SameAsSnapshot(*modules[0]));
    EXPECT_EQ(modules[1]->Memory().Working(), second);
    EXPECT_EQ(Requests(0x03, false), 0);

    // A plain disconnect of a run that is over changes nothing; a new run hears the next loss
    // even between two modules.
    events.clear();
    Script(1).drop = nullptr;
    Script(1).Skip();
    auto again = Sequence({modules[2]}, TTransferMode::tmBackup);
    again->Start();
    // The loss comes after Start but before the event loop starts the first module, so nothing is
    // in progress: Unfinished is null and 03 is never asked.
    bus.Lose();
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"finished 3"}));
    EXPECT_EQ(again->Unfinished(), nullptr);
    EXPECT_EQ(Requests(0x03, false), 0);
}

// A write whose one byte comes back wrong leaves that byte changed, and the next changed-only
// write sends it alone; a failed write keeps the old snapshot.
TEST_F(TransferSequenceTest, UnconfirmedBytesStayChangedAndAFailedWriteKeepsTheSnapshot) {
    TModule* module = AddButtons(0x01, 1);
    // Copying the cleared image into the script makes the bus and the project agree before the
    // snapshot, so the rename is the only difference to write.
    module->Memory().Clear();
    Script(0).memory = module->Memory().Working();
    module->Memory().TakeSnapshot();
    module->Channels().Items(0)->SetName("AB");
    // Byte 1 comes back wrong from this script, so the write ends with one unconfirmed byte.
    Script(0).stuck = {1};
    auto write = Sequence({module}, TTransferMode::tmRestore);
    write->SetIntelligentTransfer(true);
    write->Start();
    Pump();
    // "done 1" reports that one unconfirmed byte, and byte 1 stays marked as changed.
    EXPECT_EQ(events, (std::vector<std::string>{"01 started 0/1", "01 done 1", "finished 0"}));
    EXPECT_EQ(module->Memory().ChangedCount(), 1);
    EXPECT_TRUE(module->Memory().IsChanged(1));

    Script(0).stuck.clear();
    const size_t before = bus.sent.size();
    auto again = Sequence({module}, TTransferMode::tmRestore);
    again->SetIntelligentTransfer(true);
    again->Start();
    Pump();
    // The check, then the one block that holds byte 1.
    ASSERT_EQ(bus.sent.size(), before + 2);
    EXPECT_EQ(test::HexData(bus.sent[before + 1]).substr(0, 8), "CA 00 01");
    EXPECT_EQ(module->Memory().ChangedCount(), 0);

    events.clear();
    module->Channels().Items(0)->SetName("CD");
    // Only the type answer gets through, so the write cannot finish and fails after six ticks of
    // the module's timer.
    Script(0).drop = [](const TPacket& reply) { return reply.Command() != cmd::kModuleType; };
    auto failing = Sequence({module}, TTransferMode::tmRestore);
    failing->SetIntelligentTransfer(true);
    failing->Start();
    Pump();
    for (int tick = 0; tick < 6; ++tick) module->TransferTimerTick();
    EXPECT_EQ(events.back(), "01 failed 0");
    EXPECT_EQ(module->Memory().ChangedCount(), 2);  // "CD" over "AB": still to be sent
}

// An unchanged module completes inside WriteMemory; its events still come from the event loop,
// and the next module starts only after that.
TEST_F(TransferSequenceTest, NothingToWriteCompletesAtOnceAndSendsTheSettings) {
    std::unique_ptr<TModule> panel = CreateModuleOfType(TModuleType::KXTPN4);
    panel->SetAddress(0x04);
    TModule* first = manager.Modules().Add(std::move(panel));
    // Encoding and then snapshotting makes the panel's image equal its snapshot, so a changed-only
    // write finds nothing to send.
    first->EncodeMemory();
    first->Memory().TakeSnapshot();
    // The panel's script holds the same image and answers the type check as a KXTPN4.
    auto script = std::make_unique<ScriptedModule>(bus, 0x04, first->Memory().Working());
    script->typeData = test::ButtonsTypeAnswer(0, TModuleType::KXTPN4);
    scripts.push_back(std::move(script));
    TModule* second = AddButtons(0x05, 5);
    auto write = Sequence({first, second}, TTransferMode::tmRestore);
    write->SetIntelligentTransfer(true);
    bool secondStartedInsideDone = false;
    // Replaces the fixture's handler to record whether 05 was already asked while 04's done
    // handler runs; it must not have been.
    write->OnModuleDone = [&](TModule* m, int) {
        events.push_back(Name(m) + " done");
        if (m == first) secondStartedInsideDone = Requests(0x05, false) > 0;
    };
    write->Start();
    Pump();
    EXPECT_EQ(events, (std::vector<std::string>{"04 started 0/2", "04 done", "05 started 1/2",
                                                "05 done", "finished 0"}));
    EXPECT_FALSE(secondStartedInsideDone);
    std::vector<std::string> toPanel;
    for (const TPacket& p : bus.sent)
        if (p.Address() == 0x04) toPanel.push_back(p.HasCommand() ? test::HexData(p) : "type?");
    // The panel gets the type check and then its settings, F3 03 and D4 01 from its default
    // backlight levels, but no memory packets.
    EXPECT_EQ(toPanel, (std::vector<std::string>{"type?", "F3 03", "D4 01"}));
}

TEST_F(TransferSequenceTest, HandlersGetTheModuleBackAndMayFreeTheSequence) {
    TModule* module = AddButtons(0x01, 1);
    int ownProgress = 0;
    // The module's own progress handler, which the sequence takes over for the length of its run.
    module->OnTransfer = [&](TModule*, TTransferMode, int) { ++ownProgress; };
    auto sequence = Sequence({module, AddButtons(0x02, 2)}, TTransferMode::tmBackup);
    // The sequence is freed inside its first progress report; the run stops there and gives the
    // module its own handler back.
    sequence->OnProgress = [&](TModule*, TTransferMode, int) { sequence.reset(); };
    sequence->Start();
    Pump();
    EXPECT_EQ(sequence, nullptr);
    // No report reached the module's own handler while the sequence held it.
    EXPECT_EQ(ownProgress, 0);
    // The module's own handler is back: a transfer of its own reports to it.
    Script(0).Skip();
    // A plain ReadMemory now reports 128 times to the module's own handler.
    module->ReadMemory();
    Pump();
    EXPECT_EQ(ownProgress, 128);
}

TEST_F(TransferSequenceTest, AFailingEncodeFailsWithItsReason) {
    auto broken = test::NewTestModule(TModuleType::KXBTN8, {128, false, test::Buttons()});
    broken->SetAddress(0x01);
    broken->SetBuild(kButtonsBuild);
    // serialize always throws, so every encode of this module fails.
    broken->serialize = [](test::TTestModule&, int) { throw std::runtime_error("encoder broke"); };
    TModule* module = manager.Modules().Add(std::move(broken));
    auto script = std::make_unique<ScriptedModule>(bus, 0x01, Bytes(128, 0xFF));
    script->typeData = test::ButtonsTypeAnswer(kButtonsBuild);
    scripts.push_back(std::move(script));
    auto write = Sequence({module}, TTransferMode::tmRestore);
    write->Start();
    Pump();
    // Failure kind 4 is the encode failure, and the message carries the exception's text.
    EXPECT_EQ(events, (std::vector<std::string>{"01 started 0/1", "01 failed 4"}));
    EXPECT_EQ(messages,
              QStringList{"Error serializing memory for module 01. Message: encoder broke"});
    EXPECT_EQ(Requests(0x01, false), 1);  // the check only
    write->Retry();  // would only encode wrongly again: the module is passed over
    Pump();
    EXPECT_EQ(Requests(0x01, false), 1);
    EXPECT_EQ(events.back(), "finished 0");
}

// Without a transport no module can be reached: the run ends at once as by a lost connection,
// instead of each module failing (and being asked about) in turn.
TEST_F(TransferSequenceTest, ARunWithoutATransportEndsAtOnce) {
    TModule* first = AddButtons(0x02, 2);
    TModule* second = AddButtons(0x03, 3);
    manager.SetBus(nullptr);
    auto read = Sequence({first, second}, TTransferMode::tmBackup);
    read->Start();
    Pump();
    // A missing transport gives end 3 with no failure messages and no requests.
    EXPECT_EQ(events, (std::vector<std::string>{"finished 3"}));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(Requests(0x02, false), 0);
    EXPECT_FALSE(read->Running());
}

// What the bus answers decides whether the module is transferred; the answer never changes the
// project, and the check is no scan.
TEST_F(TransferSequenceTest, TypeAndBuildCheck) {
    struct Case {
        const char* name;
        Bytes answer;  // empty: silent
        std::vector<std::string> outcome;
        QString message;
    };
    // Failure kind 2 is a type mismatch and 3 a build mismatch; the answer's first byte is the
    // type's ordinal plus one, and its last two bytes are the build, 02 10 here against the
    // project's 0105.
    const std::vector<Case> cases = {
        {"same type and build",
         test::ButtonsTypeAnswer(kButtonsBuild),
         {"01 started 0/1", "01 done 0", "finished 0"},
         {}},
        {"another type",
         {static_cast<std::uint8_t>(Ordinal(TModuleType::KXREL4) + 1), 0, 0, 0, 0, 0x10, 0x25},
         {"01 started 0/1", "01 failed 2"},
         "Module 01. KXBTN8 is a KXREL4 on the bus, not a KXBTN8 as in the project; it was not "
         "transferred."},
        {"unknown code",
         {0xEE, 0, 0, 0, 0x01, 0x05},
         {"01 started 0/1", "01 failed 2"},
         "Module 01. KXBTN8 is a unknown type EE on the bus, not a KXBTN8 as in the project; it "
         "was not transferred."},
        {"another build",
         test::ButtonsTypeAnswer(0x0210),
         {"01 started 0/1", "01 failed 3"},
         "Module 01. KXBTN8 has build 0210 on the bus but build 0105 in the project; it was not "
         "transferred."},
        {"silent", {}, {"01 started 0/1", "01 failed 0"}, "Module 01. KXBTN8 did not answer."},
    };
    // Both scan handlers count into scans, which must stay 0 because the check is no scan.
    int scans = 0;
    manager.OnScan = [&](TKalmor*, int) { ++scans; };
    manager.OnScanComplete = [&](TKalmor*) { ++scans; };
    TModule* module = AddButtons(0x01, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        messages.clear();
        bus.sent.clear();
        // Each case resets the script and its answer, then clears and snapshots the memory, so
        // image shows whether this read changed anything.
        Script(0).Skip();
        Script(0).typeData = c.answer;
        module->Memory().Clear();
        module->Memory().TakeSnapshot();
        const Bytes image = module->Memory().Working();
        auto read = Sequence({module}, TTransferMode::tmBackup);
        read->Start();
        Pump();
        // A stray answer from another address is the detection's business, not the check's.
        Script(0).Deliver(test::MakePacket(0x09, {cmd::kModuleType, 0x01, 0, 0, 0, 0x01, 0x05}));
        Pump();
        // Only the silent case needs the ticks; it keeps its one event until the sixth tick fails
        // it.
        for (int tick = 0; c.answer.empty() && tick < 6; ++tick) {
            EXPECT_EQ(events.size(), 1u);
            read->TimerTick();
            Pump();
        }
        EXPECT_EQ(events, c.outcome);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messages, QStringList{c.message});
        }
        // A silent module is asked six times in all; any answer ends the check after one request.
        EXPECT_EQ(Requests(0x01, true), c.answer.empty() ? 6 : 1);
        // The check never writes the bus's build into the module.
        EXPECT_EQ(module->Build(), kButtonsBuild);
        // The image changes only when the read completed.
        EXPECT_EQ(module->Memory().Working() == image, c.outcome.back() != "finished 0");
        // Only the stray answer from 09 made a module; nothing joined at 01.
        EXPECT_EQ(manager.Modules().Count(), 2);
        // Deleting the module made at 09 restores the count for the next case.
        manager.Modules().Delete(manager.Modules().FindByAddress(0x09));
        EXPECT_EQ(scans, 0);
    }
}

// With adopting allowed a module takes the bus's build: a read decodes in that layout, a write
// sends the whole image.
TEST_F(TransferSequenceTest, AdoptedBuildIsReadInItsLayoutAndWrittenWhole) {
    std::unique_ptr<TModule> created = CreateModuleOfType(TModuleType::KXBTN8);
    created->SetAddress(0x05);
    // A KXBTN8 at 05 is present so that the relay entry's initiator can be found when it is
    // decoded.
    manager.Modules().Add(std::move(created));
    std::unique_ptr<TModule> relays = CreateModuleOfType(TModuleType::KXREL4);
    relays->SetAddress(0x11);
    // The project has build 1024h while the bus answers 1025h (bytes 10 25).
    relays->SetBuild(0x1024);
    TModule* module = manager.Modules().Add(std::move(relays));
    Bytes image(1024, 0xFF);
    // Build 1025h keeps six-byte entries: button 1 of 05 toggles relay 1 (code 9).
    const Bytes entry{0x05, 0x01, 9, 0, 0, 0};
    std::copy(entry.begin(), entry.end(), image.begin());
    auto script = std::make_unique<ScriptedModule>(bus, 0x11, image);
    script->typeData = {
        static_cast<std::uint8_t>(Ordinal(TModuleType::KXREL4) + 1), 0, 0, 0, 0, 0x10, 0x25};
    scripts.push_back(std::move(script));

    auto read = Sequence({module}, TTransferMode::tmBackup);
    // With adopting off, the build mismatch would fail the module with kind 3, as in
    // TypeAndBuildCheck.
    read->SetAdoptBuild(true);
    read->Start();
    Pump();
    ASSERT_EQ(events.back(), "finished 0");
    // The read took the bus's build and decoded the entry in its layout: one action with code 9,
    // started by module 05.
    EXPECT_EQ(module->Build(), 0x1025);
    const TChannelActions& actions = module->Channels().Items(0)->Actions();
    ASSERT_EQ(actions.Count(), 1);
    EXPECT_EQ(actions.Items(0)->Code(), 9);
    EXPECT_EQ(actions.Items(0)->Initiator()->Module()->Address(), 0x05);

    // Set back to 1024h so the write has to adopt the build again.
    module->SetBuild(0x1024);
    module->Memory().TakeSnapshot();  // what a changed-only write would compare with
    const size_t before = bus.sent.size();
    auto write = Sequence({module}, TTransferMode::tmRestore);
    write->SetAdoptBuild(true);
    write->SetIntelligentTransfer(true);
    write->Start();
    Pump();
    EXPECT_EQ(events.back(), "finished 0");
    EXPECT_EQ(module->Build(), 0x1025);
    int blocks = 0;
    for (size_t i = before; i < bus.sent.size(); ++i)
        if (bus.sent[i].HasCommand() && bus.sent[i].Command() == cmd::kWriteMemoryBlock) ++blocks;
    // Although intelligent transfer is on, the adopted build makes the write send every block:
    // 1024 bytes in 256 block writes.
    EXPECT_EQ(blocks, 1024 / 4);
    EXPECT_EQ(Script(0).memory, module->Memory().Working());
}

}  // namespace
}  // namespace kalmor

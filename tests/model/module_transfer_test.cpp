/*
 * Drives a module's transfer engine by hand: the fixture module sends over a TRecordingBus, a
 * ScriptedModule at the same address answers the recorded requests, and TransferTimerTick is
 * called directly in place of a timer. The fixture turns the engine's events into counters and
 * lists. Sent renders requests as hex, and the tests use these forms: CB dumps the whole image, C9
 * reads a four-byte block at a two-byte index, FD reads one byte, CA writes four bytes and FC
 * writes one. The tests cover bulk and single-byte reads, retries and fallback on silence,
 * changed-only writes with echo confirmation, and handlers that stop, restart or free the module.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <set>

#include "bus/bus_error.h"
#include "model/errors.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "support/scripted_module.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::HexRequests;
using test::NewTestModule;
using test::ScriptedModule;
using test::TRecordingBus;
using test::TTestModule;
using Bytes = std::vector<std::uint8_t>;
using Requests = std::vector<std::string>;

// The fixture's module and its scripted peer share this address, so the peer's replies reach the
// module under test.
constexpr std::uint8_t kAddress = 0x05;

}  // namespace

// Lets gtest print a TUnconfirmedByte in failure messages as {index, reported value}, with none
// for a byte the module never reported.
void PrintTo(const TUnconfirmedByte& byte, std::ostream* os) {
    *os << '{' << byte.index << ", ";
    if (byte.reported)
        *os << int(*byte.reported);
    else
        *os << "none";
    *os << '}';
}

namespace {

// Byte i is i * 7 + seed cut to eight bits, so the default image holds 0x2A, 0x31 and 0x38 at
// indices 6 to 8, the bytes that ride along in the changed-only write test.
Bytes Pattern(int size, int seed = 0) {
    Bytes bytes(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i * 7 + seed);
    return bytes;
}

// One module of a test class on a recording transport, with a scripted module answering for it
// and every event of the engine recorded.
class TransferTest : public ::testing::Test {
protected:
    // Replaces both the module and its peer but leaves the counters, progress and bus.sent as they
    // are, so the looping tests reset those themselves. An empty moduleImage gives the peer
    // Pattern(size). The module's own memory starts unread, and the tests read such bytes back as
    // 0xFF.
    void Make(TModuleType type, int size, const Bytes& moduleImage = {}) {
        module = NewTestModule(type, {size, std::nullopt, {}});
        module->SetAddress(kAddress);
        module->SetBus(&bus);
        module->deserialize = [this](TTestModule&, int) { ++decodes; };
        module->OnTransfer = [this](TModule* sender, TTransferMode mode, int address) {
            EXPECT_EQ(sender, module.get());
            modes.insert(mode);
            progress.push_back(address);
        };
        module->OnTransferComplete = [this](TModule*) { ++completes; };
        module->OnTransferTimeout = [this](TModule*) { ++timeouts; };
        module->OnError = [this](const QString& message) { errors << message; };
        peer = std::make_unique<ScriptedModule>(bus, kAddress,
                                                moduleImage.empty() ? Pattern(size) : moduleImage);
    }
    // A working image that matches the snapshot except where the test changes it.
    void SettleImage(const Bytes& image) {
        // Every byte is written before the snapshot is taken, so nothing is marked changed and a
        // later changed-only write sends only what the test alters afterwards.
        for (int i = 0; i < static_cast<int>(image.size()); ++i)
            module->Memory().SetBytes(i, image[static_cast<size_t>(i)]);
        module->Memory().TakeSnapshot();
    }
    Requests Sent(size_t from = 0) const { return HexRequests(bus.sent, from); }
    // One call is one timer tick, and the silence tests count each tick as one second.
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) module->TransferTimerTick();
    }

    TRecordingBus bus;
    std::unique_ptr<TTestModule> module;
    std::unique_ptr<ScriptedModule> peer;
    // Every address OnTransfer reported, in order and with repeats.
    std::vector<int> progress;
    std::set<TTransferMode> modes;
    int completes = 0;
    int timeouts = 0;
    int decodes = 0;
    QStringList errors;
};

// A whole read is a single dump request that the peer answers as a stream; progress reports each
// of the 128 addresses once, and the image is decoded once.
TEST_F(TransferTest, BulkReadIsOneDumpRequestAndStoresTheStream) {
    Make(TModuleType::KXBTN8, 128);
    module->ReadMemory();
    EXPECT_TRUE(module->TransferActive());
    peer->Run();

    EXPECT_EQ(Sent(), (Requests{"CB"}));
    EXPECT_EQ(module->Memory().Working(), peer->memory);
    std::vector<int> expected(128);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(modes, std::set{TTransferMode::tmBackup});
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(timeouts, 0);
    EXPECT_FALSE(module->TransferActive());
}

// Four-byte blocks are read while at least four bytes of the range remain, and single bytes cover
// the rest. So 0..6 is one block at 0 followed by 4, 5 and 6 singly, 0x120..0x127 is two blocks,
// and ranges of three bytes or one byte use no block at all.
TEST_F(TransferTest, ReadRangesUseBlocksThenSingleBytesForTheTail) {
    struct Case {
        int first, last;
        Requests requests;
    };
    const Case cases[] = {
        {0, 6, {"C9 00 00", "FD 00 04", "FD 00 05", "FD 00 06"}},
        {0x120, 0x127, {"C9 01 20", "C9 01 24"}},
        {0x7D, 0x7F, {"FD 00 7D", "FD 00 7E", "FD 00 7F"}},
        {9, 9, {"FD 00 09"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // A fresh module for each case keeps bytes outside the range unread, and the check below
        // expects those bytes to be 0xFF.
        Make(TModuleType::KXDIM1, 512);
        bus.sent.clear();
        module->ReadRange(c.first, c.last);
        peer->Run();
        EXPECT_EQ(Sent(), c.requests);
        EXPECT_EQ(completes, 1);
        for (int i = 0; i < 512; ++i) {
            const bool inRange = i >= c.first && i <= c.last;
            ASSERT_EQ(module->Memory().Bytes(i), inRange ? peer->memory[size_t(i)] : 0xFF) << i;
        }
        // Make keeps the counter, so it is reset here for the next case.
        completes = 0;
    }
}

// A dump block that does not continue at the expected index is dropped: block 0 gives progress
// 0..3, and block 8 arrives while 4 is expected, so byte 8 stays unread.
TEST_F(TransferTest, DumpBlockAtTheWrongIndexIsIgnoredAndTheGapAskedForAfterOneTick) {
    Make(TModuleType::KXBTN8, 128);
    module->ReadMemory();
    peer->Skip();
    peer->Deliver(peer->Block(0));
    peer->Deliver(peer->Block(8));  // block 4 was lost
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_EQ(module->Memory().Bytes(8), 0xFF);

    Ticks(1);
    EXPECT_EQ(Sent(1), (Requests{"C9 00 04"}));  // not another dump: something arrived
    peer->Run();
    // Once the engine has switched to block reads it stays with them: the reply for 4 is followed
    // by a block read at 8, and the image is still decoded only once at the end.
    EXPECT_EQ(Sent(2).front(), "C9 00 08");
    EXPECT_EQ(module->Memory().Working(), peer->memory);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(decodes, 1);
}

// Each silent tick repeats the request once, and the sixth silent tick raises the timeout without
// sending, so six requests go out in all. For KXBTN8 and KXREL4, the third tick falls back to
// single-byte reads at 0 and the speed ends as tsSingle. The other types keep asking for the dump
// and stay tsBulk.
TEST_F(TransferTest, SilentModuleIsAskedOnceASecondThenTimesOut) {
    struct Case {
        TModuleType type;
        int size;
        Requests requests;
        TTransferSpeed speedAtEnd;
    };
    const Requests fallback{"CB", "CB", "CB", "FD 00 00", "FD 00 00", "FD 00 00"};
    const Requests dumps(6, "CB");
    const Case cases[] = {
        {TModuleType::KXBTN8, 128, fallback, TTransferSpeed::tsSingle},
        {TModuleType::KXREL4, 1024, fallback, TTransferSpeed::tsSingle},
        {TModuleType::KXTMP1, 256, dumps, TTransferSpeed::tsBulk},
        {TModuleType::KXCLM1, 5376, dumps, TTransferSpeed::tsBulk},
        {TModuleType::KXLDM1, 256, dumps, TTransferSpeed::tsBulk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ModuleTypeValueName(c.type).toStdString());
        bus.sent.clear();
        timeouts = 0;
        Make(c.type, c.size);
        module->ReadMemory();
        for (int tick = 1; tick <= 5; ++tick) {
            Ticks(1);
            // This is the initial request plus one per tick.
            EXPECT_EQ(bus.sent.size(), size_t(tick + 1));
            EXPECT_EQ(timeouts, 0);
        }
        Ticks(1);
        EXPECT_EQ(Sent(), c.requests);
        EXPECT_EQ(timeouts, 1);
        EXPECT_EQ(module->TransferSpeed(), c.speedAtEnd);
        EXPECT_FALSE(module->TransferActive());
        EXPECT_EQ(decodes, 0);
        Ticks(3);  // a stopped engine sends nothing more
        EXPECT_EQ(bus.sent.size(), 6u);
    }
    EXPECT_EQ(completes, 0);
}

// Silent ticks are counted from the last progress. After block 0, two ticks repeat the block read
// at 4. Block 4 then makes the block read at 8 go out at once, and two more ticks repeat it. Only
// the third silent tick falls back to reading byte 8 alone.
TEST_F(TransferTest, ProgressRestartsTheSilenceCount) {
    Make(TModuleType::KXBTN8, 128);
    module->ReadMemory();
    peer->Skip();
    peer->Deliver(peer->Block(0));
    Ticks(2);
    peer->Skip();
    peer->Deliver(peer->Block(4));  // progress: two more silent seconds before single bytes
    Ticks(2);
    EXPECT_EQ(Sent(1), (Requests{"C9 00 04", "C9 00 04", "C9 00 08", "C9 00 08", "C9 00 08"}));
    EXPECT_EQ(module->TransferSpeed(), TTransferSpeed::tsBulk);
    Ticks(1);
    EXPECT_EQ(Sent(6), (Requests{"FD 00 08"}));
    peer->Skip();
    peer->Deliver(peer->Data(8, peer->memory[8]));
    peer->Run();  // single bytes to the end once the fallback happened
    // Seven requests lead up to and include the single read of byte 8, followed by one single read
    // for each of bytes 9 to 127, 119 in all.
    EXPECT_EQ(bus.sent.size(), 7u + 119u);
    // From the seventh request on, every request is a single-byte read.
    for (size_t i = 6; i < bus.sent.size(); ++i) ASSERT_EQ(bus.sent[i].Command(), cmd::kReadMemory);
    EXPECT_EQ(module->Memory().Working(), peer->memory);
    EXPECT_EQ(completes, 1);
}

// Replies count only while a transfer runs and only for the index it waits for. Once the range
// 0..3 has completed, a duplicate block or data for byte 4 neither completes it again nor stores
// anything.
TEST_F(TransferTest, RepliesOutsideATransferOrForAnotherIndexAreIgnored) {
    Make(TModuleType::KXBTN8, 128);
    peer->Deliver(peer->Data(0, 0x42));  // nothing running
    peer->Deliver(peer->Block(0));
    EXPECT_EQ(module->Memory().Bytes(0), 0xFF);

    module->ReadRange(0, 3);
    peer->Skip();
    // Single-byte data for byte 1 does not answer the block read at 0, so it is dropped.
    peer->Deliver(peer->Data(1, 0x42));
    peer->Deliver(peer->Block(0));
    peer->Deliver(peer->Block(0));  // a duplicate
    EXPECT_EQ(completes, 1);
    // The byte behind the range: the transfer is over and must not complete a second time.
    peer->Deliver(peer->Data(4, 0x42));
    peer->Deliver(peer->Block(4));
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(progress.size(), 4u);
    EXPECT_EQ(module->Memory().Bytes(4), 0xFF);
}

// A block reply carrying only two data bytes stores just those two (progress 0 and 1), and the
// next block read starts at 2. A packet too short to hold an index is dropped and leaves byte 2
// unread.
TEST_F(TransferTest, ShortRepliesAreReadOnlyWithinTheirData) {
    Make(TModuleType::KXBTN8, 128);
    module->ReadRange(0, 7);
    peer->Skip();
    peer->Deliver(test::MakePacket(kAddress, {0xCC, 0x00, 0x00, 0x11, 0x22}));
    peer->Deliver(test::MakePacket(kAddress, {0xFE, 0x00}));
    EXPECT_EQ(progress, (std::vector<int>{0, 1}));
    EXPECT_EQ(Sent(1), (Requests{"C9 00 02"}));
    EXPECT_EQ(module->Memory().Bytes(1), 0x22);
    EXPECT_EQ(module->Memory().Bytes(2), 0xFF);
}

// Unchanged bytes before the first change count as progress without being sent, so 0..4 are
// reported at once and the write starts at 5 with a four-byte block. Past that block the image is
// unchanged, so the echo of the one write finishes the transfer.
TEST_F(TransferTest, ChangedOnlyWriteSkipsUnchangedBytesAsProgress) {
    Make(TModuleType::KXBTN8, 128);
    SettleImage(peer->memory);
    module->Memory().SetBytes(5, 0xA5);
    module->WriteMemory();
    EXPECT_EQ(progress, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Sent(), (Requests{"CA 00 05 A5 2A 31 38"}));  // 6..8 go along as they are
    peer->Run();
    EXPECT_EQ(bus.sent.size(), 1u);
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(decodes, 0);             // a write decodes nothing
    EXPECT_EQ(progress.size(), 129u);  // every byte once, the last echoed one twice
    EXPECT_EQ(peer->memory, module->Memory().Working());
    EXPECT_TRUE(module->UnconfirmedBytes().empty());
    EXPECT_EQ(modes, std::set{TTransferMode::tmRestore});
}

// With nothing changed, the write completes inside WriteMemory and sends nothing. A complete
// handler that starts further writes, on another module or on this one, has seen them complete by
// the time the outer call returns.
TEST_F(TransferTest, WriteWithoutChangesCompletesInsideTheStart) {
    Make(TModuleType::KXBTN8, 128);
    SettleImage(peer->memory);
    auto second = NewTestModule(TModuleType::KXBTN8, {128, std::nullopt, {}});
    second->SetBus(&bus);
    second->Memory().TakeSnapshot();
    int secondCompletes = 0;
    second->OnTransferComplete = [&](TModule*) { ++secondCompletes; };
    // A caller that chains the next module (and then this one again) from the complete event.
    int restarts = 0;
    module->OnTransferComplete = [&](TModule* sender) {
        ++completes;
        if (completes == 1) second->WriteMemory();
        // restarts++ == 0 holds only on the first call, so this module is rewritten exactly once.
        if (restarts++ == 0) sender->WriteMemory();
    };
    module->WriteMemory();
    EXPECT_TRUE(bus.sent.empty());
    EXPECT_EQ(completes, 2);
    EXPECT_EQ(secondCompletes, 1);
    // This module is written twice, with 128 progress reports each time.
    EXPECT_EQ(progress.size(), 2u * 128u);
    EXPECT_FALSE(module->TransferActive());
    EXPECT_FALSE(second->TransferActive());
}

// With intelligent transfer off every byte is sent, and the peer keeps 0x00 in its stuck bytes.
// The next block write starts just after the last byte the echo shows as written. So a mismatch
// followed by a match is passed over (case two leaves byte 2 behind), and an echo with no match at
// all still moves on by one byte.
TEST_F(TransferTest, BlockEchoContinuesAfterTheLastMatchingByte) {
    struct Case {
        std::set<int> stuck;  // of the first block
        std::string next;     // the write that follows the first echo
    };
    const Case cases[] = {
        {{2, 3}, "CA 00 02"},  // bytes 0 and 1 match
        {{2}, "CA 00 04"},     // the last one matches: go on behind it
        {{0, 1, 2, 3}, "CA 00 01"},
    };
    for (const Case& c : cases) {
        Make(TModuleType::KXBTN8, 128, Bytes(128, 0x00));
        bus.sent.clear();
        module->SetIntelligentTransfer(false);
        for (int i = 0; i < 128; ++i) module->Memory().SetBytes(i, 0x10);
        peer->stuck = c.stuck;
        module->WriteMemory();
        peer->Run(1);
        // Only the command and index are compared, because the data differ from case to case.
        EXPECT_EQ(Sent(1).at(0).substr(0, 8), c.next);
    }
}

// From 125 only three bytes remain, so each changed byte is written singly and then read back.
// Byte 126 echoes 0x00 and is recorded as unconfirmed, yet the write still goes on to 127.
TEST_F(TransferTest, SingleByteWriteMovesOnWhateverTheEcho) {
    Make(TModuleType::KXBTN8, 128, Bytes(128, 0x00));
    SettleImage(Bytes(128, 0x00));
    for (int i : {125, 126, 127}) module->Memory().SetBytes(i, 0x30);
    peer->stuck = {126};
    module->WriteMemory();
    peer->Run();
    EXPECT_EQ(Sent(), (Requests{"FC 00 7D 30", "FD 00 7D", "FC 00 7E 30", "FD 00 7E", "FC 00 7F 30",
                                "FD 00 7F"}));
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(module->UnconfirmedBytes(), (std::vector<TUnconfirmedByte>{{126, 0x00}}));
}

// Every byte the write sends is confirmed only by a reply showing the module holding it; the
// snapshot after the write takes confirmed bytes only, so the next changed-only write sends the
// others again, and their echoes then confirm them.
TEST_F(TransferTest, UnconfirmedBytesStayChangedUntilALaterWriteConfirmsThem) {
    Make(TModuleType::KXBTN8, 128, Bytes(128, 0x00));
    SettleImage(Bytes(128, 0x00));
    for (int i : {10, 11, 12, 13, 40, 126}) module->Memory().SetBytes(i, 0x55);
    peer->stuck = {11, 126};
    module->WriteMemory();
    peer->Run();
    ASSERT_EQ(completes, 1);
    EXPECT_EQ(module->UnconfirmedBytes(), (std::vector<TUnconfirmedByte>{{11, 0x00}, {126, 0x00}}));
    module->TakeWriteSnapshot();
    // After the snapshot, only the two unconfirmed bytes remain changed.
    EXPECT_EQ(module->Memory().ChangedCount(), 2);
    EXPECT_TRUE(module->Memory().IsChanged(11));
    EXPECT_TRUE(module->Memory().IsChanged(126));

    peer->stuck.clear();
    const size_t before = bus.sent.size();
    module->WriteMemory();
    peer->Run();
    // Byte 11 goes in a block covering 11..14 (12 and 13 already hold 0x55, 14 still holds 0x00).
    // Byte 126, with only two bytes left in the image, goes as a single write followed by its
    // read.
    EXPECT_EQ(Sent(before), (Requests{"CA 00 0B 55 55 55 00", "FC 00 7E 55", "FD 00 7E"}));
    EXPECT_TRUE(module->UnconfirmedBytes().empty());
    module->TakeWriteSnapshot();
    EXPECT_EQ(module->Memory().ChangedCount(), 0);
    EXPECT_EQ(peer->memory, module->Memory().Working());
}

TEST_F(TransferTest, ALaterMatchingEchoConfirmsAByteAnEarlierOneDidNot) {
    Make(TModuleType::KXBTN8, 128, Bytes(128, 0x00));
    SettleImage(Bytes(128, 0x00));
    module->Memory().SetBytes(20, 0x77);
    module->Memory().SetBytes(60, 0x77);
    module->WriteMemory();
    peer->Skip();  // the write is still on its way
    // A stale block (the module before the write) is taken as the echo, and the write moves on.
    peer->Deliver(peer->Block(20));
    EXPECT_EQ(Sent(1), (Requests{"CA 00 3C 77 00 00 00"}));
    // 60..63 are on their way too.
    EXPECT_EQ(module->UnconfirmedBytes().front(), (TUnconfirmedByte{20, 0x00}));
    peer->memory[20] = 0x77;  // the write lands; its echo comes behind the current index
    peer->Deliver(peer->Block(20));
    // A matching echo for byte 20 that arrives while the engine waits at 60 still removes 20 from
    // the unconfirmed list, which leaves 60 at the front.
    EXPECT_EQ(module->UnconfirmedBytes().front().index, 60);
    peer->Run();
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(module->UnconfirmedBytes().empty());
}

// After the block at 3 is echoed, the peer goes silent during the block write at 50. Ticks one and
// two repeat that block, ticks three to five each send a single write of byte 50 with its read,
// and tick six times out. The bytes of the unanswered block, and byte 100, which was never
// reached, are owed with no reported value.
TEST_F(TransferTest, TimedOutWriteOwesTheRestOfItsChangedBytes) {
    Make(TModuleType::KXBTN8, 128, Bytes(128, 0x00));
    SettleImage(Bytes(128, 0x00));
    for (int i : {3, 50, 51, 100}) module->Memory().SetBytes(i, 0x66);
    module->WriteMemory();
    peer->Run(1);  // bytes 3..6 confirmed, then the module goes quiet
    peer->silent = true;
    ASSERT_EQ(Sent().size(), 2u);
    Ticks(6);
    EXPECT_EQ(timeouts, 1);
    EXPECT_EQ(Sent(1), (Requests{"CA 00 32 66 66 00 00", "CA 00 32 66 66 00 00",
                                 "CA 00 32 66 66 00 00", "FC 00 32 66", "FD 00 32", "FC 00 32 66",
                                 "FD 00 32", "FC 00 32 66", "FD 00 32"}));
    const std::vector<TUnconfirmedByte> owed{{50, std::nullopt},
                                             {51, std::nullopt},
                                             {52, std::nullopt},
                                             {53, std::nullopt},
                                             {100, std::nullopt}};
    EXPECT_EQ(module->UnconfirmedBytes(), owed);
    module->TakeWriteSnapshot();
    EXPECT_EQ(module->Memory().ChangedCount(), 3);  // 3 was confirmed; 52, 53 were not changed
}

// Without intelligence even an unchanged image is written whole, one block per four bytes, for
// every size listed here (all multiples of four); reading it back is a single dump each time.
TEST_F(TransferTest, WholeWriteWithoutIntelligenceIsOneBlockPerFourBytes) {
    for (int size : {96, 128, 256, 512, 1024, 1280, 5376}) {
        SCOPED_TRACE(size);
        Make(TModuleType::KXBTN8, size, Bytes(size_t(size), 0x00));
        bus.sent.clear();
        completes = 0;
        module->SetIntelligentTransfer(false);
        SettleImage(Pattern(size, 3));  // nothing changed, written all the same
        module->WriteMemory();
        peer->Run();
        EXPECT_EQ(bus.sent.size(), size_t(size / 4));
        for (size_t i = 0; i < bus.sent.size(); ++i)
            ASSERT_EQ(bus.sent[i].Command(), cmd::kWriteMemoryBlock) << i;
        EXPECT_EQ(peer->memory, module->Memory().Working());
        EXPECT_EQ(completes, 1);

        const size_t reads = bus.sent.size();
        module->ReadMemory();  // and back: one request for any size
        peer->Run();
        EXPECT_EQ(bus.sent.size(), reads + 1);
        EXPECT_EQ(completes, 2);
    }
}

// A range of one to three bytes is written as single bytes, each followed by a read of the same
// byte, so count bytes cost 2 * count requests. The module never read its image, so it writes 0xFF
// to the peer.
TEST_F(TransferTest, ShortRangesAreWrittenAsSingleBytesWithTheirEchoRequest) {
    for (int count : {1, 2, 3}) {
        Make(TModuleType::KXBTN8, 128, Bytes(128, 0x00));
        bus.sent.clear();
        module->SetIntelligentTransfer(false);
        module->WriteRange(60, 60 + count - 1);
        peer->Run();
        EXPECT_EQ(bus.sent.size(), size_t(2 * count));
        EXPECT_EQ(Sent(0).front(), "FC 00 3C FF");
        EXPECT_EQ(Sent(1).front(), "FD 00 3C");
        EXPECT_EQ(peer->memory[60 + size_t(count) - 1], 0xFF);
    }
}

// Changed indices stay below 1021, so a block starting at any of them ends by 1023 and no
// single-byte tail (two requests for one byte) is needed. Each block covers at least one changed
// byte, so k changes need at most k requests. The fixed seed makes the 20 rounds the same on every
// run.
TEST_F(TransferTest, ChangedOnlyWriteOfScatteredBytesNeedsAtMostOneBlockEach) {
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        Make(TModuleType::KXREL4, 1024, Bytes(1024, 0x00));
        bus.sent.clear();
        SettleImage(Bytes(1024, 0x00));
        std::set<int> changed;
        const int k = 1 + int(random() % 40);
        while (int(changed.size()) < k) changed.insert(int(random() % 1021));
        for (int i : changed) module->Memory().SetBytes(i, 0xC3);
        module->WriteMemory();
        peer->Run();
        EXPECT_LE(bus.sent.size(), size_t(k));
        EXPECT_EQ(peer->memory, module->Memory().Working());
    }
}

// Three silent ticks leave the read in single-byte mode (CB, CB, CB, FD 00 00). Starting a new
// range puts the speed back to bulk and drops the old transfer, so a late answer for byte 0 is
// ignored and the range is read in two blocks after those four requests.
TEST_F(TransferTest, StartForcesBulkAndDiscardsTheRunningTransfer) {
    Make(TModuleType::KXBTN8, 128);
    module->ReadMemory();
    Ticks(3);
    ASSERT_EQ(module->TransferSpeed(), TTransferSpeed::tsSingle);
    peer->Skip();
    module->ReadRange(64, 71);
    EXPECT_EQ(module->TransferSpeed(), TTransferSpeed::tsBulk);
    peer->Deliver(peer->Data(0, 0x42));  // the old transfer's answer
    EXPECT_TRUE(progress.empty());
    peer->Run();
    EXPECT_EQ(Sent(4), (Requests{"C9 00 40", "C9 00 44"}));
    EXPECT_EQ(completes, 1);
    EXPECT_EQ(timeouts, 0);
    EXPECT_EQ(module->Memory().Bytes(0), 0xFF);
}

// Index 128 is one past a 128-byte image and -1 lies before it, so both throw ERangeError. Without
// a bus, the start throws EBusError with the message below. Nothing is sent, and no transfer or
// event is left behind.
TEST_F(TransferTest, StartWithoutBusOrOutsideTheImageRaisesBeforeSending) {
    Make(TModuleType::KXBTN8, 128);
    EXPECT_THROW(module->ReadRange(0, 128), ERangeError);
    EXPECT_THROW(module->WriteRange(-1, 3), ERangeError);
    module->SetBus(nullptr);
    try {
        module->ReadMemory();
        FAIL() << "no error";
    } catch (const EBusError& e) {
        EXPECT_STREQ(e.what(), "Unable to send. Bus not attached or not in networked mode.");
    }
    EXPECT_THROW(module->WriteMemory(), EBusError);
    EXPECT_FALSE(module->TransferActive());
    EXPECT_TRUE(bus.sent.empty());
    EXPECT_EQ(completes + timeouts, 0);
}

// The next tick reports the bus message through OnError, raises the timeout once and ends the
// transfer; ticks after that do nothing.
TEST_F(TransferTest, TransportLostMidTransferEndsItAtTheNextTick) {
    for (TTransferMode mode : {TTransferMode::tmBackup, TTransferMode::tmRestore}) {
        errors.clear();
        timeouts = 0;
        Make(TModuleType::KXBTN8, 128);
        auto lost = std::make_unique<TRecordingBus>();
        module->SetBus(lost.get());
        mode == TTransferMode::tmBackup ? module->ReadMemory() : module->WriteMemory();
        lost.reset();  // the module forgets the freed transport
        EXPECT_NO_THROW(module->TransferTimerTick());
        EXPECT_EQ(errors,
                  QStringList{"Unable to send. Bus not attached or not in networked mode."});
        EXPECT_EQ(timeouts, 1);
        EXPECT_FALSE(module->TransferActive());
        EXPECT_NO_THROW(module->TransferTimerTick());
        EXPECT_EQ(timeouts, 1);
    }
}

// The progress handler acts at address 5 of the dump, so progress holds 0..5 in every case, and
// the rest of the stream then has to change nothing. A restart adds the single read of byte 100,
// while byte 8 from the abandoned dump stays unread. In the free case, module is null afterwards
// and only progress is checked.
TEST_F(TransferTest, HandlersMayStopRestartOrFreeTheModule) {
    enum class Act { stop, restart, free };
    for (Act act : {Act::stop, Act::restart, Act::free}) {
        Make(TModuleType::KXBTN8, 128);
        bus.sent.clear();
        progress.clear();
        module->OnTransfer = [&](TModule* sender, TTransferMode, int address) {
            progress.push_back(address);
            if (address != 5) return;
            if (act == Act::stop) sender->StopTransfer();
            if (act == Act::restart) sender->ReadRange(100, 100);
            if (act == Act::free) module.reset();
        };
        module->ReadMemory();
        peer->Run();  // the rest of the dump arrives after the handler acted
        EXPECT_EQ(progress.size(), act == Act::restart ? 7u : 6u);
        if (act == Act::restart) {
            EXPECT_EQ(Sent(), (Requests{"CB", "FD 00 64"}));
            EXPECT_EQ(module->Memory().Bytes(100), peer->memory[100]);
            EXPECT_EQ(module->Memory().Bytes(8), 0xFF);
        }
        if (module) {
            EXPECT_FALSE(module->TransferActive());
        }
    }
}

// Two modules of one type share the manager's bus at addresses 5 and 6, and each has a peer
// holding a different pattern. Both reads run at the same time, and each image must end up equal
// to its own peer's.
TEST_F(TransferTest, ManagerRoutesRepliesToTheModuleOfTheirAddress) {
    test::ScopedModuleClass relays(TModuleType::KXREL1, {128, std::nullopt, {}});
    TKalmor manager;
    manager.SetBus(&bus);
    TModule* a = manager.Modules().Add(CreateModuleOfType(TModuleType::KXREL1));
    TModule* b = manager.Modules().Add(CreateModuleOfType(TModuleType::KXREL1));
    a->SetAddress(kAddress);
    b->SetAddress(0x06);
    int completed = 0;
    a->OnTransferComplete = [&](TModule*) { ++completed; };
    b->OnTransferComplete = [&](TModule*) { ++completed; };
    ScriptedModule peerA(bus, kAddress, Pattern(128, 1));
    ScriptedModule peerB(bus, 0x06, Pattern(128, 2));
    a->ReadMemory();
    b->ReadMemory();
    peerA.Run();
    peerB.Run();
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(a->Memory().Working(), peerA.memory);
    EXPECT_EQ(b->Memory().Working(), peerB.memory);
}

}  // namespace
}  // namespace kalmor

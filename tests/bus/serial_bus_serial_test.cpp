// The serial transport against the far end of a pseudo-terminal: opening, line settings,
// receiving, closing from inside a send step, and a port that goes away.

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bus/bus_error.h"
#include "bus/packet.h"
#include "bus/serial_bus.h"
#include "pty_peer.h"
#include "support/event_loop.h"

namespace kalmor {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::PtyPeer;
using test::WaitUntil;
using test::WireBytes;

// The seven bytes each Open must put on the wire first; Open below checks the newest frame against
// them.
const Bytes kStatusRequest = {0x0F, 0xF8, 0x00, 0x01, 0x0E, 0xEA, 0x04};
// Expected both on the bus's OnError and on a link's OnError after the pty is hung up.
const QString kLost = QStringLiteral("Connection to the bus interface was lost.");

// Also sets the address as data byte 1, so each address gives distinct bytes on the wire.
TPacket DataPacket(std::uint8_t address) {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetAddress(address);
    packet.SetDataSize(2);
    packet.SetCommand(0xFD);
    packet.SetData(1, address);
    return packet;
}

void Spin(int ms) {
    // The condition never holds, so only the timeout of ms milliseconds ends the wait.
    WaitUntil([] { return false; }, ms);
}

int ThreadCount() {
    // Counts the entries of /proc/self/task, one per thread, skipping those starting with a dot.
    // It returns 0 if the directory can't be opened.
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(dir);
    }
    return count;
}

// A transport with its notifications counted.
class SerialBusTest : public ::testing::Test {
protected:
    // The link's OnError also checks that the sender is this bus. The destructor removes the link
    // before any member is destroyed.
    SerialBusTest() {
        link.OnConnect = [this](TAbstractBus*) { ++connects; };
        link.OnDisconnect = [this](TAbstractBus*) { ++disconnects; };
        link.OnReceive = [this](TAbstractBus*, const TPacket& p) {
            received.push_back(WireBytes(p));
        };
        link.OnError = [this](TAbstractBus* sender, const QString& message) {
            EXPECT_EQ(sender, &bus);
            linkErrors.push_back(message);
        };
        bus.AddLink(&link);
        bus.OnError = [this](const QString& message) { errors.push_back(message); };
    }
    ~SerialBusTest() override { bus.RemoveLink(&link); }

    // Opens on `on` and waits until the status request sent on connect is on the wire.
    void Open(PtyPeer& on, int asyncDelay = 5) {
        // Counted first so that the wait sees only what this Open writes, even on a peer holding
        // frames from an earlier Open.
        const size_t before = on.FrameCount();
        bus.SetPort(on.Path());
        bus.SetAsyncDelay(asyncDelay);
        bus.Open();
        ASSERT_TRUE(WaitUntil([&] { return on.FrameCount() > before; }));
        ASSERT_EQ(on.FrameBytes().back(), kStatusRequest);
    }

    // Declared before bus, so it is destroyed after the bus and the pty outlives the port.
    PtyPeer peer;
    TSerialBus bus;
    TBusLink link;
    int connects = 0;
    int disconnects = 0;
    std::vector<Bytes> received;
    std::vector<QString> errors;
    std::vector<QString> linkErrors;  // what a listener hears of the same faults
};

TEST_F(SerialBusTest, ClosedTransportDropsSendsAndRefusesImmediateOnes) {
    bool called = false;
    // Sent while closed and then cancelled: after 20 ms of spinning, neither the callback nor a
    // disconnect may have come.
    bus.Send(DataPacket(0x01), [&](const TPacket&) { called = true; });
    bus.CancelPending();
    bus.Close();
    EXPECT_FALSE(bus.Connected());
    try {
        bus.SendImmediate(DataPacket(0x01));
        FAIL() << "no exception";
    } catch (const EBusError& e) {
        EXPECT_STREQ(e.what(), "Send failed. Port is closed.");
    }
    Spin(20);
    EXPECT_FALSE(called);
    EXPECT_EQ(disconnects, 0);
}

TEST_F(SerialBusTest, FailedOpenRaisesThePortErrorAndLeavesNoWorker) {
    bus.SetPort(QStringLiteral("/dev/kalmor-no-such-port"));
    // Counted before Open, so a worker thread left running by the failed Open would show as one
    // more.
    const int threads = ThreadCount();
    try {
        bus.Open();
        FAIL() << "no exception";
    } catch (const EBusError& e) {
        // The text isn't fixed here; it only has to be non-empty.
        EXPECT_STRNE(e.what(), "");
    }
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_FALSE(bus.Connected());
    EXPECT_EQ(connects, 0);
}

TEST_F(SerialBusTest, OpenSetsTheLineAndReportsTheConnection) {
    Open(peer);
    EXPECT_TRUE(bus.Connected());
    EXPECT_EQ(connects, 1);
    // The pseudo-terminal refuses the modem lines; that is no error.
    EXPECT_TRUE(errors.empty());
    // Read through the peer's own slave descriptor. The tty settings are shared, so this shows
    // what the transport applied: 38400 baud both ways, 8 data bits, no parity, one stop bit and
    // no flow control.
    const termios line = peer.LineSettings();
    EXPECT_EQ(cfgetospeed(&line), speed_t(B38400));
    EXPECT_EQ(cfgetispeed(&line), speed_t(B38400));
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), tcflag_t(0));
    bus.Close();
    EXPECT_EQ(disconnects, 1);
}

TEST_F(SerialBusTest, FrameInTwoPiecesIsDeliveredOnceAfterTheSecond) {
    Open(peer);
    // Three of the seven bytes: nothing may be delivered from them within 50 ms.
    peer.Write(Bytes(kStatusRequest.begin(), kStatusRequest.begin() + 3));
    Spin(50);
    EXPECT_TRUE(received.empty());
    peer.Write(Bytes(kStatusRequest.begin() + 3, kStatusRequest.end()));
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    // Spins longer after delivery, so a second copy of the frame would show up.
    Spin(20);
    EXPECT_EQ(received, std::vector<Bytes>{kStatusRequest});
}

TEST_F(SerialBusTest, PartialFrameSurvivesCloseAndReopen) {
    Open(peer);
    // Four bytes go in before Close and three after the reopen. One whole packet shows that the
    // partial frame is kept across Close and Open.
    peer.Write(Bytes(kStatusRequest.begin(), kStatusRequest.begin() + 4));
    Spin(50);
    bus.Close();
    Open(peer);
    peer.Write(Bytes(kStatusRequest.begin() + 4, kStatusRequest.end()));
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<Bytes>{kStatusRequest});
}

TEST_F(SerialBusTest, EverythingWaitingIsReadHoweverMuch) {
    // Far more than one read piece and more than the parser holds at once.
    Open(peer);
    Bytes burst;
    std::vector<Bytes> frames;
    for (int i = 0; i < 600; ++i) {
        frames.push_back(WireBytes(DataPacket(std::uint8_t(i))));
        burst.insert(burst.end(), frames.back().begin(), frames.back().end());
    }
    // Guards the size whatever one frame's length is, so the burst always exceeds several read
    // pieces.
    ASSERT_GT(burst.size(), 4000u);
    peer.Write(burst);
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= frames.size(); }));
    EXPECT_EQ(received, frames);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SerialBusTest, RejectedFrameDoesNotHoldBackTheNextInItsChunk) {
    Open(peer);
    // Same bytes as the status request except the priority byte 0xF0, with the checksum recomputed
    // so only the priority is wrong.
    Bytes badPriority = {0x0F, 0xF0, 0x00, 0x01, 0x0E, 0x00, 0x04};
    badPriority[5] = Checksum(badPriority.data(), 4);
    Bytes chunk = badPriority;
    chunk.insert(chunk.end(), kStatusRequest.begin(), kStatusRequest.end());
    peer.Write(chunk);
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<Bytes>{kStatusRequest});
    // One write holds both: the bad frame gives exactly one error and the status request behind it
    // still arrives.
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("Invalid packet priority")});
}

struct ReentrantCase {
    const char* name;
    bool fromListener;  // else from the packet's callback
    bool reopen;        // Open right after the Close
};

TEST_F(SerialBusTest, CloseFromInsideTheSendStepWaitsForTheStepAndDropsTheQueue) {
    const ReentrantCase cases[] = {
        {"callback closes", false, false},
        {"send listener closes", true, false},
        {"callback closes and reopens", false, true},
    };
    for (const ReentrantCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pty per case, so frames from an earlier case aren't counted.
        PtyPeer wire;
        Open(wire);
        // Reset after Open, so only the Close and any reopen inside the send step are counted.
        connects = disconnects = 0;
        const TPacket first = DataPacket(0x01);
        const TPacket queued = DataPacket(0x02);
        // Called inside packet 0x01's send step, either from its callback or from the closer
        // link's OnSend.
        auto closeBus = [&] {
            bus.Close();
            if (c.reopen) bus.Open();
        };
        TBusLink closer;
        closer.OnSend = [&](TAbstractBus*, const TPacket& p) {
            if (p.Address() == 0x01) closeBus();
        };
        if (c.fromListener) bus.AddLink(&closer);
        bool queuedCalled = false;
        bus.Send(first, [&](const TPacket&) {
            if (!c.fromListener) closeBus();
        });
        // Queued behind first. Close inside first's step must drop it, so its callback never runs
        // and it never reaches the wire.
        bus.Send(queued, [&](const TPacket&) { queuedCalled = true; });

        ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
        bus.RemoveLink(&closer);
        if (c.reopen) {
            // Three frames: the status request, first, and the status request from the reopen
            // inside the step.
            ASSERT_TRUE(WaitUntil([&] { return wire.FrameCount() == 3; }));
            EXPECT_EQ(connects, 1);
        } else {
            EXPECT_FALSE(bus.Connected());
            // Not reopened inside the step, so it is opened here; Open also waits for its status
            // request.
            Open(wire);
        }
        // A packet sent now queues behind nothing: the dropped one never comes.
        const TPacket later = DataPacket(0x03);
        bus.Send(later);
        ASSERT_TRUE(WaitUntil([&] { return wire.FrameCount() == 4; }));
        // Packet 0x02 would sit between first and the second status request, or before later, had
        // it been kept.
        EXPECT_EQ(wire.FrameBytes(), (std::vector<Bytes>{kStatusRequest, WireBytes(first),
                                                         kStatusRequest, WireBytes(later)}));
        EXPECT_FALSE(queuedCalled);
        EXPECT_EQ(disconnects, 1);
        EXPECT_TRUE(errors.empty());
        bus.Close();
    }
}

struct LossCase {
    const char* name;
    bool duringWrite;  // the next write meets the lost port, else the idle port notices
};

TEST_F(SerialBusTest, LostPortClosesOnceReportsAndCanBeOpenedAgain) {
    const LossCase cases[] = {{"while idle", false}, {"during a write", true}};
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        linkErrors.clear();
        auto wire = std::make_unique<PtyPeer>();
        Open(*wire, c.duringWrite ? 20 : 300);
        // Reset after Open, so the counts below cover only the loss.
        connects = disconnects = 0;
        std::vector<int> called;
        auto record = [&](const TPacket& p) { called.push_back(p.Address()); };
        for (std::uint8_t address = 1; address <= 3; ++address)
            bus.Send(DataPacket(address), record);
        // The idle case expects no callback at all, and the write case first waits for packet 1's
        // callback; their delays are 300 and 20 to suit that.
        if (c.duringWrite) {
            ASSERT_TRUE(WaitUntil([&] { return !called.empty(); }));
            // Hung up once packet 1 has gone, with 2 and 3 still queued.
            wire->Hangup();
            // The event loop stays blocked until the worker's pause has run out: the main
            // thread then meets the lost port in the write the worker asks for.
            std::this_thread::sleep_for(300ms);
        } else {
            wire->Hangup();
        }
        ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
        Spin(100);  // the port would keep failing, were it left open
        // Still one: the loss closed the port once, and 100 ms more brought no repeat.
        EXPECT_EQ(disconnects, 1);
        EXPECT_EQ(errors, std::vector<QString>{kLost});
        EXPECT_EQ(linkErrors, std::vector<QString>{kLost});
        EXPECT_FALSE(bus.Connected());
        // Only a packet written before the loss is called back: packet 1 in the write case, none
        // while idle.
        EXPECT_EQ(called, c.duringWrite ? std::vector<int>{1} : std::vector<int>{});

        PtyPeer replacement;
        // A new pty after the loss must open normally and count one connect.
        Open(replacement);
        EXPECT_EQ(connects, 1);
        bool laterCalled = false;
        bus.Send(DataPacket(0x04), [&](const TPacket&) { laterCalled = true; });
        // Two frames on the new pty, its status request and packet 0x04, and packet 0x04's
        // callback has run.
        ASSERT_TRUE(WaitUntil([&] { return laterCalled && replacement.FrameCount() == 2; }));
        EXPECT_EQ(replacement.FrameBytes(),
                  (std::vector<Bytes>{kStatusRequest, WireBytes(DataPacket(0x04))}));
        bus.Close();
    }
}

}  // namespace
}  // namespace kalmor

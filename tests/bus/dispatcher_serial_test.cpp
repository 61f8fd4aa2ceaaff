// Pacing and order of the serial send queue, watched from the far end of a pseudo-terminal.
// Times are checked as lower bounds only, and always with the widest gap the observations allow
// (see WireFrame), so a slow machine can make these tests slower but never fail them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bus/packet.h"
#include "bus/serial_bus.h"
#include "pty_peer.h"
#include "support/event_loop.h"

namespace kalmor {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::Clock;
using test::PtyPeer;
using test::WaitUntil;
using test::WireBytes;
using test::WireFrame;

const Bytes kStatusRequest = {0x0F, 0xF8, 0x00, 0x01, 0x0E, 0xEA, 0x04};

TPacket DataPacket(std::uint8_t address, std::uint8_t command) {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetAddress(address);
    packet.SetDataSize(2);
    packet.SetCommand(command);
    packet.SetData(1, address);
    return packet;
}

TPacket RtrPacket(std::uint8_t address, TPriority priority = TPriority::kpLow) {
    TPacket packet;
    packet.SetPriority(priority);
    packet.SetAddress(address);
    packet.SetRtr(true);
    return packet;
}

// The longest the write of `later` can have come after the write of `earlier`.
std::chrono::milliseconds WidestGap(const WireFrame& earlier, const WireFrame& later) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(later.notAfter -
                                                                 earlier.notBefore);
}

// Spins the event loop for a while, doing whatever the transport asks for meanwhile.
void Spin(int ms) {
    WaitUntil([] { return false; }, ms);
}

class DispatcherTest : public ::testing::Test {
protected:
    // Opens the port and waits until the status request sent on connect is on the wire.
    void Open(int asyncDelay) {
        const size_t before = peer.FrameCount();
        bus.SetPort(peer.Path());
        bus.SetAsyncDelay(asyncDelay);
        bus.Open();
        ASSERT_TRUE(WaitForFrames(before + 1));
        ASSERT_EQ(peer.Frames().back().bytes, kStatusRequest);
    }

    bool WaitForFrames(size_t count) {
        return WaitUntil([&] { return peer.FrameCount() >= count; });
    }

    // Frames written after the status request.
    std::vector<Bytes> SentFrames() const {
        std::vector<Bytes> frames = peer.FrameBytes();
        if (!frames.empty()) frames.erase(frames.begin());
        return frames;
    }

    PtyPeer peer;
    TSerialBus bus;
};

TEST_F(DispatcherTest, StatusRequestIsTheFirstFrameAndWaitsForThePause) {
    bus.SetPort(peer.Path());
    ASSERT_EQ(bus.AsyncDelay(), 50);
    const Clock::time_point opened = Clock::now();
    bus.Open();
    ASSERT_TRUE(WaitForFrames(1));
    const WireFrame first = peer.Frames()[0];
    EXPECT_EQ(first.bytes, kStatusRequest);
    EXPECT_GE(first.notAfter - opened, 50ms);
}

TEST_F(DispatcherTest, DataGoesBeforeRtrAndEachWaitsForThePause) {
    Open(50);
    const TPacket rtr = RtrPacket(0x01);
    const TPacket first = DataPacket(0x05, 0xFD);
    const TPacket second = DataPacket(0x06, 0xFD);
    bus.Send(rtr);
    bus.Send(first);
    bus.Send(second);
    ASSERT_TRUE(WaitForFrames(4));

    const std::vector<WireFrame> frames = peer.Frames();
    EXPECT_EQ(SentFrames(),
              (std::vector<Bytes>{WireBytes(first), WireBytes(second), WireBytes(rtr)}));
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(WidestGap(frames[i - 1], frames[i]), 50ms) << "frame " << i;
}

TEST_F(DispatcherTest, DataQueuedDuringThePauseOvertakesTheWaitingRtr) {
    Open(5);
    // A long pause, so that the data packet surely comes within it even on a busy machine.
    bus.SetAsyncDelay(500);
    const TPacket rtr = RtrPacket(0x01);
    const TPacket data = DataPacket(0x05, 0xFD);
    bus.Send(rtr);
    Spin(50);  // the worker has woken for the RTR request and is pausing
    bus.Send(data);
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_EQ(SentFrames(), (std::vector<Bytes>{WireBytes(data), WireBytes(rtr)}));
}

TEST_F(DispatcherTest, CancelPendingDropsTheRestOfAScanAndLaterSendsGoOut) {
    Open(2);
    std::vector<int> scanned;
    for (int address = 0; address <= 0xFF; ++address)
        bus.Send(RtrPacket(std::uint8_t(address)),
                 [&scanned, address](const TPacket&) { scanned.push_back(address); });
    ASSERT_TRUE(WaitUntil([&] { return scanned.size() >= 5; }));
    bus.CancelPending();
    const size_t written = scanned.size();

    // An RTR request queues behind any scan request left over: it shows that none was.
    const TPacket data = DataPacket(0x07, 0xFD);
    const TPacket marker = RtrPacket(0x42, TPriority::kpFirmware);
    int laterCallbacks = 0;
    bus.Send(marker, [&](const TPacket&) { ++laterCallbacks; });
    bus.Send(data, [&](const TPacket&) { ++laterCallbacks; });
    ASSERT_TRUE(WaitUntil([&] { return laterCallbacks == 2; }));

    EXPECT_EQ(scanned.size(), written);
    std::vector<Bytes> expected;
    for (size_t address = 0; address < written; ++address) {
        EXPECT_EQ(scanned[address], int(address));
        expected.push_back(WireBytes(RtrPacket(std::uint8_t(address))));
    }
    expected.push_back(WireBytes(data));
    expected.push_back(WireBytes(marker));
    ASSERT_TRUE(WaitForFrames(expected.size() + 1));
    EXPECT_EQ(SentFrames(), expected);
}

TEST_F(DispatcherTest, EachCallbackRunsOnceAfterItsWriteWithTheSameBytes) {
    Open(5);
    std::vector<std::string> log;
    TBusLink listener;
    listener.OnSend = [&](TAbstractBus*, const TPacket& p) {
        log.push_back("sent " + std::to_string(p.Address()));
    };
    bus.AddLink(&listener);

    const std::vector<TPacket> packets = {DataPacket(0x01, 0xFD), RtrPacket(0x02),
                                          DataPacket(0x03, 0x0E), RtrPacket(0x04),
                                          DataPacket(0x05, 0xC9)};
    std::map<int, int> calls;
    std::vector<Bytes> called;
    for (const TPacket& packet : packets) {
        bus.Send(packet, [&](const TPacket& p) {
            ++calls[p.Address()];
            called.push_back(WireBytes(p));
            log.push_back("callback " + std::to_string(p.Address()));
            // The main thread writes: if the frame isn't out before its callback, it never
            // arrives while we block here.
            EXPECT_TRUE(peer.WaitForFrame(WireBytes(p), 2s)) << "address " << int(p.Address());
        });
    }
    ASSERT_TRUE(WaitUntil([&] { return called.size() == packets.size(); }));
    Spin(30);  // room for a duplicate call, were there one

    EXPECT_EQ(called, SentFrames());
    for (const TPacket& packet : packets) EXPECT_EQ(calls[packet.Address()], 1);
    EXPECT_EQ(log, (std::vector<std::string>{"sent 1", "callback 1", "sent 3", "callback 3",
                                             "sent 5", "callback 5", "sent 2", "callback 2",
                                             "sent 4", "callback 4"}));
    bus.RemoveLink(&listener);
}

TEST_F(DispatcherTest, ARequestQueuedAsTheQueueRunsDryIsStillWritten) {
    Open(1);
    // Queued from the callback (the worker is waiting for that very step) and from outside
    // right after the previous write: either way no second Send may be needed to release it.
    int chained = 0;
    std::function<void(const TPacket&)> next = [&](const TPacket&) {
        if (++chained < 10) bus.Send(DataPacket(std::uint8_t(chained), 0xFD), next);
    };
    bus.Send(DataPacket(0, 0xFD), next);
    ASSERT_TRUE(WaitUntil([&] { return chained == 10; }));
    for (int i = 0; i < 20; ++i) {
        const size_t before = peer.FrameCount();
        bus.Send(RtrPacket(std::uint8_t(i)));
        ASSERT_TRUE(WaitForFrames(before + 1)) << "request " << i;
    }
}

TEST_F(DispatcherTest, ClosingWithTenQueuedWritesAtMostOneAndReturns) {
    // Without a wait the worker is still pausing; after one it waits for the main thread to
    // write, and the closing main thread has to serve it or both would wait forever.
    for (const int waitMs : {0, 150}) {
        SCOPED_TRACE("wait " + std::to_string(waitMs) + " ms");
        Open(20);
        int callbacks = 0;
        for (int i = 0; i < 10; ++i)
            bus.Send(DataPacket(std::uint8_t(i), 0xFD), [&](const TPacket&) { ++callbacks; });
        const size_t before = peer.FrameCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        bus.Close();
        EXPECT_FALSE(bus.Connected());
        Spin(100);  // a late write would show up now
        const size_t written = peer.FrameCount() - before;
        EXPECT_LE(written, 1u);
        EXPECT_EQ(callbacks, int(written));
    }
}

TEST_F(DispatcherTest, AFailedWriteDropsItsRequestAndTheWorkerGoesOn) {
    Open(5);
    std::vector<QString> errors;
    bus.OnError = [&](const QString& message) { errors.push_back(message); };
    TBusLink listener;
    listener.OnSend = [](TAbstractBus*, const TPacket& p) {
        if (p.Address() == 0x01) throw std::runtime_error("listener refused");
    };
    bus.AddLink(&listener);
    std::vector<int> called;
    auto record = [&](const TPacket& p) { called.push_back(p.Address()); };
    bus.Send(DataPacket(0x01, 0xFD), record);
    bus.Send(DataPacket(0x02, 0xFD), record);
    ASSERT_TRUE(WaitUntil([&] { return !called.empty(); }));
    EXPECT_EQ(called, std::vector<int>{0x02});
    EXPECT_EQ(errors, std::vector<QString>{QStringLiteral("listener refused")});
    bus.RemoveLink(&listener);
}

}  // namespace
}  // namespace kalmor

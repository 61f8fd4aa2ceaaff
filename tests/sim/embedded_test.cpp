/*
 * Runs the embedded simulator in tests and talks to it in two ways: raw blocking sockets, and the
 * tool's own `TKalmor` manager over its TCP bus. The blocking scans show the simulator answers
 * without any event loop on the test thread, and they compare the answers with the demo or a
 * project fixture. `EmbeddedConsoleTest` connects the manager and registers a `TBusLink` that
 * records every packet. It then sends console lines through `Execute` and waits for the frames
 * they cause, or compares `mem` output with the memory image the tool read and wrote.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QTcpSocket>

#include "bus/packet.h"
#include "bus/tcp_bus.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "model/module_type.h"
#include "sim/embedded.h"
#include "sim/sim_error.h"
#include "support/event_loop.h"
#include "support/packet_builders.h"
#include "support/paths.h"

namespace kalmor {
namespace {

// An RTR frame with no data asks whatever sits at `address` to identify itself. Only `Size()`
// bytes of the encoded frame are copied, so any unused room in the frame buffer is left out.
QByteArray Scan(std::uint8_t address) {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetAddress(address);
    packet.SetRtr(true);
    const TPacket::Frame& frame = packet.Encode();
    return QByteArray(reinterpret_cast<const char*>(frame.data()), packet.Size());
}

// Scans one address with blocking socket calls: the calling thread runs no event loop at all,
// so an answer proves the installation serves from a thread of its own.
QByteArray BlockingScan(quint16 port, std::uint8_t address, int expected, int waitMs = 5000) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000)) return {};
    socket.write(Scan(address));
    socket.waitForBytesWritten(5000);
    QByteArray received;
    // Reading stops once `expected` bytes have arrived or `waitMs` passes with nothing new, so an
    // address with no module returns an empty array after a single wait.
    while (received.size() < expected && socket.waitForReadyRead(waitMs))
        received += socket.readAll();
    return received;
}

TEST(EmbeddedSimulatorTest, ServesTheDemoFromItsOwnThread) {
    auto simulator = TEmbeddedSimulator::Start();
    ASSERT_NE(simulator->Port(), 0);
    // The demo's reply carries 8 data bytes and takes 14 bytes on the wire; index 4 is the first
    // data byte, so framing adds 4 bytes in front and 2 after.
    const QByteArray reply = BlockingScan(simulator->Port(), 0x11, 14);
    ASSERT_EQ(reply.size(), 14);
    EXPECT_EQ(static_cast<std::uint8_t>(reply[4]), 0xFF);  // KXREL4 build 1025 of the demo
    EXPECT_EQ(static_cast<std::uint8_t>(reply[5]), 0x08);
    EXPECT_EQ(reply.mid(10, 2), QByteArray("\x10\x25", 2));
}

TEST(EmbeddedSimulatorTest, ServesAProjectAndRunsBesideAnother) {
    auto project = TEmbeddedSimulator::Start(test::Fixture(QStringLiteral("project_basic.kdp")));
    auto demo = TEmbeddedSimulator::Start(QString());
    EXPECT_NE(project->Port(), demo->Port());
    // Five data bytes plus the same 6 framing bytes give the 11 awaited here, and `mid(4, 5)` is
    // exactly the data part.
    const QByteArray reply = BlockingScan(project->Port(), 0x10, 11);  // the project's KXREL1
    ASSERT_EQ(reply.size(), 11);
    EXPECT_EQ(reply.mid(4, 5), QByteArray("\xFF\x02\x00\x08\x14", 5));
    // The 300 ms wait keeps the test short: a missing module means the loop gives up after one
    // quiet wait.
    EXPECT_TRUE(
        BlockingScan(project->Port(), 0x11, 1, 300).isEmpty());  // no KXREL4 in that project
}

TEST(EmbeddedSimulatorTest, ReportsAProjectItCannotServe) {
    // `Start` throws `ESimError` both when a project names a type it cannot simulate and when the
    // project file does not exist.
    EXPECT_THROW(
        TEmbeddedSimulator::Start(test::Fixture(QStringLiteral("project_unknown_type.kdp"))),
        ESimError);
    EXPECT_THROW(TEmbeddedSimulator::Start(test::Fixture(QStringLiteral("no_such_file.kdp"))),
                 ESimError);
}

using Bytes = std::vector<std::uint8_t>;
using test::WaitUntil;

// The demo served to the tool's own transport on this thread, as `kalmorctl --sim` runs it:
// the console is used while this client is connected.
class EmbeddedConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim = TEmbeddedSimulator::Start();
        link.OnReceive = [this](TAbstractBus*, const TPacket& p) {
            received.push_back(test::WireBytes(p.Clone()));
        };
        TTcpBus* tcp = manager.TcpBus();
        // The link is added before the bus opens, so no packet that arrives during setup is
        // missed.
        tcp->AddLink(&link);
        tcp->SetHost(QStringLiteral("127.0.0.1"));
        tcp->SetPort(sim->Port());
        manager.SetBus(tcp);
        tcp->Open();
        ASSERT_TRUE(WaitUntil([&] { return tcp->Connected(); }));
        // The simulator takes the client on its own thread: an answer shows it serves this one.
        manager.ScanAddress(0x11);
        ASSERT_TRUE(WaitUntil([&] { return manager.Modules().FindByAddress(0x11) != nullptr; }));
        // Clearing drops the frames from the setup scan, so each test checks only the frames its
        // own commands caused.
        received.clear();
    }
    // `link` is declared after `manager` and is destroyed before it, so it must leave the bus
    // here; otherwise the bus would still hold a pointer to a dead link.
    void TearDown() override { manager.TcpBus()->RemoveLink(&link); }

    bool Received(const Bytes& frame) const {
        return std::find(received.begin(), received.end(), frame) != received.end();
    }

    std::unique_ptr<TEmbeddedSimulator> sim;
    TKalmor manager;
    TBusLink link;
    std::vector<Bytes> received;
};

TEST_F(EmbeddedConsoleTest, PressAndReleaseReachTheClientAsTheButtonsPackets) {
    const struct {
        const char* line;
        std::vector<std::uint8_t> data;  // button status: pressed, released, long pressed
    } cases[] = {
        {"press 01:1", {0x00, 0x01, 0x00, 0x00}},
        {"release 01:1", {0x00, 0x00, 0x01, 0x00}},
        {"press 01:3", {0x00, 0x04, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        received.clear();
        // An accepted event command returns no lines. Its only effect is a frame that reaches the
        // client asynchronously, so the test polls for it.
        EXPECT_EQ(sim->Execute(QString::fromLatin1(c.line)), QStringList());
        const Bytes expected =
            test::WireBytes(test::BuildPacket(TPriority::kpHigh, 0x01, false, c.data));
        EXPECT_TRUE(WaitUntil([&] { return Received(expected); }));
    }
}

TEST_F(EmbeddedConsoleTest, MemoryIsTheImageTheToolReadAndThenWrote) {
    TModule* relay = manager.Modules().FindByAddress(0x11);
    auto transfer = [&](bool write) {
        bool done = false;
        // The callback captures the local `done` by reference, so it is reset to null before the
        // lambda returns.
        relay->OnTransferComplete = [&](TModule*) { done = true; };
        write ? relay->WriteMemory() : relay->ReadMemory();
        const bool completed = WaitUntil([&] { return done; }, 30000);
        relay->OnTransferComplete = nullptr;
        return completed;
    };
    // Reading first makes the tool's image the same as the simulator's, so `mem 11` must print
    // exactly the tool's hex text.
    ASSERT_TRUE(transfer(false));
    EXPECT_EQ(sim->Execute(QStringLiteral("mem 11")), QStringList{relay->Memory().Text()});

    relay->Memory().TakeSnapshot();
    // Flips offsets 0, 7, …, 161 with 0x5A. XOR with a nonzero value always changes the byte, so
    // all 24 differ from the simulator's copy.
    for (int i = 0; i < 24; ++i)
        relay->Memory().SetBytes(i * 7,
                                 static_cast<std::uint8_t>(relay->Memory().Bytes(i * 7) ^ 0x5A));
    const QStringList written{relay->Memory().Text()};
    // This proves the simulator still holds the old bytes, so the equality after the write can
    // only come from the write itself.
    ASSERT_NE(sim->Execute(QStringLiteral("mem 11")), written);
    ASSERT_TRUE(transfer(true));
    EXPECT_EQ(sim->Execute(QStringLiteral("mem 11")), written);
}

TEST_F(EmbeddedConsoleTest, LinesTheConsoleRefusesThrowAndChangeNothing) {
    const QStringList before = sim->Execute(QStringLiteral("list"));
    ASSERT_FALSE(before.isEmpty());
    // None of these lines may leave a trace. `list` is compared before and after, and a later
    // press must still reach the client.
    for (const char* line : {"frobnicate", "mem", "mem 99", "mem ZZ", "press 11:1", "press 01",
                             "press 01:99", "temp 11 20", "bus sideways"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(sim->Execute(QString::fromLatin1(line)), ESimError);
    }
    try {
        sim->Execute(QStringLiteral("frobnicate now"));
        ADD_FAILURE() << "no exception";
    } catch (const ESimError& e) {
        EXPECT_STREQ(e.what(), "Unknown command: frobnicate");  // the console's own reason
    }
    EXPECT_EQ(sim->Execute(QStringLiteral("list")), before);
    // The simulator still serves after the refusals.
    EXPECT_EQ(sim->Execute(QStringLiteral("press 01:2")), QStringList());
    EXPECT_TRUE(WaitUntil([&] {
        return Received(test::WireBytes(
            test::BuildPacket(TPriority::kpHigh, 0x01, false, {0x00, 0x02, 0x00, 0x00})));
    }));
}

}  // namespace
}  // namespace kalmor

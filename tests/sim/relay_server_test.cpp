/*
 * Checks the TCP relay server of a simulated installation that holds one relay module at address
 * 0x05 with build 0x1025. Raw QTcpSocket clients connect to a port chosen by the system: a frame
 * written by one client is relayed to the others, while the module's answers reach every client.
 * Cases cover a handshake text being dropped before relaying, a frame split over two writes,
 * clients disconnecting and reconnecting, and the tool's own TTcpBus scanning the module. Every
 * wait polls through test::WaitUntil until the condition holds or time runs out.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QTcpSocket>

#include "bus/bus_link.h"
#include "bus/packet_parser.h"
#include "bus/tcp_bus.h"
#include "sim/installation.h"
#include "sim/relay_server.h"
#include "support/event_loop.h"
#include "support/packet_builders.h"

namespace kalmor {
namespace {

using T = TModuleType;

QByteArray Frame(std::uint8_t address, std::vector<std::uint8_t> data, bool rtr = false,
                 TPriority priority = TPriority::kpHigh) {
    return test::WireFrame(test::BuildPacket(priority, address, rtr, data));
}

// A raw client of the relay server that keeps every byte it receives.
struct Client {
    QTcpSocket socket;
    QByteArray received;
    explicit Client(quint16 port) {
        // Each readyRead appends; received only grows, so tests clear it before the next
        // expectation.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    bool Receives(const QByteArray& bytes) {
        // Waits for at least as many bytes as expected, then demands an exact match, so extra or
        // missing bytes both give false.
        return test::WaitUntil([&] { return received.size() >= bytes.size(); }) &&
               received == bytes;
    }
};

class RelayServerTest : public ::testing::Test {
protected:
    RelayServerTest() {
        TVirtualInstallation::Modules modules;
        modules.push_back(std::make_unique<TVirtualModule>(T::KXREL4, 0x05, 0x1025, 0));
        installation = std::make_unique<TVirtualInstallation>(std::move(modules));
        // Port 0 lets the system pick a free port; Port() reports the one taken.
        server = &installation->ListenTcp(QStringLiteral("127.0.0.1"), 0);
    }
    // connectToHost is asynchronous, so tests poll the server's count before writing.
    bool Connected(int count) {
        return test::WaitUntil([&] { return server->ClientCount() == count; });
    }
    std::unique_ptr<TVirtualInstallation> installation;
    TRelayServer* server;
};

TEST_F(RelayServerTest, FrameFromOneClientReachesTheOtherButNotItsHandshake) {
    Client a(server->Port());
    Client b(server->Port());
    ASSERT_TRUE(Connected(2));
    const QByteArray status = Frame(0x00, {0x0E});
    // The handshake text and the byte 0x0F after it reach neither b nor the module; only the
    // status frame is relayed, and it is counted once below.
    a.socket.write(QByteArray("KalmorDesk 8.2.1.1317") + char(0x0F) + status);
    ASSERT_TRUE(b.Receives(status));
    b.received.clear();
    // A scan goes to the other client; the answer to both.
    const QByteArray scan = Frame(0x05, {}, true, TPriority::kpLow);
    const QByteArray reply =
        Frame(0x05, {0xFF, 0x08, 0, 0, 0, 0, 0x10, 0x25}, false, TPriority::kpLow);
    a.socket.write(scan);
    // b gets a's scan and then the module's answer; a gets only the answer, never its own scan.
    ASSERT_TRUE(b.Receives(scan + reply));
    ASSERT_TRUE(a.Receives(reply));
    EXPECT_EQ(installation->CommandCounts().at(0x0E), 1);
}

TEST_F(RelayServerTest, FrameSplitAcrossWritesIsRelayedWhenComplete) {
    Client a(server->Port());
    Client b(server->Port());
    ASSERT_TRUE(Connected(2));
    const QByteArray frame = Frame(0x05, {0x02, 0x01});
    // Only three bytes go out and are flushed; the always-false wait is a short pause during which
    // b must receive nothing.
    a.socket.write(frame.left(3));
    a.socket.flush();
    test::WaitUntil([] { return false; }, 50);
    EXPECT_TRUE(b.received.isEmpty());
    a.socket.write(frame.mid(3));
    // Once the rest arrives, b gets the whole frame followed by the module's answer to it.
    ASSERT_TRUE(b.Receives(frame + Frame(0x05, {0xFB, 0x01, 0, 0x01}, false, TPriority::kpLow)));
}

TEST_F(RelayServerTest, ClientsComeAndGo) {
    auto a = std::make_unique<Client>(server->Port());
    Client b(server->Port());
    ASSERT_TRUE(Connected(2));
    a->socket.disconnectFromHost();
    // The count drops while the Client object still exists, so the server reacts to the disconnect
    // itself.
    ASSERT_TRUE(Connected(1));
    a.reset();
    Client c(server->Port());
    ASSERT_TRUE(Connected(2));
    // No module answers at 0x33, so b receives exactly the relayed frame from the newcomer.
    const QByteArray frame = Frame(0x33, {0x00, 0x01, 0x00, 0x00});
    c.socket.write(frame);
    EXPECT_TRUE(b.Receives(frame));
}

// The tool's own TCP transport against the relay server: handshake, status request, scan.
TEST_F(RelayServerTest, TcpTransportScansAModule) {
    TTcpBus bus;
    bus.SetHost(QStringLiteral("127.0.0.1"));
    bus.SetPort(server->Port());
    bus.SetHandshake(QStringLiteral("KalmorDesk 8.2.1.1317"));
    std::vector<TPacket> received;
    TBusLink link;
    link.OnReceive = [&](TAbstractBus*, const TPacket& packet) {
        received.push_back(packet.Clone());
    };
    bus.AddLink(&link);
    bus.Open();
    // Open connects asynchronously, so sending waits until the bus reports it is connected.
    ASSERT_TRUE(test::WaitUntil([&] { return bus.Connected(); }));
    TPacket scan;
    scan.SetPriority(TPriority::kpLow);
    scan.SetAddress(0x05);
    scan.SetRtr(true);
    bus.Send(scan);
    ASSERT_TRUE(test::WaitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].Command(), 0xFF);
    // Data bytes 6 and 7 hold the build 0x1025 the module was created with.
    EXPECT_EQ(received[0].Data(6) * 256 + received[0].Data(7), 0x1025);
    EXPECT_EQ(installation->CommandCounts().at(0x0E), 1);  // the status request, not the text
    // link is destroyed before bus, so it is removed first to leave the bus no pointer to it.
    bus.RemoveLink(&link);
}

}  // namespace
}  // namespace kalmor

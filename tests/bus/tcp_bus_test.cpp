/*
 * Tests the TCP transport against a loopback QTcpServer that the fixture plays as the relay. It
 * checks what the transport writes on connect, how it frames received bytes, sending, closing,
 * reconnecting and a server that drops. The server keeps one client socket and appends all bytes
 * read from it to received, while the bus's hooks record decoded packets, errors and connect
 * counts. Tests without the fixture cover host strings Open refuses, an IPv6 connect, how a failed
 * attempt is reported, and a retry started from the failure hook.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "bus/tcp_bus.h"
#include "support/event_loop.h"

namespace kalmor {
namespace {

using test::WaitUntil;

QByteArray Frame(TPacket packet) {
    const auto& frame = packet.Encode();
    // Only the first Size() bytes of the encoded buffer are taken.
    return QByteArray(reinterpret_cast<const char*>(frame.data()), packet.Size());
}

// The listed bytes become data bytes 0, 1, 2 and so on, in order.
TPacket Data(std::uint8_t address, std::initializer_list<std::uint8_t> data) {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetAddress(address);
    packet.SetDataSize(int(data.size()));
    int i = 0;
    for (auto b : data) packet.SetData(i++, b);
    return packet;
}

// The status request each connect ends with, as in the serial tests.
const QByteArray kStatusRequest("\x0F\xF8\x00\x01\x0E\xEA\x04", 7);

// A relay server played by the test: one client at a time, everything it sent kept.
class TcpBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        // Each new connection replaces peer, deleting the previous socket, and its readyRead
        // appends all that was read to received.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer.reset(server.nextPendingConnection());
            QObject::connect(peer.get(), &QTcpSocket::readyRead,
                             [this] { received += peer->readAll(); });
        });
        bus.SetHost("127.0.0.1");
        bus.SetPort(server.serverPort());
        bus.OnReceive = [this](TAbstractBus*, const TPacket& p) {
            packets.push_back(Frame(p.Clone()));
        };
        bus.OnError = [this](const QString& message) { errors.push_back(message); };
        bus.OnConnect = [this](TAbstractBus*) { ++connects; };
        bus.OnDisconnect = [this](TAbstractBus*) { ++disconnects; };
    }
    // Closes the bus, then disconnects every signal of the server socket, so that no lambda
    // capturing this runs during teardown.
    void TearDown() override {
        bus.Close();
        if (peer) peer->disconnect();
    }
    // Waits until the server has at least expectedBytes from the connect. The usual 8 is the
    // single start byte plus the seven-byte status request.
    void ConnectAndSettle(int expectedBytes) {
        bus.Open();
        ASSERT_TRUE(WaitUntil([&] { return received.size() >= expectedBytes; }));
        ASSERT_TRUE(bus.Connected());
    }
    void ServerWrite(const QByteArray& bytes) {
        peer->write(bytes);
        // Pushes the bytes out now rather than on a later event loop pass.
        peer->flush();
    }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> peer;
    QByteArray received;
    TTcpBus bus;
    std::vector<QByteArray> packets;
    std::vector<QString> errors;
    int connects = 0;
    int disconnects = 0;
};

TEST_F(TcpBusTest, ConnectSendsHandshakeThenStartByteThenStatusRequest) {
    bus.SetHandshake("KalmorDesk 8.2.1.1317");
    // Handshake text, one start byte and the status request, with nothing in between.
    const QByteArray expected = QByteArray("KalmorDesk 8.2.1.1317") + '\x0F' + kStatusRequest;
    ConnectAndSettle(expected.size());
    EXPECT_EQ(received, expected);
    EXPECT_EQ(connects, 1);
}

TEST_F(TcpBusTest, EmptyHandshakeSendsTheSingleStartByteFirst) {
    ConnectAndSettle(1 + kStatusRequest.size());
    EXPECT_EQ(received, QByteArray(1, '\x0F') + kStatusRequest);
}

TEST_F(TcpBusTest, ReceivedStreamIsFramed) {
    ConnectAndSettle(8);
    const QByteArray first = Frame(Data(0x05, {0xFB, 0x01}));
    const QByteArray second = Frame(Data(0x06, {0xFE, 0x00, 0x10, 0xAA}));

    // Text from the server (no frame) and then a frame in one write.
    ServerWrite(QByteArray("WELCOME relay\r\n") + first);
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == 1; }));
    // The leading text gives no packet of its own; the first packet delivered is the frame.
    EXPECT_EQ(packets[0], first);

    // A frame split over two writes is delivered once, after the second part.
    ServerWrite(second.left(4));
    // Gives 50 ms in which a packet would wrongly appear from four bytes alone.
    WaitUntil([] { return false; }, 50);
    EXPECT_EQ(packets.size(), 1u);
    ServerWrite(second.mid(4));
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == 2; }));
    EXPECT_EQ(packets[1], second);
    EXPECT_TRUE(errors.empty());
}

TEST_F(TcpBusTest, LargeBurstArrivesComplete) {
    ConnectAndSettle(8);
    QByteArray burst;
    std::vector<QByteArray> sent;
    // Frames of equal size until the burst reaches 5000 bytes; n wraps at 256 but only tags
    // address and data.
    while (burst.size() < 5000) {
        const auto n = std::uint8_t(sent.size());
        sent.push_back(Frame(Data(n, {0xCC, n, 1, 2, 3, 4, 5, 6})));
        burst += sent.back();
    }
    ServerWrite(burst);
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == sent.size(); }));
    EXPECT_EQ(packets, sent);
}

TEST_F(TcpBusTest, RejectedFramesDoNotHoldBackTheOnesBehindThem) {
    ConnectAndSettle(8);
    QByteArray badPriority = Frame(Data(0x07, {0x01}));
    // Byte 1 becomes 0xF0 and byte 5 the checksum of bytes 0 to 3 again, so only the priority is
    // rejected.
    badPriority[1] = char(0xF0);
    badPriority[5] =
        char(Checksum(reinterpret_cast<const std::uint8_t*>(badPriority.constData()), 4));
    const QByteArray throwsInListener = Frame(Data(0x66, {0x02}));
    const QByteArray good = Frame(Data(0x08, {0x03}));
    TBusLink link;
    // The throw for address 0x66 also keeps that frame out of packets, as the expectation below
    // shows.
    link.OnReceive = [](TAbstractBus*, const TPacket& p) {
        if (p.Address() == 0x66) throw EBusError("listener failed");
    };
    bus.AddLink(&link);
    ServerWrite(badPriority + throwsInListener + good);
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == 1; }));
    EXPECT_EQ(packets[0], good);
    // In stream order: the parser's rejection first, then the listener's exception text.
    EXPECT_EQ(errors, (std::vector<QString>{"Invalid packet priority", "listener failed"}));
    bus.RemoveLink(&link);
}

TEST_F(TcpBusTest, SendWritesFramesAndNotifiesThenCallsBack) {
    ConnectAndSettle(8);
    received.clear();
    std::vector<QByteArray> sentNotifications;
    TBusLink link;
    link.OnSend = [&](TAbstractBus*, const TPacket& p) {
        sentNotifications.push_back(Frame(p.Clone()));
    };
    bus.AddLink(&link);
    QByteArray callbackBytes;
    const TPacket packet = Data(0x10, {0xFD, 0x00, 0x20});
    bus.Send(packet, [&](const TPacket& p) {
        EXPECT_EQ(sentNotifications.size(), 1u);  // listeners first, then the callback
        callbackBytes = Frame(p.Clone());
    });
    // Nine bytes are the frame of this packet with three data bytes.
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= 9; }));
    EXPECT_EQ(received, Frame(packet));
    EXPECT_EQ(callbackBytes, Frame(packet));
    bus.RemoveLink(&link);
}

// A monitor must not list as sent what never left; a caller waiting on the callback still goes on.
TEST_F(TcpBusTest, SendWhileClosedRaisesNothingAndTellsOnlyTheCaller) {
    int notified = 0;
    int calledBack = 0;
    TBusLink link;
    link.OnSend = [&](TAbstractBus*, const TPacket&) { ++notified; };
    bus.AddLink(&link);
    // No throw and no OnSend notification, but the callback has already run once when Send
    // returns.
    EXPECT_NO_THROW(bus.Send(Data(0x01, {0x02}), [&](const TPacket&) { ++calledBack; }));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(calledBack, 1);
    bus.RemoveLink(&link);
}

TEST_F(TcpBusTest, CloseRaisesTheDisconnectNotificationsAndReopenWorks) {
    ConnectAndSettle(8);
    bus.Close();
    // Waited for, not expected before Close returns.
    ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(bus.Connected());
    received.clear();
    ConnectAndSettle(8);
    // One connect per Open; received was cleared so the second wait needs new bytes.
    EXPECT_EQ(connects, 2);
}

TEST_F(TcpBusTest, PartialFrameSurvivesAReconnect) {
    ConnectAndSettle(8);
    const QByteArray frame = Frame(Data(0x09, {0xEE, 0x01, 0x02}));
    // Five bytes go in before Close and the rest after reconnecting; one packet equal to the whole
    // frame shows the partial frame survived.
    ServerWrite(frame.left(5));
    WaitUntil([] { return false; }, 50);
    bus.Close();
    ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
    received.clear();
    ConnectAndSettle(8);
    ServerWrite(frame.mid(5));
    ASSERT_TRUE(WaitUntil([&] { return packets.size() == 1; }));
    EXPECT_EQ(packets[0], frame);
}

TEST_F(TcpBusTest, ServerDropIsADisconnect) {
    ConnectAndSettle(8);
    // Only the server side closes here, yet the bus must go down.
    peer->close();
    ASSERT_TRUE(WaitUntil([&] { return disconnects == 1; }));
    EXPECT_FALSE(bus.Connected());
}

TEST(TcpBusOpenTest, HostMustBeANumericAddress) {
    // The transport looks up no names; IPv6 goes without the brackets of a command line.
    const char* bad[] = {"",           "localhost", "127.1", "256.0.0.1", "1.2.3.4.5",
                         " 127.0.0.1", "[::1]",     ":::",   "1::2::3",   "::g"};
    // Every one is refused at Open with the same fixed message, whatever is wrong with it.
    for (const char* host : bad) {
        TTcpBus bus;
        bus.SetHost(host);
        try {
            bus.Open();
            ADD_FAILURE() << "accepted " << host;
        } catch (const EBusError& e) {
            EXPECT_STREQ(e.what(), "Failed to connect.") << host;
        }
    }
    // A bus given no port uses 8445.
    EXPECT_EQ(TTcpBus().Port(), 8445);
}

TEST(TcpBusOpenTest, ConnectsToAnIpv6Address) {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6, 0)) GTEST_SKIP() << "no IPv6 loopback";
    TTcpBus bus;
    int connects = 0;
    bus.OnConnect = [&](TAbstractBus*) { ++connects; };
    bus.SetHost("::1");
    bus.SetPort(server.serverPort());
    bus.Open();
    ASSERT_TRUE(WaitUntil([&] { return connects == 1; }));
    EXPECT_TRUE(bus.Connected());
    // The IPv4-mapped IPv6 form and plain IPv4 both count as numeric.
    EXPECT_TRUE(IsNumericAddress("::ffff:127.0.0.1"));
    EXPECT_TRUE(IsNumericAddress("127.0.0.1"));
    bus.Close();
}

enum class Attempt { refused, timedOut, closedByCaller };

// An attempt that ends without a connection: refused by the peer, given up by the connect
// timer (its tick, called before the event loop could connect), or closed by the caller, which
// is no failure.
TEST(TcpBusOpenTest, FailedAttemptIsReportedOnceAndNeverConnects) {
    // failures is how many reports each case expects on each of the three hooks; reason completes
    // the shared message.
    const struct {
        const char* name;
        Attempt attempt;
        int failures;
        const char* reason;  // after "Failed to connect to 127.0.0.1:PORT: "
    } cases[] = {
        {"refused", Attempt::refused, 1, "connection refused"},
        {"connect timer", Attempt::timedOut, 1, "no answer within 5 s"},
        {"closed by the caller", Attempt::closedByCaller, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = server.serverPort();
        if (c.attempt == Attempt::refused) server.close();  // free a moment ago, no listener now
        TTcpBus bus;
        std::vector<QString> failures;
        std::vector<QString> ownErrors;
        std::vector<QString> linkErrors;
        int connects = 0;
        TBusLink link;
        link.OnConnectFailed = [&](TAbstractBus* sender, const QString& message) {
            EXPECT_EQ(sender, &bus);
            EXPECT_FALSE(bus.Connected());
            failures.push_back(message);
        };
        link.OnError = [&](TAbstractBus*, const QString& m) { linkErrors.push_back(m); };
        link.OnConnect = [&](TAbstractBus*) { ++connects; };
        bus.AddLink(&link);
        bus.OnError = [&](const QString& m) { ownErrors.push_back(m); };
        bus.SetHost("127.0.0.1");
        bus.SetPort(port);
        bus.Open();
        // Called before the event loop has run, so the attempt is still pending when the tick ends
        // it.
        if (c.attempt == Attempt::timedOut) bus.ConnectTimeoutTick();
        // Closed before any event runs, which ends the attempt with no failure report.
        if (c.attempt == Attempt::closedByCaller) bus.Close();
        if (c.failures > 0) {
            ASSERT_TRUE(WaitUntil([&] { return !failures.empty(); }));
        }
        WaitUntil([] { return false; }, 100);  // anything late would arrive now
        bus.ConnectTimeoutTick();              // no attempt is under way any more
        const std::vector<QString> expected(size_t(c.failures),
                                            QStringLiteral("Failed to connect to 127.0.0.1:%1: %2")
                                                .arg(port)
                                                .arg(QLatin1String(c.reason)));
        EXPECT_EQ(failures, expected);
        // The same messages must reach the failure hook, the bus's own OnError and the link's
        // OnError.
        EXPECT_EQ(ownErrors, expected);
        EXPECT_EQ(linkErrors, expected);
        EXPECT_EQ(connects, 0);
        EXPECT_FALSE(bus.Connected());
        bus.RemoveLink(&link);
    }
}

TEST(TcpBusOpenTest, ListenerMayTryAgainFromTheFailure) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    TTcpBus bus;
    int failures = 0;
    int connects = 0;
    TBusLink link;
    link.OnConnectFailed = [&](TAbstractBus* sender, const QString&) {
        // Opens again from inside the failure hook on the first failure only; no tick follows that
        // attempt, so it can connect.
        if (++failures == 1) sender->Open();
    };
    link.OnConnect = [&](TAbstractBus*) { ++connects; };
    bus.AddLink(&link);
    bus.SetHost("127.0.0.1");
    bus.SetPort(server.serverPort());
    bus.Open();
    // Ends the first attempt before it can connect, which calls the hook above.
    bus.ConnectTimeoutTick();
    ASSERT_TRUE(WaitUntil([&] { return connects == 1; }));
    // One failure, then one connect from the retry.
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(bus.Connected());
    bus.Close();
    bus.RemoveLink(&link);
}

}  // namespace
}  // namespace kalmor

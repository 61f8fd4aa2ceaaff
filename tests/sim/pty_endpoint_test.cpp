/*
 * Checks the simulated installation's pseudo-terminal endpoint from the side of a serial client,
 * on Linux only. The fixture builds an installation holding one dimmer at address 0x20 and opens
 * its pseudo-terminal. SerialClient opens that path with raw non-blocking POSIX calls, writes
 * encoded frames and polls until enough bytes come back. The tests cover a client leaving and
 * another arriving, and a serial client sharing the bus with a TCP relay client; a last test, on
 * every system, expects an unsupported opener to be refused with an ESimError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QTcpSocket>

#include "sim/installation.h"
#include "sim/pty_endpoint.h"
#include "sim/relay_server.h"
#include "sim/sim_error.h"
#include "support/event_loop.h"
#include "support/packet_builders.h"

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kalmor {
namespace {

#if defined(__linux__)

using T = TModuleType;

// Encodes a built packet as wire bytes; by default a high-priority frame that is not a remote
// request.
QByteArray Frame(std::uint8_t address, std::vector<std::uint8_t> data, bool rtr = false,
                 TPriority priority = TPriority::kpHigh) {
    return test::WireFrame(test::BuildPacket(priority, address, rtr, data));
}

// A serial client on the pseudo-terminal, as a serial transport opens its port.
class SerialClient {
public:
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // lets Read poll without blocking; a failed open leaves fd_ negative.
    explicit SerialClient(const QString& path)
        : fd_(::open(qPrintable(path), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~SerialClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    void Write(const QByteArray& bytes) {
        ASSERT_EQ(::write(fd_, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Everything that arrives until it holds at least count bytes (or time runs out).
    QByteArray Read(qsizetype count) {
        QByteArray received;
        // The result of WaitUntil is ignored: on timeout the partial bytes are returned and the
        // caller's comparison fails, and more than count bytes may come back.
        test::WaitUntil([&] {
            char buffer[512];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            // Zero or a negative result, such as no data yet, just waits for the next try.
            if (n > 0) received.append(buffer, n);
            return received.size() >= count;
        });
        return received;
    }

private:
    int fd_;
};

class PtyEndpointTest : public ::testing::Test {
protected:
    PtyEndpointTest() {
        TVirtualInstallation::Modules modules;
        modules.push_back(std::make_unique<TVirtualModule>(T::KXDIM1, 0x20, 0x0819, 0));
        installation = std::make_unique<TVirtualInstallation>(std::move(modules));
        // The installation owns the endpoint, so pty stays valid only while installation lives.
        pty = &installation->OpenPty();
    }
    std::unique_ptr<TVirtualInstallation> installation;
    TPtyEndpoint* pty;
    // The reply's last two data bytes carry the build 0x0819 given to the module above.
    const QByteArray scan = Frame(0x20, {}, true, TPriority::kpLow);
    const QByteArray reply =
        Frame(0x20, {0xFF, 0x07, 0, 0, 0, 0x08, 0x19}, false, TPriority::kpLow);
};

TEST_F(PtyEndpointTest, SerialClientIsAnsweredAndMayComeAndGo) {
    ASSERT_TRUE(pty->Path().startsWith(QStringLiteral("/dev/")));
    {
        SerialClient client(pty->Path());
        ASSERT_TRUE(client.IsOpen());
        // Frames from before the client showed itself are not waiting for it.
        TPacket busOff;
        busOff.SetDataSize(1);
        busOff.SetCommand(0x09);
        installation->Broadcast(busOff);
        client.Write(Frame(0x00, {0x0E}) + scan);
        EXPECT_EQ(client.Read(reply.size()), reply);
    }
    // The first client closed its descriptor at the end of the block; reopening shows the endpoint
    // outlives it.
    SerialClient again(pty->Path());
    ASSERT_TRUE(again.IsOpen());
    again.Write(Frame(0x20, {0x07, 0x01, 40, 0xFF, 0xFF}));
    EXPECT_EQ(again.Read(9), Frame(0x20, {0xEE, 0x01, 40}, false, TPriority::kpLow));
}

TEST_F(PtyEndpointTest, SerialAndTcpClientsShareTheBus) {
    TRelayServer& server = installation->ListenTcp(QStringLiteral("127.0.0.1"), 0);
    QTcpSocket tcp;
    QByteArray received;
    QObject::connect(&tcp, &QTcpSocket::readyRead, [&] { received += tcp.readAll(); });
    tcp.connectToHost(QStringLiteral("127.0.0.1"), server.Port());
    // The TCP client must be registered before the serial scan, or the relayed scan could go out
    // before it is listening.
    ASSERT_TRUE(test::WaitUntil([&] { return server.ClientCount() == 1; }));
    SerialClient serial(pty->Path());
    serial.Write(scan);
    EXPECT_EQ(serial.Read(reply.size()), reply);
    // The TCP client sees the serial scan followed by the module's answer, in that order.
    ASSERT_TRUE(test::WaitUntil([&] { return received.size() >= scan.size() + reply.size(); }));
    EXPECT_EQ(received, scan + reply);
    // No module has address 0x01, yet the frame still crosses from the TCP client to the serial
    // client.
    const QByteArray press = Frame(0x01, {0x00, 0x01, 0x00, 0x00});
    tcp.write(press);
    EXPECT_EQ(serial.Read(press.size()), press);
}

#endif

// A system without pseudo-terminals: the endpoint is refused with a reason kalmorsim can print,
// instead of coming up on a descriptor that does not exist.
TEST(PtyEndpointUnsupportedTest, RefusedWithAReason) {
    try {
        // Constructing with the unsupported opener must throw, so reaching the next line is a
        // failure.
        TPtyEndpoint endpoint(PtyOpenUnsupported);
        FAIL() << "an endpoint came up without a pseudo-terminal";
    } catch (const ESimError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("Pseudo-terminals are not supported"));
    }
}

}  // namespace
}  // namespace kalmor

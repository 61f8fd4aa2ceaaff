#include <gtest/gtest.h>

#include <vector>

#include <QTcpSocket>

#include "bus/packet.h"
#include "sim/embedded.h"
#include "sim/sim_error.h"

namespace kalmor {
namespace {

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
    while (received.size() < expected && socket.waitForReadyRead(waitMs))
        received += socket.readAll();
    return received;
}

TEST(EmbeddedSimulatorTest, ServesTheDemoFromItsOwnThread) {
    auto simulator = TEmbeddedSimulator::Start();
    ASSERT_NE(simulator->Port(), 0);
    const QByteArray reply = BlockingScan(simulator->Port(), 0x11, 14);
    ASSERT_EQ(reply.size(), 14);
    EXPECT_EQ(static_cast<std::uint8_t>(reply[4]), 0xFF);  // KXREL4 build 1025 of the demo
    EXPECT_EQ(static_cast<std::uint8_t>(reply[5]), 0x08);
    EXPECT_EQ(reply.mid(10, 2), QByteArray("\x10\x25", 2));
}

TEST(EmbeddedSimulatorTest, ServesAProjectAndRunsBesideAnother) {
    auto project = TEmbeddedSimulator::Start(QStringLiteral(KALMOR_FIXTURES "/project_basic.kdp"));
    auto demo = TEmbeddedSimulator::Start(QString());
    EXPECT_NE(project->Port(), demo->Port());
    const QByteArray reply = BlockingScan(project->Port(), 0x10, 11);  // the project's KXREL1
    ASSERT_EQ(reply.size(), 11);
    EXPECT_EQ(reply.mid(4, 5), QByteArray("\xFF\x02\x00\x08\x14", 5));
    EXPECT_TRUE(
        BlockingScan(project->Port(), 0x11, 1, 300).isEmpty());  // no KXREL4 in that project
}

TEST(EmbeddedSimulatorTest, ReportsAProjectItCannotServe) {
    EXPECT_THROW(
        TEmbeddedSimulator::Start(QStringLiteral(KALMOR_FIXTURES "/project_unknown_type.kdp")),
        ESimError);
    EXPECT_THROW(TEmbeddedSimulator::Start(QStringLiteral(KALMOR_FIXTURES "/no_such_file.kdp")),
                 ESimError);
}

}  // namespace
}  // namespace kalmor

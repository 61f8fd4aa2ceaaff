// kalmorctl's bus commands against kalmorsim as a separate process: the bytes `send` puts on the
// wire (the simulator relays every frame to its other clients, here a socket of the test), host
// names for --tcp and the reasons of failed modules. Named *_serial_test so it runs alone.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "bus/packet_parser.h"
#include "support/cli_process.h"
#include "support/packet_builders.h"

namespace kalmor {
namespace {

using test::CtlResult;
using test::RunCtl;
using test::SimProcess;

// No module of the demo lives here, so nothing answers what is sent to it.
constexpr std::uint8_t kNobody = 0x7E;

// A second client of the simulator: the frames it relays from the others.
class RelayListener {
public:
    explicit RelayListener(const QString& tcp) {
        const int colon = tcp.lastIndexOf(':');
        socket_.connectToHost(tcp.left(colon), tcp.mid(colon + 1).toUShort());
        connected_ = socket_.waitForConnected(5000);
    }
    bool Connected() const { return connected_; }

    // The frames addressed to `address` that arrive within `ms`, as their wire bytes; returns as
    // soon as `wanted` of them came.
    std::vector<QByteArray> FramesTo(std::uint8_t address, size_t wanted, int ms) {
        std::vector<QByteArray> frames;
        QDeadlineTimer deadline(ms);
        while (frames.size() < wanted && !deadline.hasExpired()) {
            socket_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            const QByteArray bytes = socket_.readAll();
            parser_.Append(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                           int(bytes.size()));
            while (auto packet = parser_.Extract()) {
                if (packet->Address() == address) frames.push_back(test::WireFrame(*packet));
            }
        }
        return frames;
    }

private:
    QTcpSocket socket_;
    TPacketParser parser_;
    bool connected_ = false;
};

class KalmorctlBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Started());
        ASSERT_TRUE(dir.isValid());
    }
    CtlResult Ctl(const QStringList& args, const QString& timeout = "5") {
        return RunCtl(QStringList{"--tcp", sim.Tcp(), "--timeout", timeout} + args);
    }
    SimProcess sim{{"--demo"}};
    QTemporaryDir dir;
};

struct SendCase {
    QStringList data;
    std::vector<std::uint8_t> bytes;
};

TEST_F(KalmorctlBusTest, SendPutsTheGivenBytesOnTheWire) {
    RelayListener listener(sim.Tcp());
    ASSERT_TRUE(listener.Connected());
    const SendCase cases[] = {
        {{"FA05"}, {0xFA, 0x05}},
        {{"FA 05"}, {0xFA, 0x05}},
        {{"FA", "05"}, {0xFA, 0x05}},
        {{"0xFA", "0x05"}, {0xFA, 0x05}},
        {{"0xFA 0x01"}, {0xFA, 0x01}},
        {{"0Xfa"}, {0xFA}},
        {{"0x0102030405060708"}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const auto& c : cases) {
        const CtlResult send = Ctl(QStringList{"send", "--address", "7E"} + c.data);
        const std::string name = c.data.join('|').toStdString();
        EXPECT_EQ(send.exitCode, 0) << name << ": " << send.err.toStdString();
        EXPECT_EQ(send.err, "") << name;
        const std::vector<QByteArray> frames = listener.FramesTo(kNobody, 1, 5000);
        ASSERT_EQ(frames.size(), 1u) << name;
        // High priority, no RTR: 0F F8 7E <size> <data> <checksum> 04.
        EXPECT_EQ(frames[0].toHex(' ').toUpper(),
                  test::WireFrame(test::BuildPacket(TPriority::kpHigh, kNobody, false, c.bytes))
                      .toHex(' ')
                      .toUpper())
            << name;
    }
    // One frame spelled out: the command FA and data byte 01, not 0F A0 01.
    ASSERT_EQ(Ctl({"send", "--address", "7E", "0xFA", "0x01"}).exitCode, 0);
    const std::vector<QByteArray> frames = listener.FramesTo(kNobody, 1, 5000);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].mid(3, 3).toHex(' ').toUpper(), "02 FA 01");
}

struct RefusedCase {
    QStringList data;
    const char* message;
};

TEST_F(KalmorctlBusTest, SendRefusesMalformedDataByNameAndSendsNothing) {
    RelayListener listener(sim.Tcp());
    ASSERT_TRUE(listener.Connected());
    const RefusedCase cases[] = {
        {{"0xFAB"}, "'0xFAB' has an odd number of hex digits (two per byte)"},
        {{"a"}, "'a' has an odd number of hex digits (two per byte)"},
        {{"G1"}, "'G' is not a hex digit (in 'G1')"},
        {{"0x"}, "'0x' has no hex digits after 0x"},
        {{"FA", "0x"}, "'0x' has no hex digits after 0x"},
        {{"FA,05"}, "',' is not a hex digit (in 'FA,05')"},
        {{"010203040506070809"}, "9 data bytes, at most 8 fit in a packet"},
        {{"01", "02", "03", "04", "05", "06", "07", "08", "09"},
         "9 data bytes, at most 8 fit in a packet"},
    };
    for (const auto& c : cases) {
        const CtlResult send = Ctl(QStringList{"send", "--address", "7E"} + c.data);
        const std::string name = c.data.join('|').toStdString();
        EXPECT_EQ(send.exitCode, 2) << name;
        EXPECT_EQ(send.err, QStringLiteral("kalmorctl: HEXDATA: %1\n").arg(c.message)) << name;
    }
    EXPECT_TRUE(listener.FramesTo(kNobody, 1, 300).empty());
}

TEST_F(KalmorctlBusTest, TcpTakesAHostName) {
    const QString port = sim.Tcp().section(':', -1);
    const CtlResult scan =
        RunCtl({"--tcp", "localhost:" + port, "scan", "--first", "01", "--last", "02"});
    EXPECT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    EXPECT_EQ(scan.out, "01 KXBTN8 0105 0000\n02 KXCON6 0102 0000\n");
}

TEST_F(KalmorctlBusTest, ReadAndWriteNameWhyAModuleFailed) {
    const QString project = dir.filePath("demo.kdp");
    ASSERT_EQ(Ctl({"scan", "--first", "01", "--last", "02", "--project", project}).exitCode, 0);
    sim.Command("silent 01 on", 0);
    // --timeout bounds the wait for an answer: a silent module fails after a second.
    const CtlResult read = Ctl({"read", project, "--retries", "0"}, "1");
    EXPECT_EQ(read.exitCode, 1) << read.err.toStdString();
    EXPECT_EQ(read.out, "01 failed: no answer\n02 ok\n");
    const CtlResult write = Ctl({"write", project, "--address", "01", "--retries", "0"}, "1");
    EXPECT_EQ(write.exitCode, 1) << write.err.toStdString();
    EXPECT_EQ(write.out, "01 failed: no answer\n");
}

}  // namespace
}  // namespace kalmor

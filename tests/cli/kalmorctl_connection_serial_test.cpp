// kalmorctl when the bus goes away under it: the relay (kalmorsim, a separate process) killed in
// the middle of a read over TCP and over a pseudo-terminal, and a server that hangs up at once.
// Named *_serial_test so it runs alone: it measures how soon the command ends.
#include <gtest/gtest.h>

#include <thread>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include "support/cli_process.h"
#include "support/event_loop.h"
#include "support/paths.h"
#include "support/project_sim_process.h"

namespace kalmor {
namespace {

using test::Bytes;
using test::CtlResult;
using test::ProjectSimProcess;
using test::RunCtl;
using test::SimModule;

constexpr int kModules = 6;

std::vector<SimModule> Relays() {
    std::vector<SimModule> modules;
    for (int i = 0; i < kModules; ++i)
        modules.push_back({TModuleType::KXREL4, static_cast<std::uint8_t>(0x10 + i), 0x1025,
                           test::RandomImage(1024, static_cast<std::uint32_t>(i + 1))});
    return modules;
}

// The snapshot text the project file holds for the module at the address.
QString SnapshotOf(const QString& file, const QString& address) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString xml = QString::fromUtf8(f.readAll());
    const QRegularExpression module(
        QStringLiteral("address=\"%1\"[^>]*>.*?<Snapshot>([0-9A-F]*)</Snapshot>").arg(address),
        QRegularExpression::DotMatchesEverythingOption);
    return module.match(xml).captured(1);
}

QByteArray Contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ConnectionLostTest : public ::testing::TestWithParam<bool> {
protected:
    QTemporaryDir dir;
};

// Killed after the first module is read: the command ends soon after, names the loss and the
// transport, keeps the module it completed and leaves a file that loads.
TEST_P(ConnectionLostTest, KilledRelayEndsTheReadWithinSeconds) {
    const bool serial = GetParam();
    ProjectSimProcess sim(Relays(), serial, {"--frame-ms", "5"});
    ASSERT_TRUE(sim.Listening());
    const QString relay = QStringLiteral("127.0.0.1:%1").arg(sim.Port());
    const QString project = dir.filePath("p.kdp");
    const CtlResult scan = RunCtl({"--tcp", relay, "scan", "--project", project});
    ASSERT_EQ(scan.exitCode, 0) << scan.err.toStdString();
    const Bytes first = sim.Memory(0x10);

    QProcess read;
    QByteArray out;
    QObject::connect(&read, &QProcess::readyReadStandardOutput,
                     [&] { out += read.readAllStandardOutput(); });
    const QString where = serial ? sim.PtyPath() : relay;
    read.start(test::Program(QStringLiteral("kalmorctl")),
               {serial ? "--serial" : "--tcp", where, "--timeout", "10", "read", project});
    ASSERT_TRUE(test::WaitUntil([&] { return out.contains("10 ok\n"); }, 30000))
        << out.toStdString();
    ASSERT_FALSE(out.contains(QByteArray("15 ")));  // the run is not over yet
    sim.Kill();
    QElapsedTimer sinceKill;
    sinceKill.start();
    ASSERT_TRUE(read.waitForFinished(30000));
    const qint64 ms = sinceKill.elapsed();
    out += read.readAllStandardOutput();
    const QString err = QString::fromUtf8(read.readAllStandardError());

    EXPECT_LT(ms, 3000) << "after the kill";
    EXPECT_EQ(read.exitCode(), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Connection to the bus was lost. (%1)").arg(where)))
        << err.toStdString();
    EXPECT_TRUE(out.contains("failed: connection lost")) << out.toStdString();
    EXPECT_EQ(out.count("failed"), 1) << out.toStdString();  // the rest were never started
    EXPECT_EQ(SnapshotOf(project, "10"), test::HexText(first));
    const CtlResult show = RunCtl({"project", "show", project});
    EXPECT_EQ(show.exitCode, 0) << show.err.toStdString();
}

// SIGTERM ends a read as SIGINT does: the modules read so far are saved.
TEST(ConnectionSignalTest, TerminatedReadSavesWhatCompleted) {
    ProjectSimProcess sim(Relays(), false, {"--frame-ms", "5"});
    ASSERT_TRUE(sim.Listening());
    QTemporaryDir dir;
    const QString relay = QStringLiteral("127.0.0.1:%1").arg(sim.Port());
    const QString project = dir.filePath("p.kdp");
    ASSERT_EQ(RunCtl({"--tcp", relay, "scan", "--project", project}).exitCode, 0);
    QProcess read;
    QByteArray out;
    QObject::connect(&read, &QProcess::readyReadStandardOutput,
                     [&] { out += read.readAllStandardOutput(); });
    read.start(test::Program(QStringLiteral("kalmorctl")), {"--tcp", relay, "read", project});
    ASSERT_TRUE(test::WaitUntil([&] { return out.contains("10 ok\n"); }, 30000));
    ::kill(static_cast<pid_t>(read.processId()), SIGTERM);
    ASSERT_TRUE(read.waitForFinished(10000));
    EXPECT_EQ(read.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(read.exitCode(), 143);
    EXPECT_EQ(SnapshotOf(project, "10"), test::HexText(sim.Memory(0x10)));
}

// SIGINT and SIGTERM end a command within a second even while its embedded simulator still
// reads the project, here from a disk that stalls for a minute: the command exits as any
// interrupted one does, and leaves the project and no lock behind.
TEST(ConnectionSignalTest, SignalEndsTheWaitForTheSimulatorsStart) {
    QTemporaryDir dir;
    const QString project = dir.filePath("p.kdp");
    ASSERT_TRUE(QFile::copy(test::Fixture(QStringLiteral("project_basic.kdp")), project));
    const QByteArray before = Contents(project);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KALMOR_SIM_READ_STALL_MS", "60000");
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        QProcess read;
        QByteArray err;
        QObject::connect(&read, &QProcess::readyReadStandardError,
                         [&] { err += read.readAllStandardError(); });
        read.setProcessEnvironment(environment);
        read.start(test::Program(QStringLiteral("kalmorctl")),
                   {"--sim=" + project, "read", project});
        ASSERT_TRUE(
            test::WaitUntil([&] { return err.contains("the project read stalls"); }, 20000));
        QElapsedTimer elapsed;
        elapsed.start();
        ::kill(static_cast<pid_t>(read.processId()), signal);
        ASSERT_TRUE(read.waitForFinished(10000));
        EXPECT_LT(elapsed.elapsed(), 3000);
        EXPECT_EQ(read.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(read.exitCode(), status);
        EXPECT_EQ(Contents(project), before);
        EXPECT_FALSE(QFile::exists(project + ".lock"));
    }
}

INSTANTIATE_TEST_SUITE_P(TcpAndSerial, ConnectionLostTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Tcp"; });

// A socket listening on a free loopback port (its address in `address`), or -1.
int ListenOnLoopback(int backlog, sockaddr_in& address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Accepts every connection and closes it at once, on a thread of its own (the test's thread
// waits for kalmorctl).
class HangUpServer {
public:
    HangUpServer() {
        sockaddr_in address{};
        fd_ = ListenOnLoopback(4, address);
        if (fd_ < 0) return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = ::accept(fd_, nullptr, nullptr);
                if (client < 0) return;  // the listening socket was shut down
                ::close(client);
            }
        });
    }
    ~HangUpServer() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A listener whose queue of unaccepted connections is full: the kernel ignores further
// connection requests, so a client's attempt neither succeeds nor fails.
class SilentServer {
public:
    SilentServer() {
        sockaddr_in address{};
        fd_ = ListenOnLoopback(0, address);
        if (fd_ < 0) return;
        const socklen_t length = sizeof address;
        for (int& client : fillers_) {
            client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), length);
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        for (int client : fillers_) ::close(client);
        ::close(fd_);
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    bool Ready() const { return port_ != 0; }

private:
    int fd_ = -1;
    int fillers_[3] = {-1, -1, -1};
    int port_ = 0;
};

// Where the attempt failed and why; a signal while it waits ends it as it ends any other wait.
TEST(ConnectAttemptTest, FailureNamesThePlaceAndTheReasonAndSignalsEndTheWait) {
    SilentServer server;
    ASSERT_TRUE(server.Ready());
    const CtlResult slow = RunCtl({"--tcp", server.Address(), "--timeout", "1", "scan"});
    EXPECT_EQ(slow.exitCode, 1);
    EXPECT_EQ(slow.err, QStringLiteral("kalmorctl: Failed to connect to %1: no answer within 1 s\n")
                            .arg(server.Address()));
    const CtlResult port = RunCtl({"--serial", "/dev/kalmor-no-such-port", "scan"});
    EXPECT_EQ(port.exitCode, 1);
    EXPECT_TRUE(port.err.startsWith(
        "kalmorctl: Failed to connect to /dev/kalmor-no-such-port: No such file"))
        << port.err.toStdString();

    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signal);
        QProcess scan;
        scan.start(test::Program(QStringLiteral("kalmorctl")),
                   {"--tcp", server.Address(), "--timeout", "60", "scan"});
        ASSERT_TRUE(scan.waitForStarted());
        test::WaitUntil([] { return false; }, 500);  // into the attempt
        ::kill(static_cast<pid_t>(scan.processId()), signal);
        ASSERT_TRUE(scan.waitForFinished(5000));
        EXPECT_EQ(scan.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(scan.exitCode(), status);
    }
}

TEST(ConnectionHangUpTest, ScanThroughAServerThatHangsUpFailsAndSavesNothing) {
    HangUpServer server;
    ASSERT_NE(server.Port(), 0);
    QTemporaryDir dir;
    const QString relay = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const QString existing = dir.filePath("existing.kdp");
    ASSERT_EQ(RunCtl({"project", "new", existing, "--name", "Kept"}).exitCode, 0);
    const QByteArray before = Contents(existing);
    const QString fresh = dir.filePath("fresh.kdp");
    for (const QString& file : {existing, fresh}) {
        SCOPED_TRACE(file.toStdString());
        const CtlResult scan =
            RunCtl({"--tcp", relay, "--timeout", "5", "scan", "--project", file});
        EXPECT_EQ(scan.exitCode, 1) << scan.err.toStdString();
        EXPECT_TRUE(
            scan.err.contains(QStringLiteral("Connection to the bus was lost. (%1)").arg(relay)))
            << scan.err.toStdString();
        EXPECT_TRUE(scan.out.isEmpty()) << scan.out.toStdString();
    }
    EXPECT_EQ(Contents(existing), before);
    EXPECT_FALSE(QFile::exists(fresh));
}

}  // namespace
}  // namespace kalmor

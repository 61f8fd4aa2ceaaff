#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>

#include "bus/packet.h"
#include "support/cli_process.h"
#include "support/event_loop.h"
#include "support/packet_builders.h"
#include "support/paths.h"
#include "support/special_paths.h"

#if defined(__linux__)
#include <csignal>
#endif

namespace kalmor {
namespace {

QByteArray Frame(std::uint8_t address, std::vector<std::uint8_t> data, bool rtr = false) {
    return test::WireFrame(test::BuildPacket(TPriority::kpLow, address, rtr, data));
}

// kalmorsim as a child process, talked to through its standard streams as a script would.
class Simulator {
public:
    // `environment`: NAME=VALUE entries on top of the test's own.
    explicit Simulator(const QStringList& arguments, const QStringList& environment = {}) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                         [this] { out_ += process_.readAllStandardOutput(); });
        QObject::connect(&process_, &QProcess::readyReadStandardError,
                         [this] { err_ += process_.readAllStandardError(); });
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        for (const QString& entry : environment)
            variables.insert(entry.section(QLatin1Char('='), 0, 0),
                             entry.section(QLatin1Char('='), 1));
        process_.setProcessEnvironment(variables);
        process_.start(test::Program(QStringLiteral("kalmorsim")), arguments);
    }
    ~Simulator() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // The next count lines of standard output (fewer when time runs out).
    QStringList Lines(int count, int timeoutMs = 10000) {
        test::WaitUntil([&] { return out_.count('\n') >= count; }, timeoutMs);
        QStringList lines;
        while (lines.size() < count && out_.contains('\n')) {
            const qsizetype end = out_.indexOf('\n');
            lines << QString::fromUtf8(out_.left(end));
            out_.remove(0, end + 1);
        }
        return lines;
    }
    QStringList Ask(const char* command, int lines) {
        process_.write(command);
        process_.write("\n");
        return Lines(lines);
    }
    quint16 Port(const QString& firstLine) const {
        static const QRegularExpression pattern(QStringLiteral("^127\\.0\\.0\\.1:(\\d+)$"));
        const QRegularExpressionMatch match = pattern.match(firstLine);
        return match.hasMatch() ? static_cast<quint16>(match.captured(1).toUInt()) : 0;
    }
    // Waits for the end and gives the exit code, -1 for a crash or a program still running.
    int Finished() {
        if (!process_.waitForFinished(20000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    QProcess& Process() { return process_; }
    // Waits until standard error holds the text.
    bool SaidOnStderr(const char* text, int timeoutMs = 20000) {
        return test::WaitUntil([&] { return err_.contains(text); }, timeoutMs);
    }

private:
    QProcess process_;
    QByteArray out_;
    QByteArray err_;
};

// Sends frames and collects what comes back until it holds count bytes.
QByteArray Exchange(quint16 port, const QByteArray& frames, qsizetype count) {
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!test::WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return {};
    socket.write(frames);
    test::WaitUntil([&] { return received.size() >= count; });
    return received;
}

#if defined(__linux__)
// Processor time the process has used so far, in clock ticks.
long CpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}
#endif

TEST(ProgramTest, ServesAnswersCommandsAndOutlivesItsStandardInput) {
    Simulator sim({QStringLiteral("--tcp"), QStringLiteral("0")});
    const QStringList first = sim.Lines(1);
    ASSERT_EQ(first.size(), 1);
    const quint16 port = sim.Port(first[0]);
    ASSERT_NE(port, 0) << first[0].toStdString();

    const QByteArray reply = Frame(0x11, {0xFF, 0x08, 0, 0, 0, 0, 0x10, 0x25});
    EXPECT_EQ(Exchange(port, Frame(0x11, {}, true) + Frame(0x11, {0xFA, 0x01}), reply.size() + 10),
              reply + Frame(0x11, {0xFB, 0x01, 0x00, 0x00}));

    const QStringList list = sim.Ask("list", 20);
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list[0], QStringLiteral("01 KXBTN8 0105 0000"));
    EXPECT_EQ(list[9], QStringLiteral("11 KXREL4 1025 0000"));
    const QStringList mem = sim.Ask("mem 10", 1);
    ASSERT_EQ(mem.size(), 1);
    EXPECT_EQ(mem[0].size(), 256);
    EXPECT_EQ(mem[0].mid(224, 10), QStringLiteral("506F726368"));  // "Porch"
    EXPECT_EQ(sim.Ask("stats", 1), QStringList{QStringLiteral("FA 1")});

    sim.Process().closeWriteChannel();
    test::WaitUntil([] { return false; }, 300);
    ASSERT_EQ(sim.Process().state(), QProcess::Running);
#if defined(__linux__)
    // With its input at an end it waits for clients without burning the processor.
    const long before = CpuTicks(sim.Process().processId());
    test::WaitUntil([] { return false; }, 1000);
    const long after = CpuTicks(sim.Process().processId());
    ASSERT_GE(before, 0);
    EXPECT_LT(after - before, 30);
#endif
    EXPECT_EQ(Exchange(port, Frame(0x11, {}, true), reply.size()), reply);
    sim.Process().terminate();  // SIGTERM
    EXPECT_EQ(sim.Finished(), 0);
}

TEST(ProgramTest, ServesAProjectOnAPseudoTerminalToo) {
    Simulator sim({QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--pty"),
                   QStringLiteral("--project"),
                   test::Fixture(QStringLiteral("project_basic.kdp"))});
    const QStringList endpoints = sim.Lines(2);
    ASSERT_EQ(endpoints.size(), 2);
    EXPECT_NE(sim.Port(endpoints[0]), 0);
#if defined(__linux__)
    EXPECT_TRUE(QFile::exists(endpoints[1])) << endpoints[1].toStdString();
#endif
    EXPECT_EQ(sim.Ask("list", 4),
              (QStringList{
                  QStringLiteral("01 KXBTN8 0105 0000"), QStringLiteral("10 KXREL1 0814 0000"),
                  QStringLiteral("08 KXRCV8 0104 2B01"), QStringLiteral("02 KXCON6 0102 0000")}));
#if defined(__linux__)
    ::kill(static_cast<pid_t>(sim.Process().processId()), SIGINT);
#else
    sim.Process().terminate();
#endif
    EXPECT_EQ(sim.Finished(), 0);
}

TEST(ProgramTest, RefusesBadArguments) {
    const std::vector<std::pair<QStringList, int>> cases{
        {{QStringLiteral("--drop"), QStringLiteral("2")}, 2},
        {{QStringLiteral("--corrupt"), QStringLiteral("x")}, 2},
        {{QStringLiteral("--tcp"), QStringLiteral("host:")}, 2},
        {{QStringLiteral("--frame-ms"), QStringLiteral("-1")}, 2},
        {{QStringLiteral("--demo"), QStringLiteral("--project"), QStringLiteral("a.kdp")}, 2},
        {{QStringLiteral("--bogus")}, 2},
        {{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--project"),
          test::Fixture(QStringLiteral("project_malformed.kdp"))},
         1},
    };
    for (const auto& [arguments, code] : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        Simulator sim(arguments);
        EXPECT_EQ(sim.Finished(), code);
        EXPECT_TRUE(sim.Lines(1, 0).isEmpty());  // nothing on stdout
    }
}

// A project path that names no file to read is refused for what it is, within a generous bound
// (a wait on the pipe for a writer would never end); a missing one as before.
TEST(ProgramTest, RefusesAProjectThatIsNoRegularFile) {
    const test::SpecialPaths paths;
    ASSERT_TRUE(paths.Ready());
    for (const test::SpecialPath& path : paths.All()) {
        SCOPED_TRACE(path.what);
        const test::CtlResult result =
            test::RunProgram(QStringLiteral("kalmorsim"),
                             {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("--project"), path.path},
                             10000);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        const QString message =
            path.Missing()
                ? QStringLiteral("Could not read project file \"%1\": No such file or directory")
                      .arg(path.path)
                : path.Refusal();
        EXPECT_EQ(result.err, QStringLiteral("kalmorsim: %1\n").arg(message));
    }
}

#if defined(__linux__)
// SIGTERM and SIGINT end the simulator at once (exit 0) even while it still reads its project,
// here from a disk that stalls for a minute: no event loop runs yet to see the signal.
TEST(ProgramTest, ASignalEndsItWhileItsProjectIsStillBeingRead) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Simulator sim(
            {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--project"),
             test::Fixture(QStringLiteral("project_basic.kdp"))},
            {QStringLiteral("KALMOR_SIM_READ_STALL_MS=60000")});
        ASSERT_TRUE(sim.SaidOnStderr("the project read stalls"));
        QElapsedTimer elapsed;
        elapsed.start();
        ::kill(static_cast<pid_t>(sim.Process().processId()), signal);
        EXPECT_EQ(sim.Finished(), 0);
        EXPECT_LT(elapsed.elapsed(), 3000);
        EXPECT_TRUE(sim.Lines(1, 0).isEmpty());  // it never listened
    }
}
#endif

}  // namespace
}  // namespace kalmor

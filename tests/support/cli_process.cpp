/*
 * Runs the simulator and other programs of the build as child processes for tests. SimProcess
 * starts the simulator on a loopback port (and optionally a pty) and reads its first output lines
 * as its endpoints. After that it writes commands to standard input and reads the answers line by
 * line, all through ReadLine. Stats reads `stats` lines until one that does not have two fields.
 * RunProgram runs a program to its end and collects its exit code and both output streams.
 */
#include "support/cli_process.h"
#include "support/paths.h"

#include <map>

#include <QDeadlineTimer>

namespace kalmor::test {

SimProcess::SimProcess(QStringList arguments, bool pty) {
    // Port 0 lets the simulator pick a free port; the HOST:PORT it chose is printed as the first
    // output line.
    arguments << "--tcp"
              << "127.0.0.1:0";
    if (pty) arguments << "--pty";
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(test::Program(QStringLiteral("kalmorsim")), arguments);
    // When the start fails, tcp_ stays empty and Started() reports false.
    if (!process_.waitForStarted(10000)) return;
    tcp_ = ReadLine();
    // The pty path is printed after the TCP endpoint, so it must be read second.
    if (pty) pty_ = ReadLine();
}

SimProcess::~SimProcess() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
}

QString SimProcess::ReadLine() {
    QDeadlineTimer deadline(20000);
    // Waits in 100 ms steps for a whole line, for at most 20 s in all; a process that has stopped
    // gives an empty string at once.
    while (!process_.canReadLine() && !deadline.hasExpired()) {
        if (process_.state() != QProcess::Running) return QString();
        process_.waitForReadyRead(100);
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

QStringList SimProcess::Command(const QString& command, int lines) {
    process_.write((command + QLatin1Char('\n')).toUtf8());
    process_.waitForBytesWritten(5000);
    QStringList answer;
    // A line that never arrives adds an empty string, so the list always has `lines` entries.
    for (int i = 0; i < lines; ++i) answer << ReadLine();
    return answer;
}

std::map<int, int> SimProcess::Stats() {
    // stats prints one line per code seen; ask for a marker afterwards to know where it ends.
    process_.write("stats\nlist\n");
    std::map<int, int> stats;
    for (;;) {
        const QString line = ReadLine();
        const QStringList parts = line.split(QLatin1Char(' '));
        if (line.isEmpty() || parts.size() != 2) {
            // The first line of `list` has four fields: stats is over; drain the rest of the list.
            while (process_.waitForReadyRead(200)) process_.readAll();
            process_.readAll();
            return stats;
        }
        // The code is hex and the count decimal: "2a 3" sets stats[42] to 3.
        stats[parts[0].toInt(nullptr, 16)] = parts[1].toInt();
    }
}

CtlResult RunCtl(const QStringList& arguments, const QString& dir) {
    return RunProgram(QStringLiteral("kalmorctl"), arguments, 60000, dir);
}

CtlResult RunProgram(const QString& name, const QStringList& arguments, int timeoutMs,
                     const QString& dir) {
    QProcess process;
    if (!dir.isEmpty()) process.setWorkingDirectory(dir);
    process.start(test::Program(name), arguments);
    CtlResult result;
    // The error text replaces any output, which is not read.
    if (!process.waitForStarted(10000) || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = name + QStringLiteral(" did not finish");
        return result;
    }
    // A crash counts as -1, like a timeout.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

}  // namespace kalmor::test

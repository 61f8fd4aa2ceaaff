#pragma once

// What the benchmarks that run against kalmorsim share: spinning the event loop until a
// condition holds, and the simulator process serving the demo installation.

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace kalmor {

inline bool Idle(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct SimModule {
    std::uint8_t address;
    QString type;
    int build;
    int serial;
};

// kalmorsim serving the demo installation on a free loopback port and, if asked, a pty; its
// standard input stays open for the console commands.
class Simulator {
public:
    explicit Simulator(bool pty, int frameMs = 0) {
        QStringList arguments{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("--demo"), QStringLiteral("--frame-ms"),
                              QString::number(frameMs)};
        if (pty) arguments << QStringLiteral("--pty");
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kalmorsim"),
                       arguments);
        const QByteArray endpoint = Line();
        port_ = static_cast<quint16>(endpoint.mid(endpoint.lastIndexOf(':') + 1).toUInt());
        if (pty) ptyPath_ = QString::fromUtf8(Line());
    }
    ~Simulator() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 Port() const { return port_; }
    QString PtyPath() const { return ptyPath_; }

    std::vector<SimModule> List() {
        // Asked twice: the second answer's first line marks the end of the first answer.
        Send("list");
        Send("list");
        QList<QByteArray> lines{Line()};
        for (QByteArray line = Line(); line != lines.first() && !line.isEmpty(); line = Line())
            lines << line;
        std::vector<SimModule> modules;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() != 4) throw std::runtime_error("unexpected list line from kalmorsim");
            modules.push_back({static_cast<std::uint8_t>(words[0].toUInt(nullptr, 16)),
                               QString::fromLatin1(words[1]), words[2].toInt(nullptr, 16),
                               words[3].toInt(nullptr, 16)});
        }
        for (qsizetype i = 1; i < lines.size(); ++i) Line();  // the rest of the second answer
        return modules;
    }

    QString Memory(std::uint8_t address) {
        Send(QStringLiteral("mem %1").arg(address, 2, 16, QLatin1Char('0')).toLatin1());
        return QString::fromLatin1(Line());
    }

    // Memory requests received so far, by command code.
    std::map<int, int> Stats(std::uint8_t anyAddress) {
        Send("stats");
        Send(QStringLiteral("mem %1").arg(anyAddress, 2, 16, QLatin1Char('0')).toLatin1());
        std::map<int, int> counts;
        for (;;) {
            const QList<QByteArray> words = Line().split(' ');
            if (words.size() != 2) break;  // the image line that follows the statistics
            counts[words[0].toInt(nullptr, 16)] = words[1].toInt();
        }
        return counts;
    }

private:
    void Send(const QByteArray& line) { process_.write(line + '\n'); }

    // The next line of standard output; empty after the timeout.
    QByteArray Line(int timeoutMs = 10000) {
        Idle(
            [&] {
                buffer_ += process_.readAllStandardOutput();
                return buffer_.contains('\n');
            },
            timeoutMs);
        const qsizetype end = buffer_.indexOf('\n');
        if (end < 0) return {};
        const QByteArray line = buffer_.left(end).trimmed();
        buffer_.remove(0, end + 1);
        return line;
    }

    QProcess process_;
    QByteArray buffer_;
    quint16 port_ = 0;
    QString ptyPath_;
};

}  // namespace kalmor

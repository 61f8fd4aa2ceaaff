#pragma once

// kalmorsim as a child process serving modules from a project file the test writes, talked to
// through its standard streams as a script would.

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "model/module_type.h"
#include "support/event_loop.h"
#include "support/paths.h"

namespace kalmor::test {

using Bytes = std::vector<std::uint8_t>;

struct SimModule {
    TModuleType type;
    std::uint8_t address;
    int build;
    Bytes image;  // what the simulated module holds at the start
};

inline Bytes RandomImage(int size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(static_cast<size_t>(size));
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() & 0xFF);
    return bytes;
}

inline QString HexText(const Bytes& bytes) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
            .toHex()
            .toUpper());
}

class ProjectSimProcess {
public:
    // Writes the project, starts kalmorsim on a free loopback port (and a pty) with the extra
    // arguments and waits until it listens.
    ProjectSimProcess(const std::vector<SimModule>& modules, bool pty,
                      const QStringList& extra = {}) {
        const QString project = dir_.filePath(QStringLiteral("sim.kdp"));
        WriteProject(project, modules);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                         [this] { out_ += process_.readAllStandardOutput(); });
        QStringList arguments{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("--project"), project};
        if (pty) arguments << QStringLiteral("--pty");
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(test::Program(QStringLiteral("kalmorsim")), arguments + extra);
        const QStringList lines = Lines(pty ? 2 : 1);
        static const QRegularExpression endpoint(QStringLiteral("^127\\.0\\.0\\.1:(\\d+)$"));
        const QRegularExpressionMatch match = endpoint.match(lines.value(0));
        if (match.hasMatch()) port_ = static_cast<quint16>(match.captured(1).toUInt());
        if (pty) ptyPath_ = lines.value(1);
    }
    ~ProjectSimProcess() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    // Ends the simulator as a crash would: no goodbye on any connection.
    void Kill() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool Listening() const { return port_ != 0; }
    quint16 Port() const { return port_; }
    QString PtyPath() const { return ptyPath_; }

    // The module's memory as the simulator holds it now; empty when it did not answer.
    Bytes Memory(std::uint8_t address) {
        Ask(QStringLiteral("mem %1").arg(address, 2, 16, QLatin1Char('0')));
        const QByteArray hex = Lines(1).value(0).toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        return Bytes(bytes.begin(), bytes.end());
    }

    // How many frames of each command code the simulator received.
    std::map<int, int> Stats(std::uint8_t anyAddress) {
        Ask(QStringLiteral("stats"));
        Ask(QStringLiteral("mem %1").arg(anyAddress, 2, 16, QLatin1Char('0')));  // the end mark
        std::map<int, int> counts;
        for (;;) {
            const QStringList line = Lines(1);
            if (line.isEmpty() || !line[0].contains(' ')) break;
            const QStringList fields = line[0].split(' ');
            counts[fields[0].toInt(nullptr, 16)] = fields.value(1).toInt();
        }
        return counts;
    }

private:
    static void WriteProject(const QString& fileName, const std::vector<SimModule>& modules) {
        QString xml = QStringLiteral("<Project>\n  <Modules>\n");
        for (const SimModule& m : modules) {
            xml += QStringLiteral(
                       "    <Module build=\"%1\" address=\"%2\" type=\"%3\" serial=\"0001\">\n"
                       "      <Caption>Test</Caption>\n      <Memory>%4</Memory>\n"
                       "      <Snapshot>%4</Snapshot>\n    </Module>\n")
                       .arg(m.build, 4, 16, QLatin1Char('0'))
                       .arg(m.address, 2, 16, QLatin1Char('0'))
                       .arg(ModuleTypeValueName(m.type), HexText(m.image));
        }
        xml += QStringLiteral("  </Modules>\n</Project>\n");
        QFile file(fileName);
        if (file.open(QIODevice::WriteOnly)) file.write(xml.toUtf8());
    }

    void Ask(const QString& command) { process_.write((command + QLatin1Char('\n')).toLatin1()); }

    QStringList Lines(int count, int timeoutMs = 20000) {
        WaitUntil([&] { return out_.count('\n') >= count; }, timeoutMs);
        QStringList lines;
        while (lines.size() < count && out_.contains('\n')) {
            const qsizetype end = out_.indexOf('\n');
            lines << QString::fromUtf8(out_.left(end)).trimmed();
            out_.remove(0, end + 1);
        }
        return lines;
    }

    QTemporaryDir dir_;
    QProcess process_;
    QByteArray out_;
    quint16 port_ = 0;
    QString ptyPath_;
};

}  // namespace kalmor::test

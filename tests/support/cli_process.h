#pragma once

#include <map>
#include <memory>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace kalmor::test {

// A kalmorsim child process: started with its arguments, its first stdout line(s) give its
// endpoints; commands go to its standard input, one answer line back each.
class SimProcess {
public:
    explicit SimProcess(QStringList arguments, bool pty = false);
    ~SimProcess();
    bool Started() const { return !tcp_.isEmpty(); }
    QString Tcp() const { return tcp_; }  // HOST:PORT
    QString Pty() const { return pty_; }
    // Sends one command and returns the lines it answers (until `lines` lines arrived).
    QStringList Command(const QString& command, int lines = 1);
    // `stats` as a map from command code to count.
    std::map<int, int> Stats();

private:
    QString ReadLine();
    QProcess process_;
    QString tcp_;
    QString pty_;
};

struct CtlResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs kalmorctl with the arguments in `dir` and waits for it (at most a minute).
CtlResult RunCtl(const QStringList& arguments, const QString& dir = QString());
// Runs a program of the build (kalmorctl, kalmorsim) and waits at most timeoutMs for its end;
// a program still running then is killed and reported with exit code -1.
CtlResult RunProgram(const QString& name, const QStringList& arguments, int timeoutMs,
                     const QString& dir = QString());

}  // namespace kalmor::test

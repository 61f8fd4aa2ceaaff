#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QString>

class QSocketNotifier;

namespace kalmor {

// Hands on the lines of the standard input as they arrive, without blocking the event loop. At
// the end of the input (or with none at all) it simply stops watching; the program goes on.
class TStdinWatcher {
public:
    explicit TStdinWatcher(std::function<void(const QString& line)> onLine);
    ~TStdinWatcher();

    bool Watching() const;

private:
    void Read();
    void Stop();
    void HandOn(QByteArray line);

    std::function<void(const QString&)> onLine_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray partial_;
};

}  // namespace kalmor

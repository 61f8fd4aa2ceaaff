#pragma once

#include <functional>
#include <utility>

#include <QObject>

namespace kalmor {

// Lets another thread wake this object's thread: the other thread posts Ring (queued, by name)
// and the handler runs here. A ring carries no data: what the threads share passes under a lock
// of their own, where ThreadSanitizer can follow it (it cannot see the locks inside Qt's event
// queue, so data handed over in the posted call itself would look unsynchronised).
class TDoorbell : public QObject {
    Q_OBJECT
public:
    explicit TDoorbell(std::function<void()> handler) : handler_(std::move(handler)) {}

public slots:
    void Ring() { handler_(); }

private:
    std::function<void()> handler_;
};

}  // namespace kalmor

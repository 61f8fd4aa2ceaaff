#include "support/event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace kalmor::test {

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    // A timer wakes the loop now and then: the time-limited processEvents overload would ignore
    // WaitForMoreEvents and keep a core busy.
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (!deadline.isActive()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace kalmor::test

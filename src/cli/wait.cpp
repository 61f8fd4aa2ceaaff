#include "cli/wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "cli/interrupt.h"

namespace kalmor::cli {

TWaitResult WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QTimer deadline;
    deadline.setSingleShot(true);
    if (timeoutMs >= 0) deadline.start(timeoutMs);
    for (;;) {
        if (done()) return TWaitResult::Done;
        if (Interrupted()) return TWaitResult::Interrupted;
        if (timeoutMs >= 0 && !deadline.isActive()) return TWaitResult::TimedOut;
        // Any event wakes us: socket data, the pacing worker's request, the deadline, SIGINT.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

}  // namespace kalmor::cli

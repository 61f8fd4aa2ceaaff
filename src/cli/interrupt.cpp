#include "cli/interrupt.h"

#include <atomic>
#include <csignal>

#include <QCoreApplication>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace kalmor::cli {
namespace {

std::atomic<int> gSignal{0};  // the first signal that asked us to stop

#ifdef Q_OS_UNIX
int gWakePipe[2] = {-1, -1};

void OnSignal(int number) {
    int none = 0;
    gSignal.compare_exchange_strong(none, number);
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(gWakePipe[1], &byte, 1);
}
#else
void OnSignal(int number) {
    int none = 0;
    gSignal.compare_exchange_strong(none, number);
}
#endif

}  // namespace

void InstallInterruptHandler() {
#ifdef Q_OS_UNIX
    // The self-pipe wakes a wait that sits in the event loop.
    if (::pipe(gWakePipe) == 0) {
        auto* notifier =
            new QSocketNotifier(gWakePipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            char byte;
            [[maybe_unused]] ssize_t got = ::read(gWakePipe[0], &byte, 1);
        });
    }
#else
    // Without a self-pipe a light timer keeps waits responsive.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->start(100);
#endif
    std::signal(SIGINT, OnSignal);
    // A service manager or a script stops us with SIGTERM: what completed is saved all the same.
    std::signal(SIGTERM, OnSignal);
}

bool Interrupted() {
    return gSignal.load() != 0;
}

int InterruptedExitCode() {
    const int number = gSignal.load();
    return 128 + (number != 0 ? number : SIGINT);
}

}  // namespace kalmor::cli

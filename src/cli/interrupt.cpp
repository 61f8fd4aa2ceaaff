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

std::atomic<bool> gInterrupted{false};

#ifdef Q_OS_UNIX
int gWakePipe[2] = {-1, -1};

void OnSignal(int) {
    gInterrupted.store(true);
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(gWakePipe[1], &byte, 1);
}
#else
void OnSignal(int) {
    gInterrupted.store(true);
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
}

bool Interrupted() {
    return gInterrupted.load();
}

}  // namespace kalmor::cli

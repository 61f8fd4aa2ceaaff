/*
 * Turns SIGTERM and SIGINT into an ordinary quit of the event loop. The handler stores the shared
 * flag and writes one byte into a socket pair. A socket notifier on the other end reads that byte
 * on the loop's thread and calls QCoreApplication::quit. Requested reads the same flag from any
 * thread.
 */
#include "sim/quit_signals.h"

#include <atomic>

#include <QCoreApplication>
#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#endif

namespace kalmor {
namespace {

std::atomic<bool> g_requested{false};  // lock-free, so a signal handler may set it
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace

bool TQuitOnSignals::Requested() {
    return g_requested.load();
}

#if defined(Q_OS_UNIX)

namespace {

int g_signalPipe[2] = {-1, -1};

// Does only async-signal-safe work: an atomic store and a single write. A failed write is ignored
// because the flag is already set.
extern "C" void OnTerminationSignal(int) {
    g_requested.store(true);
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[0], &byte, 1);
}

}  // namespace

TQuitOnSignals::TQuitOnSignals() {
    // Without the socket pair no handler is installed, so both signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(g_signalPipe[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(g_signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A reader that went away must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
}

TQuitOnSignals::~TQuitOnSignals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    // The notifier goes before the descriptors it watches are closed.
    notifier_.reset();
    for (int& fd : g_signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

#else

TQuitOnSignals::TQuitOnSignals() = default;
TQuitOnSignals::~TQuitOnSignals() = default;

#endif

}  // namespace kalmor

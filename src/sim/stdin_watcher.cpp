#include "sim/stdin_watcher.h"

#include <QSocketNotifier>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace kalmor {

TStdinWatcher::TStdinWatcher(std::function<void(const QString&)> onLine)
    : onLine_(std::move(onLine)) {
#if defined(Q_OS_UNIX)
    // A program started without standard input has nothing to watch.
    if (fcntl(STDIN_FILENO, F_GETFL) == -1) return;
    // Run in the background of a shell, a read from the terminal would stop the whole program;
    // ignored, the read fails instead and we stop watching.
    std::signal(SIGTTIN, SIG_IGN);
    notifier_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
#endif
}

TStdinWatcher::~TStdinWatcher() = default;

bool TStdinWatcher::Watching() const {
    return notifier_ && notifier_->isEnabled();
}

void TStdinWatcher::Read() {
#if defined(Q_OS_UNIX)
    // One read per notification: the descriptor is readable, so it cannot block, and we leave
    // the descriptor's own mode alone (it may be a terminal shared with the shell).
    char buffer[4096];
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (count <= 0) {
        Stop();
        return;
    }
    partial_.append(buffer, static_cast<qsizetype>(count));
    for (qsizetype end = partial_.indexOf('\n'); end >= 0; end = partial_.indexOf('\n')) {
        QByteArray line = partial_.left(end);
        partial_.remove(0, end + 1);
        HandOn(line);
    }
#endif
}

void TStdinWatcher::Stop() {
    notifier_->setEnabled(false);
    if (!partial_.isEmpty()) HandOn(std::exchange(partial_, {}));
}

void TStdinWatcher::HandOn(QByteArray line) {
    if (line.endsWith('\r')) line.chop(1);
    if (onLine_) onLine_(QString::fromLocal8Bit(line));
}

}  // namespace kalmor

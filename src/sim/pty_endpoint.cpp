/*
 * Serves the virtual bus on a pseudo-terminal's master side. A read notifier drains the master
 * into the packet parser through Feed. Deliver appends outgoing frames to a pending buffer that
 * Flush writes out, and the write notifier is enabled only while bytes remain. Nothing is buffered
 * until the client has sent something.
 */
#include "sim/pty_endpoint.h"

#include <QSocketNotifier>

namespace kalmor {

TPtyEndpoint::TPtyEndpoint(TOpener open) : handles_(open()) {
    readNotifier_ = std::make_unique<QSocketNotifier>(handles_.master, QSocketNotifier::Read);
    writeNotifier_ = std::make_unique<QSocketNotifier>(handles_.master, QSocketNotifier::Write);
    // A writable descriptor would fire this notifier constantly, so it stays off until bytes are
    // pending.
    writeNotifier_->setEnabled(false);
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, [this] { Flush(); });
}

TPtyEndpoint::~TPtyEndpoint() {
    // The notifiers are removed before the descriptors are closed, so none of them keeps watching
    // a closed descriptor.
    readNotifier_.reset();
    writeNotifier_.reset();
    PtyClose(handles_);
}

void TPtyEndpoint::Read() {
    char buffer[1024];
    for (;;) {
        const long count = PtyRead(handles_.master, buffer, sizeof buffer);
        // PtyRead returns 0 when nothing more is available; the non-blocking master lets this loop
        // drain all available input and then stop.
        if (count == 0) return;
        if (count < 0) {
            // Nothing will come any more; stop the notifier rather than spin on it.
            readNotifier_->setEnabled(false);
            ReportError(QStringLiteral("The pseudo-terminal stopped working"));
            return;
        }
        attached_ = true;
        // This endpoint is passed as the client key, so the relayed copy of its own frame skips
        // it.
        Feed(this, parser_, buffer, count);
    }
}

void TPtyEndpoint::Deliver(const QByteArray& bytes, ClientKey except) {
    if (!attached_ || except == this) return;
    // A frame is dropped whole, never in part: with 65,000 bytes pending, a 600-byte frame would
    // exceed 65,536 and is lost.
    if (pending_.size() + bytes.size() > kMaxPending) return;
    pending_.append(bytes);
    Flush();
}

void TPtyEndpoint::Flush() {
    while (!pending_.isEmpty()) {
        const long count = PtyWrite(handles_.master, pending_.constData(), pending_.size());
        // The terminal is full; the write notifier, enabled below, calls Flush again once it can
        // take more.
        if (count == 0) break;
        if (count < 0) {
            pending_.clear();  // a broken terminal loses what was waiting, as a bus would
            break;
        }
        // A partial write removes only the bytes actually written.
        pending_.remove(0, static_cast<qsizetype>(count));
    }
    writeNotifier_->setEnabled(!pending_.isEmpty());
}

}  // namespace kalmor

#pragma once

#include <memory>

#include <QByteArray>

#include "sim/pty_platform.h"
#include "sim/sim_endpoint.h"

class QSocketNotifier;

namespace kalmor {

// The serial side of the virtual installation: a pseudo-terminal that a serial transport opens
// as its port. We keep the slave side open ourselves, so the client may close and reopen it.
class TPtyEndpoint : public TSimEndpoint {
public:
    using TOpener = TPtyHandles (*)();
    // Throws ESimError when the system offers no pseudo-terminal. Tests pass another opener to
    // take the path of a system without them.
    explicit TPtyEndpoint(TOpener open = PtyOpen);
    ~TPtyEndpoint() override;

    QString Path() const { return handles_.path; }
    // Frames go out only after the client has shown itself by sending something (a serial
    // transport asks for the interface status as it opens), so it never starts with stale ones.
    bool Attached() const { return attached_; }

    void Deliver(const QByteArray& bytes, ClientKey except) override;

private:
    static constexpr int kMaxPending = 64 * 1024;  // beyond this the bus loses frames
    void Read();
    void Flush();

    TPtyHandles handles_;
    TPacketParser parser_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QByteArray pending_;
    bool attached_ = false;
};

}  // namespace kalmor

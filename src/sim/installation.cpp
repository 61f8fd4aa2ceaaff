/*
 * Runs a virtual bus. Each endpoint's OnPacket leads into Receive, which counts the command,
 * relays the frame to the other clients and then sends every module's replies to all clients.
 * Every outgoing frame passes through Send, which encodes it and draws its faults. Send then
 * delivers it at once or, when pacing is on, queues it behind a QTimer whose ticks deliver one
 * queued frame each. Endpoint and tick errors go through Report to OnError or a Qt warning. The
 * destructor stops the timer and clears the endpoints before the modules are destroyed.
 */
#include "sim/installation.h"

#include <exception>

#include <QHostAddress>
#include <QTimer>

#include "sim/demo.h"
#include "sim/project_reader.h"
#include "sim/pty_endpoint.h"
#include "sim/relay_server.h"
#include "sim/sim_error.h"

namespace kalmor {

// A negative frameMs is clamped to 0, which turns pacing off; for example, -5 behaves like 0 and
// every frame is delivered at once.
TVirtualInstallation::TVirtualInstallation(Modules modules, TFaultRates faults, std::uint32_t seed,
                                           int frameMs)
    : modules_(std::move(modules)),
      faults_(faults, seed),
      frameMs_(frameMs < 0 ? 0 : frameMs),
      frameTimer_(std::make_unique<QTimer>()) {
    // Send starts this timer only when frameMs_ is above zero, so an interval of 0 here leaves it
    // unused.
    frameTimer_->setInterval(frameMs_);
    QObject::connect(frameTimer_.get(), &QTimer::timeout, [this] {
        // An exception from a tick is caught here so it never leaves the timer's slot; it is
        // passed to Report instead.
        try {
            FrameTimerTick();
        } catch (const std::exception& error) {
            Report(QString::fromUtf8(error.what()));
        }
    });
}

TVirtualInstallation::~TVirtualInstallation() {
    frameTimer_->stop();
    // Endpoints go first: no client frame may reach a half-destroyed installation.
    endpoints_.clear();
}

std::unique_ptr<TVirtualInstallation> TVirtualInstallation::Create(const TSimOptions& options) {
    // An empty project file name selects the built-in demo modules.
    Modules modules =
        options.projectFile.isEmpty()
            ? DemoModules()
            : ModulesFromProjectUnlessStopped(options.projectFile, options.stopRequested);
    return std::make_unique<TVirtualInstallation>(std::move(modules), options.faults, options.seed,
                                                  options.frameMs);
}

TRelayServer& TVirtualInstallation::ListenTcp(const QString& host, int port) {
    const QHostAddress address(host);
    // QHostAddress parses only IP literals, so a host name such as "localhost" is refused here.
    if (address.isNull()) throw ESimError("Not an IP address: " + host.toStdString());
    // The range is checked before the cast to quint16, so 70000 is refused rather than wrapped to
    // 4464.
    if (port < 0 || port > 65535) throw ESimError("Not a TCP port: " + std::to_string(port));
    auto server = std::make_unique<TRelayServer>();
    server->Listen(address, static_cast<quint16>(port));
    // The reference is taken before the move; the server is then owned by endpoints_ and lives as
    // long as the installation.
    TRelayServer& result = *server;
    Attach(std::move(server));
    return result;
}

TPtyEndpoint& TVirtualInstallation::OpenPty() {
    auto pty = std::make_unique<TPtyEndpoint>();
    TPtyEndpoint& result = *pty;
    Attach(std::move(pty));
    return result;
}

void TVirtualInstallation::Attach(std::unique_ptr<TSimEndpoint> endpoint) {
    // Both callbacks capture this; the destructor clears endpoints_ first, so they cannot run
    // against members being destroyed.
    endpoint->OnPacket = [this](TSimEndpoint::ClientKey client, const TPacket& packet) {
        Receive(client, packet);
    };
    endpoint->OnError = [this](const QString& message) { Report(message); };
    endpoints_.push_back(std::move(endpoint));
}

void TVirtualInstallation::Receive(TSimEndpoint::ClientKey client, const TPacket& packet) {
    // Only packets that carry a command are counted.
    if (packet.HasCommand()) ++commandCounts_[packet.Command()];
    // The request is on the bus before any answer to it.
    Send(packet, client);
    std::vector<TPacket> replies;
    // Each module sees the request and appends to one shared list. The replies go out only after
    // all modules have run, with no excluded client, so the sender receives them too.
    for (const auto& module : modules_) module->Handle(packet, replies);
    for (const TPacket& reply : replies) Send(reply, nullptr);
}

void TVirtualInstallation::Broadcast(const TPacket& packet) {
    Send(packet, nullptr);
}

TVirtualModule* TVirtualInstallation::FindModule(std::uint8_t address) const {
    for (const auto& module : modules_) {
        // A linear scan: when two modules share an address, the earlier one wins.
        if (module->Address() == address) return module.get();
    }
    return nullptr;
}

void TVirtualInstallation::Send(const TPacket& packet, TSimEndpoint::ClientKey except) {
    TPacket copy = packet.Clone();
    const TPacket::Frame& frame = copy.Encode();
    const QByteArray bytes(reinterpret_cast<const char*>(frame.data()), copy.Size());
    // Faults are drawn here, in the order the frames arise, so a seed replays exactly.
    for (const QByteArray& sent : faults_.Apply(bytes)) {
        // Without pacing, delivery is synchronous, inside the Send call.
        if (frameMs_ == 0) {
            Deliver({sent, except});
        } else if (!frameTimer_->isActive()) {
            // An idle bus takes the frame at once and is busy for the next frameMs.
            Deliver({sent, except});
            frameTimer_->start();
        } else {
            // The excluded client is queued with the bytes, so the sender is still skipped when
            // the frame leaves later.
            queue_.push_back({sent, except});
        }
    }
}

void TVirtualInstallation::FrameTimerTick() {
    // An empty queue at a tick means the bus is idle again. With frameMs 10 and three frames sent
    // together, the first goes at once, the second at 10 ms and the third at 20 ms; the timer
    // stops at the 30 ms tick.
    if (queue_.empty()) {
        frameTimer_->stop();
        return;
    }
    const Outgoing frame = queue_.front();
    queue_.pop_front();
    Deliver(frame);
}

void TVirtualInstallation::Deliver(const Outgoing& frame) {
    // Every endpoint receives the bytes; each endpoint itself skips the client named in except.
    for (const auto& endpoint : endpoints_) endpoint->Deliver(frame.bytes, frame.except);
}

void TVirtualInstallation::Report(const QString& message) const {
    // Without an OnError handler, messages still surface as Qt warnings.
    if (OnError)
        OnError(message);
    else
        qWarning("kalmorsim: %s", qUtf8Printable(message));
}

}  // namespace kalmor

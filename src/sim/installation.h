#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "sim/fault_injector.h"
#include "sim/sim_endpoint.h"
#include "sim/stoppable_read.h"
#include "sim/virtual_module.h"

class QTimer;

namespace kalmor {

class TPtyEndpoint;
class TRelayServer;

// How a virtual installation is set up.
struct TSimOptions {
    QString host = QStringLiteral("127.0.0.1");
    int port = 8445;
    bool pty = false;
    QString projectFile;  // empty: the built-in demo
    TFaultRates faults;
    std::uint32_t seed = 0;
    int frameMs = 0;  // spacing of the frames sent; 0 sends each at once
    // Lets a program end while the project is still being read (ESimStartStopped); asked on the
    // thread that creates the installation.
    TStopRequested stopRequested;
};

// A virtual Kalmor bus: the modules, the clients attached through the endpoints, and the rules
// of the wire. Every frame a client sends is relayed to the other clients and offered to the
// modules; what the modules answer goes to every client. Faults and pacing apply to every frame
// the installation sends.
class TVirtualInstallation {
public:
    using Modules = std::vector<std::unique_ptr<TVirtualModule>>;

    explicit TVirtualInstallation(Modules modules, TFaultRates faults = {}, std::uint32_t seed = 0,
                                  int frameMs = 0);
    ~TVirtualInstallation();
    TVirtualInstallation(const TVirtualInstallation&) = delete;
    TVirtualInstallation& operator=(const TVirtualInstallation&) = delete;

    // The modules of options.projectFile, or the demo; throws ESimError (ESimStartStopped when
    // options.stopRequested said so while the file was read).
    static std::unique_ptr<TVirtualInstallation> Create(const TSimOptions& options);

    // Endpoints; each throws ESimError when it cannot start.
    TRelayServer& ListenTcp(const QString& host, int port);
    TPtyEndpoint& OpenPty();
    // Any endpoint (tests attach their own).
    void Attach(std::unique_ptr<TSimEndpoint> endpoint);

    // A frame a client sent.
    void Receive(TSimEndpoint::ClientKey client, const TPacket& packet);
    // A frame of the installation's own (a module's report, the interface's bus state).
    void Broadcast(const TPacket& packet);

    const Modules& AllModules() const { return modules_; }
    // The first module at the address, or null.
    TVirtualModule* FindModule(std::uint8_t address) const;
    // How many frames of each command the clients sent.
    const std::map<std::uint8_t, int>& CommandCounts() const { return commandCounts_; }
    int FrameMs() const { return frameMs_; }
    int QueuedFrames() const { return static_cast<int>(queue_.size()); }

    // Sends the next paced frame; the pacing timer calls it.
    void FrameTimerTick();

    std::function<void(const QString& message)> OnError;

private:
    struct Outgoing {
        QByteArray bytes;
        TSimEndpoint::ClientKey except;
    };
    void Send(const TPacket& packet, TSimEndpoint::ClientKey except);
    void Deliver(const Outgoing& frame);
    void Report(const QString& message) const;

    Modules modules_;
    std::vector<std::unique_ptr<TSimEndpoint>> endpoints_;
    TFaultInjector faults_;
    int frameMs_;
    std::deque<Outgoing> queue_;
    std::unique_ptr<QTimer> frameTimer_;
    std::map<std::uint8_t, int> commandCounts_;
};

}  // namespace kalmor

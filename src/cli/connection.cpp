#include "cli/connection.h"

#include "bus/bus_error.h"
#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "cli/cli_errors.h"
#include "cli/wait.h"
#include "model/kalmor.h"
#include "sim/embedded.h"
#include "version.h"

namespace kalmor::cli {
namespace {
const char* const kFailedToConnect = "Failed to connect.";
}

std::pair<QString, int> ParseTcpAddress(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    int port = TTcpBus::kDefaultPort;
    bool ok = parts.size() <= 2 && IsDottedIpv4(parts[0]);
    if (ok && parts.size() == 2) port = parts[1].toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw EUsage(QStringLiteral("invalid --tcp address '%1' (expected an IPv4 address such as "
                                    "192.168.1.10 or 192.168.1.10:8445)")
                         .arg(text));
    return {parts[0], port};
}

struct TConnection::Simulator {
    std::unique_ptr<TEmbeddedSimulator> sim;
};

TConnection::TConnection(TKalmor& kalmor, TConnectionOptions options)
    : kalmor_(kalmor), options_(std::move(options)) {}

TConnection::~TConnection() {
    try {
        Close();
    } catch (...) {
        // Leaving anyway; the transports close themselves with the manager.
    }
    kalmor_.TcpBus()->OnError = nullptr;
    kalmor_.SerialBus()->OnError = nullptr;
}

TAbstractBus* TConnection::Bus() const {
    return kalmor_.Bus();
}

void TConnection::StartSimulator() {
    simulator_ = std::make_unique<Simulator>();
    try {
        simulator_->sim = TEmbeddedSimulator::Start(options_.simProject);
    } catch (const std::exception& e) {
        throw EFailure(QString::fromUtf8(e.what()));
    }
    options_.tcp = QStringLiteral("127.0.0.1:%1").arg(simulator_->sim->Port());
}

TAbstractBus* TConnection::PrepareTransport() {
    if (options_.sim) StartSimulator();
    auto report = [this](const QString& message) {
        connectErrors_.append(message);
        if (connected_ && OnError) OnError(message);
    };
    kalmor_.TcpBus()->OnError = report;
    kalmor_.SerialBus()->OnError = report;
    if (!options_.serial.isEmpty()) {
        kalmor_.SerialBus()->SetPort(options_.serial);
        return kalmor_.SerialBus();
    }
    const auto [host, port] = ParseTcpAddress(options_.tcp);
    TTcpBus* tcp = kalmor_.TcpBus();
    tcp->SetHost(host);
    tcp->SetPort(port);
    tcp->SetHandshake(QStringLiteral("%1 %2").arg(kProductName, kVersion));
    return tcp;
}

void TConnection::Open() {
    TAbstractBus* bus = PrepareTransport();
    kalmor_.SetBus(bus);
    if (OnTransportReady) OnTransportReady(bus);
    try {
        bus->Open();
    } catch (const EBusError& e) {
        throw EFailure(QString::fromUtf8(e.what()));
    }
    const TWaitResult result =
        WaitFor([&] { return bus->Connected() || !connectErrors_.isEmpty(); }, options_.timeoutMs);
    if (result == TWaitResult::Interrupted) throw EFailure(QString::fromLatin1(kFailedToConnect));
    if (!bus->Connected()) throw EFailure(QString::fromLatin1(kFailedToConnect));
    connected_ = true;
}

void TConnection::Close() {
    TAbstractBus* bus = kalmor_.Bus();
    if (bus == nullptr || !bus->Connected()) return;
    // Everything handed to the transport leaves before the program does.
    WaitFor([&] { return !bus->HasPendingSends() || !bus->Connected(); }, -1);
    bus->Close();
    WaitFor([&] { return !bus->Connected(); }, options_.timeoutMs);
    connected_ = false;
}

}  // namespace kalmor::cli

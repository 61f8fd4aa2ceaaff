#include "cli/connection.h"

#include <optional>

#include <QHostInfo>
#include <QRegularExpression>

#include "bus/bus_error.h"
#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "cli/cli_errors.h"
#include "cli/interrupt.h"
#include "cli/wait.h"
#include "model/kalmor.h"
#include "sim/embedded.h"
#include "sim/sim_error.h"
#include "version.h"

namespace kalmor::cli {
namespace {
const char* const kFailedToConnect = "Failed to connect.";

QString FailedToConnect(const QString& reason) {
    return QStringLiteral("%1 %2").arg(QLatin1String(kFailedToConnect), reason);
}

[[noreturn]] void BadTcpAddress(const QString& text) {
    if (text.count(QLatin1Char(':')) > 1 && !text.startsWith(QLatin1Char('[')))
        throw EUsage(QStringLiteral("invalid --tcp address '%1' (write an IPv6 address in "
                                    "brackets, such as [::1] or [::1]:8445)")
                         .arg(text));
    throw EUsage(QStringLiteral("invalid --tcp address '%1' (expected HOST or HOST:PORT with an "
                                "IPv4 address, a host name or a bracketed IPv6 address, such as "
                                "192.168.1.10:8445, relay.local or [::1]:8445)")
                     .arg(text));
}

}  // namespace

TTcpAddress ParseTcpAddress(const QString& text) {
    // [IPv6] or a host without colons, brackets or blanks; then an optional :PORT.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:\\[([^\\]]*)\\]|([^:\\[\\]\\s]+))(?::(\\d{1,5}))?$"));
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) BadTcpAddress(text);
    TTcpAddress address;
    address.port = match.captured(3).isEmpty() ? TTcpBus::kDefaultPort : match.captured(3).toInt();
    const QString ipv6 = match.captured(1);
    address.host = match.captured(2).isEmpty() ? ipv6 : match.captured(2);
    bool ok = address.port >= 1 && address.port <= 65535;
    if (match.captured(2).isEmpty()) {
        ok = ok && ipv6.contains(QLatin1Char(':')) && IsNumericAddress(ipv6);
    } else if (digitsAndDots.match(address.host).hasMatch()) {
        ok = ok && IsDottedIpv4(address.host);  // 127.1 and the like are typing slips
    } else {
        address.isName = true;
    }
    if (!ok) BadTcpAddress(text);
    return address;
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
    if (linked_ != nullptr) linked_->RemoveLink(&link_);
}

TAbstractBus* TConnection::Bus() const {
    return kalmor_.Bus();
}

void TConnection::StartSimulator() {
    simulator_ = std::make_unique<Simulator>();
    try {
        // A project read that stalls gives way to Ctrl+C as any other wait does.
        simulator_->sim = TEmbeddedSimulator::Start(options_.simProject, &Interrupted);
    } catch (const ESimStartStopped&) {
        throw EInterrupted();
    } catch (const std::exception& e) {
        throw EFailure(QString::fromUtf8(e.what()));
    }
    options_.tcp = QStringLiteral("127.0.0.1:%1").arg(simulator_->sim->Port());
}

TAbstractBus* TConnection::PrepareTransport() {
    if (options_.sim) StartSimulator();
    // Faults while connecting end in the attempt's failure; only later ones are worth a warning.
    link_.OnError = [this](TAbstractBus*, const QString& message) {
        if (connected_ && OnError) OnError(message);
    };
    link_.OnConnectFailed = [this](TAbstractBus*, const QString& message) {
        connectFailed_ = true;
        lastFailure_ = message;
    };
    link_.OnConnect = [this](TAbstractBus*) { everConnected_ = true; };
    link_.OnConnectionLost = [this](TAbstractBus*) { lost_ = true; };
    if (!options_.serial.isEmpty()) {
        kalmor_.SerialBus()->SetPort(options_.serial);
        return kalmor_.SerialBus();
    }
    const TTcpAddress address = ParseTcpAddress(options_.tcp);
    hosts_ = ResolveHost(address);
    TTcpBus* tcp = kalmor_.TcpBus();
    tcp->SetPort(address.port);
    tcp->SetHandshake(QStringLiteral("%1 %2").arg(kProductName, kVersion));
    return tcp;
}

// The addresses of HOST in the order the system prefers: the address itself, or what the host
// lookup finds within the time-out.
QStringList TConnection::ResolveHost(const TTcpAddress& address) const {
    if (!address.isName) return {address.host};
    std::optional<QHostInfo> info;
    QObject receiver;  // its end cancels the callback of a lookup given up
    const int id = QHostInfo::lookupHost(address.host, &receiver,
                                         [&info](const QHostInfo& found) { info = found; });
    const TWaitResult result = WaitFor([&] { return info.has_value(); }, options_.timeoutMs);
    if (!info) {
        QHostInfo::abortHostLookup(id);
        if (result == TWaitResult::Interrupted) throw EInterrupted();
        throw EFailure(FailedToConnect(QStringLiteral("Looking up %1 took longer than %2 s.")
                                           .arg(address.host)
                                           .arg(options_.timeoutMs / 1000)));
    }
    if (info->error() != QHostInfo::NoError)
        throw EFailure(FailedToConnect(
            QStringLiteral("Looking up %1 failed: %2").arg(address.host, info->errorString())));
    QStringList hosts;
    for (const QHostAddress& found : info->addresses()) {
        const QString text = found.toString();
        if (IsNumericAddress(text) && !hosts.contains(text)) hosts << text;
    }
    if (hosts.isEmpty())
        throw EFailure(FailedToConnect(QStringLiteral("%1 has no address.").arg(address.host)));
    return hosts;
}

// One attempt: true once the transport reports the connection, false when it gives the attempt
// up or the time-out passes.
bool TConnection::TryOpen(TAbstractBus* bus) {
    connectFailed_ = false;
    everConnected_ = false;
    try {
        bus->Open();
    } catch (const EBusError& e) {
        // A port that cannot be opened says so at once, with the system's reason.
        if (bus == kalmor_.SerialBus())
            throw EFailure(QStringLiteral("Failed to connect to %1: %2")
                               .arg(Where(), QString::fromUtf8(e.what())));
        throw EFailure(QString::fromUtf8(e.what()));
    }
    // A server that accepts and hangs up at once has still connected: the loss is told later.
    const TWaitResult result = WaitFor(
        [&] { return bus->Connected() || everConnected_ || connectFailed_; }, options_.timeoutMs);
    if (result == TWaitResult::Interrupted) throw EInterrupted();
    if (result == TWaitResult::TimedOut)
        lastFailure_ = QStringLiteral("Failed to connect to %1: no answer within %2 s")
                           .arg(Where())
                           .arg(options_.timeoutMs / 1000);
    return bus->Connected() || everConnected_;
}

void TConnection::Open() {
    TAbstractBus* bus = PrepareTransport();
    kalmor_.SetBus(bus);
    if (linked_ == nullptr) {
        linked_ = bus;
        bus->AddLink(&link_);
    }
    if (OnTransportReady) OnTransportReady(bus);
    // A host name may have several addresses (localhost: ::1 and 127.0.0.1): try each in turn.
    const QStringList hosts = bus == kalmor_.TcpBus() ? hosts_ : QStringList{QString()};
    for (const QString& host : hosts) {
        if (bus == kalmor_.TcpBus()) kalmor_.TcpBus()->SetHost(host);
        if (TryOpen(bus)) {
            connected_ = true;
            return;
        }
    }
    throw EFailure(lastFailure_.isEmpty() ? QString::fromLatin1(kFailedToConnect) : lastFailure_);
}

QString TConnection::Where() const {
    if (kalmor_.Bus() == kalmor_.SerialBus()) return kalmor_.SerialBus()->Port();
    return HostAndPort(kalmor_.TcpBus()->Host(), kalmor_.TcpBus()->Port());
}

QString TConnection::LostMessage() const {
    return QStringLiteral("Connection to the bus was lost. (%1)").arg(Where());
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

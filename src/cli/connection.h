#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "bus/bus_link.h"

namespace kalmor {
class TAbstractBus;
class TKalmor;
}  // namespace kalmor

namespace kalmor::cli {

// Where the bus is: exactly one of the three.
struct TConnectionOptions {
    QString tcp;         // HOST[:PORT]
    QString serial;      // port name or device path
    bool sim = false;    // the embedded virtual installation
    QString simProject;  // its project, or empty for the built-in demo
    int timeoutMs = 10000;

    int Count() const { return int(!tcp.isEmpty()) + int(!serial.isEmpty()) + int(sim); }
};

// The parts of --tcp HOST[:PORT].
struct TTcpAddress {
    QString host;  // a dotted IPv4 address, an IPv6 address (without brackets) or a host name
    int port = 0;
    bool isName = false;  // the host needs a lookup
};

// Splits HOST[:PORT] (port default 8445); HOST is a dotted IPv4 address, a host name or an IPv6
// address in brackets ([::1]:8445). Throws EUsage for anything else and for a port outside
// 1..65535.
TTcpAddress ParseTcpAddress(const QString& text);

// Opens the manager's transport for the options and waits (through the event loop) until the
// transport reports the connection; closes it again so that nothing queued is lost.
class TConnection {
public:
    TConnection(TKalmor& kalmor, TConnectionOptions options);
    ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Throws EFailure("Failed to connect to WHERE: REASON") (the lookup's reason for a host name,
    // the transport's or the time-out's), EUsage for a malformed address, EInterrupted when a
    // signal ends the wait.
    void Open();
    // Waits until the transport has written everything queued, then closes it.
    void Close();
    TAbstractBus* Bus() const;
    // Whether the connection ended without Close asking for it (the relay or the port went away).
    bool Lost() const { return lost_; }
    // Where the bus is: HOST:PORT of the relay, or the serial port's name.
    QString Where() const;
    // "Connection to the bus was lost." with Where().
    QString LostMessage() const;

    // Faults the transport reported on its own (lost port, rejected frames), for stderr.
    std::function<void(const QString&)> OnError;
    // Called with the chosen transport just before it opens, so a listener sees everything.
    std::function<void(TAbstractBus*)> OnTransportReady;

private:
    TAbstractBus* PrepareTransport();
    void StartSimulator();
    QStringList ResolveHost(const TTcpAddress& address) const;
    bool TryOpen(TAbstractBus* bus);

    TKalmor& kalmor_;
    TConnectionOptions options_;
    TBusLink link_;                   // hears the chosen transport's faults and failed attempts
    TAbstractBus* linked_ = nullptr;  // where link_ is registered
    QStringList hosts_;               // the TCP addresses to try in turn
    bool connectFailed_ = false;      // the transport gave up the current attempt
    bool connected_ = false;
    bool everConnected_ = false;  // the current attempt connected, even if it was lost at once
    bool lost_ = false;
    QString lastFailure_;  // why the last attempt failed, as the transport or the wait tells
    struct Simulator;
    std::unique_ptr<Simulator> simulator_;
};

}  // namespace kalmor::cli

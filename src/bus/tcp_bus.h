#pragma once

#include <memory>

#include <QString>

#include "bus/abstract_bus.h"
#include "bus/packet_parser.h"

class QTcpSocket;
class QTimer;

namespace kalmor {

// Reaches the bus through a relay server: a handshake text and 0x0F after each connect, then
// frames both ways, written at once (no queue, no pacing).
class TTcpBus : public TAbstractBus {
public:
    static constexpr int kDefaultPort = 8445;
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kReadPieceSize = 1023;

    TTcpBus();
    ~TTcpBus() override;

    QString Handshake() const { return handshake_; }
    void SetHandshake(const QString& text) { handshake_ = text; }
    QString Host() const { return host_; }
    void SetHost(const QString& host) { host_ = host; }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }

    // Starts connecting; the connect notifications follow when the socket reports the connection.
    // Throws EBusError("Failed to connect.") when Host is not a numeric address (IsNumericAddress).
    // An attempt that fails later is reported (OnConnectFailed, OnError) as
    // "Failed to connect to HOST:PORT: REASON", such as "connection refused" or
    // "no answer within 5 s".
    void Open() override;
    void Close() override;
    bool Connected() const override;
    void Send(const TPacket& packet, TSendCallback callback = {}) override;
    void SendImmediate(const TPacket& packet) override;
    void CancelPending() override {}
    bool HasPendingSends() const override;

    // Gives up a connection attempt that has not succeeded yet; the connect timer calls it.
    // Without an attempt under way it does nothing.
    void ConnectTimeoutTick();

protected:
    void DoConnect() override;
    virtual void SendHandshake();

private:
    void OnSocketConnected();
    void OnSocketDisconnected();
    void OnSocketError();
    void OnReadyRead();
    void ConnectFailed(const QString& reason);

    QString handshake_;
    QString host_;
    int port_ = kDefaultPort;
    TPacketParser parser_;
    std::unique_ptr<QTcpSocket> socket_;
    std::unique_ptr<QTimer> connectTimer_;
    bool connecting_ = false;  // an attempt Open started has neither succeeded nor failed yet
    bool closeAsked_ = false;  // the coming disconnect is Close's, not a lost connection
};

// HOST:PORT, an IPv6 host in brackets.
QString HostAndPort(const QString& host, int port);

// True for a dotted numeric IPv4 address such as 192.168.1.10 (no names, no short forms).
bool IsDottedIpv4(const QString& text);
// True for an address the transport connects to without a host-name lookup: a dotted IPv4
// address or an IPv6 address without brackets (such as ::1).
bool IsNumericAddress(const QString& text);

}  // namespace kalmor

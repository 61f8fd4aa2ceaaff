#include "bus/tcp_bus.h"

#include <utility>

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include "bus/bus_error.h"
#include "bus/receive_loop.h"

namespace kalmor {

namespace {
const char* const kFailedToConnect = "Failed to connect.";
}

bool IsDottedIpv4(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255) return false;
    }
    return true;
}

QString HostAndPort(const QString& host, int port) {
    const QString shown = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("%1:%2").arg(shown).arg(port);
}

bool IsNumericAddress(const QString& text) {
    if (IsDottedIpv4(text)) return true;
    QHostAddress address;
    return text.contains(QLatin1Char(':')) && address.setAddress(text) &&
           address.protocol() == QAbstractSocket::IPv6Protocol;
}

TTcpBus::TTcpBus()
    : socket_(std::make_unique<QTcpSocket>()), connectTimer_(std::make_unique<QTimer>()) {
    connectTimer_->setSingleShot(true);
    connectTimer_->setInterval(kConnectTimeoutMs);
    QObject::connect(connectTimer_.get(), &QTimer::timeout, [this] { ConnectTimeoutTick(); });
    QObject::connect(socket_.get(), &QTcpSocket::connected, [this] { OnSocketConnected(); });
    QObject::connect(socket_.get(), &QTcpSocket::disconnected, [this] { OnSocketDisconnected(); });
    QObject::connect(socket_.get(), &QTcpSocket::errorOccurred, [this] { OnSocketError(); });
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { OnReadyRead(); });
}

TTcpBus::~TTcpBus() {
    // No notifications from a transport that is going away.
    QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
    socket_->abort();
}

void TTcpBus::Open() {
    if (!IsNumericAddress(host_) || port_ < 1 || port_ > 65535) throw EBusError(kFailedToConnect);
    // A new attempt replaces one still under way; that one has not failed, it was given up.
    connecting_ = false;
    closeAsked_ = true;
    socket_->abort();
    closeAsked_ = false;
    connecting_ = true;
    connectTimer_->start();
    socket_->connectToHost(QHostAddress(host_), static_cast<quint16>(port_));
}

void TTcpBus::Close() {
    connectTimer_->stop();
    connecting_ = false;
    closeAsked_ = true;
    // A made connection ends gracefully (what is queued still goes out) and its disconnected
    // signal brings the notifications; an attempt still under way is simply dropped.
    if (socket_->state() == QAbstractSocket::ConnectedState)
        socket_->disconnectFromHost();
    else
        socket_->abort();
}

bool TTcpBus::Connected() const {
    return socket_->state() == QAbstractSocket::ConnectedState;
}

void TTcpBus::Send(const TPacket& packet, TSendCallback callback) {
    TPacket copy = packet.Clone();
    const TPacket::Frame& frame = copy.Encode();
    // A closed socket just loses the frame: listeners hear of no packet that never went out, and
    // the callback still runs, so a caller waiting on it goes on to its own time-out.
    if (Connected()) {
        socket_->write(reinterpret_cast<const char*>(frame.data()), copy.Size());
        NotifySent(copy);
    }
    if (callback) callback(copy);
}

bool TTcpBus::HasPendingSends() const {
    return socket_->bytesToWrite() > 0;
}

void TTcpBus::SendImmediate(const TPacket& packet) {
    Send(packet);
}

void TTcpBus::SendHandshake() {
    QByteArray bytes = handshake_.toLatin1();
    bytes.append(char(TPacket::kStartByte));
    socket_->write(bytes);
}

void TTcpBus::DoConnect() {
    SendHandshake();
    TAbstractBus::DoConnect();
}

void TTcpBus::ConnectTimeoutTick() {
    if (!connecting_) return;
    ConnectFailed(QStringLiteral("no answer within %1 s").arg(kConnectTimeoutMs / 1000));
}

void TTcpBus::ConnectFailed(const QString& reason) {
    // Marked over first: aborting the socket may signal again, and a handler may Open anew.
    connecting_ = false;
    connectTimer_->stop();
    socket_->abort();
    const QString message =
        QStringLiteral("Failed to connect to %1: %2").arg(HostAndPort(host_, port_), reason);
    ReportError(message);
    Guarded([&] { NotifyConnectFailed(message); });
}

void TTcpBus::OnSocketConnected() {
    connecting_ = false;
    connectTimer_->stop();
    Guarded([this] { NotifyConnect(); });
}

void TTcpBus::OnSocketDisconnected() {
    const bool lost = !std::exchange(closeAsked_, false);
    Guarded([this] { NotifyDisconnect(); });
    if (lost) Guarded([this] { NotifyConnectionLost(); });
}

void TTcpBus::OnSocketError() {
    // Errors of an established connection end in the disconnected signal; only a connection
    // attempt that fails needs reporting here, or the caller would wait for nothing.
    if (!connecting_) return;
    switch (socket_->error()) {
        case QAbstractSocket::ConnectionRefusedError:
            ConnectFailed(QStringLiteral("connection refused"));
            break;
        case QAbstractSocket::SocketTimeoutError:
            ConnectFailed(QStringLiteral("no answer within %1 s").arg(kConnectTimeoutMs / 1000));
            break;
        default:
            ConnectFailed(socket_->errorString());
            break;
    }
}

void TTcpBus::OnReadyRead() {
    ReceiveAll(
        *socket_, parser_, kReadPieceSize,
        [this](const std::function<void()>& body) { Guarded(body); },
        [this](const TPacket& packet) { NotifyReceive(packet); });
}

}  // namespace kalmor

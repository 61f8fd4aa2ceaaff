/*
 * Accepts any number of TCP clients and passes bytes between them and the simulator. Each accepted
 * socket gets a heap-held Client whose address stays fixed while the vector grows. That pointer
 * binds the socket's readyRead and disconnected handlers, serves as its ClientKey, and is what
 * Deliver skips. Incoming bytes go through Feed with the client's own parser, so a partial frame
 * on one socket never mixes with another socket's bytes.
 */
#include "sim/relay_server.h"

#include <algorithm>

#include <QTcpServer>
#include <QTcpSocket>

#include "sim/sim_error.h"

namespace kalmor {

TRelayServer::TRelayServer() : server_(std::make_unique<QTcpServer>()) {
    QObject::connect(server_.get(), &QTcpServer::newConnection, [this] { Accept(); });
}

TRelayServer::~TRelayServer() {
    // The sockets are the server's children; they must not call back while going away.
    for (const auto& client : clients_)
        QObject::disconnect(client->socket, nullptr, nullptr, nullptr);
    server_->close();
}

void TRelayServer::Listen(const QHostAddress& host, quint16 port) {
    if (!server_->listen(host, port)) {
        throw ESimError("Cannot listen on " + host.toString().toStdString() + ":" +
                        std::to_string(port) + ": " + server_->errorString().toStdString());
    }
}

QHostAddress TRelayServer::Host() const {
    return server_->serverAddress();
}

quint16 TRelayServer::Port() const {
    return server_->serverPort();
}

void TRelayServer::Accept() {
    // Loops because one newConnection signal may stand for several pending connections.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        auto client = std::make_unique<Client>(Client{socket, {}});
        Client* raw = client.get();
        clients_.push_back(std::move(client));
        QObject::connect(socket, &QTcpSocket::readyRead, [this, raw] { Read(raw); });
        QObject::connect(socket, &QTcpSocket::disconnected, [this, raw] { Drop(raw); });
        // A client may have gone before we saw it.
        if (socket->state() != QAbstractSocket::ConnectedState) Drop(raw);
    }
}

void TRelayServer::Read(Client* client) {
    char buffer[4096];
    for (;;) {
        const qint64 count = client->socket->read(buffer, sizeof buffer);
        // Reads until the socket has nothing buffered (0) or fails (-1).
        if (count <= 0) break;
        Feed(client, client->parser, buffer, count);
    }
}

void TRelayServer::Drop(Client* client) {
    auto it = std::find_if(clients_.begin(), clients_.end(),
                           [client](const auto& c) { return c.get() == client; });
    // A pointer that is no longer in the list is ignored.
    if (it == clients_.end()) return;
    // Disconnecting first keeps later signals from calling Read or Drop with the pointer that
    // erase is about to free.
    QObject::disconnect(client->socket, nullptr, nullptr, nullptr);
    client->socket->deleteLater();
    clients_.erase(it);
}

void TRelayServer::Deliver(const QByteArray& bytes, ClientKey except) {
    for (const auto& client : clients_) {
        if (client.get() == except) continue;
        if (client->socket->state() == QAbstractSocket::ConnectedState)
            client->socket->write(bytes);
    }
}

}  // namespace kalmor

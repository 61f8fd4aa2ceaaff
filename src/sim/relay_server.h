#pragma once

#include <memory>
#include <vector>

#include <QHostAddress>

#include "sim/sim_endpoint.h"

class QTcpServer;
class QTcpSocket;

namespace kalmor {

// The TCP side of the virtual installation: any number of clients, each with its own frame
// parser, as a relay server in front of a bus interface.
class TRelayServer : public TSimEndpoint {
public:
    TRelayServer();
    ~TRelayServer() override;

    // Starts listening; port 0 lets the system choose. Throws ESimError when it cannot.
    void Listen(const QHostAddress& host, quint16 port);
    QHostAddress Host() const;
    quint16 Port() const;
    int ClientCount() const { return static_cast<int>(clients_.size()); }

    void Deliver(const QByteArray& bytes, ClientKey except) override;

private:
    struct Client {
        QTcpSocket* socket;  // a child of the server, deleted later when it leaves
        TPacketParser parser;
    };
    void Accept();
    void Read(Client* client);
    void Drop(Client* client);

    std::unique_ptr<QTcpServer> server_;
    std::vector<std::unique_ptr<Client>> clients_;
};

}  // namespace kalmor

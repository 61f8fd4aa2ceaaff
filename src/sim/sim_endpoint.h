#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "bus/packet.h"
#include "bus/packet_parser.h"

namespace kalmor {

// A place where bus clients attach (the relay server's sockets, the pseudo-terminal). Clients
// are told apart by an opaque key that is unique within the process.
class TSimEndpoint {
public:
    using ClientKey = const void*;

    TSimEndpoint() = default;
    TSimEndpoint(const TSimEndpoint&) = delete;
    TSimEndpoint& operator=(const TSimEndpoint&) = delete;
    virtual ~TSimEndpoint() = default;

    // Writes the bytes to every client except the one given (none: to all).
    virtual void Deliver(const QByteArray& bytes, ClientKey except) = 0;

    // Every valid frame a client sends, already through the frame parser.
    std::function<void(ClientKey client, const TPacket& packet)> OnPacket;
    // Faults caught at the endpoint's event handlers; without a handler they go to qWarning.
    std::function<void(const QString& message)> OnError;

protected:
    // Frames the bytes a client sent and hands on each packet; garbage (a handshake text, a
    // broken frame) is dropped by the parser. Never throws.
    void Feed(ClientKey client, TPacketParser& parser, const char* bytes, qint64 count);
    void ReportError(const QString& message) const;
};

}  // namespace kalmor

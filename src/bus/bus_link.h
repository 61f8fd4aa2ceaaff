#pragma once

#include <functional>

class QString;

namespace kalmor {

class TAbstractBus;
class TPacket;

using TNotifyEvent = std::function<void(TAbstractBus* sender)>;
using TBusDataEvent = std::function<void(TAbstractBus* sender, const TPacket& packet)>;
using TBusMessageEvent = std::function<void(TAbstractBus* sender, const QString& message)>;
using TSendCallback = std::function<void(const TPacket& packet)>;

// A listener's registration with one or more buses: any handler may be left empty.
// The listener owns its link and must unregister it before freeing it.
struct TBusLink {
    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;
    TBusDataEvent OnReceive;
    TBusDataEvent OnSend;
    TNotifyEvent OnBusStateChanged;
    // A connection attempt that Open left under way has ended without a connection (refused,
    // timed out); once per attempt. An attempt the caller ends with Close is no failure. (A
    // transport that connects within Open fails there instead.)
    TBusMessageEvent OnConnectFailed;
    // The connection ended without anyone closing it (the relay went away, the port vanished);
    // follows that disconnect's OnDisconnect. Whatever was waiting for answers can stop.
    TNotifyEvent OnConnectionLost;
    // Faults the transport caught on its own (a lost port, a rejected frame, a failed attempt).
    TBusMessageEvent OnError;
};

}  // namespace kalmor

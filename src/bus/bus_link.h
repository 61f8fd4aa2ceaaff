#pragma once

#include <functional>

namespace kalmor {

class TAbstractBus;
class TPacket;

using TNotifyEvent = std::function<void(TAbstractBus* sender)>;
using TBusDataEvent = std::function<void(TAbstractBus* sender, const TPacket& packet)>;
using TSendCallback = std::function<void(const TPacket& packet)>;

// A listener's registration with one or more buses: any handler may be left empty.
// The listener owns its link and must unregister it before freeing it.
struct TBusLink {
    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;
    TBusDataEvent OnReceive;
    TBusDataEvent OnSend;
    TNotifyEvent OnBusStateChanged;
};

}  // namespace kalmor

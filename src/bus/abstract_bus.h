#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include <QString>

#include "bus/bus_link.h"
#include "bus/packet.h"

namespace kalmor {

// Callers hold this, never a concrete transport, so serial, TCP and test doubles are
// interchangeable. Main thread only, except AsyncDelay(), which the serial send worker reads.
class TAbstractBus {
public:
    TAbstractBus() = default;
    TAbstractBus(const TAbstractBus&) = delete;
    TAbstractBus& operator=(const TAbstractBus&) = delete;
    // Tells its destruction watchers that the bus is going away.
    virtual ~TAbstractBus();

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual bool Connected() const = 0;
    // The caller keeps the packet; the callback gets a packet with the same bytes once written.
    virtual void Send(const TPacket& packet, TSendCallback callback = {}) = 0;
    virtual void SendImmediate(const TPacket& packet) = 0;
    virtual void CancelPending() = 0;
    // Whether packets handed to Send are still waiting to be written (a program that is about to
    // end waits for this to turn false, so nothing queued is lost).
    virtual bool HasPendingSends() const { return false; }

    void AddLink(TBusLink* link);
    void RemoveLink(TBusLink* link);
    void RequestInterfaceStatus();

    // Lets a listener that keeps a pointer to the bus hear of its destruction; the key identifies
    // the registration (one per key). The handler runs in the bus's destructor and must only drop
    // references.
    void WatchDestruction(const void* key, std::function<void(TAbstractBus* bus)> handler);
    void UnwatchDestruction(const void* key);

    // Pause between queued sends; read by the serial dispatcher's worker thread.
    int AsyncDelay() const { return asyncDelay_.load(); }
    void SetAsyncDelay(int ms) { asyncDelay_.store(ms); }

    // What the interface reported last; never reset on open or close.
    bool BusActive() const { return busActive_; }
    bool BufferReady() const { return bufferReady_; }

    TNotifyEvent OnConnect;
    TNotifyEvent OnDisconnect;
    TBusDataEvent OnReceive;
    TBusDataEvent OnSend;
    TNotifyEvent OnBusStateChanged;
    // Faults caught at the transport's event entry points. The links' OnError hear them too;
    // when no handler at all takes one, it goes to qWarning.
    std::function<void(const QString& message)> OnError;

protected:
    virtual void DoConnect();
    virtual void DoDisconnect();
    virtual void DoReceive(const TPacket& packet);
    virtual void DoSend(const TPacket& packet);
    virtual void DoBusStateChanged();

    void NotifyConnect();
    void NotifyDisconnect();
    void NotifyReceive(const TPacket& packet);
    void NotifySent(const TPacket& packet);
    void NotifyBusState();
    void SetBusActive(bool value);
    void SetBufferFull(bool value);
    // The OnConnectFailed handler of every link.
    void NotifyConnectFailed(const QString& message);
    // The OnConnectionLost handler of every link; after NotifyDisconnect of a loss.
    void NotifyConnectionLost();

    void ReportError(const QString& message);
    // Runs an event handler body; an exception is reported instead of reaching Qt's event loop.
    void Guarded(const std::function<void()>& body);

private:
    // Calls `call` with the handler in `slot` of every link that has one, over the links counted
    // at the start.
    template <typename Handler, typename Call>
    void ForEachLink(Handler TBusLink::*slot, const Call& call);
    template <typename Handler, typename... Args>
    void FanOut(Handler TBusLink::*slot, const Args&... args);

    std::vector<TBusLink*> links_;  // null entries: removed during a fan-out, erased after it
    std::vector<std::pair<const void*, std::function<void(TAbstractBus*)>>> destructionWatchers_;
    int fanOutDepth_ = 0;
    bool busActive_ = true;
    bool bufferReady_ = true;
    std::atomic<int> asyncDelay_{0};
};

}  // namespace kalmor

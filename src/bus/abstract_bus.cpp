/*
 * Keeps the transport-independent part of a bus: listener links that events fan out to, the
 * bus-active and buffer-ready flags read from the interface's own commands, destruction watchers,
 * and routing of caught faults. A transport calls the Notify methods. Connect and disconnect run
 * the bus's own Do hook before the links, while receive, send and state changes reach the links
 * first. A received state command leads from DoReceive through SetBusActive or SetBufferFull to
 * NotifyBusState.
 */
#include "bus/abstract_bus.h"

#include <algorithm>
#include <exception>

#include <QtGlobal>

#include "bus/command_names.h"

namespace kalmor {

// Null is ignored and duplicates are not checked, so a link added twice is called twice per event,
// and RemoveLink takes out one copy per call.
void TAbstractBus::AddLink(TBusLink* link) {
    if (link != nullptr) links_.push_back(link);
}

void TAbstractBus::RemoveLink(TBusLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it == links_.end() || link == nullptr) return;
    // During a fan-out the slot is only blanked, so the positions the fan-out walks stay put.
    if (fanOutDepth_ > 0)
        *it = nullptr;
    else
        links_.erase(it);
}

template <typename Handler, typename Call>
void TAbstractBus::ForEachLink(Handler TBusLink::*slot, const Call& call) {
    // Counts nesting, since a handler may trigger another notification on the same bus. Only the
    // outermost fan-out compacts blanked slots, and the destructor does so even when a handler
    // throws.
    struct DepthGuard {
        TAbstractBus& bus;
        explicit DepthGuard(TAbstractBus& b) : bus(b) { ++bus.fanOutDepth_; }
        ~DepthGuard() {
            if (--bus.fanOutDepth_ == 0) std::erase(bus.links_, nullptr);
        }
    } guard(*this);
    // Links added by a handler are not called in this fan-out.
    const size_t count = links_.size();
    // Indexes rather than iterators, because a handler's AddLink may reallocate the vector.
    for (size_t i = 0; i < count; ++i) {
        TBusLink* link = links_[i];
        if (link != nullptr && link->*slot) call(link->*slot);
    }
}

template <typename Handler, typename... Args>
void TAbstractBus::FanOut(Handler TBusLink::*slot, const Args&... args) {
    ForEachLink(slot, [&](const Handler& handler) { handler(this, args...); });
}

TAbstractBus::~TAbstractBus() {
    // One at a time off the live list: a handler may unwatch others, who are then not called.
    while (!destructionWatchers_.empty()) {
        // Moved out and erased before the call, so the handler's own changes to the list never
        // touch the entry being run.
        auto handler = std::move(destructionWatchers_.front().second);
        destructionWatchers_.erase(destructionWatchers_.begin());
        try {
            handler(this);
        } catch (...) {
            // A destructor must not throw; a failing watcher is not worth a crash.
        }
    }
}

void TAbstractBus::WatchDestruction(const void* key, std::function<void(TAbstractBus*)> handler) {
    // Re-registering a key drops its old handler first, which moves the key to the end of the run
    // order.
    UnwatchDestruction(key);
    destructionWatchers_.emplace_back(key, std::move(handler));
}

void TAbstractBus::UnwatchDestruction(const void* key) {
    std::erase_if(destructionWatchers_,
                  [key](const auto& watcher) { return watcher.first == key; });
}

// Sent through the transport's Send with no callback, as a high-priority packet to address 0 whose
// one data byte is the command.
void TAbstractBus::RequestInterfaceStatus() {
    TPacket packet;
    packet.SetPriority(TPriority::kpHigh);
    packet.SetAddress(0x00);
    packet.SetDataSize(1);
    packet.SetCommand(cmd::kInterfaceStatus);
    Send(packet);
}

// An override that skips this base version fires no OnConnect and sends no status request.
void TAbstractBus::DoConnect() {
    if (OnConnect) OnConnect(this);
    RequestInterfaceStatus();
}

void TAbstractBus::DoDisconnect() {
    if (OnDisconnect) OnDisconnect(this);
}

void TAbstractBus::DoReceive(const TPacket& packet) {
    if (packet.HasCommand()) {
        switch (packet.Command()) {
            case cmd::kBusOff:
                SetBusActive(false);
                break;
            case cmd::kBusActive:
                SetBusActive(true);
                break;
            case cmd::kBufferFull:
                SetBufferFull(true);
                break;
            case cmd::kBufferReady:
                SetBufferFull(false);
                break;
            default:
                break;
        }
    }
    if (OnReceive) OnReceive(this, packet);
}

void TAbstractBus::DoSend(const TPacket& packet) {
    if (OnSend) OnSend(this, packet);
}

void TAbstractBus::DoBusStateChanged() {
    if (OnBusStateChanged) OnBusStateChanged(this);
}

void TAbstractBus::NotifyConnect() {
    DoConnect();
    FanOut(&TBusLink::OnConnect);
}

void TAbstractBus::NotifyDisconnect() {
    DoDisconnect();
    FanOut(&TBusLink::OnDisconnect);
}

// For example, a kBusOff packet reaches each link's OnReceive, then every OnBusStateChanged, and
// only then the bus's own OnReceive.
void TAbstractBus::NotifyReceive(const TPacket& packet) {
    FanOut(&TBusLink::OnReceive, packet);
    DoReceive(packet);
}

void TAbstractBus::NotifySent(const TPacket& packet) {
    FanOut(&TBusLink::OnSend, packet);
    DoSend(packet);
}

void TAbstractBus::NotifyBusState() {
    FanOut(&TBusLink::OnBusStateChanged);
    DoBusStateChanged();
}

void TAbstractBus::SetBusActive(bool value) {
    busActive_ = value;
    NotifyBusState();
}

void TAbstractBus::SetBufferFull(bool value) {
    // Stored inverted: kBufferFull makes BufferReady() false, and kBufferReady makes it true.
    bufferReady_ = !value;
    NotifyBusState();
}

void TAbstractBus::NotifyConnectFailed(const QString& message) {
    FanOut(&TBusLink::OnConnectFailed, message);
}

void TAbstractBus::NotifyConnectionLost() {
    FanOut(&TBusLink::OnConnectionLost);
}

namespace {

// Runs an error handler; one that fails must not take the event loop down with it, nor keep
// the fault from the other listeners. True when the handler took the message.
bool CallQuietly(const std::function<void()>& handler) {
    try {
        handler();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

void TAbstractBus::ReportError(const QString& message) {
    // Every link handler runs even after one has taken the message, because CallQuietly comes
    // before the ||. For example, if OnError throws and one link returns, heard is true and
    // nothing goes to qWarning.
    bool heard = OnError && CallQuietly([&] { OnError(message); });
    ForEachLink(&TBusLink::OnError, [&](const TBusMessageEvent& handler) {
        heard = CallQuietly([&] { handler(this, message); }) || heard;
    });
    if (!heard) qWarning("%s", qUtf8Printable(message));
}

// A std::exception is reported with its what() text read as UTF-8; anything else is reported with
// a fixed message.
void TAbstractBus::Guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportError(QStringLiteral("Unexpected error."));
    }
}

}  // namespace kalmor

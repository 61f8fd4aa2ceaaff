#include "model/kalmor.h"

#include <algorithm>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "model/packet_data.h"

namespace kalmor {

TKalmor::TKalmor()
    : Clock([] { return QDateTime::currentDateTime(); }),
      serialBus_(std::make_unique<TSerialBus>()),
      tcpBus_(std::make_unique<TTcpBus>()),
      link_(std::make_unique<TBusLink>()),
      self_(std::make_shared<TKalmor*>(this)) {
    link_->OnReceive = [this](TAbstractBus*, const TPacket& packet) { HandlePacket(packet); };
    link_->OnSend = [this](TAbstractBus*, const TPacket& packet) { PacketSent(packet); };
    link_->OnConnectionLost = [this](TAbstractBus*) {
        FanOut(nullptr, &TKalmorLink::OnConnectionLost);
    };
}

TKalmorLink::~TKalmorLink() {
    // Copy: RemoveLink edits managers_.
    const std::vector<TKalmor*> managers = managers_;
    for (TKalmor* manager : managers) manager->RemoveLink(this);
}

TKalmor::~TKalmor() {
    *self_ = nullptr;
    const auto watchers = std::move(watchers_);
    watchers_.clear();
    for (const auto& watcher : watchers) watcher.second();
    // The links go first, one at a time off the live list (a handler may remove others, which are
    // then not called), so nobody hears of the modules freed below.
    while (!links_.empty()) {
        TKalmorLink* link = links_.front();
        links_.erase(links_.begin());
        if (link == nullptr) continue;
        std::erase(link->managers_, this);
        const TKalmorEvent handler = link->OnDestroyed;
        try {
            if (handler) handler(this);
        } catch (...) {
            // A destructor must not throw; a failing listener is not worth a crash.
        }
    }
    SetBus(nullptr);
    serialBus_->Close();
    tcpBus_->Close();
    // Nobody hears of them now: the actions between the modules go in one pass first, which
    // spares the search for each in the lists of modules that follow.
    std::vector<TChannelActions*> lists;
    for (TModule* module : modules_) {
        for (const auto& channel : module->Channels()) lists.push_back(&channel->Actions());
    }
    TChannelActions::ClearTogether(lists);
    // The modules go while the manager is whole; each leaves it on the way.
    modules_.Clear();
}

void TKalmor::SetBus(TAbstractBus* bus) {
    if (bus == bus_) return;
    if (bus_ != nullptr) {
        bus_->RemoveLink(link_.get());
        bus_->UnwatchDestruction(this);
    }
    bus_ = bus;
    if (bus_ != nullptr) {
        bus_->AddLink(link_.get());
        bus_->WatchDestruction(this, [this](TAbstractBus*) { SetBus(nullptr); });
    }
}

void TKalmor::Send(const TPacket& packet, TSendCallback callback) {
    if (bus_ == nullptr) throw EBusError(kNotConnectedText);
    bus_->Send(packet, std::move(callback));
}

bool TKalmor::Connected() const {
    return bus_ != nullptr && bus_->Connected();
}

namespace {

// The data-less request that makes a module tell its type.
TPacket TypeRequest() {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetRtr(true);
    packet.SetDataSize(0);
    return packet;
}

}  // namespace

void TKalmor::Scan(std::uint8_t first, std::uint8_t last) {
    TPacket packet = TypeRequest();
    const std::weak_ptr<TKalmor*> self = self_;
    // An int counter: a byte one would wrap at FF and never end.
    for (int address = first; address <= last; ++address) {
        packet.SetAddress(static_cast<std::uint8_t>(address));
        TSendCallback done;
        if (address == last) {
            done = [self](const TPacket&) {
                const std::shared_ptr<TKalmor*> alive = self.lock();
                if (alive && *alive != nullptr) (*alive)->ScanCompleted();
            };
        }
        Send(packet, std::move(done));
    }
}

bool TKalmor::AddressInUse(std::uint8_t address) const {
    return modules_.FindByAddress(address) != nullptr;
}

void TKalmor::SendClock() {
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetAddress(0x00);
    packet.SetDataSize(4);
    packet.SetCommand(cmd::kRealtimeClockStatus);
    packet.SetData(1, static_cast<std::uint8_t>(now.date().dayOfWeek() - 1));  // Monday is 0
    packet.SetData(2, static_cast<std::uint8_t>(now.time().hour()));
    packet.SetData(3, static_cast<std::uint8_t>(now.time().minute()));
    SendPacket(packet);
}

void TKalmor::WatchDestruction(const void* key, std::function<void()> handler) {
    watchers_.emplace_back(key, std::move(handler));
}

void TKalmor::UnwatchDestruction(const void* key) {
    std::erase_if(watchers_, [key](const auto& watcher) { return watcher.first == key; });
}

void TKalmor::AddLink(TKalmorLink* link) {
    if (link == nullptr || std::find(links_.begin(), links_.end(), link) != links_.end()) return;
    links_.push_back(link);
    link->managers_.push_back(this);
}

void TKalmor::RemoveLink(TKalmorLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (link == nullptr || it == links_.end()) return;
    // During a fan-out the slot is only blanked, so the positions the fan-out walks stay put.
    if (fanOutDepth_ > 0)
        *it = nullptr;
    else
        links_.erase(it);
    std::erase(link->managers_, this);
}

template <typename Handler, typename... Args>
void TKalmor::FanOut(const TModule* watched, Handler TKalmorLink::*slot, const Args&... args) {
    if (links_.empty()) return;
    struct DepthGuard {
        TKalmor& manager;
        explicit DepthGuard(TKalmor& m) : manager(m) { ++manager.fanOutDepth_; }
        ~DepthGuard() {
            if (--manager.fanOutDepth_ == 0) std::erase(manager.links_, nullptr);
        }
    } guard(*this);
    // Links added by a handler are not called in this fan-out.
    const size_t count = links_.size();
    for (size_t i = 0; i < count; ++i) {
        if (watched != nullptr && !modules_.Contains(watched)) return;
        TKalmorLink* link = links_[i];
        if (link == nullptr || !(link->*slot)) continue;
        // A copy: the handler may free its own link.
        const Handler handler = link->*slot;
        handler(this, args...);
    }
}

void TKalmor::NotifyModuleAdded(TModule* module) {
    ContentsChanged();
    FanOut(module, &TKalmorLink::OnModuleAdded, module);
}

void TKalmor::NotifyModuleRemoving(TModule* module) {
    ContentsChanged();
    FanOut(module, &TKalmorLink::OnModuleRemoving, module);
}

void TKalmor::NotifyModuleChanged(TModule* module) {
    ContentsChanged();
    FanOut(module, &TKalmorLink::OnModuleChanged, module);
}

void TKalmor::NotifyActionsChanged(TChannel* channel) {
    const TModule* module = channel->Module();
    ContentsChanged();
    FanOut(module, &TKalmorLink::OnActionsChanged, channel);
}

void TKalmor::NotifyChannelStatus(TChannel* channel) {
    // Taken first: the single handler may free the channel with its module.
    const TModule* module = channel->Module();
    if (OnChannelStatus) OnChannelStatus(this, channel);
    FanOut(module, &TKalmorLink::OnChannelStatus, channel);
}

void TKalmor::AddError(const QString& line) {
    errors_.append(line);
    FanOut(nullptr, &TKalmorLink::OnErrorAdded);
}

void TKalmor::ScanCompleted() {
    if (OnScanComplete) OnScanComplete(this);
    FanOut(nullptr, &TKalmorLink::OnScanComplete);
}

void TKalmor::ModuleDetected(TModule* module, bool) {
    module->SetDetected(true);
}

void TKalmor::PacketSent(const TPacket& packet) {
    if (packet.HasCommand()) return;
    int& checks = checkRequests_[packet.Address()];
    if (checks > 0) {
        --checks;
        return;
    }
    const int address = packet.Address();
    if (OnScan) OnScan(this, address);
    FanOut(nullptr, &TKalmorLink::OnScan, address);
}

void TKalmor::ClaimModuleType(std::uint8_t address, const void* key, TModuleTypeClaim handler) {
    ReleaseModuleType(key);
    typeClaims_.push_back({address, key, std::move(handler)});
}

void TKalmor::ReleaseModuleType(const void* key) {
    std::erase_if(typeClaims_, [key](const TTypeClaim& claim) { return claim.key == key; });
}

void TKalmor::RequestModuleType(std::uint8_t address) {
    TPacket packet = TypeRequest();
    packet.SetAddress(address);
    ++checkRequests_[address];
    try {
        Send(packet);
    } catch (...) {
        --checkRequests_[address];
        throw;
    }
}

void TKalmor::HandlePacket(const TPacket& packet) {
    if (!packet.HasCommand()) return;
    switch (packet.Command()) {
        case cmd::kBusOff:
        case cmd::kBusActive:
        case cmd::kBufferFull:
        case cmd::kBufferReady:
            SetBusState(packet.Command());
            return;
        case cmd::kModuleType:
            DetectModule(packet);
            return;
        default:
            break;
    }
    // A copy: a module's handler may change the list.
    const std::vector<TModule*> modules(modules_.begin(), modules_.end());
    for (TModule* module : modules) {
        if (modules_.Contains(module) && module->Address() == packet.Address())
            module->HandlePacket(packet);
    }
}

void TKalmor::SetBusState(std::uint8_t command) {
    switch (command) {
        case cmd::kBusOff:
            busActive_ = false;
            break;
        case cmd::kBusActive:
            busActive_ = true;
            break;
        case cmd::kBufferFull:
            bufferFull_ = true;
            break;
        case cmd::kBufferReady:
            bufferFull_ = false;
            break;
        default:
            return;
    }
    if (OnBusStatus) OnBusStatus(this, busActive_, bufferFull_);
    const bool active = busActive_;
    const bool full = bufferFull_;
    FanOut(nullptr, &TKalmorLink::OnBusStatus, active, full);
}

TModule* TKalmor::FindAnnouncingModule(std::uint8_t address, int typeOrdinal, int serial,
                                       bool haveSerial) {
    // The serial in force: 0 until a dynamic module of the type brings the reply's one in.
    int expected = 0;
    for (TModule* module : modules_) {
        if (Ordinal(module->TypeId()) != typeOrdinal) continue;
        if (module->DynamicAddress()) {
            // Without a serial in the reply a dynamic module cannot be told apart: no guess.
            if (!haveSerial) continue;
            expected = serial;
            // It moved here (or stayed); the caller readdresses it, outside this walk of the
            // list, which a listener of the change may edit.
            if (module->Serial() == serial) return module;
        }
        if (module->Address() == address && module->Serial() == expected) return module;
    }
    return nullptr;
}

void TKalmor::DetectModule(const TPacket& packet) {
    const auto claim = std::find_if(typeClaims_.begin(), typeClaims_.end(),
                                    [&](const auto& c) { return c.address == packet.Address(); });
    if (claim != typeClaims_.end()) {
        // A copy: the handler may release its claim.
        const TModuleTypeClaim handler = claim->handler;
        handler(packet);
        return;
    }
    // Only the bytes the reply carries count: a short reply names no type or no serial.
    const std::optional<std::uint8_t> code = PacketData(packet, 1);
    const std::optional<TModuleType> type = code ? ModuleTypeFromCode(*code) : std::nullopt;
    if (!type) return;
    const std::optional<std::uint8_t> high = PacketData(packet, 2);
    const std::optional<std::uint8_t> low = PacketData(packet, 3);
    const bool haveSerial = high && low;
    const int serial = haveSerial ? (*high << 8) | *low : 0;

    if (TModule* known =
            FindAnnouncingModule(packet.Address(), Ordinal(*type), serial, haveSerial)) {
        known->SetAddress(packet.Address());
        if (modules_.Contains(known)) Announce(known, packet, false);
        return;
    }
    if (!autoDetect_) return;
    std::unique_ptr<TModule> created = CreateModuleOfType(*type);
    if (!created || (created->DynamicAddress() && !haveSerial)) return;
    // Addressed before it joins, so its listeners meet it where it is.
    created->SetAddress(packet.Address());
    if (created->DynamicAddress()) created->SetSerial(serial);
    TModule* module = modules_.Add(std::move(created));
    if (modules_.Contains(module)) Announce(module, packet, true);
}

void TKalmor::Announce(TModule* module, const TPacket& packet, bool isNew) {
    // Any listener below may remove the module.
    module->HandlePacket(packet);
    if (!modules_.Contains(module)) return;
    ModuleDetected(module, isNew);
    if (OnModuleDetected) OnModuleDetected(this, module, isNew);
    FanOut(module, &TKalmorLink::OnModuleDetected, module, isNew);
    if (modules_.Contains(module)) module->SetDetected(true);
}

}  // namespace kalmor

#include "model/kalmor.h"

#include <algorithm>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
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
}

TKalmor::~TKalmor() {
    *self_ = nullptr;
    const auto watchers = std::move(watchers_);
    watchers_.clear();
    for (const auto& watcher : watchers) watcher.second();
    SetBus(nullptr);
    serialBus_->Close();
    tcpBus_->Close();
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
    if (bus_ == nullptr) throw EBusError("Failed to send. Kalmor is not connected to a bus.");
    bus_->Send(packet, std::move(callback));
}

bool TKalmor::Connected() const {
    return bus_ != nullptr && bus_->Connected();
}

void TKalmor::Scan(std::uint8_t first, std::uint8_t last) {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetRtr(true);
    packet.SetDataSize(0);
    const std::weak_ptr<TKalmor*> self = self_;
    // An int counter: a byte one would wrap at FF and never end.
    for (int address = first; address <= last; ++address) {
        packet.SetAddress(static_cast<std::uint8_t>(address));
        TSendCallback done;
        if (address == last) {
            done = [self](const TPacket&) {
                const std::shared_ptr<TKalmor*> alive = self.lock();
                TKalmor* manager = alive ? *alive : nullptr;
                if (manager != nullptr && manager->OnScanComplete) manager->OnScanComplete(manager);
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
    if (OnScan) OnScan(this, packet.Address());
}

void TKalmor::ClaimModuleType(std::uint8_t address, const void* key, TModuleTypeClaim handler) {
    ReleaseModuleType(key);
    typeClaims_.push_back({address, key, std::move(handler)});
}

void TKalmor::ReleaseModuleType(const void* key) {
    std::erase_if(typeClaims_, [key](const TTypeClaim& claim) { return claim.key == key; });
}

void TKalmor::RequestModuleType(std::uint8_t address) {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetRtr(true);
    packet.SetDataSize(0);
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
            if (module->Serial() == serial) module->SetAddress(address);  // it moved here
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
        Announce(known, packet, false);
        return;
    }
    if (!autoDetect_) return;
    std::unique_ptr<TModule> created = CreateModuleOfType(*type);
    if (!created || (created->DynamicAddress() && !haveSerial)) return;
    TModule* module = modules_.Add(std::move(created));
    module->SetAddress(packet.Address());
    if (module->DynamicAddress()) module->SetSerial(serial);
    Announce(module, packet, true);
}

void TKalmor::Announce(TModule* module, const TPacket& packet, bool isNew) {
    module->HandlePacket(packet);
    ModuleDetected(module, isNew);
    if (OnModuleDetected) OnModuleDetected(this, module, isNew);
    // The handler may have removed the module.
    if (modules_.Contains(module)) module->SetDetected(true);
}

}  // namespace kalmor

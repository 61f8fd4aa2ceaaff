/*
 * Turns bus status packets into OnDetect calls naming the channels they report, so the user can
 * pick a channel by operating it. The constructor hooks a TBusLink into the project's current bus
 * and watches both the project and the bus for destruction. Detach unhooks the link from the bus
 * it registered with, and the destructor or either destruction callback calls it. Packets are
 * ignored unless the detector is active.
 */
#include "model/detector.h"

#include "bus/abstract_bus.h"
#include "bus/command_names.h"
#include "model/channel.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "model/packet_data.h"

namespace kalmor {
namespace {

// The channel bits a status packet names; nothing for other commands or a packet too short.
std::optional<std::uint8_t> StatusBits(const TPacket& packet) {
    switch (packet.Command()) {
        case cmd::kButtonStatus:
        case cmd::kBlindStatus:
        case cmd::kRelayStatus:
            // Data byte 1 holds one bit per channel. Temperature sensor and dimmer status yield
            // 0x01 whatever they carry.
            return PacketData(packet, 1);
        case cmd::kTempSensorStatus:
        case cmd::kDimmerStatus:
            return std::uint8_t{0x01};
        default:
            return std::nullopt;
    }
}

}  // namespace

TDetector::TDetector(TKalmor* project) : project_(project), link_(std::make_unique<TBusLink>()) {
    // The handler is set before the link is added, so no packet arrives unhandled.
    link_->OnReceive = [this](TAbstractBus*, const TPacket& packet) { HandlePacket(packet); };
    if (project_ == nullptr) return;
    project_->WatchDestruction(this, [this] {
        Detach();
        project_ = nullptr;
    });
    bus_ = project_->Bus();
    if (bus_ == nullptr) return;
    bus_->AddLink(link_.get());
    bus_->WatchDestruction(this, [this](TAbstractBus*) { Detach(); });
}

TDetector::~TDetector() {
    Detach();
    if (project_ != nullptr) project_->UnwatchDestruction(this);
}

void TDetector::Detach() {
    // bus_ null makes repeated calls harmless, from the destructor or from either destruction
    // callback.
    if (bus_ == nullptr) return;
    bus_->RemoveLink(link_.get());
    bus_->UnwatchDestruction(this);
    bus_ = nullptr;
}

void TDetector::HandlePacket(const TPacket& packet) {
    if (!active_ || project_ == nullptr || !packet.HasCommand()) return;
    TModule* module = project_->Modules().FindByAddress(packet.Address());
    if (module == nullptr) return;
    const std::optional<std::uint8_t> bits = StatusBits(packet);
    if (!bits) return;
    for (const auto& channel : module->Channels()) {
        // Local channels are skipped. Every channel whose mask meets the bits is reported.
        if (!channel->Local() && HasBits(*bits, channel->Mask()) && OnDetect)
            OnDetect(module, channel.get());
    }
}

}  // namespace kalmor

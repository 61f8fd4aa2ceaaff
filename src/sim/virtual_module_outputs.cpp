/*
 * Answers status requests and output commands for a simulated bus module, and turns simulated
 * button presses into bus packets. StatusFor walks the model's channels and collects one reply for
 * each output or sensor channel that the request mask fully covers. Buttons are answered only as a
 * fallback. SwitchRelay, SetDimValue and MoveBlind first change the shared output state (relayOn_,
 * dim_, blindBits_) for every addressed channel of their kind. Each then calls ReportChannels,
 * which reads that new state back through ChannelStatus. PressButton updates pressed_ and returns
 * a high-priority button event.
 */
#include <algorithm>
#include <bit>

#include "bus/command_names.h"
#include "sim/virtual_module.h"

namespace kalmor {
namespace {

// True only when every bit of mask is also set in value; a channel is addressed only if the
// request covers all of its bits.
bool HasBits(std::uint8_t value, std::uint8_t mask) {
    return (value & mask) == mask;
}

int ChannelIndex(std::uint8_t mask) {
    // Position of the lowest set bit, so mask 0x04 gives 2; for a mask with several bits only the
    // lowest one counts.
    return std::countr_zero(static_cast<unsigned>(mask));
}

}  // namespace

std::vector<TPacket> TVirtualModule::StatusFor(std::uint8_t mask) const {
    std::vector<TPacket> status;
    std::uint8_t buttons = 0;
    for (const TSimChannel& channel : model_->channels) {
        // A request mask of 0x03 takes channels with masks 0x01, 0x02 and 0x03, but not 0x04 or
        // 0x06.
        if (!HasBits(mask, channel.mask)) continue;
        if (channel.kind == TSimChannelKind::ckButton) {
            buttons |= channel.mask;
        } else if (auto packet = ChannelStatus(channel)) {
            status.push_back(*packet);
        }
    }
    // Buttons answer only where no output channel did: a thermostat's output buttons share
    // their masks with the sensor.
    if (status.empty() && buttons != 0) status.push_back(ButtonStatus(buttons));
    return status;
}

// Yields no packet for buttons and any other kind without a report; relays, dimmers and blinds
// always yield one, which ReportChannels relies on when it dereferences the result.
std::optional<TPacket> TVirtualModule::ChannelStatus(const TSimChannel& channel) const {
    const std::uint8_t mask = channel.mask;
    switch (channel.kind) {
        case TSimChannelKind::ckRelay:
            // The first generation reports every relay's bit, the second this relay's state.
            if (model_->family == TSimFamily::sfRelays)
                return Reply({cmd::kRelayStatus, mask, 0, relayOn_});
            // Here the third data byte is 1 or 0 for just this relay.
            return Reply({cmd::kRelayStatus, mask, 0, static_cast<std::uint8_t>(RelayOn(mask))});
        case TSimChannelKind::ckDimmer: {
            // The value SetDimValue stored for this bit position, at most 100.
            const std::uint8_t value = dim_[static_cast<size_t>(ChannelIndex(mask))];
            // Analog outputs answer with the variable dimmer command and a zero byte before the
            // value; other dimmers put the value straight after the mask.
            if (model_->family == TSimFamily::sfAnalogOut)
                return Reply({cmd::kVariableDimmerStatus, mask, 0, value});
            return Reply({cmd::kDimmerStatus, mask, value});
        }
        case TSimChannelKind::ckBlind:
            // One byte for all blinds, each holding its state at its own bit position as MoveBlind
            // wrote it.
            return Reply({cmd::kBlindStatus, mask, 0, blindBits_});
        case TSimChannelKind::ckSensor:
            return SensorStatus();
        default:
            return std::nullopt;
    }
}

TPacket TVirtualModule::ButtonStatus(std::uint8_t mask) const {
    // The first data byte lists the pressed buttons within mask and the second the released ones:
    // pressed_ 0x05 with mask 0x07 gives 0x05 and 0x02.
    return Reply({cmd::kButtonStatus, static_cast<std::uint8_t>(pressed_ & mask),
                  static_cast<std::uint8_t>(~pressed_ & mask), 0});
}

void TVirtualModule::StatusRequest(const TPacket& p, std::vector<TPacket>& out) {
    // Without a mask byte the request covers all eight bits.
    const std::uint8_t mask = p.DataSize() >= 2 ? p.Data(1) : 0xFF;
    for (const TPacket& status : StatusFor(mask)) out.push_back(status);
}

// Every addressed channel changes first; the reports then show the module's new state.
void TVirtualModule::ReportChannels(TSimChannelKind kind, std::uint8_t mask,
                                    std::vector<TPacket>& out) const {
    for (const TSimChannel& channel : model_->channels) {
        if (channel.kind == kind && HasBits(mask, channel.mask))
            out.push_back(*ChannelStatus(channel));
    }
}

void TVirtualModule::SwitchRelay(const TPacket& p, std::vector<TPacket>& out) {
    // Any command other than switch-on clears the addressed relays.
    const bool on = p.Command() == cmd::kSwitchRelayOn;
    for (const TSimChannel& channel : model_->channels) {
        if (channel.kind != TSimChannelKind::ckRelay || !HasBits(p.Data(1), channel.mask)) continue;
        relayOn_ = on ? (relayOn_ | channel.mask) : (relayOn_ & ~channel.mask);
    }
    ReportChannels(TSimChannelKind::ckRelay, p.Data(1), out);
}

void TVirtualModule::SetDimValue(const TPacket& p, std::vector<TPacket>& out) {
    // Levels above 100 are clamped, so 150 stores 100.
    const auto value = static_cast<std::uint8_t>(std::min<int>(p.Data(2), 100));
    for (const TSimChannel& channel : model_->channels) {
        if (channel.kind != TSimChannelKind::ckDimmer || !HasBits(p.Data(1), channel.mask))
            continue;
        dim_[static_cast<size_t>(ChannelIndex(channel.mask))] = value;
    }
    ReportChannels(TSimChannelKind::ckDimmer, p.Data(1), out);
}

void TVirtualModule::MoveBlind(const TPacket& p, std::vector<TPacket>& out) {
    // Halt, up and down are the commands 4, 5 and 6; the state keeps the direction.
    const int state = p.Command() - cmd::kSwitchBlindOff;
    for (const TSimChannel& channel : model_->channels) {
        if (channel.kind != TSimChannelKind::ckBlind || !HasBits(p.Data(1), channel.mask)) continue;
        const int shift = ChannelIndex(channel.mask);
        // The channel's bits are cleared and the state is placed at its lowest bit: mask 0x0C
        // gives shift 2, and state 2 then sets 0x08.
        blindBits_ = static_cast<std::uint8_t>((blindBits_ & ~channel.mask) | (state << shift));
    }
    ReportChannels(TSimChannelKind::ckBlind, p.Data(1), out);
}

std::optional<TPacket> TVirtualModule::PressButton(int position, bool pressed) {
    // Position is 1-based over all channels, not just buttons; a position out of range or on
    // another kind returns nothing and leaves pressed_ unchanged.
    if (position < 1 || position > static_cast<int>(model_->channels.size())) return std::nullopt;
    const TSimChannel& channel = model_->channels[static_cast<size_t>(position - 1)];
    if (channel.kind != TSimChannelKind::ckButton) return std::nullopt;
    pressed_ = pressed ? (pressed_ | channel.mask) : (pressed_ & ~channel.mask);
    // A button event is the bus's urgent news, sent as the buttons themselves send it.
    TPacket packet =
        Reply({cmd::kButtonStatus, static_cast<std::uint8_t>(pressed ? channel.mask : 0),
               static_cast<std::uint8_t>(pressed ? 0 : channel.mask), 0});
    packet.SetPriority(TPriority::kpHigh);
    return packet;
}

}  // namespace kalmor

#pragma once

// Test doubles of the model layer: a module class that tests register for any type, a channel
// that records what reaches it, and a transport that records what is sent.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/abstract_bus.h"
#include "bus/hex.h"
#include "bus/packet.h"
#include "bus/packet_parser.h"
#include "model/channel.h"
#include "model/module.h"
#include "model/module_type.h"
#include "support/packet_builders.h"

#include <ostream>

#include <QString>
#include <QStringList>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}

namespace kalmor::test {

// A module's packet: low priority unless said otherwise.
inline TPacket MakePacket(std::uint8_t address, const std::vector<std::uint8_t>& data,
                          TPriority priority = TPriority::kpLow, bool rtr = false) {
    return BuildPacket(priority, address, rtr, data);
}

// The packet as a transport delivers it: encoded and parsed back, so the frame bytes behind its
// data are the real checksum and end byte.
inline TPacket FromWire(TPacket packet) {
    const auto& frame = packet.Encode();
    TPacketParser parser;
    parser.Append(frame.data(), packet.Size());
    return *parser.Extract();
}

inline std::vector<std::uint8_t> DataOf(const TPacket& packet) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < packet.DataSize(); ++i) data.push_back(packet.Data(i));
    return data;
}

// Two upper-case hex digits, for test logs.
inline std::string Hex2(int value) {
    return Hex(static_cast<unsigned>(value), 2).toStdString();
}

// "AA:P": the module's address and the channel's 1-based place in its module's list.
inline std::string ChannelPlace(const TChannel* channel) {
    const TModule* module = channel->Module();
    int place = 0;
    for (const auto& item : module->Channels()) {
        ++place;
        if (item.get() == channel) break;
    }
    return Hex2(module->Address()) + ":" + std::to_string(place);
}

// A channel that records the packets the module hands it.
class TTestChannel : public TChannel {
public:
    TTestChannel(TChannels* list, TChannelType type, std::uint8_t mask, TActionTypes roles)
        : TChannel(list, type, mask) {
        SetActionTypes(roles);
    }
    void HandlePacket(const TPacket& packet) override { packets.push_back(packet.Clone()); }
    void ResetChannel() override {
        ++resets;
        TChannel::ResetChannel();
    }
    std::vector<TPacket> packets;
    int resets = 0;
};

struct ChannelLayout {
    TChannelType type;
    std::uint8_t mask;
    TActionTypes roles;
    const char* name;
    bool local = false;
};

inline const TActionTypes kBoth{TActionType::atSubject, TActionType::atInitiator};
inline const TActionTypes kInitiator{TActionType::atInitiator};
inline const TActionTypes kSubject{TActionType::atSubject};

// Four output channels that can take both roles.
inline std::vector<ChannelLayout> Relays() {
    return {{TChannelType::chRelay, 0x01, kBoth, "Relay 1"},
            {TChannelType::chRelay, 0x02, kBoth, "Relay 2"},
            {TChannelType::chRelay, 0x04, kBoth, "Relay 3"},
            {TChannelType::chRelay, 0x08, kBoth, "Relay 4"}};
}

// Eight buttons, initiators only.
inline std::vector<ChannelLayout> Buttons() {
    std::vector<ChannelLayout> layouts;
    static const char* const kNames[] = {"Button 1", "Button 2", "Button 3", "Button 4",
                                         "Button 5", "Button 6", "Button 7", "Button 8"};
    for (int i = 0; i < 8; ++i)
        layouts.push_back(
            {TChannelType::chPushButton, static_cast<std::uint8_t>(1 << i), kInitiator, kNames[i]});
    return layouts;
}

struct ModuleClass {
    std::optional<int> memorySize;  // nothing: the registry's size for the type and build
    std::optional<bool> dynamic;    // nothing: the registry's flag
    std::vector<ChannelLayout> channels;
};

// A module class for any type; its codecs run the hooks a test gives.
class TTestModule : public TModule {
public:
    TTestModule(TModuleType type, ModuleClass layout) : TModule(type), layout_(std::move(layout)) {
        if (layout_.dynamic) SetDynamicAddress(*layout_.dynamic);
    }

    void HandlePacket(const TPacket& packet) override {
        handled.push_back(packet.Clone());
        TModule::HandlePacket(packet);
    }
    TTestChannel* Channel(int index) const {
        return static_cast<TTestChannel*>(Channels().Items(index));
    }

    std::vector<TPacket> handled;
    std::vector<TPacket> typeReplies;
    std::vector<std::string> steps;  // creation steps as Init ran them
    std::function<void(TTestModule&, int build)> serialize;
    std::function<void(TTestModule&, int build)> deserialize;

protected:
    std::unique_ptr<TChannels> CreateChannels() override {
        steps.push_back("CreateChannels");
        return TModule::CreateChannels();
    }
    void AddChannels() override {
        steps.push_back("AddChannels size " + std::to_string(Memory().Size()));
        for (const ChannelLayout& layout : layout_.channels) {
            TTestChannel* channel =
                Channels().Create<TTestChannel>(layout.type, layout.mask, layout.roles);
            channel->SetName(layout.name);
            channel->SetLocal(layout.local);
        }
    }
    void LoadDefaults() override {
        steps.push_back("LoadDefaults");
        TModule::LoadDefaults();
    }
    int MemorySize() const override {
        return layout_.memorySize ? *layout_.memorySize : TModule::MemorySize();
    }
    void HandleModuleType(const TPacket& packet) override { typeReplies.push_back(packet.Clone()); }
    void SerializeMemory(int build) override {
        TModule::SerializeMemory(build);
        if (serialize) serialize(*this, build);
    }
    void DeserializeMemory(int build) override {
        if (deserialize) deserialize(*this, build);
    }

private:
    ModuleClass layout_;
};

// Makes the test class the class of a type while it lives.
class ScopedModuleClass {
public:
    ScopedModuleClass(TModuleType type, ModuleClass layout) : type_(type) {
        previous_ = SetModuleFactory(type, [type, layout]() -> std::unique_ptr<TModule> {
            return std::make_unique<TTestModule>(type, layout);
        });
    }
    ~ScopedModuleClass() { SetModuleFactory(type_, previous_); }
    ScopedModuleClass(const ScopedModuleClass&) = delete;
    ScopedModuleClass& operator=(const ScopedModuleClass&) = delete;

private:
    TModuleType type_;
    TModuleFactory previous_;
};

// A module of the test class, made the one permitted way.
inline std::unique_ptr<TTestModule> NewTestModule(TModuleType type, ModuleClass layout) {
    ScopedModuleClass scope(type, std::move(layout));
    std::unique_ptr<TModule> module = CreateModuleOfType(type);
    return std::unique_ptr<TTestModule>(static_cast<TTestModule*>(module.release()));
}

// A transport without a wire: records every packet, tells listeners and calls the callback at
// once (as the TCP transport does), or holds the callbacks until the test releases them.
class TRecordingBus : public TAbstractBus {
public:
    void Open() override { NotifyConnect(); }
    void Close() override {}
    bool Connected() const override { return true; }
    void Send(const TPacket& packet, TSendCallback callback = {}) override {
        TPacket copy = packet.Clone();
        copy.Encode();
        sent.push_back(copy);
        if (holdCallbacks) {
            held.emplace_back(copy, std::move(callback));
            return;
        }
        NotifySent(copy);
        if (callback) callback(copy);
    }
    void SendImmediate(const TPacket& packet) override { Send(packet); }
    void CancelPending() override { held.clear(); }

    void Receive(const TPacket& packet) { NotifyReceive(packet); }
    // The far side went away: the transport tells of the disconnect and of the loss.
    void Lose() {
        NotifyDisconnect();
        NotifyConnectionLost();
    }
    // Writes the first `count` held packets, in order.
    void ReleaseHeld(size_t count = SIZE_MAX) {
        count = std::min(count, held.size());
        std::vector<std::pair<TPacket, TSendCallback>> items(
            std::make_move_iterator(held.begin()),
            std::make_move_iterator(held.begin() + static_cast<std::ptrdiff_t>(count)));
        held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(count));
        for (auto& [packet, callback] : items) {
            NotifySent(packet);
            if (callback) callback(packet);
        }
    }

    std::vector<TPacket> sent;
    bool holdCallbacks = false;
    std::vector<std::pair<TPacket, TSendCallback>> held;
};

}  // namespace kalmor::test

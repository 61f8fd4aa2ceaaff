#include "model/families/relays_v2.h"

#include <array>
#include <optional>

#include "model/families/family_helpers.h"
#include "model/helpers.h"

namespace kalmor {
namespace {

TRelay& RelayAt(const TModule& module, int i) {
    return ChannelAt<TRelay>(module.Channels(), i);
}

// 234 bytes hold exactly 39 six-byte entries; the Style byte follows the table.
constexpr std::array<TActionTableLayout, 1> kTables{{
    {0, kAnyLaterBuild, TActionTableKind::tkSixByte, 0, 234},
}};
constexpr TRelayMemoryMap kMap{256, 240, -1, 234, kTables};

constexpr int kVirtualRelay = 4;

}  // namespace

TKXREL_V2::TKXREL_V2(TModuleType type) : TModule(type) {}

TRelay* TKXREL_V2::Relay(int index) const {
    return dynamic_cast<TRelay*>(Channels().Items(index));
}

void TKXREL_V2::AddChannels() {
    for (int i = 0; i < kRelayCount; ++i)
        Channels().Create<TRelay>(static_cast<std::uint8_t>(1u << i), true);
    RelayAt(*this, kVirtualRelay).SetName(QStringLiteral("Virtual Relay"));
}

void TKXREL_V2::LoadDefaults() {
    TModule::LoadDefaults();
    for (int i = 0; i < kRelayCount; ++i) {
        if (i == kVirtualRelay) continue;  // keeps the name it was created with
        RelayAt(*this, i).SetName(Numbered("Relay", RelayAt(*this, i).Index()));
    }
}

void TKXREL_V2::HandleModuleType(const TPacket& packet) {
    // A reply without a serial must not turn the module into serial 0: it is found by it.
    if (const std::optional<int> serial = PacketWord(packet, 2)) SetSerial(*serial);
    if (const std::optional<int> build = PacketWord(packet, 5)) SetBuild(*build);
}

void TKXREL_V2::SerializeMemory(int build) {
    TModule::SerializeMemory(build);
    for (int i = 0; i < kRelayCount; ++i) WriteRelayBlock(*this, RelayAt(*this, i), i, kMap, build);
}

void TKXREL_V2::DeserializeMemory(int build) {
    for (int i = 0; i < kRelayCount; ++i) ReadRelayBlock(*this, RelayAt(*this, i), i, kMap, build);
}

}  // namespace kalmor

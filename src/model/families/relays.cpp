/*
 * Models the first-generation relay modules and holds the per-relay block code that the second
 * generation reuses. A TRelay tracks the state the module reports in relay status packets and
 * sends switch commands. TKXREL creates n relays followed by n local buttons and gives each relay
 * a fixed-size memory block described by a TRelayMemoryMap. WriteRelayBlock and ReadRelayBlock use
 * RelayTableLayout to choose the action table layout for the module's build, so one piece of image
 * code serves builds whose tables differ in size or have none. TKXREL4 also converts its relays'
 * action codes when a build change crosses into or out of the extended action list.
 */
#include "model/families/relays.h"

#include <array>
#include <optional>

#include "bus/command_names.h"
#include "model/channel_action.h"
#include "model/families/family_helpers.h"
#include "model/helpers.h"

namespace kalmor {
namespace {

// Channel i as a relay; in TKXREL the relays take indices 0..n-1, before the local buttons.
TRelay& RelayAt(const TModule& module, int i) {
    return ChannelAt<TRelay>(module.Channels(), i);
}

constexpr int kNameWidth = 16;
// Local button i gets mask 1 shl (i + 4): with four relays, the relays use 0x01..0x08 and the
// buttons 0x10..0x80.
constexpr int kLocalButtonShift = 4;

using K = TActionTableKind;

// KXREL1 keeps the actions of its one relay at the start of its 128 bytes.
constexpr std::array<TActionTableLayout, 3> kKXREL1Tables{{
    {0, 1846, K::tkGrouped, 8, 14},
    {1847, 2067, K::tkNone, 0, 0},
    {2068, kAnyLaterBuild, K::tkGrouped, 8, 12},
}};
// The oldest table's eight groups of 14 bytes fill bytes 0..111, up to the name at 112; the later
// table of 8 x 12 bytes ends at 96.
constexpr TRelayMemoryMap kKXREL1Map{128, 112, -1, -1, kKXREL1Tables};

// KXREL4: a 256-byte block per relay. The module reads a six-byte table up to the entry that
// starts at offset 222 of its 224-byte region and ends 4 bytes past it, in bytes nothing else
// uses, so the table holds 38 entries (228 bytes).
constexpr std::array<TActionTableLayout, 4> kKXREL4Tables{{
    {0, 2066, K::tkGrouped, 8, 30},
    {2067, 2070, K::tkNone, 0, 0},
    {2071, 4132, K::tkGrouped, 8, 28},
    {4133, kAnyLaterBuild, K::tkSixByte, 0, 228},
}};
// The marker at 239 lies inside the oldest table (8 x 30 = 240 bytes, 0..239) but outside the
// later two (224 and 228 bytes); there is no style byte.
constexpr TRelayMemoryMap kKXREL4Map{256, 240, 239, -1, kKXREL4Tables};

}  // namespace

QString RelayStateText(TRelayState state) {
    switch (state) {
        case TRelayState::rsOn:
            return QStringLiteral("On");
        case TRelayState::rsOff:
            return QStringLiteral("Off");
        case TRelayState::rsSpecial:
            return QStringLiteral("Special");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString RelayStyleValueName(TRelayStyle style) {
    static constexpr std::array<const char*, 2> kNames{"rtNormalOpen", "rtNormalClosed"};
    return EnumValueName(style, kNames);
}

TRelay::TRelay(TChannels* list, std::uint8_t mask, bool secondGeneration)
    : TChannel(list, TChannelType::chRelay, mask), secondGeneration_(secondGeneration) {
    SetActionTypes({TActionType::atSubject, TActionType::atInitiator});
}

void TRelay::HandlePacket(const TPacket& packet) {
    // Every packet other than a relay status goes through the generic channel handling.
    if (!packet.HasCommand() || packet.Command() != cmd::kRelayStatus) {
        TChannel::HandlePacket(packet);
        return;
    }
    const std::optional<std::uint8_t> relay = PacketData(packet, 1);
    const std::optional<std::uint8_t> status = PacketData(packet, 3);
    // A packet for another relay, or one that names this relay without a state, changes nothing.
    if (!relay || *relay != Mask() || !status) return;
    ApplyStatus(*status);
    // Runs even when the state did not change, so a repeated status still reaches listeners.
    NotifyChange();
}

void TRelay::ApplyStatus(std::uint8_t status) {
    if (secondGeneration_) {
        // A state code in the low two bits; 2 and 3 are states the program does not show.
        const int code = status & 0x03;
        // Codes 2 and 3 fail both tests and leave state_ as it was.
        if (code == 0) state_ = TRelayState::rsOff;
        if (code == 1) state_ = TRelayState::rsOn;
        return;
    }
    // First generation: bit Mask() means on, and bit Mask() shl 4 marks the special state. For
    // mask 0x02, status 0x22 gives rsSpecial and 0x02 gives rsOn. Status 0x20 gives rsOff, because
    // the special bit counts only while the relay bit is set.
    const auto specialBit = static_cast<std::uint8_t>(Mask() << 4);
    if (!HasBits(status, Mask()))
        state_ = TRelayState::rsOff;
    else
        state_ = HasBits(status, specialBit) ? TRelayState::rsSpecial : TRelayState::rsOn;
}

bool TRelay::IsActive() const {
    // rsSpecial counts as active, just as rsOn does.
    return state_ != TRelayState::rsOff;
}

QVariantMap TRelay::Settings() const {
    // First-generation relays keep no style in their image, so they report no settings.
    if (!secondGeneration_) return {};
    return {{"style", RelayStyleValueName(style_)}};
}

void TRelay::SwitchRelay(bool on) {
    const std::uint8_t command = on ? cmd::kSwitchRelayOn : cmd::kSwitchRelayOff;
    SendToModule(ChannelPacket(*this, TPriority::kpHigh, {command, Mask()}));
}

void TRelay::SetRelayState(TRelayState value) {
    if (value == TRelayState::rsSpecial) return;
    SwitchRelay(value == TRelayState::rsOn);
}

TRelay* TRelays::Relay(int index) const {
    return dynamic_cast<TRelay*>(Items(index));
}

const TActionTableLayout* RelayTableLayout(const TRelayMemoryMap& map, int build) {
    // The first layout whose build range contains build is used. A tkNone range gives null, and so
    // does a build outside every range. For KXREL1, build 2000 falls in 1847..2067 and so has no
    // table.
    for (const TActionTableLayout& layout : map.layouts) {
        if (build >= layout.firstBuild && build <= layout.lastBuild)
            return layout.kind == TActionTableKind::tkNone ? nullptr : &layout;
    }
    return nullptr;
}

void WriteRelayBlock(TModule& module, const TRelay& relay, int i, const TRelayMemoryMap& map,
                     int build) {
    // Relay i's block starts at i * blockSize: relay 2 of a KXREL4 starts at 512, with its marker
    // at 751 and its name at 752.
    const int block = i * map.blockSize;
    TModuleMemory& memory = module.Memory();
    WriteName(memory, relay.Name(), block + map.nameOffset, kNameWidth);
    if (map.markerOffset >= 0) memory.SetBytes(block + map.markerOffset, kRelayBlockMarker);
    if (map.styleOffset >= 0) {
        const bool closed = relay.Style() == TRelayStyle::rtNormalClosed;
        // 0x00 stores normally closed and 0xFF normally open; ReadRelayBlock reads any byte other
        // than 0xFF as closed.
        memory.SetBytes(block + map.styleOffset, closed ? 0x00 : 0xFF);
    }
    // The table last: the oldest KXREL4 table reaches the marker byte, and a pair the module
    // reads there must stay whole.
    const TActionTableLayout* table = RelayTableLayout(map, build);
    if (table == nullptr) return;
    // Grouped tables are written with the layout's group count and group size; six-byte tables get
    // the whole table size.
    if (table->kind == TActionTableKind::tkGrouped)
        module.WriteGroupedActions(relay.Actions(), block, table->groups, table->size);
    else
        module.WriteActionTable(relay.Actions(), block, table->size);
}

void ReadRelayBlock(TModule& module, TRelay& relay, int i, const TRelayMemoryMap& map, int build) {
    const int block = i * map.blockSize;
    const TModuleMemory& memory = module.Memory();
    relay.SetName(ReadName(memory, block + map.nameOffset, kNameWidth));
    // Subject actions are cleared first, so a build without a table leaves the relay with no
    // subject actions rather than stale ones.
    relay.Actions().ClearSubjectActions();
    if (const TActionTableLayout* table = RelayTableLayout(map, build)) {
        if (table->kind == TActionTableKind::tkGrouped)
            module.ReadGroupedActions(relay.Actions(), block, table->groups, table->size);
        else
            module.ReadActionTable(relay.Actions(), block, table->size);
    }
    if (map.styleOffset >= 0) {
        // Only 0xFF reads as normally open; every other byte gives normally closed.
        const bool open = memory.Bytes(block + map.styleOffset) == 0xFF;
        relay.SetStyle(open ? TRelayStyle::rtNormalOpen : TRelayStyle::rtNormalClosed);
    }
}

// map_ is kept by reference; KXREL1 and KXREL4 pass namespace-scope constants, which outlive any
// module.
TKXREL::TKXREL(TModuleType type, int relays, const TRelayMemoryMap& map)
    : TModule(type), relayCount_(relays), map_(map) {}

TPushButton* TKXREL::LocalButton(int index) const {
    // AddChannels puts the buttons after the relays, so local button index sits at relayCount_ +
    // index.
    return dynamic_cast<TPushButton*>(Channels().Items(relayCount_ + index));
}

std::unique_ptr<TChannels> TKXREL::CreateChannels() {
    return std::make_unique<TRelays>(this);
}

void TKXREL::AddChannels() {
    TRelays& channels = Channels();
    for (int i = 0; i < relayCount_; ++i)
        channels.Create<TRelay>(static_cast<std::uint8_t>(1u << i));
    for (int i = 0; i < relayCount_; ++i) {
        auto* button =
            channels.Create<TPushButton>(static_cast<std::uint8_t>(1u << (i + kLocalButtonShift)));
        // The module does not store button names, so each button gets a fixed numbered name, a
        // 1-based index and the local flag.
        button->SetNameStored(false);
        button->SetName(Numbered("Local button", i + 1));
        button->SetIndex(i + 1);
        button->SetLocal(true);
    }
}

void TKXREL::LoadDefaults() {
    TModule::LoadDefaults();
    for (int i = 0; i < relayCount_; ++i) {
        TRelay& relay = RelayAt(*this, i);
        relay.SetName(Numbered("Relay", relay.Index()));
    }
}

void TKXREL::HandleModuleType(const TPacket& packet) {
    // The build word follows the relay bytes: it starts at data byte 3 for KXREL1 and at byte 6
    // for KXREL4.
    SetBuild(PacketWord(packet, relayCount_ + 2).value_or(DefaultBuild(TypeId())));
}

bool TKXREL::StoresActions() const {
    // Follows RelayTableLayout, so a KXREL1 at builds 1847..2067 stores no actions.
    return RelayTableLayout(map_, Build()) != nullptr;
}

void TKXREL::SerializeMemory(int build) {
    TModule::SerializeMemory(build);
    for (int i = 0; i < relayCount_; ++i) WriteRelayBlock(*this, RelayAt(*this, i), i, map_, build);
}

void TKXREL::DeserializeMemory(int build) {
    for (int i = 0; i < relayCount_; ++i) ReadRelayBlock(*this, RelayAt(*this, i), i, map_, build);
}

TKXREL1::TKXREL1() : TKXREL(TModuleType::KXREL1, 1, kKXREL1Map) {}

TKXREL4::TKXREL4() : TKXREL(TModuleType::KXREL4, 4, kKXREL4Map) {}

int ExtendedRelayCode(int basicCode) {
    // Off, On and Toggle have their counterparts; the timer codes have none and become Momentary.
    static constexpr std::array<int, 3> kExtended{1, 5, 9};
    // Basic codes 0, 1 and 2 become 1, 5 and 9, the first code of each group of four; every other
    // basic code becomes 0.
    return basicCode >= 0 && basicCode < 3 ? kExtended[static_cast<size_t>(basicCode)] : 0;
}

int BasicRelayCode(int extendedCode) {
    // The four variants of Off, On and Toggle map to them; everything else to Rotary switch mode.
    if (extendedCode >= 1 && extendedCode <= 12) return (extendedCode - 1) / 4;
    return 3;
}

void TKXREL4::SetBuild(int build) {
    // Codes are converted only when the old and new builds lie on different sides of
    // kExtendedBuild, the same build at which the six-byte table starts. A change that stays on
    // one side keeps the codes.
    const bool wasExtended = Build() >= kExtendedBuild;
    const bool willBeExtended = build >= kExtendedBuild;
    if (wasExtended != willBeExtended) {
        for (const auto& channel : Channels()) {
            auto* relay = dynamic_cast<TRelay*>(channel.get());
            if (relay == nullptr) continue;
            for (TChannelAction* action : relay->Actions()) {
                // Only actions whose subject is this relay are converted; actions it initiates
                // keep their codes.
                if (action->Subject() != relay) continue;
                action->SetCode(willBeExtended ? ExtendedRelayCode(action->Code())
                                               : BasicRelayCode(action->Code()));
            }
        }
    }
    TKXREL::SetBuild(build);
}

}  // namespace kalmor

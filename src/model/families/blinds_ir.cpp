/*
 * Models the blind modules (KXSHT1 with one blind, KXSHT2 with two) and the KXRCV8 infrared
 * receiver. A blind reads its 2-bit state from blind status packets and sends move commands.
 * TKXSHT picks a memory layout by build and reads or writes each blind's grouped actions, block
 * markers and name in its own block. KXRCV8 sensors are local channels whose state follows each IR
 * status packet. Its type reply and bootloader reply update serial, build and processor id only
 * when those fields are present.
 */
#include "model/families/blinds_ir.h"

#include <array>
#include <limits>
#include <optional>

#include "bus/command_names.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/families/family_helpers.h"
#include "model/helpers.h"

namespace kalmor {
namespace {

constexpr int kNameWidth = 16;
// This value is written at each marker offset of a block.
constexpr std::uint8_t kBlockMarker = 5;
// This is the open upper end of a layout's build range.
constexpr int kLaterBuilds = std::numeric_limits<int>::max();
// A 2-bit blind state of 3 carries no valid state and is ignored.
constexpr std::uint8_t kInvalidState = 3;

// KXSHT1: one blind in 128 bytes, the name always at 112.
constexpr std::array<TBlindLayout, 3> kKXSHT1Layouts{{
    {0, 1859, 128, 4, 28, 112, {-1, -1}},
    {1860, 2068, 128, 5, 22, 112, {-1, -1}},
    {2069, kLaterBuilds, 128, 5, 16, 112, {-1, -1}},
}};

// KXSHT2: two blocks of 128 bytes, then of 256 once the image grows to 512 bytes. Two ranges of
// builds keep nothing at all, not even the names.
constexpr std::array<TBlindLayout, 5> kKXSHT2Layouts{{
    {0, 2050, 128, 4, 28, 112, {-1, -1}},
    {2051, 2052, 0, 0, 0, 0, {-1, -1}},
    {2053, 2066, 128, 5, 22, 112, {-1, -1}},
    {2067, 2068, 0, 0, 0, 0, {-1, -1}},
    {2069, kLaterBuilds, 256, 5, 40, 240, {223, 239}},
}};

TBlind& BlindAt(const TModule& module, int i) {
    return ChannelAt<TBlind>(module.Channels(), i);
}

TIrSensor& SensorAt(const TModule& module, int i) {
    return ChannelAt<TIrSensor>(module.Channels(), i);
}

}  // namespace

TBlind::TBlind(TChannels* list, std::uint8_t mask) : TChannel(list, TChannelType::chBlind, mask) {
    // A blind can only be acted on and never starts actions.
    SetActionTypes({TActionType::atSubject});
}

void TBlind::HandlePacket(const TPacket& packet) {
    if (!packet.HasCommand() || packet.Command() != cmd::kBlindStatus) {
        TChannel::HandlePacket(packet);
        return;
    }
    const std::optional<std::uint8_t> blind = PacketData(packet, 1);
    const std::optional<std::uint8_t> bits = PacketData(packet, 3);
    if (!blind || *blind != Mask() || !bits) return;
    // Each blind has two bits, and Index counts from 1. For blind 2 (shift 2), bits 0b00001000
    // give state 2.
    const int state = (*bits >> (2 * (Index() - 1))) & 0x03;
    if (state == kInvalidState) return;
    state_ = state;
    NotifyChange();
}

bool TBlind::IsActive() const {
    return state_ != kHalt;
}

void TBlind::MoveBlind(int direction) {
    if (direction < kHalt || direction > kDown) throw ERangeError("Invalid blind direction");
    // The direction is added to the switch-off command, so each direction sends its own command. A
    // halt sends only the mask, while a move adds three zero bytes.
    const auto command = static_cast<std::uint8_t>(cmd::kSwitchBlindOff + direction);
    if (direction == kHalt)
        SendToModule(ChannelPacket(*this, TPriority::kpHigh, {command, Mask()}));
    else
        SendToModule(ChannelPacket(*this, TPriority::kpHigh, {command, Mask(), 0, 0, 0}));
}

QString BlindStateText(int state) {
    static const char* const kTexts[] = {"Halt", "Up", "Down"};
    // States outside the range give an empty string.
    return state >= TBlind::kHalt && state <= TBlind::kDown ? QString::fromLatin1(kTexts[state])
                                                            : QString();
}

TBlind* TBlinds::Blind(int index) const {
    return dynamic_cast<TBlind*>(Items(index));
}

TKXSHT::TKXSHT(TModuleType type, int blinds, std::span<const TBlindLayout> layouts)
    : TModule(type), blindCount_(blinds), layouts_(layouts) {}

std::unique_ptr<TChannels> TKXSHT::CreateChannels() {
    return std::make_unique<TBlinds>(this);
}

void TKXSHT::AddChannels() {
    // Each blind gets two mask bits: 0x03 for the first and 0x0C for the second.
    for (int i = 0; i < blindCount_; ++i)
        Channels().Create<TBlind>(static_cast<std::uint8_t>(0x03u << (2 * i)));
}

void TKXSHT::LoadDefaults() {
    TModule::LoadDefaults();
    for (int i = 0; i < blindCount_; ++i) BlindAt(*this, i).SetName(Numbered("Blind", i + 1));
}

void TKXSHT::HandleModuleType(const TPacket& packet) {
    // A reply too short for the word falls back to the type's default build.
    SetBuild(PacketWord(packet, 3).value_or(DefaultBuild(TypeId())));
}

// The first range holding the build decides. A range with no groups, or a build in no range, gives
// null, and the module then stores nothing.
const TBlindLayout* TKXSHT::LayoutOf(int build) const {
    for (const TBlindLayout& layout : layouts_) {
        if (build >= layout.firstBuild && build <= layout.lastBuild)
            return layout.groups > 0 ? &layout : nullptr;
    }
    return nullptr;
}

void TKXSHT::SerializeMemory(int build) {
    // The base image is written first. With no layout, nothing of the blinds is written.
    TModule::SerializeMemory(build);
    const TBlindLayout* layout = LayoutOf(build);
    if (layout == nullptr) return;
    TModuleMemory& memory = Memory();
    for (int i = 0; i < blindCount_; ++i) {
        const TBlind& blind = BlindAt(*this, i);
        const int block = i * layout->blockSize;
        WriteGroupedActions(blind.Actions(), block, layout->groups, layout->groupSize);
        for (int marker : layout->markers) {
            // Negative markers mean none. For KXSHT2 of later builds, blind 2's markers land at
            // 256+223 and 256+239.
            if (marker >= 0) memory.SetBytes(block + marker, kBlockMarker);
        }
        WriteName(memory, blind.Name(), block + layout->nameOffset, kNameWidth);
    }
}

void TKXSHT::DeserializeMemory(int build) {
    const TBlindLayout* layout = LayoutOf(build);
    for (int i = 0; i < blindCount_; ++i) {
        TBlind& blind = BlindAt(*this, i);
        // Actions are cleared even without a layout, so such builds leave blinds with no stored
        // actions but keep their names.
        blind.Actions().ClearSubjectActions();
        if (layout == nullptr) continue;
        const int block = i * layout->blockSize;
        ReadGroupedActions(blind.Actions(), block, layout->groups, layout->groupSize);
        blind.SetName(ReadName(Memory(), block + layout->nameOffset, kNameWidth));
    }
}

TKXSHT1::TKXSHT1() : TKXSHT(TModuleType::KXSHT1, 1, kKXSHT1Layouts) {}

TKXSHT2::TKXSHT2() : TKXSHT(TModuleType::KXSHT2, 2, kKXSHT2Layouts) {}

void TIrSensor::HandleIrStatus(std::uint8_t bits) {
    ChangeState(HasBits(bits, Mask()) ? kLongPressed : kReleased);
}

TIrSensor* TIrSensors::Sensor(int index) const {
    return dynamic_cast<TIrSensor*>(Items(index));
}

TKXRCV8::TKXRCV8() : TModule(TModuleType::KXRCV8) {}

std::unique_ptr<TChannels> TKXRCV8::CreateChannels() {
    return std::make_unique<TIrSensors>(this);
}

void TKXRCV8::AddChannels() {
    for (int i = 0; i < kSensorCount; ++i) {
        // Sensor i gets the mask bit 1<<i. Sensors are local, and their names are not stored in
        // the module.
        auto* sensor = Channels().Create<TIrSensor>(static_cast<std::uint8_t>(1u << i));
        sensor->SetLocal(true);
        sensor->SetNameStored(false);
    }
}

void TKXRCV8::LoadDefaults() {
    TModule::LoadDefaults();
    for (int i = 0; i < kSensorCount; ++i) {
        TIrSensor& sensor = SensorAt(*this, i);
        sensor.SetName(Numbered("IR Sensor", sensor.Index()));
    }
}

void TKXRCV8::HandlePacket(const TPacket& packet) {
    // Button status (00) needs nothing of its own: the inherited dispatch hands it to every key,
    // which reads it as any push button does.
    if (!packet.HasCommand() || packet.Address() != Address() ||
        packet.Command() != cmd::kIrModuleStatus) {
        // Packets from other addresses and other commands go to the module's own dispatch.
        TModule::HandlePacket(packet);
        return;
    }
    const std::optional<std::uint8_t> bits = PacketData(packet, 1);
    if (!bits) return;
    // Every sensor reads the same byte, and each sensor's own bit decides long-pressed or
    // released.
    for (int i = 0; i < Channels().Count(); ++i) SensorAt(*this, i).HandleIrStatus(*bits);
}

void TKXRCV8::HandleModuleType(const TPacket& packet) {
    // A reply without a serial must not turn the module into serial 0: it is found by it.
    if (const std::optional<int> serial = PacketWord(packet, 2)) SetSerial(*serial);
    if (const std::optional<int> build = PacketWord(packet, 5)) SetBuild(*build);
}

void TKXRCV8::HandleBootloaderInfo(const TPacket& packet) {
    // The build and processor id change only when present, and the base handler still runs
    // afterwards.
    if (const std::optional<int> build = PacketWord(packet, 2)) SetBuild(*build);
    if (const std::optional<int> id = PacketWord(packet, 4)) SetProcessorId(*id);
    TModule::HandleBootloaderInfo(packet);
}

}  // namespace kalmor

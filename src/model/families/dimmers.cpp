/*
 * Implements the dimmer outputs and the modules that carry them. A TDimmer takes its level from
 * status packets and sends levels as set-dim-value packets; a TVariableDimmer also checks the mask
 * in the report and keeps 14 presets, two delay codes and a flag. Each module makes its channel
 * list and channels, names them by default, and takes its build (and for KXAOU4 its serial) from
 * the module-type reply. SerializeMemory and DeserializeMemory map the channels to module memory:
 * for KXDIM1 through a table layout chosen by build, for KXLDM1 through one fixed layout, and for
 * KXAOU4 through four 256-byte blocks. Reading always clears the subject actions before the tables
 * are read.
 */
#include "model/families/dimmers.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "bus/command_names.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/families/family_helpers.h"
#include "model/helpers.h"
#include "model/table_codecs.h"

namespace kalmor {
namespace {

// The name takes bytes 240..255, so it ends exactly at the end of a 256-byte memory or block.
constexpr int kNameWidth = 16;
constexpr int kNameAt = 240;  // of the dimmer modules' 256 bytes, and of each KXAOU4 block
// Codes 0..6 live in a grouped table, code 7 ("Dim to ...") with its parameters in a code table.
constexpr int kGroupedCodes = 7;
constexpr int kParamCode = 7;

// Where a one-channel dimmer keeps its actions. The code pair table is as long as one group and
// holds half as many entries, each with its parameter bytes in the arrays behind it.
struct TDimmerTables {
    // Inclusive build range; the first entry whose range contains the build is used.
    int firstBuild;
    int lastBuild;
    int groupSize;    // 0: the build keeps no actions
    int codeStart;    // the code-7 pairs
    int firstStart;   // parameter 1 (percentage) of each pair
    int secondStart;  // parameter 2 (seconds) of each pair; -1: none
};

// Upper bound of the last, open-ended range.
constexpr int kLaterBuilds = std::numeric_limits<int>::max();

// Build 0..1859: seven groups of 28 fill bytes 0..195, the code-7 pairs take 196..223 (14 pairs)
// and the percentages 224..237. Build 2073 on: 7 * 26 = 182, pairs at 182..207, percentages from
// 208. Builds 1860..2072 have no tables.
constexpr std::array<TDimmerTables, 3> kKXDIM1Tables{{
    {0, 1859, 28, 196, 224, -1},
    {1860, 2072, 0, 0, 0, -1},
    {2073, kLaterBuilds, 26, 182, 208, -1},
}};

// Seven groups of 24 end at 167, the 12 code-7 pairs take 168..191, percentages 192..203 and
// seconds 204..215, all before the name at 240.
constexpr TDimmerTables kKXLDM1Tables{0, kLaterBuilds, 24, 168, 192, 204};

// Null both for a build in a range with groupSize 0 (for example 1900) and for a build in no
// range, such as a negative one.
const TDimmerTables* KXDIM1Tables(int build) {
    for (const TDimmerTables& tables : kKXDIM1Tables) {
        if (build >= tables.firstBuild && build <= tables.lastBuild)
            return tables.groupSize > 0 ? &tables : nullptr;
    }
    return nullptr;
}

// Writes codes 0..6 from byte 0, then the code-7 pair table; a second parameter array is passed
// only when secondStart is not -1.
void WriteDimmerTables(TModule& module, TChannelActions& actions, const TDimmerTables& t) {
    module.WriteGroupedActions(actions, 0, kGroupedCodes, t.groupSize);
    module.WriteCodeActions(actions, t.codeStart, t.secondStart >= 0, t.secondStart, t.firstStart,
                            kParamCode, t.groupSize);
}

// Only the code-7 pair table; callers read the grouped table first.
void ReadParamTable(TModule& module, TChannelActions& actions, const TDimmerTables& t) {
    module.ReadCodeActions(actions, t.codeStart, t.secondStart >= 0, t.secondStart, t.firstStart,
                           kParamCode, t.groupSize);
}

// KXAOU4: per channel block, a six-byte table of 37 entries, then its settings and name.
constexpr int kAOU4Block = 256;
// 37 entries of six bytes: 37 * 6 = 222. The presets take 222..235, then one unused byte, the
// flag, the two delays and the name at 240..255.
constexpr int kAOU4TableSize = 222;
constexpr int kAOU4PresetsAt = 222;
constexpr int kAOU4UnusedAt = 236;
constexpr int kAOU4Setting237At = 237;
constexpr int kAOU4StartDelayAt = 238;
constexpr int kAOU4SwitchOffDelayAt = 239;

// Seven filled presets, then seven slots of kEmptyPreset (255).
constexpr std::array<int, TVariableDimmer::kPresetCount> kDefaultPresets{
    25, 50, 75, 100, 75, 50, 25, 255, 255, 255, 255, 255, 255, 255};

// Accepts 0..255 inclusive; throws before anything is stored or sent.
void CheckByte(int value, const char* what) {
    if (value < 0 || value > 255) throw ERangeError(what);
}

// Throws ERangeError through ChannelAt when channel i is not a TDimmer.
TDimmer& DimmerAt(const TModule& module, int i) {
    return ChannelAt<TDimmer>(module.Channels(), i);
}

TVariableDimmer& VariableDimmerAt(const TModule& module, int i) {
    return ChannelAt<TVariableDimmer>(module.Channels(), i);
}

}  // namespace

// Each dimmer is both the subject of stored actions and an initiator.
TDimmer::TDimmer(TChannels* list, std::uint8_t mask)
    : TChannel(list, TChannelType::chDimmer, mask) {
    SetActionTypes({TActionType::atSubject, TActionType::atInitiator});
}

// A dimmer status packet stops here and never reaches TChannel's handling.
void TDimmer::HandlePacket(const TPacket& packet) {
    if (packet.HasCommand() && packet.Command() == cmd::kDimmerStatus) {
        HandleDimmerStatus(packet);
        return;
    }
    TChannel::HandlePacket(packet);
}

bool TDimmer::IsActive() const {
    // Any level other than 0 counts as active.
    return value_ != 0;
}

void TDimmer::HandleDimmerStatus(const TPacket& packet) {
    // A report too short to carry data byte 2 is ignored: the level stays and nothing is notified.
    if (const std::optional<std::uint8_t> value = PacketData(packet, 2)) TakeValue(*value);
}

void TDimmer::TakeValue(std::uint8_t value) {
    // Notifies on every report, even when the level is unchanged.
    value_ = value;
    NotifyChange();
}

void TDimmer::SetDimValue(int value) {
    // The plain dimmer pads with 0xFF.
    SendDimValue(value, 0xFF);
}

void TDimmer::SendDimValue(int value, std::uint8_t filler) {
    // Checked first, so an out-of-range value sends no packet.
    CheckByte(value, "Dim value out of range");
    SendToModule(ChannelPacket(
        *this, TPriority::kpHigh,
        {cmd::kSetDimValue, Mask(), static_cast<std::uint8_t>(value), filler, filler}));
}

int TVariableDimmer::Presets(int slot) const {
    // Only 0..13 index the array.
    if (slot < 0 || slot >= kPresetCount) throw ERangeError("Preset index out of range");
    return presets_[static_cast<size_t>(slot)];
}

void TVariableDimmer::SetPresets(int slot, int value) {
    if (slot < 0 || slot >= kPresetCount) throw ERangeError("Preset index out of range");
    // Unlike SetFilledPresets, 255 (empty) is accepted here.
    CheckByte(value, "Preset out of range");
    presets_[static_cast<size_t>(slot)] = value;
}

std::vector<int> TVariableDimmer::FilledPresets() const {
    // Stops at the first empty slot; with the defaults this gives 25, 50, 75, 100, 75, 50, 25, and
    // an empty slot 0 gives an empty vector.
    const auto end = std::find(presets_.begin(), presets_.end(), kEmptyPreset);
    return std::vector<int>(presets_.begin(), end);
}

void TVariableDimmer::SetFilledPresets(const std::vector<int>& values) {
    // Every check runs before the array is touched, so a throw leaves the presets unchanged.
    if (values.size() > presets_.size()) throw ERangeError("Too many presets");
    for (int value : values) {
        if (value < 0 || value >= kEmptyPreset) throw ERangeError("Preset out of range");
    }
    // For {30, 60}: slots 0 and 1 get 30 and 60, the other twelve 255.
    presets_.fill(kEmptyPreset);
    std::copy(values.begin(), values.end(), presets_.begin());
}

void TVariableDimmer::SetStartDelay(int code) {
    CheckByte(code, "Start delay out of range");
    // Stored as the raw code; no unit conversion happens here.
    startDelay_ = code;
}

void TVariableDimmer::SetSwitchOffDelay(int code) {
    CheckByte(code, "Switch-off delay out of range");
    switchOffDelay_ = code;
}

void TVariableDimmer::LoadPresetDefaults() {
    presets_ = kDefaultPresets;
}

QVariantMap TVariableDimmer::Settings() const {
    // All 14 slots in order, empty ones included.
    QVariantList presets;
    for (int preset : presets_) presets.append(preset);
    return {{"presets", presets},
            {"startDelay", startDelay_},
            {"switchOffDelay", switchOffDelay_},
            {"setting237", setting237_}};
}

void TVariableDimmer::HandlePacket(const TPacket& packet) {
    // Other packets go to TDimmer::HandlePacket, whose dimmer-status branch calls the virtual
    // HandleDimmerStatus and so reaches the override below as well.
    if (packet.HasCommand() && packet.Command() == cmd::kVariableDimmerStatus) {
        HandleDimmerStatus(packet);
        return;
    }
    TDimmer::HandlePacket(packet);
}

void TVariableDimmer::HandleDimmerStatus(const TPacket& packet) {
    const std::optional<std::uint8_t> mask = PacketData(packet, 1);
    const std::optional<std::uint8_t> value = PacketData(packet, 3);
    // Each output has its own mask bit, so a report for another output of the module is dropped; a
    // report lacking byte 1 or 3 is dropped too.
    if (mask && *mask == Mask() && value) TakeValue(*value);
}

void TVariableDimmer::SetDimValue(int value) {
    // Same packet as the plain dimmer with 00 00 as filler.
    SendDimValue(value, 0x00);
}

QString DimValueText(int value) {
    // 40 gives "40%"; the value is not range-checked.
    return QStringLiteral("%1%").arg(value);
}

TDimmer* TDimmers::Dimmer(int index) const {
    // The dynamic cast gives null when the channel is not a TDimmer.
    return dynamic_cast<TDimmer*>(Items(index));
}

TVariableDimmer* TVariableDimmers::VariableDimmer(int index) const {
    return dynamic_cast<TVariableDimmer*>(Items(index));
}

// KXDIM1 and KXUNV1.

TKXDIM1::TKXDIM1(TModuleType type) : TModule(type) {}

std::unique_ptr<TChannels> TKXDIM1::CreateChannels() {
    // The list must be a TDimmers, since Channels() in the header casts to it without a check.
    return std::make_unique<TDimmers>(this);
}

void TKXDIM1::AddChannels() {
    // One output with mask 0x01.
    Channels().Create<TDimmer>(std::uint8_t{0x01});
}

void TKXDIM1::LoadDefaults() {
    // The base defaults run first; the name is set afterwards so it is not overwritten.
    TModule::LoadDefaults();
    TDimmer& dimmer = DimmerAt(*this, 0);
    dimmer.SetName(Numbered("Dimmer", dimmer.Index()));
}

void TKXDIM1::HandleModuleType(const TPacket& packet) {
    // High byte first: bytes 0x08 and 0x19 give build 2073. A shorter reply leaves the build as it
    // was.
    if (const std::optional<int> build = PacketWord(packet, 5)) SetBuild(*build);
}

bool TKXDIM1::StoresActions() const {
    // False for builds 1860..2072 and for builds in no range.
    return KXDIM1Tables(Build()) != nullptr;
}

void TKXDIM1::SerializeMemory(int build) {
    TModule::SerializeMemory(build);
    TDimmer& dimmer = DimmerAt(*this, 0);
    // The name is written for every build; the action tables only when the build has a layout.
    WriteName(Memory(), dimmer.Name(), kNameAt, kNameWidth);
    if (const TDimmerTables* tables = KXDIM1Tables(build))
        WriteDimmerTables(*this, dimmer.Actions(), *tables);
}

void TKXDIM1::DeserializeMemory(int build) {
    TDimmer& dimmer = DimmerAt(*this, 0);
    // Cleared first, so a build with no tables leaves no earlier actions behind.
    dimmer.Actions().ClearSubjectActions();
    dimmer.SetName(ReadName(Memory(), kNameAt, kNameWidth));
    const TDimmerTables* tables = KXDIM1Tables(build);
    if (tables == nullptr) return;
    // The grouped table comes before the code-7 table, which reads against the actions it
    // produced.
    ReadGroupedActions(dimmer.Actions(), 0, kGroupedCodes, tables->groupSize);
    ReadParamTable(*this, dimmer.Actions(), *tables);
}

void TKXDIM1::WriteGroupedActions(TChannelActions& actions, int start, int groups, int groupSize) {
    // The same grouped-table writer for this module's memory.
    WriteGroupedTable(*this, actions, start, groups, groupSize, 1);
}

// KXLDM1.

TKXLDM1::TKXLDM1() : TModule(TModuleType::KXLDM1) {}

std::unique_ptr<TChannels> TKXLDM1::CreateChannels() {
    return std::make_unique<TDimmers>(this);
}

void TKXLDM1::AddChannels() {
    Channels().Create<TDimmer>(std::uint8_t{0x01});
}

void TKXLDM1::LoadDefaults() {
    TModule::LoadDefaults();
    TDimmer& dimmer = DimmerAt(*this, 0);
    dimmer.SetName(Numbered("LED Dimmer", dimmer.Index()));
}

void TKXLDM1::HandleModuleType(const TPacket& packet) {
    // The build closes the reply, however long it is; the command byte is never part of it.
    if (packet.DataSize() < 3) return;
    // A reply with 7 data bytes takes the build from bytes 5 and 6.
    if (const std::optional<int> build = PacketWord(packet, packet.DataSize() - 2))
        SetBuild(*build);
}

void TKXLDM1::SerializeMemory(int build) {
    TModule::SerializeMemory(build);
    TDimmer& dimmer = DimmerAt(*this, 0);
    WriteName(Memory(), dimmer.Name(), kNameAt, kNameWidth);
    // The same layout for every build, so the build argument only reaches the base class.
    WriteDimmerTables(*this, dimmer.Actions(), kKXLDM1Tables);
}

// The build is not used: KXLDM1 has one layout.
void TKXLDM1::DeserializeMemory(int) {
    TDimmer& dimmer = DimmerAt(*this, 0);
    dimmer.SetName(ReadName(Memory(), kNameAt, kNameWidth));
    dimmer.Actions().ClearSubjectActions();
    // The code-7 pairs directly follow the seven groups, so an eighth group reads them as
    // actions of code 7; the code table then finds those actions and gives them their parameters.
    ReadGroupedActions(dimmer.Actions(), 0, kGroupedCodes + 1, kKXLDM1Tables.groupSize);
    ReadParamTable(*this, dimmer.Actions(), kKXLDM1Tables);
}

void TKXLDM1::WriteGroupedActions(TChannelActions& actions, int start, int groups, int groupSize) {
    WriteGroupedTable(*this, actions, start, groups, groupSize, 1);
}

// KXAOU4.

TKXAOU4::TKXAOU4() : TModule(TModuleType::KXAOU4) {}

std::unique_ptr<TChannels> TKXAOU4::CreateChannels() {
    return std::make_unique<TVariableDimmers>(this);
}

void TKXAOU4::AddChannels() {
    // Masks 0x01, 0x02, 0x04 and 0x08, one bit per channel.
    for (int i = 0; i < kChannelCount; ++i)
        Channels().Create<TVariableDimmer>(static_cast<std::uint8_t>(1u << i));
}

void TKXAOU4::LoadDefaults() {
    TModule::LoadDefaults();
    // Every channel gets its name, the flag off, both delay codes 0 and the factory presets.
    for (int i = 0; i < kChannelCount; ++i) {
        TVariableDimmer& dimmer = VariableDimmerAt(*this, i);
        dimmer.SetName(Numbered("Dimmer", dimmer.Index()));
        dimmer.SetSetting237(false);
        dimmer.SetStartDelay(0);
        dimmer.SetSwitchOffDelay(0);
        dimmer.LoadPresetDefaults();
    }
}

void TKXAOU4::HandleModuleType(const TPacket& packet) {
    // A reply without a serial must not turn the module into serial 0: it is found by it.
    if (const std::optional<int> serial = PacketWord(packet, 2)) SetSerial(*serial);
    // Read apart from the serial, so a reply with a serial but no build still sets the serial.
    if (const std::optional<int> build = PacketWord(packet, 5)) SetBuild(*build);
}

void TKXAOU4::SerializeMemory(int build) {
    TModule::SerializeMemory(build);
    TModuleMemory& memory = Memory();
    for (int i = 0; i < kChannelCount; ++i) {
        TVariableDimmer& dimmer = VariableDimmerAt(*this, i);
        // Channel 2 starts at 512: presets at 734..747, the name at 752..767.
        const int b = i * kAOU4Block;
        // The table stops where the presets begin: 37 entries, never more.
        WriteActionTable(dimmer.Actions(), b, kAOU4TableSize);
        for (int k = 0; k < TVariableDimmer::kPresetCount; ++k)
            memory.SetBytes(b + kAOU4PresetsAt + k, static_cast<std::uint8_t>(dimmer.Presets(k)));
        // Byte 236 of the block is always written as erased memory.
        memory.SetBytes(b + kAOU4UnusedAt, TModuleMemory::kErased);
        // Written as 1 or 0; reading treats any nonzero byte as set.
        memory.SetBytes(b + kAOU4Setting237At, dimmer.Setting237() ? 1 : 0);
        memory.SetBytes(b + kAOU4StartDelayAt, static_cast<std::uint8_t>(dimmer.StartDelay()));
        memory.SetBytes(b + kAOU4SwitchOffDelayAt,
                        static_cast<std::uint8_t>(dimmer.SwitchOffDelay()));
        WriteName(memory, dimmer.Name(), b + kNameAt, kNameWidth);
    }
}

void TKXAOU4::DeserializeMemory(int) {
    const TModuleMemory& memory = Memory();
    for (int i = 0; i < kChannelCount; ++i) {
        TVariableDimmer& dimmer = VariableDimmerAt(*this, i);
        const int b = i * kAOU4Block;
        // Cleared before the table is read, so actions from an earlier read do not stay.
        dimmer.Actions().ClearSubjectActions();
        ReadActionTable(dimmer.Actions(), b, kAOU4TableSize);
        for (int k = 0; k < TVariableDimmer::kPresetCount; ++k)
            dimmer.SetPresets(k, memory.Bytes(b + kAOU4PresetsAt + k));
        dimmer.SetSetting237(memory.Bytes(b + kAOU4Setting237At) != 0);
        // Any byte is a valid code, so these setters cannot throw here.
        dimmer.SetStartDelay(memory.Bytes(b + kAOU4StartDelayAt));
        dimmer.SetSwitchOffDelay(memory.Bytes(b + kAOU4SwitchOffDelayAt));
        dimmer.SetName(ReadName(memory, b + kNameAt, kNameWidth));
    }
}

}  // namespace kalmor

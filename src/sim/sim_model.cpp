/*
 * Holds the table of module types the simulator can play and builds from it, once, one TSimModel
 * per type, indexed by the type's ordinal. Each row gives the family, the module-type reply layout
 * and up to two runs of channels. Expand turns those runs into a channel list with one bit mask
 * per channel. FindSimModel returns the built model or null, SimPlayableTypes lists the types that
 * have one, and SensorSettingAddress looks up a thermostat memory address in a second table.
 */
#include "sim/sim_model.h"

#include <array>
#include <memory>
#include <utility>

namespace kalmor {
namespace {

using F = TSimFamily;
using K = TSimChannelKind;
using T = TModuleType;

// A run of channels of one kind: mask of channel i = firstMask << (shift * i).
struct ChannelRun {
    K kind;
    // Channels in the run; 0 makes the run add nothing.
    int count;
    std::uint8_t firstMask;
    // Bits the mask moves per channel: 1 gives one bit per channel, 2 gives the blinds their two
    // bits each.
    int shift;
};

struct ModelRow {
    T type;
    F family;
    TSimReplyLayout reply;
    std::array<ChannelRun, 2> runs;  // a run with count 0 is unused
};

// Fills a row's second run when the model has only one kind of channel.
constexpr ChannelRun kNone{K::ckButton, 0, 0, 0};

// Reply layouts: each covers every byte the tool's family reads (a build in bytes 5 and 6 needs
// seven data bytes, the first-generation relay module puts it behind one byte per relay).
constexpr TSimReplyLayout kBuildAt5{7, -1, 5, -1};
// Seven data bytes, with the serial in bytes 2 and 3 and the build in bytes 5 and 6.
constexpr TSimReplyLayout kSerialBuildAt5{7, 2, 5, -1};
constexpr TSimReplyLayout kBuildAt3{5, -1, 3, -1};

// The array's size must match the rows listed; extra slots would be value-initialized rows that
// BuildModels would install as well.
constexpr std::array<ModelRow, 20> kModels{{
    {T::KXBTN8, F::sfButtons, kBuildAt5, {{{K::ckButton, 8, 0x01, 1}, kNone}}},
    {T::KXREL1, F::sfRelays, kBuildAt3, {{{K::ckRelay, 1, 0x01, 1}, {K::ckButton, 1, 0x10, 1}}}},
    {T::KXSHT1, F::sfBlinds, kBuildAt3, {{{K::ckBlind, 1, 0x03, 2}, kNone}}},
    {T::KXCON6, F::sfButtons, kBuildAt5, {{{K::ckButton, 6, 0x01, 1}, kNone}}},
    {T::KXDIM1, F::sfDimmer, kBuildAt5, {{{K::ckDimmer, 1, 0x01, 1}, kNone}}},
    {T::KXREL4,
     F::sfRelays,
     {8, -1, 6, -1},
     {{{K::ckRelay, 4, 0x01, 1}, {K::ckButton, 4, 0x10, 1}}}},
    {T::KXSHT2, F::sfBlinds, kBuildAt3, {{{K::ckBlind, 2, 0x03, 2}, kNone}}},
    {T::KXRCV8, F::sfInfrared, kSerialBuildAt5, {{{K::ckButton, 8, 0x01, 1}, kNone}}},
    {T::KXTPN4, F::sfTimerPanel, kBuildAt5, {{{K::ckButton, 8, 0x01, 1}, kNone}}},
    {T::KXTMP1,
     F::sfTempSensor,
     {5, -1, 3, 2},
     {{{K::ckSensor, 1, 0x01, 1}, {K::ckButton, 7, 0x01, 1}}}},
    {T::KXCLM1,
     F::sfTempController,
     {4, -1, 2, -1},
     {{{K::ckController, 1, 0x01, 1}, {K::ckButton, 2, 0x10, 1}}}},
    // The LED dimmer takes its build from the last two bytes, wherever they are.
    {T::KXLDM1, F::sfDimmer, kBuildAt5, {{{K::ckDimmer, 1, 0x01, 1}, kNone}}},
    {T::KXVRL4, F::sfRelaysV2, kSerialBuildAt5, {{{K::ckRelay, 5, 0x01, 1}, kNone}}},
    {T::KXPRL4, F::sfRelaysV2, kSerialBuildAt5, {{{K::ckRelay, 5, 0x01, 1}, kNone}}},
    {T::KXAOU4, F::sfAnalogOut, kSerialBuildAt5, {{{K::ckDimmer, 4, 0x01, 1}, kNone}}},
    {T::KXUNV1, F::sfDimmer, kBuildAt5, {{{K::ckDimmer, 1, 0x01, 1}, kNone}}},
    {T::KXBPI8, F::sfButtonsV2, kSerialBuildAt5, {{{K::ckButton, 8, 0x01, 1}, kNone}}},
    {T::KXBPA6, F::sfButtonsV2, kSerialBuildAt5, {{{K::ckButton, 6, 0x01, 1}, kNone}}},
    {T::KXBPA2, F::sfButtonsV2, kSerialBuildAt5, {{{K::ckButton, 6, 0x01, 1}, kNone}}},
    {T::KXBPC6, F::sfButtonsV2, kSerialBuildAt5, {{{K::ckButton, 6, 0x01, 1}, kNone}}},
}};

// Lists the first run's channels before the second's. For the four-relay row this gives relay
// masks 0x01, 0x02, 0x04, 0x08 and then button masks 0x10, 0x20, 0x40, 0x80; for the two-blind row
// it gives 0x03 and 0x0C.
std::vector<TSimChannel> Expand(const std::array<ChannelRun, 2>& runs) {
    std::vector<TSimChannel> channels;
    for (const ChannelRun& run : runs) {
        for (int i = 0; i < run.count; ++i)
            channels.push_back(
                {run.kind, static_cast<std::uint8_t>(run.firstMask << (run.shift * i))});
    }
    return channels;
}

std::array<std::unique_ptr<TSimModel>, kModuleTypeCount> BuildModels() {
    // Slots of types without a row stay null, which is how FindSimModel reports a type it cannot
    // play.
    std::array<std::unique_ptr<TSimModel>, kModuleTypeCount> models;
    for (const ModelRow& row : kModels) {
        models[static_cast<size_t>(Ordinal(row.type))] = std::make_unique<TSimModel>(
            TSimModel{row.type, row.family, row.reply, Expand(row.runs)});
    }
    return models;
}

// Set-temperature kinds and the thermostat memory byte each one lands in.
constexpr std::array<std::pair<int, int>, 17> kSensorKinds{{
    {0, 226},
    {1, 227},
    {2, 228},
    {3, 229},
    {4, 230},
    {5, 231},
    {6, 232},
    {7, 233},
    {8, 234},
    {9, 235},
    {10, 236},
    {11, 218},
    {15, 222},
    {16, 223},
    {17, 219},
    {18, 220},
    {21, 216},
}};

}  // namespace

const TSimModel* FindSimModel(TModuleType type) {
    // Built on the first call only; later calls reuse the same array.
    static const auto models = BuildModels();
    const int ordinal = Ordinal(type);
    if (ordinal < 0 || ordinal >= kModuleTypeCount) return nullptr;
    return models[static_cast<size_t>(ordinal)].get();
}

std::vector<TModuleType> SimPlayableTypes() {
    std::vector<TModuleType> types;
    for (int i = 0; i < kModuleTypeCount; ++i) {
        const auto type = static_cast<TModuleType>(i);
        if (FindSimModel(type)) types.push_back(type);
    }
    return types;
}

int SensorSettingAddress(int kind) {
    for (const auto& [k, address] : kSensorKinds) {
        if (k == kind) return address;
    }
    // A linear search of the seventeen entries: kind 11 gives 218, and kind 12 is absent and gives
    // -1.
    return -1;
}

}  // namespace kalmor

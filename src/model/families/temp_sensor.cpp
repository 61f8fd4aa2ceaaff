/*
 * Maps the thermostat module's memory image and bus traffic onto one thermostat channel and its
 * output buttons. TSensor keeps every thermostat setting, updates itself from status and
 * temperature reports, and sends settings back as low-priority command packets. TKXTMP1 builds the
 * channel list with the thermostat at index 0 and the outputs after it, reads the build and zone
 * from the module-type reply, and copies the settings to and from fixed memory addresses. The kind
 * and address tables pair each setting with its getter or setter, and their row order is the order
 * in which settings are sent or written.
 */
#include "model/families/temp_sensor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "bus/command_names.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/families/family_helpers.h"
#include "model/families/temperature_byte.h"
#include "model/helpers.h"
#include "model/packet_data.h"

namespace kalmor {
namespace {

using Getter = double (TSensor::*)() const;
using Setter = void (TSensor::*)(double);

// The set-temperature kinds and the setting each one sends, in the order they are sent; kind 21
// (the minimum switching time) follows them.
struct TKindRow {
    // Sent as the second data byte of a kSetTemp packet.
    int kind;
    Getter value;
};
// A kind that has no row here and is not kSetMinSwitchingTime gets no byte from SettingByte.
constexpr std::array<TKindRow, 16> kTemperatureKinds{{
    {kSetTargetTemperature, &TSensor::TargetTemperature},
    {1, &TSensor::HeatComfort},
    {2, &TSensor::HeatDay},
    {3, &TSensor::HeatNight},
    {4, &TSensor::HeatSafe},
    {5, &TSensor::BoostDifference},
    {6, &TSensor::Hysteresis},
    {7, &TSensor::CoolComfort},
    {8, &TSensor::CoolDay},
    {9, &TSensor::CoolNight},
    {10, &TSensor::CoolSafe},
    {11, &TSensor::Calibration},
    {15, &TSensor::LowAlarm},
    {16, &TSensor::HighAlarm},
    {17, &TSensor::ExtraTemp1},
    {18, &TSensor::ExtraTemp2},
}};

// Memory bytes that hold one temperature each, with the setting's name for scripts.
struct TTemperatureByte {
    int address;
    Getter get;
    Setter set;
    const char* key;
};
// The temperatures sit at 218..236. The gaps at 221, 224 and 225 hold the zone, status data 2 and
// the status byte.
constexpr std::array<TTemperatureByte, 16> kTemperatureBytes{{
    {218, &TSensor::Calibration, &TSensor::SetCalibration, "calibration"},
    {219, &TSensor::ExtraTemp1, &TSensor::SetExtraTemp1, "extraTemp1"},
    {220, &TSensor::ExtraTemp2, &TSensor::SetExtraTemp2, "extraTemp2"},
    {222, &TSensor::LowAlarm, &TSensor::SetLowAlarm, "lowAlarm"},
    {223, &TSensor::HighAlarm, &TSensor::SetHighAlarm, "highAlarm"},
    {226, &TSensor::TargetTemperature, &TSensor::SetTargetTemperature, "targetTemperature"},
    {227, &TSensor::HeatComfort, &TSensor::SetHeatComfort, "heatComfort"},
    {228, &TSensor::HeatDay, &TSensor::SetHeatDay, "heatDay"},
    {229, &TSensor::HeatNight, &TSensor::SetHeatNight, "heatNight"},
    {230, &TSensor::HeatSafe, &TSensor::SetHeatSafe, "heatSafe"},
    {231, &TSensor::BoostDifference, &TSensor::SetBoostDifference, "boostDifference"},
    {232, &TSensor::Hysteresis, &TSensor::SetHysteresis, "hysteresis"},
    {233, &TSensor::CoolComfort, &TSensor::SetCoolComfort, "coolComfort"},
    {234, &TSensor::CoolDay, &TSensor::SetCoolDay, "coolDay"},
    {235, &TSensor::CoolNight, &TSensor::SetCoolNight, "coolNight"},
    {236, &TSensor::CoolSafe, &TSensor::SetCoolSafe, "coolSafe"},
}};

constexpr int kMinSwitchingTimeAt = 216;
constexpr int kSetting217At = 217;
constexpr int kZoneAt = 221;
constexpr int kStatusData2At = 224;
constexpr int kStatusByteAt = 225;
// The sleep time takes two bytes, high byte at 237 and low byte at 238.
constexpr int kSleepTimeAt = 237;
constexpr int kAutoSendAt = 239;
// The name fills bytes 240..255.
constexpr int kNameAt = 240;
constexpr int kNameWidth = 16;

// Status byte bits.
constexpr std::uint8_t kLockedBit = 0x01;
// Bits 1..2 of the status byte. The pattern 0x06 has no entry in kStatusBitValues, so it is kept
// as an unnamed pattern.
constexpr std::uint8_t kStatusBitsMask = 0x06;
constexpr std::uint8_t kAutoSendBit = 0x08;
constexpr std::uint8_t kModeMask = 0x70;
constexpr std::uint8_t kCoolingBit = 0x80;
// StatusBits 0..2 and Mode 0..3 as their bits.
constexpr std::array<std::uint8_t, 3> kStatusBitValues{0x00, 0x02, 0x04};
// The mode mask allows eight patterns but only four are named. A pattern such as 0x30 gives
// IndexOf -1 and is kept raw.
constexpr std::array<std::uint8_t, 4> kModeBitValues{0x00, 0x10, 0x20, 0x40};
// The mode commands of Mode 0..3.
constexpr std::array<std::uint8_t, 4> kModeCommands{cmd::kSafeMode, cmd::kNightMode, cmd::kDayMode,
                                                    cmd::kComfortMode};

// Output bits of the status report.
constexpr std::uint8_t kHeaterBit = 0x01;
constexpr std::uint8_t kBoostBit = 0x02;
constexpr std::uint8_t kCoolerBit = 0x08;

// Settings reports of the thermostat; the program only passes them on as a change.
constexpr std::uint8_t kSensorSettings03 = 0xC6;
constexpr std::uint8_t kSensorSettings01 = 0xE8;
constexpr std::uint8_t kSensorSettings02 = 0xE9;

// The module's command argument that fills the second data byte of the flag commands.
constexpr std::uint8_t kNoArgument = 0xFF;

// Output i gets the name at index i, channel mask 1 << i and channel index i + 1.
constexpr std::array<const char*, 7> kOutputNames{
    "Heater",    "Boost heater", "Central heating (day mode)", "Cooler", "Pump",
    "Alarm low", "Alarm high"};

// Action tables by build: 8 groups of 26 bytes before kTenGroupBuild, 10 of 20 from it on.
struct TGroupGeometry {
    int groups;
    int groupSize;
};
// The action groups start at address 0. Before kTenGroupBuild they fill 8 × 26 = 208 bytes, and
// from it on they fill 10 × 20 = 200 bytes, so both end below the first setting at 216.
TGroupGeometry GroupGeometry(int build) {
    return build < TKXTMP1::kTenGroupBuild ? TGroupGeometry{8, 26} : TGroupGeometry{10, 20};
}

// Saturates rather than wraps, so 300 gives 255 and -5 gives 0.
std::uint8_t ClampByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// The index of value in a table of bit values; -1 when it names none.
template <size_t N>
int IndexOf(const std::array<std::uint8_t, N>& table, std::uint8_t value) {
    // The table values are distinct, so the first match is the only one.
    const auto it = std::find(table.begin(), table.end(), value);
    return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

}  // namespace

// Any mode outside 0..3 gives an empty string.
QString SensorModeText(int mode) {
    static const char* const kTexts[] = {"Safe", "Night", "Day", "Comfort"};
    return mode >= 0 && mode <= 3 ? QString::fromLatin1(kTexts[mode]) : QString();
}

TSensor::TSensor(TChannels* list, std::uint8_t mask)
    : TChannel(list, TChannelType::chSensor, mask) {
    SetActionTypes({TActionType::atSubject});
}

// Dropping the kept raw pattern lets StatusByte write the named value again.
void TSensor::SetStatusBits(int bits) {
    if (bits < 0 || bits >= static_cast<int>(kStatusBitValues.size()))
        throw ERangeError("Status bits out of range");
    statusBits_ = bits;
    unnamedStatusBits_.reset();
}

void TSensor::StoreMode(int mode) {
    if (mode < 0 || mode >= static_cast<int>(kModeBitValues.size()))
        throw ERangeError("Temperature mode out of range");
    mode_ = mode;
    unnamedModeBits_.reset();
}

// A kept raw pattern takes priority over the named field. The auto-send bit comes from the
// interval, not from a stored flag. Example: status bits 1, mode 2, locked and cooling give 0x02 |
// 0x20 | 0x01 | 0x80 = 0xA3.
std::uint8_t TSensor::StatusByte() const {
    std::uint8_t status =
        unnamedStatusBits_.value_or(kStatusBitValues[static_cast<size_t>(statusBits_)]) |
        unnamedModeBits_.value_or(kModeBitValues[static_cast<size_t>(mode_)]);
    if (locked_) status |= kLockedBit;
    if (ClampByte(autoSendInterval_) != 0) status |= kAutoSendBit;
    if (cooling_) status |= kCoolingBit;
    return status;
}

// Bit 3 (auto-send) is not read, because the interval is held on its own. Example: 0x36 has bits
// 0x06 and mode bits 0x30, both unnamed, so both are kept raw. The named status bits and mode then
// keep their earlier values, and locked and cooling become false.
void TSensor::ApplyStatusByte(std::uint8_t status) {
    locked_ = (status & kLockedBit) != 0;
    const auto statusBits = static_cast<std::uint8_t>(status & kStatusBitsMask);
    const int bits = IndexOf(kStatusBitValues, statusBits);
    if (bits >= 0) {
        SetStatusBits(bits);
    } else {
        unnamedStatusBits_ = statusBits;
    }
    const auto modeBits = static_cast<std::uint8_t>(status & kModeMask);
    const int mode = IndexOf(kModeBitValues, modeBits);
    if (mode >= 0) {
        StoreMode(mode);
    } else {
        unnamedModeBits_ = modeBits;
    }
    cooling_ = (status & kCoolingBit) != 0;
}

// The report's data bytes 1..5 carry status, status data 2, outputs, temperature and target. A
// change is announced even when the report carries none of them.
void TSensor::HandlePacket(const TPacket& packet) {
    if (!packet.HasCommand()) return;
    switch (packet.Command()) {
        case cmd::kTempSensorStatus: {
            // Fields a short report does not carry keep their values.
            if (const auto status = PacketData(packet, 1)) ApplyStatusByte(*status);
            if (const auto data2 = PacketData(packet, 2)) statusData2_ = *data2;
            if (const auto outputs = PacketData(packet, 3)) {
                heaterOn_ = (*outputs & kHeaterBit) != 0;
                boostOn_ = (*outputs & kBoostBit) != 0;
                // Bit 0x04 of the outputs byte is not read.
                coolerOn_ = (*outputs & kCoolerBit) != 0;
            }
            if (const auto temperature = PacketData(packet, 4))
                temperature_ = TemperatureFromByte(*temperature);
            if (const auto target = PacketData(packet, 5))
                targetTemperature_ = TemperatureFromByte(*target);
            NotifyChange();
            break;
        }
        case cmd::kSensorTemperature:
            if (const auto temperature = PacketData(packet, 1))
                temperature_ = TemperatureFromByte(*temperature);
            NotifyChange();
            break;
        // These reports change no field; the change notice lets listeners read the settings again.
        case kSensorSettings03:
        case kSensorSettings01:
        case kSensorSettings02:
            NotifyChange();
            break;
        default:
            // Any other command goes to the base channel handling.
            TChannel::HandlePacket(packet);
            break;
    }
}

// Setting the action types and the numbered name again makes them hold whatever the base reset
// did. The sensor defaults come last.
void TSensor::ResetChannel() {
    TChannel::ResetChannel();
    SetActionTypes({TActionType::atSubject});
    SetName(Numbered("Temp sensor", Index()));
    LoadSensorDefaults();
}

// Both kept raw patterns are cleared, so the named status bits and mode (safe) decide the status
// byte.
void TSensor::LoadSensorDefaults() {
    temperature_ = 0.0;
    heaterOn_ = coolerOn_ = boostOn_ = false;
    minSwitchingTime_ = 1;
    calibration_ = -2.5;
    zone_ = 0;
    lowAlarm_ = 3.0;
    highAlarm_ = 30.0;
    locked_ = false;
    statusBits_ = 0;
    mode_ = kSensorModeSafe;
    unnamedStatusBits_.reset();
    unnamedModeBits_.reset();
    cooling_ = false;
    hysteresis_ = 0.5;
    sleepTime_ = 60;
    autoSendInterval_ = 0;
    extraTemp1_ = 16.0;
    extraTemp2_ = 30.0;
    boostDifference_ = 3.0;
    targetTemperature_ = 5.0;
    statusData2_ = 0;
    setting217_ = 255;
    heatSafe_ = 5.0;
    heatNight_ = 15.0;
    heatDay_ = 20.0;
    heatComfort_ = 22.0;
    coolSafe_ = 36.0;
    coolNight_ = 26.0;
    coolDay_ = 23.0;
    coolComfort_ = 21.0;
}

std::optional<std::uint8_t> TSensor::SettingByte(int kind) const {
    // The stored minutes are sent doubled and saturated. For example, 1 sends 2, and anything from
    // 128 up sends 255.
    if (kind == kSetMinSwitchingTime) return ClampByte(2 * std::clamp(minSwitchingTime_, 0, 255));
    for (const TKindRow& row : kTemperatureKinds) {
        if (row.kind == kind) return TemperatureToByte((this->*row.value)());
    }
    return std::nullopt;
}

// Sends twenty packets: sixteen temperatures in table order, then the minimum switching time,
// heating or cooling, lock and zone. The mode is not sent. SettingByte always has a value for
// kSetMinSwitchingTime, so the dereference holds.
void TSensor::SendSettings() {
    for (const TKindRow& row : kTemperatureKinds)
        SendToModule(ChannelPacket(*this, TPriority::kpLow,
                                   {cmd::kSetTemp, static_cast<std::uint8_t>(row.kind),
                                    TemperatureToByte((this->*row.value)())}));
    SendToModule(
        ChannelPacket(*this, TPriority::kpLow,
                      {cmd::kSetTemp, kSetMinSwitchingTime, *SettingByte(kSetMinSwitchingTime)}));
    SetHeatCool();
    SetLock(locked_);
    SetZone();
}

// A running boost heater alone does not count as active.
bool TSensor::IsActive() const {
    return heaterOn_ || coolerOn_;
}

// Reports the named status bits and mode, not any kept raw pattern. The byte fields are widened to
// int so scripts see numbers.
QVariantMap TSensor::Settings() const {
    QVariantMap settings{{"minSwitchingTime", minSwitchingTime_},
                         {"zone", zone_},
                         {"locked", locked_},
                         {"statusBits", statusBits_},
                         {"mode", mode_},
                         {"cooling", cooling_},
                         {"sleepTime", sleepTime_},
                         {"autoSendInterval", autoSendInterval_},
                         {"statusData2", int{statusData2_}},
                         {"setting217", int{setting217_}}};
    for (const TTemperatureByte& field : kTemperatureBytes)
        settings.insert(QString::fromLatin1(field.key), (this->*field.get)());
    return settings;
}

void TSensor::SetTemperature(int kind, double value) {
    std::uint8_t byte = TemperatureToByte(value);
    if (kind == kSetMinSwitchingTime)
        byte =
            std::isnan(value) ? 0 : ClampByte(static_cast<int>(std::clamp(value, 0.0, 255.0) * 2));
    SendToModule(ChannelPacket(*this, TPriority::kpLow, {cmd::kSetTemp, ClampByte(kind), byte}));
}

void TSensor::SetHeatCool() {
    const std::uint8_t command = cooling_ ? cmd::kCoolingMode : cmd::kHeatingMode;
    // kNoArgument fills the second data byte.
    SendToModule(ChannelPacket(*this, TPriority::kpLow, {command, kNoArgument}));
}

void TSensor::SetLock(bool locked) {
    const std::uint8_t command = locked ? cmd::kLockLocalControl : cmd::kUnlockLocalControl;
    SendToModule(ChannelPacket(*this, TPriority::kpLow, {command, kNoArgument}));
}

void TSensor::SetZone() {
    SendToModule(ChannelPacket(*this, TPriority::kpLow, {cmd::kSetSensorZone, ClampByte(zone_)}));
}

// Sends the mode command with the sleep time big-endian, so 60 minutes sends 0x00, 0x3C. The
// stored mode is left alone; StoreMode changes it.
void TSensor::SetMode(int mode) {
    if (mode < 0 || mode >= static_cast<int>(kModeCommands.size()))
        throw ERangeError("Temperature mode out of range");
    const int sleep = std::clamp(sleepTime_, 0, 0xFFFF);
    SendToModule(ChannelPacket(
        *this, TPriority::kpLow,
        {kModeCommands[static_cast<size_t>(mode)], static_cast<std::uint8_t>(sleep >> 8),
         static_cast<std::uint8_t>(sleep & 0xFF)}));
}

// Requests a fresh reading. The reply arrives as a temperature or status report through
// HandlePacket.
void TSensor::RequestTemperature() {
    SendToModule(ChannelPacket(*this, TPriority::kpLow, {cmd::kTemperatureRequest, 0x00}));
}

// Null when the list is empty or channel 0 is not a TSensor.
TSensor* TSensors::Sensor() const {
    return Count() > 0 ? dynamic_cast<TSensor*>(Items(0)) : nullptr;
}

// Output index i is channel i + 1. The cast gives null when that channel is not a push button.
TPushButton* TSensors::Output(int index) const {
    return dynamic_cast<TPushButton*>(Items(index + 1));
}

TKXTMP1::TKXTMP1() : TModule(TModuleType::KXTMP1) {}

// Returning TSensors gives the list the Sensor and Output accessors.
std::unique_ptr<TChannels> TKXTMP1::CreateChannels() {
    return std::make_unique<TSensors>(this);
}

void TKXTMP1::AddChannels() {
    // The thermostat must be created first so that it is channel 0, which every ChannelAt call
    // here relies on.
    Channels().Create<TSensor>(std::uint8_t{0x01});
    for (int i = 0; i < TSensors::kOutputCount; ++i) {
        // The first output gets mask 0x01, the same as the thermostat.
        auto* output = Channels().Create<TPushButton>(static_cast<std::uint8_t>(1u << i));
        // The module keeps only the thermostat's name.
        output->SetNameStored(false);
        output->SetName(QString::fromLatin1(kOutputNames[static_cast<size_t>(i)]));
        output->SetIndex(i + 1);
        output->SetLocal(true);
    }
}

// The build word is read from data byte 3 on. A reply without it gets the type's default build.
// StoreZone sets the zone without sending a command, unlike SetZone.
void TKXTMP1::HandleModuleType(const TPacket& packet) {
    SetBuild(PacketWord(packet, 3).value_or(DefaultBuild(TypeId())));
    if (const auto zone = PacketData(packet, 2)) ChannelAt<TSensor>(Channels(), 0).StoreZone(*zone);
}

// The base serialization runs first, then the actions, the setting bytes and the name, each at its
// fixed address.
void TKXTMP1::SerializeMemory(int build) {
    TModule::SerializeMemory(build);
    TSensor& sensor = ChannelAt<TSensor>(Channels(), 0);
    TModuleMemory& memory = Memory();
    const TGroupGeometry geometry = GroupGeometry(build);
    WriteGroupedActions(sensor.Actions(), 0, geometry.groups, geometry.groupSize);
    for (const TTemperatureByte& field : kTemperatureBytes)
        memory.SetBytes(field.address, TemperatureToByte((sensor.*field.get)()));
    memory.SetBytes(kMinSwitchingTimeAt, ClampByte(sensor.MinSwitchingTime()));
    memory.SetBytes(kSetting217At, sensor.Setting217());
    memory.SetBytes(kZoneAt, ClampByte(sensor.Zone()));
    memory.SetBytes(kStatusData2At, sensor.StatusData2());
    memory.SetBytes(kStatusByteAt, sensor.StatusByte());
    // Clamped to 0..65535 so that it fits the two bytes.
    const int sleep = std::clamp(sensor.SleepTime(), 0, 0xFFFF);
    memory.SetBytes(kSleepTimeAt, static_cast<std::uint8_t>(sleep >> 8));
    memory.SetBytes(kSleepTimeAt + 1, static_cast<std::uint8_t>(sleep & 0xFF));
    memory.SetBytes(kAutoSendAt, ClampByte(sensor.AutoSendInterval()));
    WriteName(memory, sensor.Name(), kNameAt, kNameWidth);
}

// The thermostat's subject actions are cleared first, so actions from an earlier image do not
// survive the read.
void TKXTMP1::DeserializeMemory(int build) {
    TSensor& sensor = ChannelAt<TSensor>(Channels(), 0);
    const TModuleMemory& memory = Memory();
    sensor.Actions().ClearSubjectActions();
    const TGroupGeometry geometry = GroupGeometry(build);
    ReadGroupedActions(sensor.Actions(), 0, geometry.groups, geometry.groupSize);
    for (const TTemperatureByte& field : kTemperatureBytes)
        (sensor.*field.set)(TemperatureFromByte(memory.Bytes(field.address)));
    sensor.SetMinSwitchingTime(memory.Bytes(kMinSwitchingTimeAt));
    sensor.SetSetting217(memory.Bytes(kSetting217At));
    sensor.StoreZone(memory.Bytes(kZoneAt));
    sensor.SetStatusData2(memory.Bytes(kStatusData2At));
    // The auto-send bit is ignored here; the interval comes from byte 239.
    sensor.ApplyStatusByte(memory.Bytes(kStatusByteAt));
    // Rebuilds the sleep time from the high and low bytes, so 0x01, 0x2C give 300.
    sensor.SetSleepTime((memory.Bytes(kSleepTimeAt) << 8) | memory.Bytes(kSleepTimeAt + 1));
    sensor.SetAutoSendInterval(memory.Bytes(kAutoSendAt));
    sensor.SetName(ReadName(memory, kNameAt, kNameWidth));
}

}  // namespace kalmor

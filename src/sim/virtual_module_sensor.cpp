#include <array>

#include "bus/command_names.h"
#include "model/families/temperature_byte.h"
#include "sim/virtual_module.h"

namespace kalmor {
namespace {

// Thermostat memory map: the bytes the live behaviour reads and changes.
constexpr int kZone = 221;
constexpr int kLowAlarm = 222;
constexpr int kHighAlarm = 223;
constexpr int kStatusData2 = 224;
constexpr int kStatusByte = 225;
constexpr int kTarget = 226;
constexpr int kBoostDifference = 231;
constexpr int kAutoSend = 239;
constexpr int kMinSwitchingKind = 21;

constexpr std::uint8_t kLocked = 0x01;
constexpr std::uint8_t kModeBits = 0x70;
constexpr std::uint8_t kCooling = 0x80;

// Output bits of the status packet, the masks of the thermostat's output channels.
constexpr std::uint8_t kHeater = 0x01;
constexpr std::uint8_t kBoost = 0x02;
constexpr std::uint8_t kCooler = 0x08;
constexpr std::uint8_t kAlarmLow = 0x20;
constexpr std::uint8_t kAlarmHigh = 0x40;

struct ModeRow {
    std::uint8_t command;
    std::uint8_t bits;  // mode bits of the status byte
    int heat;           // heating set point of the mode
    int cool;           // cooling set point of the mode
};

constexpr std::array<ModeRow, 4> kModes{{
    {cmd::kSafeMode, 0x00, 230, 236},
    {cmd::kNightMode, 0x10, 229, 235},
    {cmd::kDayMode, 0x20, 228, 234},
    {cmd::kComfortMode, 0x40, 227, 233},
}};

const ModeRow* ModeOfBits(std::uint8_t status) {
    for (const ModeRow& row : kModes) {
        if ((status & kModeBits) == row.bits) return &row;
    }
    return nullptr;
}

}  // namespace

double TVirtualModule::SensorSetting(int address) const {
    return TemperatureFromByte(memory_.Bytes(address));
}

// A plain on/off regulation around the set point, enough for the outputs to look alive.
std::uint8_t TVirtualModule::SensorOutputs() const {
    const bool cooling = (memory_.Bytes(kStatusByte) & kCooling) != 0;
    const double target = SensorSetting(kTarget);
    std::uint8_t bits = 0;
    if (!cooling && temperature_ < target) bits |= kHeater;
    if (!cooling && temperature_ < target - SensorSetting(kBoostDifference)) bits |= kBoost;
    if (cooling && temperature_ > target) bits |= kCooler;
    if (temperature_ < SensorSetting(kLowAlarm)) bits |= kAlarmLow;
    if (temperature_ > SensorSetting(kHighAlarm)) bits |= kAlarmHigh;
    return bits;
}

TPacket TVirtualModule::SensorStatus() const {
    return Reply({cmd::kTempSensorStatus, memory_.Bytes(kStatusByte), memory_.Bytes(kStatusData2),
                  SensorOutputs(), TemperatureToByte(temperature_), memory_.Bytes(kTarget)});
}

void TVirtualModule::TemperatureRequest(const TPacket&, std::vector<TPacket>& out) {
    if (IsSensor())
        out.push_back(Reply({cmd::kSensorTemperature, TemperatureToByte(temperature_)}));
}

// The settings the tool sends after writing a thermostat land where the memory map keeps them.
void TVirtualModule::SetSensorTemp(const TPacket& p, std::vector<TPacket>& out) {
    const int kind = p.Data(1);
    const int address = SensorSettingAddress(kind);
    if (!IsSensor() || address < 0) return;
    // The minimum switching time travels through the temperature encoding: twice the minutes.
    const std::uint8_t value = kind == kMinSwitchingKind ? p.Data(2) / 2 : p.Data(2);
    memory_.SetBytes(address, value);
    if (address == kTarget) out.push_back(SensorStatus());
}

void TVirtualModule::SetSensorMode(const TPacket& p, std::vector<TPacket>& out) {
    if (!IsSensor()) return;
    for (const ModeRow& row : kModes) {
        if (row.command != p.Command()) continue;
        const std::uint8_t status = memory_.Bytes(kStatusByte);
        memory_.SetBytes(kStatusByte, static_cast<std::uint8_t>((status & ~kModeBits) | row.bits));
        const bool cooling = (status & kCooling) != 0;
        memory_.SetBytes(kTarget, memory_.Bytes(cooling ? row.cool : row.heat));
        out.push_back(SensorStatus());
    }
}

void TVirtualModule::SetSensorFlags(const TPacket& p, std::vector<TPacket>& out) {
    if (!IsSensor()) return;
    const std::uint8_t before = memory_.Bytes(kStatusByte);
    std::uint8_t status = before;
    switch (p.Command()) {
        case cmd::kCoolingMode:
            status |= kCooling;
            break;
        case cmd::kHeatingMode:
            status &= ~kCooling;
            break;
        case cmd::kLockLocalControl:
            status |= kLocked;
            break;
        default:
            status &= ~kLocked;
            break;
    }
    memory_.SetBytes(kStatusByte, status);
    // Changing between heating and cooling moves the set point to the mode's other one.
    const ModeRow* mode = ModeOfBits(status);
    if (mode && ((status ^ before) & kCooling))
        memory_.SetBytes(kTarget, memory_.Bytes((status & kCooling) ? mode->cool : mode->heat));
    out.push_back(SensorStatus());
}

void TVirtualModule::SetSensorZone(const TPacket& p, std::vector<TPacket>&) {
    if (IsSensor()) memory_.SetBytes(kZone, p.Data(1));
}

std::optional<TPacket> TVirtualModule::SetTemperature(double celsius) {
    if (!IsSensor()) return std::nullopt;
    const bool changed = TemperatureToByte(celsius) != TemperatureToByte(temperature_);
    temperature_ = celsius;
    // Intervals 1 to 9 mean "report when it changes"; longer ones are periodic reports.
    const int interval = memory_.Bytes(kAutoSend);
    if (!changed || interval < 1 || interval > 9) return std::nullopt;
    return Reply({cmd::kSensorTemperature, TemperatureToByte(celsius)});
}

}  // namespace kalmor

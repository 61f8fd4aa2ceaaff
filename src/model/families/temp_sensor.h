#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

#include "model/channel.h"
#include "model/families/buttons.h"
#include "model/module.h"

namespace kalmor {

// The thermostat's temperature modes, in the order of TSensor::Mode.
inline constexpr int kSensorModeSafe = 0;
inline constexpr int kSensorModeNight = 1;
inline constexpr int kSensorModeDay = 2;
inline constexpr int kSensorModeComfort = 3;

// "Safe", "Night", "Day", "Comfort"; empty for other values.
QString SensorModeText(int mode);

// The kinds of the set-temperature command, in the order SendSettings sends them.
inline constexpr int kSetTargetTemperature = 0;
inline constexpr int kSetMinSwitchingTime = 21;

// The room thermostat of a temperature sensor module: the subject of actions that switch its mode,
// heating or cooling and local lock. Temperatures are in degrees Celsius.
class TSensor : public TChannel {
public:
    TSensor(TChannels* list, std::uint8_t mask);

    // Live state, from the module's packets only.
    double Temperature() const { return temperature_; }
    bool HeaterOn() const { return heaterOn_; }
    bool CoolerOn() const { return coolerOn_; }
    bool BoostOn() const { return boostOn_; }

    // Settings kept in the memory image.
    int MinSwitchingTime() const { return minSwitchingTime_; }
    void SetMinSwitchingTime(int minutes) { minSwitchingTime_ = minutes; }
    double Calibration() const { return calibration_; }
    void SetCalibration(double value) { calibration_ = value; }
    int Zone() const { return zone_; }
    // Stores the zone number; SetZone() sends it to the module.
    void StoreZone(int zone) { zone_ = zone; }
    double LowAlarm() const { return lowAlarm_; }
    void SetLowAlarm(double value) { lowAlarm_ = value; }
    double HighAlarm() const { return highAlarm_; }
    void SetHighAlarm(double value) { highAlarm_ = value; }
    bool Locked() const { return locked_; }
    void SetLocked(bool locked) { locked_ = locked; }
    // 0..2; throws ERangeError otherwise.
    int StatusBits() const { return statusBits_; }
    void SetStatusBits(int bits);
    // kSensorModeSafe..kSensorModeComfort; StoreMode throws ERangeError otherwise. SetMode(mode)
    // is the command that asks the module to change it.
    int Mode() const { return mode_; }
    void StoreMode(int mode);
    bool Cooling() const { return cooling_; }
    void SetCooling(bool cooling) { cooling_ = cooling; }
    double Hysteresis() const { return hysteresis_; }
    void SetHysteresis(double value) { hysteresis_ = value; }
    int SleepTime() const { return sleepTime_; }
    void SetSleepTime(int minutes) { sleepTime_ = minutes; }
    // 0 never, 1..9 on a change, 10..255 every that many seconds.
    int AutoSendInterval() const { return autoSendInterval_; }
    void SetAutoSendInterval(int value) { autoSendInterval_ = value; }
    double ExtraTemp1() const { return extraTemp1_; }
    void SetExtraTemp1(double value) { extraTemp1_ = value; }
    double ExtraTemp2() const { return extraTemp2_; }
    void SetExtraTemp2(double value) { extraTemp2_ = value; }
    double BoostDifference() const { return boostDifference_; }
    void SetBoostDifference(double value) { boostDifference_ = value; }
    double TargetTemperature() const { return targetTemperature_; }
    void SetTargetTemperature(double value) { targetTemperature_ = value; }
    std::uint8_t StatusData2() const { return statusData2_; }
    void SetStatusData2(std::uint8_t value) { statusData2_ = value; }
    std::uint8_t Setting217() const { return setting217_; }
    void SetSetting217(std::uint8_t value) { setting217_ = value; }
    double HeatSafe() const { return heatSafe_; }
    void SetHeatSafe(double value) { heatSafe_ = value; }
    double HeatNight() const { return heatNight_; }
    void SetHeatNight(double value) { heatNight_ = value; }
    double HeatDay() const { return heatDay_; }
    void SetHeatDay(double value) { heatDay_ = value; }
    double HeatComfort() const { return heatComfort_; }
    void SetHeatComfort(double value) { heatComfort_ = value; }
    double CoolSafe() const { return coolSafe_; }
    void SetCoolSafe(double value) { coolSafe_ = value; }
    double CoolNight() const { return coolNight_; }
    void SetCoolNight(double value) { coolNight_ = value; }
    double CoolDay() const { return coolDay_; }
    void SetCoolDay(double value) { coolDay_ = value; }
    double CoolComfort() const { return coolComfort_; }
    void SetCoolComfort(double value) { coolComfort_ = value; }

    // The status byte as the module keeps it, and reading one: a combination of bits that names
    // no single value leaves StatusBits or Mode as they are, and is written back as it was read
    // until a byte read later names a value or the field is set.
    std::uint8_t StatusByte() const;
    void ApplyStatusByte(std::uint8_t status);

    // Status (EA) and temperature (E6) reports update the live state and notify; the three
    // settings reports (C6, E8, E9) only notify.
    void HandlePacket(const TPacket& packet) override;
    // Clears the actions and restores every default.
    void ResetChannel() override;
    // Every set-temperature kind, then heating or cooling, the lock and the zone.
    void SendSettings() override;
    bool IsActive() const override;
    // Every setting the memory image holds, by field name (temperatures in degrees Celsius).
    QVariantMap Settings() const override;

    // Commands, at low priority to the module; they change no field (the status reply does).
    // E4, kind, the value as a temperature byte (for kind 21 the value is minutes, sent doubled
    // and at most 255).
    void SetTemperature(int kind, double value);
    // DF (cooling) or E0 (heating) from Cooling, then FF.
    void SetHeatCool();
    // E1 (lock) or E2 (unlock), then FF.
    void SetLock(bool locked);
    // C5 Zone.
    void SetZone();
    // DE, DD, DC or DB for mode 0..3 with SleepTime high and low byte; throws ERangeError for
    // another mode without sending.
    void SetMode(int mode);
    // E5 00.
    void RequestTemperature();

    // The byte SendSettings sends for a set-temperature kind (kind 21 is the doubled minimum
    // switching time, at most 255); nothing for a kind the thermostat does not take.
    std::optional<std::uint8_t> SettingByte(int kind) const;

private:
    void LoadSensorDefaults();

    double temperature_ = 0.0;
    bool heaterOn_ = false;
    bool coolerOn_ = false;
    bool boostOn_ = false;
    int minSwitchingTime_ = 1;
    double calibration_ = -2.5;
    int zone_ = 0;
    double lowAlarm_ = 3.0;
    double highAlarm_ = 30.0;
    bool locked_ = false;
    int statusBits_ = 0;
    int mode_ = kSensorModeSafe;
    // The status byte's two status bits or three mode bits when they named no value.
    std::optional<std::uint8_t> unnamedStatusBits_;
    std::optional<std::uint8_t> unnamedModeBits_;
    bool cooling_ = false;
    double hysteresis_ = 0.5;
    int sleepTime_ = 60;
    int autoSendInterval_ = 0;
    double extraTemp1_ = 16.0;
    double extraTemp2_ = 30.0;
    double boostDifference_ = 3.0;
    double targetTemperature_ = 5.0;
    std::uint8_t statusData2_ = 0;
    std::uint8_t setting217_ = 255;
    double heatSafe_ = 5.0;
    double heatNight_ = 15.0;
    double heatDay_ = 20.0;
    double heatComfort_ = 22.0;
    double coolSafe_ = 36.0;
    double coolNight_ = 26.0;
    double coolDay_ = 23.0;
    double coolComfort_ = 21.0;
};

// The channel list of the temperature sensor module: the thermostat, then its seven outputs.
class TSensors : public TChannels {
public:
    static constexpr int kOutputCount = 7;

    using TChannels::TChannels;
    // Null when the list does not start with a thermostat.
    TSensor* Sensor() const;
    // Output i (0..6) as a push button; throws ERangeError outside the list.
    TPushButton* Output(int index) const;
};

// The temperature sensor module (256 bytes): the thermostat's action table, its settings at
// 216..239 and its name at 240..255.
class TKXTMP1 final : public TModule {
public:
    // The first build whose action table has ten groups (codes 0..9) instead of eight.
    static constexpr int kTenGroupBuild = 2377;

    TKXTMP1();

    TSensors& Channels() const { return static_cast<TSensors&>(TModule::Channels()); }
    TSensor* Sensor() const { return Channels().Sensor(); }

protected:
    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    // Zone from data byte 2, build from 3 and 4; a reply too short for the build gives the
    // default build, one without byte 2 keeps the zone.
    void HandleModuleType(const TPacket& packet) override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;
};

}  // namespace kalmor

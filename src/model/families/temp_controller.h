#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "model/channel.h"
#include "model/families/buttons.h"
#include "model/families/controller_slots.h"
#include "model/families/program_steps.h"
#include "model/module.h"

namespace kalmor {

enum class TModuleLanguage { mlEnglish, mlFrench, mlDutch, mlSpanish, mlGerman };
enum class TTemperatureUnit { tuCelcius, tuFahrenheit };

// The enumeration values' own names ("mlDutch", "tuFahrenheit"), as scripts see them.
QString ModuleLanguageValueName(TModuleLanguage language);
QString TemperatureUnitValueName(TTemperatureUnit unit);

// The temperature controller (5376 bytes): week programs of eight zones and of up to 32
// temperature sensors of the project, an alarm clock, display settings and a PIN code. Its
// channels are the controller itself and the wake-up and bedtime alarm buttons.
class TKXCLM1 final : public TModule {
public:
    static constexpr int kDefaultWakeUpTime = 7 * 60;
    static constexpr int kDefaultBedTime = 23 * 60;
    static constexpr int kDefaultContrast = 74;
    static constexpr std::uint8_t kDefaultBacklightLevel = 74;
    static constexpr int kPinCodeLength = 4;
    // The factory PIN code.
    static constexpr char kDefaultPinCode[] = "0000";

    TKXCLM1();
    ~TKXCLM1() override;

    TController* Controller() const;
    TPushButton* WakeUpAlarm() const;
    TPushButton* BedtimeAlarm() const;

    QString PinCode() const { return pinCode_; }
    // Up to four digits (empty for none); anything else throws EConvertError and keeps the code.
    void SetPinCode(const QString& code);
    TModuleLanguage Language() const { return language_; }
    void SetLanguage(TModuleLanguage language) { language_ = language; }
    bool LowBatteryWarning() const { return lowBatteryWarning_; }
    void SetLowBatteryWarning(bool value) { lowBatteryWarning_ = value; }
    bool SyncClock() const { return syncClock_; }
    void SetSyncClock(bool value) { syncClock_ = value; }
    bool AlarmsEnabled() const { return alarmsEnabled_; }
    void SetAlarmsEnabled(bool value) { alarmsEnabled_ = value; }
    TTemperatureUnit TemperatureUnit() const { return temperatureUnit_; }
    void SetTemperatureUnit(TTemperatureUnit unit) { temperatureUnit_ = unit; }
    bool SyncAlarms() const { return syncAlarms_; }
    void SetSyncAlarms(bool value) { syncAlarms_ = value; }
    // Times of day in minutes; the setters throw ERangeError outside 0..1439. Changing the
    // wake-up or bed time does not sort the step lists again (TProgramSteps::Sort does).
    int WakeUpTime() const { return wakeUpTime_; }
    void SetWakeUpTime(int minutes);
    int BedTime() const { return bedTime_; }
    void SetBedTime(int minutes);
    // Stored as 74 - Contrast.
    int Contrast() const { return contrast_; }
    void SetContrast(int value) { contrast_ = value; }
    std::uint8_t Backlight1Level() const { return backlight1Level_; }
    void SetBacklight1Level(std::uint8_t level) { backlight1Level_ = level; }
    int Backlight1Time() const { return backlight1Time_; }
    void SetBacklight1Time(int minutes);
    std::uint8_t Backlight2Level() const { return backlight2Level_; }
    void SetBacklight2Level(std::uint8_t level) { backlight2Level_ = level; }
    int Backlight2Time() const { return backlight2Time_; }
    void SetBacklight2Time(int minutes);

    TSensorSlots& SensorSlots() const { return *sensorSlots_; }
    TZoneSlots& ZoneSlots() const { return *zoneSlots_; }

    // Every setting by field name: times as "HH:MM", enumerations by value name, the slots with
    // their steps ({"sensor": "AA:P", ...}, a kept slot with "sensor" null and its "address").
    QVariantMap Settings() const override;

protected:
    void AddChannels() override;
    // The settings' defaults; the sensor slots go and the zones lose their steps (not their
    // names).
    void LoadDefaults() override;
    // Build from data bytes 2 and 3; a reply too short for it gives the default build.
    void HandleModuleType(const TPacket& packet) override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;

private:
    void WriteSettings(QStringList& problems);
    void ReadSettings();
    void WriteSensorSlots(QStringList& problems);
    void ReadSensorSlots();
    void WriteZones(QStringList& problems);
    void ReadZones();

    QString pinCode_ = QString::fromLatin1(kDefaultPinCode);
    TModuleLanguage language_ = TModuleLanguage::mlEnglish;
    bool lowBatteryWarning_ = false;
    bool syncClock_ = false;
    bool alarmsEnabled_ = false;
    TTemperatureUnit temperatureUnit_ = TTemperatureUnit::tuCelcius;
    bool syncAlarms_ = false;
    int wakeUpTime_ = kDefaultWakeUpTime;
    int bedTime_ = kDefaultBedTime;
    int contrast_ = kDefaultContrast;
    std::uint8_t backlight1Level_ = kDefaultBacklightLevel;
    int backlight1Time_ = kDefaultWakeUpTime;
    std::uint8_t backlight2Level_ = kDefaultBacklightLevel;
    int backlight2Time_ = kDefaultBedTime;
    // Bits 5..7 of the flags byte as last read: no setting of ours, written back as they were.
    std::uint8_t otherFlagBits_ = 0;
    std::unique_ptr<TSensorSlots> sensorSlots_;
    std::unique_ptr<TZoneSlots> zoneSlots_;
};

}  // namespace kalmor

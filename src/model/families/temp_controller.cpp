/*
 * Models the KXCLM1 climate controller: one controller channel, two alarm buttons, the module's
 * settings, its sensor slots and its zone program blocks. SerializeMemory writes settings, sensor
 * slots and zones into fixed places of the module's memory image and collects every problem before
 * reporting any. DeserializeMemory reads the three parts back in the same order. A sensor slot
 * names a temperature sensor module by its bus address, which is resolved through the project's
 * module list when the slot is read. A slot whose address matches no such module keeps its raw
 * block and is written back unchanged. Settings returns the same state as a map of plain values.
 */
#include "model/families/temp_controller.h"
#include "model/helpers.h"

#include <algorithm>
#include <array>

#include "bus/hex.h"
#include "model/errors.h"
#include "model/families/family_helpers.h"
#include "model/families/temp_sensor.h"
#include "model/kalmor.h"

namespace kalmor {
namespace {

// Settings.
constexpr int kBacklight1TimeAt = 221;  // hour, minute
constexpr int kBacklight1LevelAt = 223;
constexpr int kBacklight2TimeAt = 224;  // hour, minute
constexpr int kBacklight2LevelAt = 226;
// Digit values 0..9, one per byte; erased bytes end a shorter code.
constexpr int kPinCodeAt = 227;  // four bytes
constexpr int kWakeUpTimeAt = 231;
constexpr int kBedTimeAt = 233;
constexpr int kFlagsAt = 235;
// A byte below kLanguageCount is read as the TModuleLanguage value.
constexpr int kLanguageAt = 237;
// Stored as kDefaultContrast minus the contrast; see WriteSettings.
constexpr int kContrastAt = 238;
// Written from Address() and never read back.
constexpr int kOwnAddressAt = 239;
// The name ends the settings area at 240..255; the zone names below it use bytes 0..111.
constexpr int kNameAt = 240;
constexpr int kNameWidth = 16;

// Bits of the flags byte.
constexpr std::uint8_t kLowBatteryBit = 0x01;
constexpr std::uint8_t kSyncClockBit = 0x02;
constexpr std::uint8_t kAlarmsBit = 0x04;
constexpr std::uint8_t kFahrenheitBit = 0x08;
constexpr std::uint8_t kSyncAlarmsBit = 0x10;
// The three top bits have no setting of their own; they are kept as read and written back.
constexpr std::uint8_t kOtherFlagBits = 0xE0;

// Zone z's name (z = 1..7) at (z - 1) * 16; zone 0 keeps none.
constexpr int kZoneNameWidth = TZoneSlot::kNameWidth;
// Program blocks of 128 bytes: a 4-byte header, then the steps.
constexpr int kBlockSize = 128;
constexpr int kBlockStepsAt = 4;
// Zone z's block starts at 256 + z * 128 and sensor slot s's block at 1280 + s * 128. That leaves
// 1024 bytes, room for eight blocks, between the two areas.
constexpr int kZoneBlocksAt = 256;
constexpr int kSensorBlocksAt = 1280;
// Sensor block header: byte 0 is the sensor module's address, an erased byte at kSensorModelAt
// marks an unused block, and byte 2 is the slot setting.
constexpr int kSensorModelAt = 1;
constexpr int kSensorSettingAt = 2;

// The number a PIN code digit is stored as: its character code minus this.
constexpr int kDigitBase = 48;

// Matches the five names that ModuleLanguageValueName holds.
constexpr int kLanguageCount = 5;

void WriteTimeOfDay(TModuleMemory& memory, int at, int minutes) {
    // Two bytes, hour then minute: 6:30 (390 minutes) is written as 6 and 30. The setters and
    // ReadTimeOfDay keep the value within 0..1439.
    memory.SetBytes(at, static_cast<std::uint8_t>(minutes / 60));
    memory.SetBytes(at + 1, static_cast<std::uint8_t>(minutes % 60));
}

int ReadTimeOfDay(const TModuleMemory& memory, int at) {
    // An erased pair (FF, FF) therefore reads as 00:00.
    return TimeOfDayFromBytes(memory.Bytes(at), memory.Bytes(at + 1));
}

int CheckedTime(int minutes) {
    // Throws before any assignment, so the setters keep the old time on bad input.
    if (minutes < 0 || minutes >= kMinutesPerDay) throw ERangeError("Time of day out of range");
    return minutes;
}

bool IsPinCode(const QString& code) {
    // Accepts zero to kPinCodeLength characters, each of them '0'..'9'.
    return code.size() <= TKXCLM1::kPinCodeLength &&
           std::all_of(code.begin(), code.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QVariantMap StepJson(const TProgramStep& step) {
    // Exports the stored Time, not EffectiveTime; a relative step's effective time follows from
    // its kind and offset.
    return {{"day", step.Day()},
            {"mode", step.Mode()},
            {"kind", step.Kind()},
            {"offset", step.Offset()},
            {"time", TimeOfDayText(step.Time())}};
}

QVariantList StepsJson(const TProgramSteps& steps) {
    QVariantList list;
    for (const auto& step : steps) list.append(StepJson(*step));
    return list;
}

// "AA:P": the module's address and the channel's 1-based position in its module.
QString SensorReference(const TSensor& sensor) {
    // Counts from 1 up to the sensor's own channel: a sensor that is its module's second channel
    // gives the module address in hex, a colon and 2.
    int position = 1;
    for (const auto& channel : sensor.Module()->Channels()) {
        if (channel.get() == &sensor) break;
        ++position;
    }
    return Hex(sensor.Module()->Address(), 2) + QLatin1Char(':') + QString::number(position);
}

QVariantMap SensorSlotJson(const TSensorSlot& slot) {
    QVariantMap json{{"slotSetting", int{slot.SlotSetting()}}, {"steps", StepsJson(slot.Steps())}};
    // Three cases: a resolved sensor with a module gives its reference; a kept slot gives its
    // address and raw block; any other slot gives only its setting and steps.
    if (slot.Sensor() != nullptr && slot.Sensor()->Module() != nullptr) {
        json.insert("sensor", SensorReference(*slot.Sensor()));
    } else if (const auto address = slot.Address()) {
        // A slot kept as read: where it points and its block, as unresolved action entries show.
        json.insert("address", Hex(*address, 2));
        QString raw;
        // Each kept byte as hex, in block order.
        for (std::uint8_t byte : slot.KeptBlock()) raw += Hex(byte, 2);
        json.insert("raw", raw);
    }
    return json;
}

}  // namespace

QString ModuleLanguageValueName(TModuleLanguage language) {
    static const char* const kNames[] = {"mlEnglish", "mlFrench", "mlDutch", "mlSpanish",
                                         "mlGerman"};
    return QString::fromLatin1(kNames[static_cast<int>(language)]);
}

QString TemperatureUnitValueName(TTemperatureUnit unit) {
    return unit == TTemperatureUnit::tuFahrenheit ? QStringLiteral("tuFahrenheit")
                                                  : QStringLiteral("tuCelcius");
}

TKXCLM1::TKXCLM1()
    : TModule(TModuleType::KXCLM1),
      sensorSlots_(std::make_unique<TSensorSlots>(this)),
      zoneSlots_(std::make_unique<TZoneSlots>(this)) {}

TKXCLM1::~TKXCLM1() = default;

TController* TKXCLM1::Controller() const {
    // Indices 0, 1 and 2 follow AddChannels: the controller, then the wake-up alarm, then the
    // bedtime alarm.
    return dynamic_cast<TController*>(Channels().Items(0));
}

TPushButton* TKXCLM1::WakeUpAlarm() const {
    return dynamic_cast<TPushButton*>(Channels().Items(1));
}

TPushButton* TKXCLM1::BedtimeAlarm() const {
    return dynamic_cast<TPushButton*>(Channels().Items(2));
}

void TKXCLM1::SetPinCode(const QString& code) {
    // The code is checked first, so a bad code leaves the old one in place.
    if (!IsPinCode(code)) throw EConvertError("A PIN code has up to four digits");
    pinCode_ = code;
}

void TKXCLM1::SetWakeUpTime(int minutes) {
    wakeUpTime_ = CheckedTime(minutes);
}

void TKXCLM1::SetBedTime(int minutes) {
    bedTime_ = CheckedTime(minutes);
}

void TKXCLM1::SetBacklight1Time(int minutes) {
    backlight1Time_ = CheckedTime(minutes);
}

void TKXCLM1::SetBacklight2Time(int minutes) {
    backlight2Time_ = CheckedTime(minutes);
}

QVariantMap TKXCLM1::Settings() const {
    QVariantList sensorSlots;
    // The slot list holds its slots through a base type, hence the cast.
    for (const auto& slot : *sensorSlots_)
        sensorSlots.append(SensorSlotJson(static_cast<const TSensorSlot&>(*slot)));
    QVariantList zones;
    // Lists every zone, zone 0 included, with its number, name and steps.
    for (int z = 0; z < zoneSlots_->Count(); ++z) {
        const TZoneSlot& zone = *zoneSlots_->Items(z);
        zones.append(QVariantMap{
            {"number", zone.Number()}, {"name", zone.Name()}, {"steps", StepsJson(zone.Steps())}});
    }
    return {{"pinCode", pinCode_},
            {"language", ModuleLanguageValueName(language_)},
            {"lowBatteryWarning", lowBatteryWarning_},
            {"syncClock", syncClock_},
            {"alarmsEnabled", alarmsEnabled_},
            {"temperatureUnit", TemperatureUnitValueName(temperatureUnit_)},
            {"syncAlarms", syncAlarms_},
            {"wakeUpTime", TimeOfDayText(wakeUpTime_)},
            {"bedTime", TimeOfDayText(bedTime_)},
            {"contrast", contrast_},
            {"backlight1Level", int{backlight1Level_}},
            {"backlight1Time", TimeOfDayText(backlight1Time_)},
            {"backlight2Level", int{backlight2Level_}},
            {"backlight2Time", TimeOfDayText(backlight2Time_)},
            {"sensorSlots", sensorSlots},
            {"zoneSlots", zones}};
}

void TKXCLM1::AddChannels() {
    // The controller gets mask 0x01 and the alarms get 0x10 and 0x20 (0x10 shl i).
    Channels().Create<TController>(std::uint8_t{0x01});
    const std::array<const char*, 2> alarms{"Wake up alarm", "Bedtime alarm"};
    for (int i = 0; i < 2; ++i) {
        auto* alarm = Channels().Create<TPushButton>(static_cast<std::uint8_t>(0x10 << i));
        // The module keeps only the controller's name.
        alarm->SetNameStored(false);
        alarm->SetName(QString::fromLatin1(alarms[static_cast<size_t>(i)]));
        alarm->SetIndex(i + 1);
        alarm->SetLocal(true);
    }
}

void TKXCLM1::LoadDefaults() {
    TModule::LoadDefaults();
    // Besides the module defaults, every setting returns to its factory value, the backlight times
    // take the default wake-up and bed times, and both slot lists are emptied.
    pinCode_ = QString::fromLatin1(kDefaultPinCode);
    language_ = TModuleLanguage::mlEnglish;
    lowBatteryWarning_ = syncClock_ = alarmsEnabled_ = syncAlarms_ = false;
    temperatureUnit_ = TTemperatureUnit::tuCelcius;
    wakeUpTime_ = kDefaultWakeUpTime;
    bedTime_ = kDefaultBedTime;
    contrast_ = kDefaultContrast;
    backlight1Level_ = backlight2Level_ = kDefaultBacklightLevel;
    backlight1Time_ = kDefaultWakeUpTime;
    backlight2Time_ = kDefaultBedTime;
    // A reset clears the unknown flag bits instead of keeping them.
    otherFlagBits_ = 0;
    sensorSlots_->ClearSlots();
    zoneSlots_->ClearZoneSteps();
}

void TKXCLM1::HandleModuleType(const TPacket& packet) {
    // The build word starts at data byte 2; a shorter reply gives the type's default build.
    SetBuild(PacketWord(packet, 2).value_or(DefaultBuild(TypeId())));
}

void TKXCLM1::SerializeMemory(int build) {
    TModule::SerializeMemory(build);
    // Reported only once the whole image is written: a failed encode discards it.
    QStringList problems;
    // Settings, then sensor slots, then zones; none of them stops the others, each only adds lines
    // to problems.
    WriteSettings(problems);
    WriteSensorSlots(problems);
    WriteZones(problems);
    for (const QString& line : problems) ReportError(line);
}

// The build is ignored: the offsets used here are the same for every build.
void TKXCLM1::DeserializeMemory(int) {
    // Settings are read first, because the wake-up and bed times they set decide the effective
    // times by which ReadSteps sorts relative steps.
    ReadSettings();
    ReadSensorSlots();
    ReadZones();
}

void TKXCLM1::WriteSettings(QStringList&) {
    TModuleMemory& memory = Memory();
    // The PIN bytes are erased first, so a shorter code is followed by erased bytes: "12" is
    // stored as 1, 2, FF, FF and reads back as "12".
    memory.Fill(kPinCodeAt, kPinCodeAt + kPinCodeLength - 1, TModuleMemory::kErased);
    for (int i = 0; i < std::min(static_cast<int>(pinCode_.size()), kPinCodeLength); ++i)
        memory.SetBytes(kPinCodeAt + i,
                        static_cast<std::uint8_t>(pinCode_[i].unicode() - kDigitBase));
    memory.SetBytes(kLanguageAt, static_cast<std::uint8_t>(language_));
    // Starts from the kept unknown bits, so they survive a read followed by a write.
    std::uint8_t flags = otherFlagBits_;
    if (lowBatteryWarning_) flags |= kLowBatteryBit;
    if (syncClock_) flags |= kSyncClockBit;
    if (alarmsEnabled_) flags |= kAlarmsBit;
    if (temperatureUnit_ == TTemperatureUnit::tuFahrenheit) flags |= kFahrenheitBit;
    if (syncAlarms_) flags |= kSyncAlarmsBit;
    memory.SetBytes(kFlagsAt, flags);
    WriteTimeOfDay(memory, kWakeUpTimeAt, wakeUpTime_);
    WriteTimeOfDay(memory, kBedTimeAt, bedTime_);
    WriteTimeOfDay(memory, kBacklight1TimeAt, backlight1Time_);
    WriteTimeOfDay(memory, kBacklight2TimeAt, backlight2Time_);
    memory.SetBytes(kBacklight1LevelAt, backlight1Level_);
    memory.SetBytes(kBacklight2LevelAt, backlight2Level_);
    memory.SetBytes(kContrastAt,
                    static_cast<std::uint8_t>(std::clamp(kDefaultContrast - contrast_, 0, 255)));
    memory.SetBytes(kOwnAddressAt, Address());
    // Only the controller channel's name is stored, in the 16 bytes at 240.
    WriteName(memory, ChannelAt<TController>(Channels(), 0).Name(), kNameAt, kNameWidth);
}

void TKXCLM1::ReadSettings() {
    const TModuleMemory& memory = Memory();
    QString pin;
    for (int i = 0; i < kPinCodeLength; ++i) {
        const std::uint8_t digit = memory.Bytes(kPinCodeAt + i);
        // An erased byte ends the code, so fewer than four digits can be stored.
        if (digit == TModuleMemory::kErased) break;
        // A byte from 0A upward, other than the erased value, is not a digit. The fault is
        // reported and the digits before it are kept, so 1, 2, 0A gives "12".
        if (digit > 9) {
            ReportDecodeFault(QStringLiteral("Invalid PIN code byte <%1> at memory location %2")
                                  .arg(Hex(digit, 2), MemoryLocation(kPinCodeAt + i)));
            break;
        }
        pin += QChar(kDigitBase + digit);
    }
    pinCode_ = pin;
    const std::uint8_t language = memory.Bytes(kLanguageAt);
    // A byte that names no language (an erased one) means the factory language.
    language_ = language < kLanguageCount ? static_cast<TModuleLanguage>(language)
                                          : TModuleLanguage::mlEnglish;
    const std::uint8_t flags = memory.Bytes(kFlagsAt);
    lowBatteryWarning_ = (flags & kLowBatteryBit) != 0;
    syncClock_ = (flags & kSyncClockBit) != 0;
    alarmsEnabled_ = (flags & kAlarmsBit) != 0;
    temperatureUnit_ = (flags & kFahrenheitBit) != 0 ? TTemperatureUnit::tuFahrenheit
                                                     : TTemperatureUnit::tuCelcius;
    syncAlarms_ = (flags & kSyncAlarmsBit) != 0;
    // Keeps the top three bits for WriteSettings to write back.
    otherFlagBits_ = flags & kOtherFlagBits;
    wakeUpTime_ = ReadTimeOfDay(memory, kWakeUpTimeAt);
    bedTime_ = ReadTimeOfDay(memory, kBedTimeAt);
    backlight1Time_ = ReadTimeOfDay(memory, kBacklight1TimeAt);
    backlight2Time_ = ReadTimeOfDay(memory, kBacklight2TimeAt);
    backlight1Level_ = memory.Bytes(kBacklight1LevelAt);
    backlight2Level_ = memory.Bytes(kBacklight2LevelAt);
    // A byte above kDefaultContrast gives a negative contrast.
    contrast_ = kDefaultContrast - memory.Bytes(kContrastAt);
    ChannelAt<TController>(Channels(), 0).SetName(ReadName(memory, kNameAt, kNameWidth));
}

void TKXCLM1::WriteSensorSlots(QStringList& problems) {
    TModuleMemory& memory = Memory();
    // s counts the blocks written. Slots that are left out or have no block do not advance it, so
    // the written blocks have no gaps between them.
    int s = 0;
    int slotsLeftOut = 0;
    for (const auto& item : *sensorSlots_) {
        const auto& slot = static_cast<const TSensorSlot&>(*item);
        // Checked before the block is built: once all kCapacity blocks are used, every further
        // slot is only counted.
        if (s == TSensorSlots::kCapacity) {
            ++slotsLeftOut;
            continue;
        }
        int lostSteps = 0;
        const TSensorSlot::TBlock block = slot.Block(&lostSteps);
        // An empty block is reported as a slot without a sensor and takes up no block.
        if (block.empty()) {
            problems << QStringLiteral("%1: A sensor slot without a sensor was left out")
                            .arg(FullCaption());
            continue;
        }
        const int base = kSensorBlocksAt + s++ * kBlockSize;
        for (int i = 0; i < kBlockSize; ++i)
            memory.SetBytes(base + i, block[static_cast<size_t>(i)]);
        // A slot without a sensor that still yields a block is a kept one; its address is block
        // byte 0.
        if (slot.Sensor() == nullptr)
            problems << QStringLiteral(
                            "%1: Sensor slot at memory location %2 refers to address %3, which is "
                            "not a temperature sensor of the project; its block is written back "
                            "unchanged")
                            .arg(FullCaption(), MemoryLocation(base), Hex(block[0], 2));
        if (lostSteps > 0)
            problems << QStringLiteral(
                            "%1: %2 program step(s) of the sensor slot at memory location %3 "
                            "could not be stored in the module's memory")
                            .arg(FullCaption())
                            .arg(lostSteps)
                            .arg(MemoryLocation(base));
    }
    if (slotsLeftOut > 0)
        problems << QStringLiteral(
                        "%1: %2 sensor slot(s) could not be stored in the module's memory")
                        .arg(FullCaption())
                        .arg(slotsLeftOut);
}

void TKXCLM1::ReadSensorSlots() {
    const TModuleMemory& memory = Memory();
    // The list is cleared first and only used blocks add slots, so unused blocks between used ones
    // disappear and the next write packs the slots together.
    sensorSlots_->ClearSlots();
    const TKalmor* manager = Kalmor();
    for (int s = 0; s < TSensorSlots::kCapacity; ++s) {
        const int base = kSensorBlocksAt + s * kBlockSize;
        if (memory.Bytes(base + kSensorModelAt) == TModuleMemory::kErased) continue;
        const std::uint8_t address = memory.Bytes(base);
        const auto* module = dynamic_cast<const TKXTMP1*>(
            manager != nullptr ? manager->Modules().FindByAddress(address) : nullptr);
        TSensorSlot* slot = sensorSlots_->AddSlot(module != nullptr ? module->Sensor() : nullptr);
        slot->SetSlotSetting(memory.Bytes(base + kSensorSettingAt));
        if (slot->Sensor() != nullptr) {
            // Steps are decoded only for a resolved slot; ReadSteps empties the list and reads all
            // 31 entries after the 4-byte header.
            ReadSteps(memory, base + kBlockStepsAt, slot->Steps());
            continue;
        }
        // Kept as read, so the next write does not wipe that sensor's program.
        TSensorSlot::TBlock block;
        for (int i = 0; i < kBlockSize; ++i) block.push_back(memory.Bytes(base + i));
        slot->KeepBlock(std::move(block));
        ReportDecodeFault(QStringLiteral("Sensor slot at memory location %1 refers to address %2, "
                                         "which is not a temperature sensor of the project; the "
                                         "slot is kept unchanged")
                              .arg(MemoryLocation(base), Hex(address, 2)));
    }
}

void TKXCLM1::WriteZones(QStringList& problems) {
    TModuleMemory& memory = Memory();
    // Zone z's block is at 256 + z * 128, with its steps from offset 4: zone 3's steps start at
    // 644.
    for (int z = 0; z < TZoneSlots::kZoneCount; ++z) {
        const TZoneSlot& zone = *zoneSlots_->Items(z);
        const int lost =
            WriteSteps(memory, kZoneBlocksAt + z * kBlockSize + kBlockStepsAt, zone.Steps());
        if (lost > 0)
            problems << QStringLiteral(
                            "%1: %2 program step(s) of zone \"%3\" could not be stored in the "
                            "module's memory")
                            .arg(FullCaption())
                            .arg(lost)
                            .arg(zone.Name());
        // Zone 0 stores no name; zone z's name fills 16 bytes at (z - 1) * 16, so zone 3's name is
        // at 32..47.
        if (z > 0) WriteName(memory, zone.Name(), (z - 1) * kZoneNameWidth, kZoneNameWidth);
    }
}

void TKXCLM1::ReadZones() {
    const TModuleMemory& memory = Memory();
    for (int z = 0; z < TZoneSlots::kZoneCount; ++z) {
        TZoneSlot& zone = *zoneSlots_->Items(z);
        // Zone 0 always gets the fixed name, because memory holds no name for it.
        zone.SetName(z == 0 ? QStringLiteral("All Rooms")
                            : ReadName(memory, (z - 1) * kZoneNameWidth, kZoneNameWidth));
        ReadSteps(memory, kZoneBlocksAt + z * kBlockSize + kBlockStepsAt, zone.Steps());
    }
}

}  // namespace kalmor

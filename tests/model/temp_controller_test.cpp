/*
 * Tests the temperature controller module: its registry defaults, the settings bytes at the start
 * of its memory, the four-byte program step entries, the eight zone blocks, the thirty-two sensor
 * slot blocks, and the settings map it gives scripts. DecodeStep and EncodeStep convert single
 * steps. Step lists stay sorted by effective time, which for wake-up and bedtime steps follows the
 * owning controller's times. Sensor slots find their sensor through the project; slots that name
 * none keep their raw block and write it back, and writers report what fits in no block or slot.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "family_test_util.h"
#include "model/errors.h"
#include "model/families/buttons.h"
#include "model/families/temp_controller.h"
#include "model/families/temp_sensor.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::Bytes;
using test::Concat;
using test::Create;
using test::FromWire;
using test::ImageBytes;
using test::MakePacket;
using test::Patch;
using test::Repeat;
using test::Text;

// Each block is 128 bytes: eight zone blocks fill 256..1279, and thirty-two sensor slot blocks
// fill 1280 (0500h) to 5375, the end of the 5376-byte image.
constexpr int kZoneBlocks = 256;
constexpr int kSensorBlocks = 1280;

// Minutes since midnight: HM(6, 45) is 405.
int HM(int hour, int minute) {
    return hour * 60 + minute;
}

// "day mode kind HH:MM offset" of each step, in list order.
std::vector<std::string> Steps(const TProgramSteps& steps) {
    // Prints each step's own stored time, not its effective time, so a wake-up step shows the time
    // it carries while the list sorts by the controller's wake-up time.
    std::vector<std::string> out;
    for (const auto& s : steps)
        out.push_back(QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(s->Day())
                          .arg(s->Mode())
                          .arg(s->Kind())
                          .arg(TimeOfDayText(s->Time()))
                          .arg(s->Offset())
                          .toStdString());
    return out;
}

// Goes through the list's AddStep, which sorts the step in by effective time and binds it to the
// list's controller; the returned pointer is the one the list holds.
TProgramStep* AddStep(TProgramSteps& steps, int day, int mode, int kind, int time, int offset = 0) {
    auto step = std::make_unique<TProgramStep>();
    step->SetDay(day);
    step->SetMode(mode);
    step->SetKind(kind);
    step->SetTime(time);
    step->SetOffset(offset);
    return steps.AddStep(std::move(step));
}

TEST(ControllerModelTest, RegistryCreatesTheControllerWithItsDefaults) {
    auto module = Create<TKXCLM1>(TModuleType::KXCLM1);
    ASSERT_NE(module, nullptr);
    // 256 bytes of names and settings, 1024 of zone blocks and 4096 of sensor slots.
    EXPECT_EQ(module->Memory().Size(), 5376);
    EXPECT_FALSE(module->DynamicAddress());
    ASSERT_EQ(module->Channels().Count(), 3);
    const TController* controller = module->Controller();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->ChannelType(), TChannelType::chController);
    EXPECT_EQ(controller->Mask(), 0x01);
    EXPECT_EQ(controller->Index(), 1);
    EXPECT_TRUE(controller->ActionTypes().Empty());
    EXPECT_EQ(controller->Name(), "");
    EXPECT_FALSE(controller->Local());
    const TPushButton* alarms[] = {module->WakeUpAlarm(), module->BedtimeAlarm()};
    const char* const names[] = {"Wake up alarm", "Bedtime alarm"};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(alarms[i], nullptr);
        // 0x10 << i gives mask 10 for the wake-up alarm and 20 for the bedtime alarm.
        EXPECT_EQ(alarms[i]->Mask(), 0x10 << i);
        EXPECT_EQ(alarms[i]->Index(), i + 1);
        EXPECT_EQ(alarms[i]->Name(), names[i]);
        EXPECT_TRUE(alarms[i]->Local());
        EXPECT_FALSE(alarms[i]->NameStored());
        EXPECT_TRUE(alarms[i]->HasActionType(TActionType::atInitiator));
    }
    EXPECT_EQ(module->PinCode(), "0000");
    EXPECT_EQ(module->SensorSlots().Count(), 0);
    ASSERT_EQ(module->ZoneSlots().Count(), 8);
    for (int z = 0; z < 8; ++z) {
        EXPECT_EQ(module->ZoneSlots().Items(z)->Number(), z);
        EXPECT_EQ(module->ZoneSlots().Items(z)->Name(), QStringLiteral("Zone %1").arg(z));
    }
    EXPECT_EQ(ModuleLanguageValueName(module->Language()), "mlEnglish");
    EXPECT_EQ(TemperatureUnitValueName(module->TemperatureUnit()), "tuCelcius");
}

TEST(ControllerMemoryTest, DefaultsSerializeToTheirBytes) {
    auto module = Create<TKXCLM1>(TModuleType::KXCLM1);
    module->SetAddress(0x2A);
    module->Controller()->SetName("Thermostat");
    module->EncodeMemory();
    // From 221: backlight 1 at 07:00 with level 74, backlight 2 at 23:00 with level 74, PIN digits
    // 0 0 0 0, wake-up 07:00, bedtime 23:00, flag byte 0, FF, language 0, contrast byte 0 for
    // contrast 74, and last the module address 2A.
    const Bytes settings = {7, 0, 74, 23, 0, 74, 0, 0, 0, 0, 7, 0, 23, 0, 0x00, 0xFF, 0, 0, 0x2A};
    EXPECT_EQ(ImageBytes(*module, 221, 19), settings);
    // The controller's name fills 240..255, padded with FF to 16 bytes.
    EXPECT_EQ(ImageBytes(*module, 240, 16), Text("Thermostat", Repeat(0xFF, 6)));
    // Zone names of the defaults, then nothing up to the settings.
    for (int z = 1; z < 8; ++z)
        EXPECT_EQ(ImageBytes(*module, (z - 1) * 16, 16),
                  Text("Zone " + std::to_string(z), Repeat(0xFF, 10)));
    // Only zones 1..7 have names in memory, 16 bytes each from 0, so bytes 112..220 stay FF.
    EXPECT_EQ(ImageBytes(*module, 112, 109), Repeat(0xFF, 109));
    // With no steps and no slots, every zone and slot block, headers included, is FF.
    EXPECT_EQ(ImageBytes(*module, 256, 5376 - 256), Repeat(0xFF, 5376 - 256));
}

TEST(ControllerMemoryTest, SettingsBytesAndBack) {
    struct Case {
        const char* what;
        std::function<void(TKXCLM1&)> edit;
        int at;
        Bytes bytes;
        std::function<bool(const TKXCLM1&)> check;
    };
    // at is the first byte the edit must change. Contrast is stored at 238 as 74 minus the
    // contrast, held to 0..255: 60 gives 14; 100 gives -26, held to 0, which reads back as 74;
    // -300 gives 374, held to FF, which reads back as 74 - 255 = -181.
    const Case cases[] = {
        {"Fahrenheit with alarms",
         [](TKXCLM1& m) {
             // All five flags share byte 235: Fahrenheit with alarms gives 0C, and the other three
             // together give 13.
             m.SetTemperatureUnit(TTemperatureUnit::tuFahrenheit);
             m.SetAlarmsEnabled(true);
         },
         235,
         {0x0C},
         [](const TKXCLM1& m) {
             return m.TemperatureUnit() == TTemperatureUnit::tuFahrenheit && m.AlarmsEnabled() &&
                    !m.SyncClock() && !m.SyncAlarms() && !m.LowBatteryWarning();
         }},
        {"the other flags",
         [](TKXCLM1& m) {
             m.SetLowBatteryWarning(true);
             m.SetSyncClock(true);
             m.SetSyncAlarms(true);
         },
         235,
         {0x13},
         [](const TKXCLM1& m) {
             return m.LowBatteryWarning() && m.SyncClock() && m.SyncAlarms() && !m.AlarmsEnabled();
         }},
        {"contrast 60",
         [](TKXCLM1& m) { m.SetContrast(60); },
         238,
         {14},
         [](const TKXCLM1& m) { return m.Contrast() == 60; }},
        {"contrast beyond the byte",
         [](TKXCLM1& m) { m.SetContrast(100); },
         238,
         {0},
         [](const TKXCLM1& m) { return m.Contrast() == 74; }},
        {"negative contrast",
         [](TKXCLM1& m) { m.SetContrast(-300); },
         238,
         {0xFF},
         [](const TKXCLM1& m) { return m.Contrast() == -181; }},
        {"PIN code",
         [](TKXCLM1& m) { m.SetPinCode("9051"); },
         227,
         {9, 0, 5, 1},
         [](const TKXCLM1& m) { return m.PinCode() == "9051"; }},
        {"short PIN code",
         [](TKXCLM1& m) { m.SetPinCode("42"); },
         227,
         {4, 2, 0xFF, 0xFF},
         [](const TKXCLM1& m) { return m.PinCode() == "42"; }},
        {"no PIN code",
         [](TKXCLM1& m) { m.SetPinCode(""); },
         227,
         {0xFF, 0xFF, 0xFF, 0xFF},
         [](const TKXCLM1& m) { return m.PinCode().isEmpty(); }},
        {"language",
         [](TKXCLM1& m) { m.SetLanguage(TModuleLanguage::mlGerman); },
         237,
         {4},
         [](const TKXCLM1& m) { return m.Language() == TModuleLanguage::mlGerman; }},
        {"times",
         [](TKXCLM1& m) {
             // Times are hour and minute bytes: backlight 1 at 221 with its level at 223,
             // backlight 2 at 224 with its level at 226, wake-up at 231 and bedtime at 233.
             // 227..230 hold the PIN, one digit per byte, with FF after a short code.
             m.SetBacklight1Time(HM(6, 45));
             m.SetBacklight1Level(10);
             m.SetBacklight2Time(HM(22, 15));
             m.SetBacklight2Level(0);
             m.SetWakeUpTime(HM(5, 30));
             m.SetBedTime(HM(0, 5));
         },
         221,
         {6, 45, 10, 22, 15, 0, 0, 0, 0, 0, 5, 30, 0, 5},
         [](const TKXCLM1& m) {
             return m.Backlight1Time() == HM(6, 45) && m.Backlight1Level() == 10 &&
                    m.Backlight2Time() == HM(22, 15) && m.Backlight2Level() == 0 &&
                    m.WakeUpTime() == HM(5, 30) && m.BedTime() == HM(0, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = Create<TKXCLM1>(TModuleType::KXCLM1);
        c.edit(*source);
        source->EncodeMemory();
        EXPECT_EQ(ImageBytes(*source, c.at, static_cast<int>(c.bytes.size())), c.bytes);
        auto copy = Create<TKXCLM1>(TModuleType::KXCLM1);
        // The copy takes the source's whole image as text, so its decode sees exactly the encoded
        // bytes and nothing else from the source.
        copy->Memory().SetText(source->Memory().Text());
        copy->DecodeMemory();
        EXPECT_TRUE(c.check(*copy));
        EXPECT_EQ(copy->LastError(), "");
    }
}

TEST(ControllerMemoryTest, ReadingOddSettingsBytes) {
    auto module = Create<TKXCLM1>(TModuleType::KXCLM1);
    module->SetAddress(0x2A);
    module->EncodeMemory();
    // Bytes 221..223 are backlight 1's hour, minute and level; level 80 is taken as it stands.
    Patch(*module, 221, {24, 61, 0x80});
    Patch(*module, 227, {1, 0x0A, 3, 4});
    Patch(*module, 231, {25, 30});
    Patch(*module, 237, {0xFF, 0x50});
    module->DecodeMemory();
    EXPECT_EQ(module->Backlight1Time(), 0);  // hour 24 and minute 61 read as 0
    EXPECT_EQ(module->Backlight1Level(), 0x80);
    // 25:30 at 231 keeps its minute: only the field that is out of range reads as 0.
    EXPECT_EQ(module->WakeUpTime(), HM(0, 30));
    // Language byte FF names no language and reads as English.
    EXPECT_EQ(module->Language(), TModuleLanguage::mlEnglish);
    // Contrast byte 50h is 80, and 74 - 80 = -6.
    EXPECT_EQ(module->Contrast(), -6);
    // A PIN byte that is no digit ends the code, with a line about it.
    EXPECT_EQ(module->PinCode(), "1");
    // The PIN line does not end the decode, since language and contrast at 237 and 238 are still
    // read; 00E4h is 228, the second PIN byte.
    EXPECT_EQ(module->LastError(),
              "Error deserializing memory for module 2A. Message: Invalid PIN code byte <0A> at "
              "memory location 00E4h");
}

// Only ASCII digits pass. Arabic-Indic digits and a superscript two are refused like letters, and
// a refused code leaves the old one.
TEST(ControllerSettingsTest, PinCodeTakesUpToFourDigitsOnly) {
    auto module = Create<TKXCLM1>(TModuleType::KXCLM1);
    module->SetPinCode("1234");
    for (const QString& bad :
         {QStringLiteral("12a4"), QStringLiteral("12345"), QStringLiteral(" 123"),
          QStringLiteral("1-2"), QString::fromUtf8("\u0661\u0662"), QStringLiteral("\u00B2")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(module->SetPinCode(bad), EConvertError);
        EXPECT_EQ(module->PinCode(), "1234");
    }
    // Times run from 0 to kMinutesPerDay - 1; a refused time leaves the default 07:00.
    EXPECT_THROW(module->SetWakeUpTime(kMinutesPerDay), ERangeError);
    EXPECT_THROW(module->SetBedTime(-1), ERangeError);
    EXPECT_EQ(module->WakeUpTime(), HM(7, 0));
}

TEST(ControllerTypeReplyTest, BuildFromBytesTwoAndThree) {
    auto module = Create<TKXCLM1>(TModuleType::KXCLM1);
    module->SetAddress(0x30);
    // A reply with four data bytes takes the build from the last two, high byte first, giving
    // 1234h; one with three data bytes sets the build to 0, and neither changes the memory size.
    module->HandlePacket(FromWire(MakePacket(0x30, {0xFF, 0x0E, 0x12, 0x34})));
    EXPECT_EQ(module->Build(), 0x1234);
    module->HandlePacket(FromWire(MakePacket(0x30, {0xFF, 0x0E, 0x12})));
    EXPECT_EQ(module->Build(), 0);
    EXPECT_EQ(module->Memory().Size(), 5376);
}

// Byte 0 packs the day in bits 0..3, the mode in bits 4..5 and the kind in bits 6..7; bytes 1 and
// 2 are hour and minute, and byte 3 is a signed offset in quarter hours. 77 gives day 7, mode 3,
// kind 1, and FE is -2 quarters, -30 minutes.
TEST(ProgramStepTest, EntriesAndTheirFields) {
    struct Case {
        const char* what;
        Bytes entry;
        std::string fields;  // "day mode kind HH:MM offset"; empty for an empty entry
        Bytes back;          // the entry written again
    };
    // Day 11 and up, erased FF included, holds no step. E2 is day 2, mode 2, kind 3, and offset 2
    // is 30 minutes; 7F is 127 × 15 = 1905 and 80 is -128 × 15 = -1920.
    const Case cases[] = {
        {"comfort, weekend, wake-up -30",
         {0x77, 6, 15, 0xFE},
         "7 3 1 06:15 -30",
         {0x77, 6, 15, 0xFE}},
        {"every day", {0x0A, 12, 0, 0}, "10 0 0 12:00 0", {0x0A, 12, 0, 0}},
        {"erased", {0xFF, 0xFF, 0xFF, 0xFF}, "", {}},
        {"day 11", {0x0B, 8, 0, 0}, "", {}},
        {"day 15 with mode", {0x1F, 8, 0, 0}, "", {}},
        {"kind 3 is kept", {0xE2, 8, 30, 2}, "2 2 3 08:30 30", {0xE2, 8, 30, 2}},
        {"bedtime +1905", {0x91, 23, 59, 0x7F}, "1 1 2 23:59 1905", {0x91, 23, 59, 0x7F}},
        {"hour 24 and minute 60 read as 0",
         {0x00, 24, 60, 0x80},
         "0 0 0 00:00 -1920",
         {0x00, 0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TProgramStep step;
        TStepEntry entry{};
        std::copy(c.entry.begin(), c.entry.end(), entry.begin());
        // DecodeStep returns false for an entry that holds no step, and such cases end here.
        const bool read = DecodeStep(entry, step);
        EXPECT_EQ(read, !c.fields.empty());
        if (!read) continue;
        // A list without a controller, only so Steps can render the decoded step.
        TProgramSteps list(nullptr);
        list.AddStep(std::make_unique<TProgramStep>(step));
        EXPECT_EQ(Steps(list), std::vector<std::string>{c.fields});
        const TStepEntry back = EncodeStep(step);
        EXPECT_EQ(Bytes(back.begin(), back.end()), c.back);
    }
}

TEST(ProgramStepTest, OffsetsAreStoredInQuartersCutTowardZero) {
    // Offsets are divided by 15 toward zero and held to -128..127 quarters: -20 becomes -1
    // quarter, -15; 14 becomes 0; 5000 stops at 127, 1905.
    const std::pair<int, int> cases[] = {{-20, -15}, {20, 15},     {-30, -30},    {14, 0},
                                         {-14, 0},   {5000, 1905}, {-5000, -1920}};
    for (const auto& [offset, readBack] : cases) {
        SCOPED_TRACE(offset);
        TProgramStep step;
        step.SetKind(TProgramStep::kKindBedtime);
        step.SetOffset(offset);
        TProgramStep copy;
        ASSERT_TRUE(DecodeStep(EncodeStep(step), copy));
        EXPECT_EQ(copy.Offset(), readBack);
    }
    // The offset is stored whatever the kind: a normal step with -20 writes FF, -1 quarter.
    TProgramStep step;
    step.SetOffset(-20);
    EXPECT_EQ(EncodeStep(step)[3], 0xFF);
}

TEST(ProgramStepTest, EffectiveTimeFollowsTheControllerAndWrapsAtMidnight) {
    auto module = Create<TKXCLM1>(TModuleType::KXCLM1);
    TProgramStep step(module.get());
    step.SetTime(HM(6, 15));
    step.SetKind(TProgramStep::kKindWakeUp);
    step.SetOffset(-30);
    // A wake-up step ignores its own 06:15 and runs at the controller's wake-up time plus its
    // offset: 07:00 - 30 = 06:30.
    EXPECT_EQ(step.EffectiveTime(), HM(6, 30));
    module->SetWakeUpTime(HM(0, 10));
    // 00:10 - 30 wraps back to 23:40.
    EXPECT_EQ(step.EffectiveTime(), HM(23, 40));
    step.SetKind(TProgramStep::kKindBedtime);
    step.SetOffset(75);
    // Bedtime 23:00 plus 75 minutes is 24:15, which wraps to 00:15.
    EXPECT_EQ(step.EffectiveTime(), HM(0, 15));
    step.SetKind(TProgramStep::kKindNormal);
    EXPECT_EQ(step.EffectiveTime(), HM(6, 15));
    // Kind 3 names no kind: the step runs at its own time.
    step.SetKind(3);
    EXPECT_EQ(step.EffectiveTime(), HM(6, 15));
    EXPECT_EQ(StepKindText(3), "Normal");
    step.SetKind(TProgramStep::kKindNormal);

    // A step added to another controller's zone follows that controller.
    auto other = Create<TKXCLM1>(TModuleType::KXCLM1);
    other->SetBedTime(HM(21, 0));
    auto moved = std::make_unique<TProgramStep>(module.get());
    moved->SetKind(TProgramStep::kKindBedtime);
    // The list's AddStep rebinds the step to its own controller, so the step follows the other
    // module's 21:00 bedtime.
    TProgramStep* added = other->ZoneSlots().Items(1)->Steps().AddStep(std::move(moved));
    EXPECT_EQ(added->Controller(), other.get());
    EXPECT_EQ(added->EffectiveTime(), HM(21, 0));

    TProgramStep copy;
    // AssignStep copies the fields but leaves the controller unset.
    copy.AssignStep(step);
    EXPECT_EQ(copy.Time(), HM(6, 15));
    EXPECT_EQ(copy.Offset(), 75);
    EXPECT_EQ(copy.Controller(), nullptr);
    // Kind runs 0..3, day 0..10, mode 0..3 and time 0..kMinutesPerDay - 1; a refused setter leaves
    // its field as it was.
    EXPECT_THROW(step.SetKind(4), ERangeError);
    EXPECT_THROW(step.SetDay(11), ERangeError);
    EXPECT_THROW(step.SetMode(4), ERangeError);
    EXPECT_THROW(step.SetTime(kMinutesPerDay), ERangeError);
    EXPECT_EQ(step.Kind(), TProgramStep::kKindNormal);
}

TEST(ProgramStepTest, ReadingSortsByEffectiveTimeAndKeepsTheOrderOfEqualTimes) {
    auto module = Create<TKXCLM1>(TModuleType::KXCLM1);
    module->EncodeMemory();
    // Step entries start four bytes into the zone's block, after its header.
    const int zone3 = kZoneBlocks + 3 * 128 + 4;
    // 08:00, 06:00 and bedtime (23:00) + 60 minutes.
    Patch(*module, zone3, {0x2A, 8, 0, 0, 0x1A, 6, 0, 0, 0xB0, 12, 0, 4});
    // Three steps at 07:00 (the second through the wake-up time) after an empty entry.
    Patch(*module, zone3 + 16, {0xFF, 0, 0, 0, 0x04, 7, 0, 0, 0x42, 5, 0, 0, 0x33, 7, 0, 0});
    // B0 is day 0, mode 3, bedtime with offset 4 quarters: 23:00 + 60 = 00:00, so it sorts first
    // though read third. Entries 3 and 4 (FF) are skipped without ending the read, and 42 is a
    // wake-up step whose 05:00 is ignored; at 07:00 it stays between the other two 07:00 steps in
    // read order.
    module->DecodeMemory();
    const TProgramSteps& steps = module->ZoneSlots().Items(3)->Steps();
    EXPECT_EQ(Steps(steps),
              (std::vector<std::string>{"0 3 2 12:00 60", "10 1 0 06:00 0", "4 0 0 07:00 0",
                                        "2 0 1 05:00 0", "3 3 0 07:00 0", "10 2 0 08:00 0"}));
    EXPECT_EQ(steps.Items(0)->EffectiveTime(), 0);
    // Encoding writes the list in order with no gaps and FF after it, so the two empty entries are
    // gone.
    module->EncodeMemory();
    EXPECT_EQ(ImageBytes(*module, zone3, 28),
              (Bytes{0xB0, 12, 0,    4, 0x1A, 6, 0,    0, 0x04, 7, 0,    0,    0x42, 5,
                     0,    0,  0x33, 7, 0,    0, 0x2A, 8, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Adding sorts the new step in; one at an existing time goes behind the steps already there.
    TProgramSteps& zone = module->ZoneSlots().Items(3)->Steps();
    // A new step at 07:00 goes in behind the three already at 07:00, at index 5, ahead of 08:00.
    TProgramStep* late = AddStep(zone, 5, 1, 0, HM(7, 0));
    EXPECT_EQ(zone.Items(5), late);
    zone.RemoveStep(late);
    EXPECT_EQ(zone.Count(), 6);
}

TEST(ProgramStepTest, AFullBlockOfStepsAtOneTimeEncodesAsItWasRead) {
    auto module = Create<TKXCLM1>(TModuleType::KXCLM1);
    module->EncodeMemory();
    // 31 steps at 07:00: normal ones and wake-up ones, on every day and mode.
    Bytes entries;
    // 31 entries of four bytes fill a block after its header. Every third one is a wake-up step
    // whose hour is ignored, so all have effective time 07:00, and equal times keep read order.
    for (int n = 0; n < 31; ++n) {
        const bool relative = n % 3 == 0;
        entries.insert(entries.end(), {static_cast<std::uint8_t>((relative ? 0x40 : 0) |
                                                                 ((n % 4) << 4) | (n % 11)),
                                       static_cast<std::uint8_t>(relative ? n % 24 : 7), 0, 0});
    }
    const int slot = kZoneBlocks + 5 * 128 + 4;
    Patch(*module, slot, entries);
    // A second round shows the decode and encode give back the same bytes each time.
    for (int round = 0; round < 2; ++round) {
        module->DecodeMemory();
        module->EncodeMemory();
        EXPECT_EQ(ImageBytes(*module, slot, 124), entries);
    }
}

// Temperature sensors at 21h and 22h, a relay module at 30h and the controller at 40h.
class ControllerSlotTest : public ::testing::Test {
protected:
    ControllerSlotTest() {
        sensor21 = static_cast<TKXTMP1*>(Add(TModuleType::KXTMP1, 0x21));
        sensor22 = static_cast<TKXTMP1*>(Add(TModuleType::KXTMP1, 0x22));
        Add(TModuleType::KXREL1, 0x30);
        controller = static_cast<TKXCLM1*>(Add(TModuleType::KXCLM1, 0x40));
        // A slot header's last byte is its sensor's zone: 2 for sensor 21 and 5 for sensor 22.
        sensor21->Sensor()->StoreZone(2);
        sensor22->Sensor()->StoreZone(5);
    }
    TModule* Add(TModuleType type, std::uint8_t address) {
        std::unique_ptr<TModule> module = CreateModuleOfType(type);
        module->SetAddress(address);
        return manager.Modules().Add(std::move(module));
    }
    Bytes Block(int s) const { return ImageBytes(*controller, kSensorBlocks + s * 128, 128); }
    // A slot block: the four header bytes, then the steps, then erased bytes.
    static Bytes SlotBlock(const Bytes& header, const Bytes& steps) {
        Bytes block = Concat({header, steps});
        block.resize(128, 0xFF);
        return block;
    }

    TKalmor manager;
    TKXTMP1* sensor21;
    TKXTMP1* sensor22;
    TKXCLM1* controller;
};

TEST_F(ControllerSlotTest, SlotsAreWrittenInListOrderAndReadBackThroughTheProject) {
    TSensorSlots& slotList = controller->SensorSlots();
    // FindOrAddSlot returns the slot that already holds the sensor, so the second call below adds
    // nothing.
    TSensorSlot* first = slotList.FindOrAddSlot(sensor22->Sensor());
    first->SetSlotSetting(0x5A);
    AddStep(first->Steps(), 0, 3, 0, HM(6, 30));
    AddStep(first->Steps(), 7, 1, 2, 0, -45);
    EXPECT_EQ(slotList.FindOrAddSlot(sensor22->Sensor()), first);
    slotList.FindOrAddSlot(sensor21->Sensor());
    EXPECT_TRUE(slotList.ContainsSensor(sensor21->Sensor()));
    controller->EncodeMemory();
    // Header: address 22, 0B, slot setting 5A and sensor 22's zone 5. 97 is day 7, mode 1,
    // bedtime, and FD is -3 quarters for -45. Slots go in list order, 22 before 21.
    EXPECT_EQ(Block(0), SlotBlock({0x22, 0x0B, 0x5A, 5}, {0x30, 6, 30, 0, 0x97, 0, 0, 0xFD}));
    EXPECT_EQ(Block(1), SlotBlock({0x21, 0x0B, 0, 2}, {}));
    EXPECT_EQ(Block(2), Repeat(0xFF, 128));

    // Clearing the slots and decoding rebuilds them from memory, finding each sensor by address
    // among the project's modules.
    slotList.ClearSlots();
    controller->DecodeMemory();
    ASSERT_EQ(slotList.Count(), 2);
    EXPECT_EQ(slotList.Items(0)->Sensor(), sensor22->Sensor());
    EXPECT_EQ(slotList.Items(0)->SlotSetting(), 0x5A);
    // The bedtime step reads back after 06:30 because its effective time is 23:00 - 45 = 22:15.
    EXPECT_EQ(Steps(slotList.Items(0)->Steps()),
              (std::vector<std::string>{"0 3 0 06:30 0", "7 1 2 00:00 -45"}));
    EXPECT_EQ(slotList.Items(1)->Sensor(), sensor21->Sensor());
    EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
}

TEST_F(ControllerSlotTest, SlotsThatNameNoSensorOfTheProjectAreKeptAndReported) {
    controller->EncodeMemory();
    const Bytes relaySlot =
        SlotBlock({0x30, 0x0B, 0x07, 3}, {0x2A, 8, 0, 0, 0xFF, 1, 2, 3, 0xE2, 9, 9, 9});
    const Bytes missingSlot = SlotBlock({0x2C, 0x01, 0x00, 0xFF}, {0x0A, 6, 0, 0});
    const Bytes sensorSlot = SlotBlock({0x21, 0x0B, 0x01, 2}, {0x1A, 6, 0, 0});
    // Slot 0 names 30, a relay module, and holds steps that are never parsed; slot 2 names 2C,
    // which no module has; slot 3 and slot 31 both name sensor 21.
    Patch(*controller, kSensorBlocks, relaySlot);
    Patch(*controller, kSensorBlocks + 2 * 128, missingSlot);  // slot 1 stays empty
    Patch(*controller, kSensorBlocks + 3 * 128, sensorSlot);
    Patch(*controller, kSensorBlocks + 31 * 128, sensorSlot);           // the same sensor once more
    Patch(*controller, kSensorBlocks + 128, {0x21, 0xFF, 0x00, 0x00});  // erased model: empty
    controller->DecodeMemory();

    TSensorSlots& slotList = controller->SensorSlots();
    // Four slots come back: empty slot 1 is dropped, and sensor 21 appears twice.
    ASSERT_EQ(slotList.Count(), 4);
    EXPECT_EQ(slotList.Items(0)->Sensor(), nullptr);
    EXPECT_EQ(slotList.Items(0)->Address(), 0x30);
    EXPECT_EQ(slotList.Items(0)->SlotSetting(), 0x07);
    // An unresolved slot parses no steps and keeps its block as read.
    EXPECT_EQ(slotList.Items(0)->Steps().Count(), 0);
    EXPECT_EQ(slotList.Items(1)->Sensor(), nullptr);
    EXPECT_EQ(slotList.Items(2)->Sensor(), sensor21->Sensor());
    EXPECT_EQ(slotList.Items(3)->Sensor(), sensor21->Sensor());
    // 0500h is slot 0 at 1280 and 0600h is slot 2 at 1536.
    EXPECT_EQ(manager.Errors(),
              QStringList({"Error deserializing memory for module 40. Message: Sensor slot at "
                           "memory location 0500h refers to address 30, which is not a "
                           "temperature sensor of the project; the slot is kept unchanged",
                           "Error deserializing memory for module 40. Message: Sensor slot at "
                           "memory location 0600h refers to address 2C, which is not a "
                           "temperature sensor of the project; the slot is kept unchanged"}));
    manager.Errors().clear();

    // Re-encoding packs the four slots into blocks 0..3 in list order, writes each unresolved one
    // back byte for byte and leaves block 4 onward FF; both unresolved slots are reported again,
    // as written back unchanged.
    controller->EncodeMemory();
    EXPECT_EQ(Block(0), relaySlot);
    EXPECT_EQ(Block(1), missingSlot);
    EXPECT_EQ(Block(2), sensorSlot);
    EXPECT_EQ(Block(3), sensorSlot);
    EXPECT_EQ(Block(4), Repeat(0xFF, 128));
    EXPECT_EQ(manager.Errors().size(), 2);
    EXPECT_TRUE(manager.Errors()[0].contains("address 30") &&
                manager.Errors()[0].contains("written back unchanged"));
}

TEST_F(ControllerSlotTest, DeletingTheSensorModuleKeepsTheSlotsBlock) {
    TSensorSlot* slot = controller->SensorSlots().FindOrAddSlot(sensor22->Sensor());
    slot->SetSlotSetting(3);
    AddStep(slot->Steps(), 1, 2, 0, HM(9, 15));
    controller->SensorSlots().FindOrAddSlot(sensor21->Sensor());
    // Deleting the sensor's module detaches the slot: it keeps address 22, and its steps leave the
    // list yet are still written below.
    manager.Modules().Delete(sensor22);
    EXPECT_EQ(slot->Sensor(), nullptr);
    EXPECT_TRUE(slot->SensorLost());
    EXPECT_EQ(slot->Address(), 0x22);
    EXPECT_EQ(slot->Steps().Count(), 0);

    controller->EncodeMemory();
    // 21 9 15 0 is day 1, mode 2, a normal step at 09:15; the header keeps setting 3 and zone 5.
    EXPECT_EQ(Block(0), SlotBlock({0x22, 0x0B, 3, 5}, {0x21, 9, 15, 0}));
    EXPECT_EQ(Block(1), SlotBlock({0x21, 0x0B, 0, 2}, {}));
    ASSERT_EQ(manager.Errors().size(), 1);
    EXPECT_TRUE(manager.Errors()[0].contains("refers to address 22"));

    // Given a sensor again, the slot programs it and keeps nothing.
    slot->SetSensor(sensor21->Sensor());
    EXPECT_TRUE(slot->KeptBlock().empty());
    EXPECT_FALSE(slot->SensorLost());
}

TEST_F(ControllerSlotTest, ClearingTheModuleListInEitherOrderLeavesNothingDangling) {
    for (const bool controllerFirst : {false, true}) {
        SCOPED_TRACE(controllerFirst ? "controller first" : "sensors first");
        TKalmor project;
        auto add = [&](TModuleType type, std::uint8_t address) {
            std::unique_ptr<TModule> module = CreateModuleOfType(type);
            module->SetAddress(address);
            return project.Modules().Add(std::move(module));
        };
        TModule* clm = controllerFirst ? add(TModuleType::KXCLM1, 0x40) : nullptr;
        auto* tmp = static_cast<TKXTMP1*>(add(TModuleType::KXTMP1, 0x21));
        if (!clm) clm = add(TModuleType::KXCLM1, 0x40);
        auto* controller = static_cast<TKXCLM1*>(clm);
        controller->SensorSlots().FindOrAddSlot(tmp->Sensor());
        // AddSlot gives the same sensor a second slot, so the clear meets two slots that point at
        // it.
        controller->SensorSlots().AddSlot(tmp->Sensor());
        project.Modules().Clear();
        EXPECT_EQ(project.Modules().Count(), 0);
    }
    // And a controller freed on its own first, then its sensor.
    controller->SensorSlots().FindOrAddSlot(sensor21->Sensor());
    manager.Modules().Delete(controller);
    manager.Modules().Delete(sensor21);
    // Modules 22 and 30 remain.
    EXPECT_EQ(manager.Modules().Count(), 2);
}

TEST_F(ControllerSlotTest, SettingsForScriptsByFieldName) {
    controller->SetTemperatureUnit(TTemperatureUnit::tuFahrenheit);
    controller->SetLanguage(TModuleLanguage::mlDutch);
    controller->SetBedTime(HM(22, 5));
    controller->SetPinCode("0042");
    TSensorSlot* slot = controller->SensorSlots().FindOrAddSlot(sensor22->Sensor());
    AddStep(slot->Steps(), 7, 3, 1, HM(6, 15), -30);
    slot->SetSlotSetting(9);
    // A slot with no sensor keeps three raw bytes. Settings shows its block as hex padded with FF
    // to 128 bytes: 6 + 250 = 256 hex digits.
    controller->SensorSlots().AddSlot(nullptr)->KeepBlock({0x30, 0x02, 0x04});
    AddStep(controller->ZoneSlots().Items(6)->Steps(), 10, 0, 0, HM(23, 45));
    // Both sides become JSON objects, which compare by key and not by key order.
    const QJsonObject settings = QJsonObject::fromVariantMap(controller->Settings());
    const QJsonObject expected =
        QJsonDocument::fromJson(
            QByteArray(R"({"pinCode":"0042","language":"mlDutch","lowBatteryWarning":false,
            "syncClock":false,"alarmsEnabled":false,"temperatureUnit":"tuFahrenheit",
            "syncAlarms":false,"wakeUpTime":"07:00","bedTime":"22:05","contrast":74,
            "backlight1Level":74,"backlight1Time":"07:00","backlight2Level":74,
            "backlight2Time":"23:00",
            "sensorSlots":[{"sensor":"22:1","slotSetting":9,"steps":[
                              {"day":7,"mode":3,"kind":1,"offset":-30,"time":"06:15"}]},
                           {"address":"30","raw":"300204KEPT","slotSetting":0,"steps":[]}],
            "zoneSlots":[{"number":0,"name":"Zone 0","steps":[]},{"number":1,"name":"Zone 1","steps":[]},
                         {"number":2,"name":"Zone 2","steps":[]},{"number":3,"name":"Zone 3","steps":[]},
                         {"number":4,"name":"Zone 4","steps":[]},{"number":5,"name":"Zone 5","steps":[]},
                         {"number":6,"name":"Zone 6","steps":[
                             {"day":10,"mode":0,"kind":0,"offset":0,"time":"23:45"}]},
                         {"number":7,"name":"Zone 7","steps":[]}]})")
                // the kept block is padded with erased bytes to its size
                .replace("KEPT", QByteArray(250, 'F')))
            .object();
    EXPECT_EQ(settings, expected);
    // The controller channel has no script settings of its own; they all sit on the module.
    EXPECT_TRUE(controller->Controller()->Settings().isEmpty());
}

TEST_F(ControllerSlotTest, WritingStaysInsideEachBlockAndReportsWhatDidNotFit) {
    TZoneSlot& zone2 = *controller->ZoneSlots().Items(2);
    // 33 steps for a block that holds 31.
    for (int n = 0; n < 33; ++n) AddStep(zone2.Steps(), n % 11, n % 4, 0, HM(n % 24, 0));
    AddStep(controller->ZoneSlots().Items(3)->Steps(), 0, 0, 0, HM(1, 0));
    TSensorSlot* full = controller->SensorSlots().AddSlot(sensor21->Sensor());
    // 32 steps at 00:00..00:31 for the first slot, one more than fits.
    for (int n = 0; n < 32; ++n) AddStep(full->Steps(), 10, 2, 0, n);
    // 33 more slots make 34 for 32 blocks, two too many.
    for (int s = 1; s < 34; ++s) controller->SensorSlots().AddSlot(sensor22->Sensor());
    controller->EncodeMemory();

    // Zone 2 holds its first 31 steps; zone 3's header and first step are untouched.
    const int zone2At = kZoneBlocks + 2 * 128;
    // Zone headers are written FF, and the 31st entry at +124 holds a step.
    EXPECT_EQ(ImageBytes(*controller, zone2At, 4), Repeat(0xFF, 4));
    EXPECT_NE(controller->Memory().Bytes(zone2At + 4 + 30 * 4), 0xFF);
    // Zone 3's block, right after, keeps its FF header and its step at 01:00.
    EXPECT_EQ(ImageBytes(*controller, zone2At + 128, 8),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 0, 0}));
    // The full slot holds 31 steps, and the next slot starts with its own header.
    EXPECT_EQ(ImageBytes(*controller, kSensorBlocks + 124, 4), (Bytes{0x2A, 0, 30, 0}));
    EXPECT_EQ(ImageBytes(*controller, kSensorBlocks + 128, 4), (Bytes{0x22, 0x0B, 0, 5}));
    EXPECT_EQ(ImageBytes(*controller, kSensorBlocks + 31 * 128, 4), (Bytes{0x22, 0x0B, 0, 5}));
    EXPECT_EQ(controller->Memory().Size(), 5376);
    // Each overflow gives one line with its count: the slot's steps, then the slots, then the
    // zone.
    EXPECT_EQ(
        manager.Errors(),
        QStringList({"40. KXCLM1: 1 program step(s) of the sensor slot at memory location "
                     "0500h could not be stored in the module's memory",
                     "40. KXCLM1: 2 sensor slot(s) could not be stored in the module's memory",
                     "40. KXCLM1: 2 program step(s) of zone \"Zone 2\" could not be stored in "
                     "the module's memory"}));
}

TEST_F(ControllerSlotTest, ZonesNamesAndStepsAndAllRooms) {
    TZoneSlots& zones = controller->ZoneSlots();
    // Zone 0's name has no bytes in memory; after a decode it reads All Rooms whatever it was set
    // to.
    zones.Items(0)->SetName("Everywhere");
    zones.Items(1)->SetName("Living room and kitchen");  // cut to 16 characters
    zones.Items(7)->SetName("Attic");
    AddStep(zones.Items(0)->Steps(), 8, 2, 1, HM(12, 0), 15);
    AddStep(zones.Items(7)->Steps(), 6, 0, 0, HM(22, 30));
    controller->EncodeMemory();
    // Zone 1's name sits at 0, cut to 16 bytes, with no padding left.
    EXPECT_EQ(ImageBytes(*controller, 0, 16), Text("Living room and "));
    EXPECT_EQ(ImageBytes(*controller, 96, 16), Text("Attic", Repeat(0xFF, 11)));
    // 68 is day 8, mode 2, wake-up, with offset 1 quarter for 15.
    EXPECT_EQ(ImageBytes(*controller, kZoneBlocks, 12),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x68, 12, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Zone 7's block holds its step 06 at 22:30, day 6.
    EXPECT_EQ(ImageBytes(*controller, kZoneBlocks + 7 * 128 + 4, 4), (Bytes{0x06, 22, 30, 0}));

    controller->DecodeMemory();
    EXPECT_EQ(zones.Items(0)->Name(), "All Rooms");
    EXPECT_EQ(zones.Items(1)->Name(), "Living room and ");
    EXPECT_EQ(zones.Items(7)->Name(), "Attic");
    EXPECT_EQ(Steps(zones.Items(0)->Steps()), std::vector<std::string>{"8 2 1 12:00 15"});
}

}  // namespace
}  // namespace kalmor

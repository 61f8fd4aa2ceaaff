#include <cctype>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "family_test_util.h"
#include "model/families/buttons.h"
#include "model/families/temp_controller.h"
#include "model/families/temp_sensor.h"
#include "model/families/timer_panel.h"
#include "model/kalmor.h"
#include "support/test_module.h"

// Bytes of which the program reads only some bits. A module read from such an image, renamed and
// written again gives back the bits the program has no field for; a field of the same byte that
// is changed takes only its own bits.

namespace kalmor {
namespace {

using test::Bytes;
using test::ImageBytes;
using test::Patch;

constexpr std::uint8_t kModuleAddress = 0x40;
constexpr std::uint8_t kSensorAddress = 0x21;

// Zone 1's first program step and sensor slot 0 of the controller.
constexpr int kZone1Step = 256 + 128 + 4;
constexpr int kSlot0 = 1280;
// Timer step k of the timer panel.
constexpr int TimerStep(int k) {
    return 192 + 3 * k;
}

struct KeptCase {
    const char* what;
    TModuleType type;
    int at;         // the first of the bytes below
    Bytes stored;   // as the module holds them
    Bytes written;  // after the read, the edits and the write; empty: as stored
    std::function<void(TModule&)> edit = {};  // a change besides the rename
};

void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.what;
}

template <typename T>
T& As(TModule& module) {
    return dynamic_cast<T&>(module);
}

TTimerStep& PanelStep(TModule& module, int k) {
    return As<TKXTPN4>(module).Steps().Items(k);
}

TSensor& ThermostatOf(TModule& module) {
    return *As<TKXTMP1>(module).Sensor();
}

// Timer steps 8..16, each "every day" at 06:30 for its own buttons; bit 6 of the second byte,
// which means nothing for these steps, set on every other one.
Bytes StepsWithoutModuleFlags() {
    Bytes steps;
    for (int k = 8; k <= 16; ++k)
        steps.insert(steps.end(), {0x46, static_cast<std::uint8_t>(k % 2 ? 0xDE : 0x9E),
                                   static_cast<std::uint8_t>(k)});
    return steps;
}

std::vector<KeptCase> Cases() {
    const auto sensorModel = static_cast<std::uint8_t>(Ordinal(TModuleType::KXTMP1));
    return {
        // Program steps: day, mode and kind share byte 0; kind 3 names no kind.
        {"controller step of kind 0", TModuleType::KXCLM1, kZone1Step, {0x02, 8, 30, 0}, {}},
        {"controller step of kind 1", TModuleType::KXCLM1, kZone1Step, {0x42, 8, 30, 0xFE}, {}},
        {"controller step of kind 2", TModuleType::KXCLM1, kZone1Step, {0x82, 8, 30, 4}, {}},
        {"controller step of kind 3", TModuleType::KXCLM1, kZone1Step, {0xC2, 8, 30, 2}, {}},
        {"controller step of kind 3 in a sensor slot",
         TModuleType::KXCLM1,
         kSlot0,
         {kSensorAddress, sensorModel, 0x07, 0x00, 0xF5, 6, 45, 0},
         {}},
        {"controller step of kind 3 whose mode changes",
         TModuleType::KXCLM1,
         kZone1Step,
         {0xC2, 8, 30, 2},
         {0xF2, 8, 30, 2},
         [](TModule& m) {
             As<TKXCLM1>(m).ZoneSlots().Items(1)->Steps().Items(0)->SetMode(
                 TProgramStep::kModeComfort);
         }},
        // Controller flags: bits 0..4 are settings, 5..7 are not.
        {"controller flags with bits 5 to 7", TModuleType::KXCLM1, 235, {0xE5}, {}},
        {"controller flags with bits 5 to 7 when a flag changes",
         TModuleType::KXCLM1,
         235,
         {0xA5},
         {0xA7},
         [](TModule& m) { As<TKXCLM1>(m).SetSyncClock(true); }},

        // Second-generation push buttons: bit i of 136, 137 and 139..141 is button i's.
        {"six buttons, bits 6 and 7 of the setting bytes",
         TModuleType::KXBPA6,
         136,
         {0xC5, 0x7F, 0x80, 0x81, 0x42, 0xFF},
         {}},
        {"KXBPA2, bits 6 and 7 of the setting bytes",
         TModuleType::KXBPA2,
         136,
         {0x40, 0x80, 0x10, 0xC0, 0x00, 0x3F},
         {}},
        {"six buttons, bits 6 and 7 when the buttons' bits change",
         TModuleType::KXBPC6,
         136,
         {0x81, 0x3F, 0x80, 0x7F, 0xBF, 0xC1},
         {0x83, 0x3F, 0x80, 0x7F, 0xBF, 0xC0},
         [](TModule& m) {
             auto& buttons = static_cast<TPushButtons&>(m.Channels());
             buttons.Button(1)->SetSettingFlag2(true);
             buttons.Button(0)->SetSettingBit(2, false);
         }},
        {"eight buttons use every bit",
         TModuleType::KXBPI8,
         136,
         {0xA5, 0x5A, 0x80, 0x0F, 0xF0, 0xFF},
         {}},

        // Timer panel steps: bit 6 of the second byte belongs to the module for steps 0..7, 17,
        // 18 and 19 only; a step that is off keeps its time and buttons unread.
        {"timer steps 8 to 16 with bit 6 of their second byte",
         TModuleType::KXTPN4,
         TimerStep(8),
         StepsWithoutModuleFlags(),
         {}},
        {"timer step that is off, with a time and buttons",
         TModuleType::KXTPN4,
         TimerStep(10),
         {0x6F, 0x9E, 0x21},
         {}},
        {"timer step of day 12", TModuleType::KXTPN4, TimerStep(11), {0x85, 0x90, 0x33}, {}},
        {"timer step of day 15", TModuleType::KXTPN4, TimerStep(11), {0xE5, 0xD0, 0x33}, {}},
        {"timer step whose time is none",
         TModuleType::KXTPN4,
         TimerStep(3),
         {0x39, 0x10, 0xAA},
         {}},
        {"timer step that is off, when its buttons change",
         TModuleType::KXTPN4,
         TimerStep(10),
         {0x6F, 0x9E, 0x21},
         {0x6F, 0x9E, 0x03},
         [](TModule& m) { PanelStep(m, 10).SetButtons(0x03); }},
        {"timer step of day 13, when its time changes",
         TModuleType::KXTPN4,
         TimerStep(11),
         {0xA5, 0x90, 0x33},
         {0xA7, 0xAD, 0x33},
         [](TModule& m) { PanelStep(m, 11).SetTime(QTime(7, 45)); }},
        {"timer step that is off, when it is set to a day: written from its fields",
         TModuleType::KXTPN4,
         TimerStep(10),
         {0x6F, 0x9E, 0x21},
         {0x00, 0x00, 0x00},
         [](TModule& m) { PanelStep(m, 10).SetDay(0); }},
        {"timer step whose time is none, when its buttons change: written from its fields",
         TModuleType::KXTPN4,
         TimerStep(3),
         {0x39, 0x10, 0xAA},
         {0x60, 0x80, 0x03},
         [](TModule& m) { PanelStep(m, 3).SetButtons(0x03); }},
        {"timer steps 18 and 19: the module's bit 6 is always written",
         TModuleType::KXTPN4,
         TimerStep(18),
         {0x60, 0x80, 0x00, 0x60, 0x80, 0x00},
         {0x60, 0xC0, 0x00, 0x60, 0xC0, 0x00}},

        // Thermostat status byte: two status bits and three mode bits read only one at a time.
        {"thermostat status with both status bits", TModuleType::KXTMP1, 225, {0x06}, {}},
        {"thermostat status with two mode bits", TModuleType::KXTMP1, 225, {0x30}, {}},
        {"thermostat status with every mode bit", TModuleType::KXTMP1, 225, {0xF7}, {}},
        {"thermostat status when the lock changes",
         TModuleType::KXTMP1,
         225,
         {0x37},
         {0x36},
         [](TModule& m) { ThermostatOf(m).SetLocked(false); }},
        {"thermostat status when the mode changes",
         TModuleType::KXTMP1,
         225,
         {0x36},
         {0x16},
         [](TModule& m) { ThermostatOf(m).StoreMode(kSensorModeNight); }},
        {"thermostat status: bit 3 follows the auto-send interval",
         TModuleType::KXTMP1,
         225,
         {0x0E},
         {0x06}},
    };
}

// The first channel whose name the image keeps.
TChannel& NamedChannel(TModule& module) {
    for (const auto& channel : module.Channels()) {
        if (channel->NameStored()) return *channel;
    }
    throw std::logic_error("no stored name");
}

class KeptBitsTest : public ::testing::TestWithParam<KeptCase> {
protected:
    TModule& Add(TModuleType type, std::uint8_t address) {
        std::unique_ptr<TModule> module = CreateModuleOfType(type);
        module->SetAddress(address);
        return *manager.Modules().Add(std::move(module));
    }

    TKalmor manager;
};

TEST_P(KeptBitsTest, ReadRenameWriteGivesBackTheBitsNoFieldHolds) {
    const KeptCase& c = GetParam();
    // A temperature sensor for the controller's slot.
    Add(TModuleType::KXTMP1, kSensorAddress);
    TModule& module = Add(c.type, kModuleAddress);
    const int count = static_cast<int>(c.stored.size());
    module.EncodeMemory();
    const Bytes factory = ImageBytes(module, c.at, count);

    Patch(module, c.at, c.stored);
    module.DecodeMemory();
    NamedChannel(module).SetName(QStringLiteral("Renamed"));
    if (c.edit) c.edit(module);
    module.EncodeMemory();
    EXPECT_EQ(ImageBytes(module, c.at, count), c.written.empty() ? c.stored : c.written);

    // What a read keeps lasts until the next read: the factory bytes come back as they are.
    Patch(module, c.at, factory);
    module.DecodeMemory();
    module.EncodeMemory();
    EXPECT_EQ(ImageBytes(module, c.at, count), factory);
}

INSTANTIATE_TEST_SUITE_P(PartlyReadBytes, KeptBitsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KeptCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p != '\0'; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The thermostat's status reports carry the same byte: the image's bits give way to the
// report's, whether the report's name a mode and status bits or not.
TEST(ThermostatKeptBitsTest, StatusReportsReplaceWhatTheImageHeld) {
    struct Case {
        std::uint8_t stored;
        std::uint8_t reported;
    };
    const Case cases[] = {{0x36, 0x20}, {0x36, 0x52}, {0x00, 0x76}, {0x70, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.stored) << " " << int(c.reported));
        std::unique_ptr<TModule> module = CreateModuleOfType(TModuleType::KXTMP1);
        module->SetAddress(0x10);
        module->EncodeMemory();
        module->Memory().SetBytes(225, c.stored);
        module->DecodeMemory();
        module->HandlePacket(
            test::FromWire(test::MakePacket(0x10, {0xEA, c.reported, 0, 0, 0x30, 0x30})));
        module->EncodeMemory();
        EXPECT_EQ(module->Memory().Bytes(225), c.reported);
    }
}

}  // namespace
}  // namespace kalmor

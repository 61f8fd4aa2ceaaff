/*
 * Tests the thermostat module family: the half-degree temperature byte, the channels the registry
 * builds, the 256-byte memory image, the packed status byte, incoming reports and type replies,
 * action groups whose layout follows the firmware build, outgoing commands, script settings and
 * reset. Most tests make a fresh module through Create, change fields on its sensor, then check
 * the image after EncodeMemory, the fields after DecodeMemory or HandlePacket, or the packets a
 * recording bus captured. In the image, bytes 0 to 215 hold action groups, 216 to 239 settings and
 * 240 to 255 the sensor name.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "bus/bus_error.h"
#include "family_test_util.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/families/buttons.h"
#include "model/families/temp_sensor.h"
#include "model/families/temperature_byte.h"
#include "model/kalmor.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::Bytes;
using test::Create;
using test::DataOf;
using test::FromWire;
using test::ImageBytes;
using test::MakePacket;
using test::Repeat;
using test::SubjectActions;
using test::Text;
using test::TRecordingBus;

// A temperature is stored as a signed count of half degrees: 21.5 doubles to 43 (2Bh), and -2.5 to
// -5, which is FBh in two's complement. A doubled value that lands exactly on .5 rounds to the
// even neighbour, so 0.75 gives 1.5 and then 2, and 1.25 gives 2.5 and then 2. NaN maps to zero.
TEST(TemperatureByteTest, EncodesHalvesToEvenAndClampsOutOfRange) {
    struct Case {
        double celsius;
        std::uint8_t byte;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {21.5, 0x2B},
        {-2.5, 0xFB},
        {0.0, 0x00},
        {0.25, 0x00},
        {0.75, 0x02},
        {1.25, 0x02},
        {1.75, 0x04},
        {-0.25, 0x00},
        {-0.75, 0xFE},
        {0.3, 0x01},
        {63.5, 0x7F},
        {-64.0, 0x80},
        // Beyond the byte's range the nearest end, never the wrapped value (70 is not -58).
        {63.75, 0x7F},
        {70.0, 0x7F},
        {-64.5, 0x80},
        {-200.0, 0x80},
        {inf, 0x7F},
        {-inf, 0x80},
        {std::nan(""), 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.celsius);
        EXPECT_EQ(TemperatureToByte(c.celsius), c.byte);
    }
}

// Decoding reads the byte as signed and halves it, so FFh is -1, giving -0.5. The second check
// confirms that each decoded value encodes back to the same byte.
TEST(TemperatureByteTest, DecodesTwosComplementHalves) {
    const std::pair<std::uint8_t, double> cases[] = {
        {0x00, 0.0},  {0x2B, 21.5}, {0x7F, 63.5}, {0x80, -64.0},
        {0xFB, -2.5}, {0xFF, -0.5}, {0x01, 0.5},
    };
    for (const auto& [byte, celsius] : cases) {
        EXPECT_EQ(TemperatureFromByte(byte), celsius) << int(byte);
        EXPECT_EQ(TemperatureToByte(celsius), byte);
    }
}

// Eight channels: the sensor first, then seven outputs where Output(i) has mask 1 << i and index i
// + 1, so the Cooler, output 3, has mask 08h. The sensor only receives actions; the outputs only
// start them.
TEST(SensorModelTest, RegistryCreatesTheThermostatAndItsSevenOutputs) {
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Memory().Size(), 256);
    EXPECT_FALSE(module->DynamicAddress());
    ASSERT_EQ(module->Channels().Count(), 8);

    const TSensor* sensor = module->Sensor();
    ASSERT_NE(sensor, nullptr);
    EXPECT_EQ(sensor->Mask(), 0x01);
    EXPECT_EQ(sensor->Index(), 1);
    EXPECT_EQ(sensor->Name(), "Temp sensor 1");
    EXPECT_EQ(sensor->ChannelType(), TChannelType::chSensor);
    EXPECT_TRUE(sensor->HasActionType(TActionType::atSubject));
    EXPECT_FALSE(sensor->HasActionType(TActionType::atInitiator));
    EXPECT_FALSE(sensor->Local());
    EXPECT_TRUE(sensor->NameStored());

    // The outputs' names are fixed texts the module never stores, so the 15 characters a stored
    // name holds do not cut them.
    const char* const names[] = {"Heater",    "Boost heater", "Central heating (day mode)",
                                 "Cooler",    "Pump",         "Alarm low",
                                 "Alarm high"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const TPushButton* output = module->Channels().Output(i);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->Mask(), 1 << i);
        EXPECT_EQ(output->Index(), i + 1);
        EXPECT_EQ(output->Name(), names[i]);
        EXPECT_TRUE(output->Local());
        EXPECT_FALSE(output->NameStored());
        EXPECT_TRUE(output->HasActionType(TActionType::atInitiator));
    }
    // Ten entries, as many as the action codes 0 to 9 that the ten-group layout below stores.
    EXPECT_EQ(ActionListText(TModuleType::KXTMP1, 0).split(',').size(), 10);
}

TEST(SensorMemoryTest, DefaultsSerializeToTheirBytes) {
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    module->EncodeMemory();
    // Offsets from 216: min switching time, setting 217, calibration (FBh = -2.5), extra temps 16
    // and 30 (32, 60), zone, low and high alarm 3 and 30 (6, 60), status data 2, status byte,
    // target 5 (10), four heat and one boost value, hysteresis 0.5 (1), four cool values, sleep
    // time 60 as two bytes, auto-send interval.
    const Bytes settings = {1,  0xFF, 0xFB, 32, 60, 0,  6,  60, 0,  0x00, 10, 44,
                            40, 30,   10,   6,  1,  42, 46, 52, 72, 0,    60, 0};
    EXPECT_EQ(ImageBytes(*module, 216, 24), settings);
    EXPECT_EQ(ImageBytes(*module, 0, 216), Repeat(0xFF, 216));
    // "Temp sensor 1" is 13 characters, so three FFh bytes pad it to the 16-byte name field.
    EXPECT_EQ(ImageBytes(*module, 240, 16), Text("Temp sensor 1", Repeat(0xFF, 3)));
}

// Every setting away from its default, through the image into a fresh module.
TEST(SensorMemoryTest, EverySettingComesBackFromTheImage) {
    // The copy below receives only the source's image text, so a field comes back only if the
    // encoder wrote it into the image.
    auto source = Create<TKXTMP1>(TModuleType::KXTMP1);
    TSensor& s = *source->Sensor();
    s.SetMinSwitchingTime(7);
    s.SetSetting217(0x12);
    s.SetCalibration(-8.0);
    s.SetExtraTemp1(12.5);
    s.SetExtraTemp2(-3.5);
    s.StoreZone(5);
    s.SetLowAlarm(1.5);
    s.SetHighAlarm(35.0);
    s.SetStatusData2(0x9C);
    s.SetLocked(true);
    s.SetStatusBits(2);
    s.StoreMode(kSensorModeNight);
    s.SetCooling(true);
    s.SetTargetTemperature(19.5);
    s.SetHeatComfort(23.0);
    s.SetHeatDay(21.0);
    s.SetHeatNight(16.5);
    s.SetHeatSafe(6.0);
    s.SetBoostDifference(-10.0);
    s.SetHysteresis(1.0);
    s.SetCoolComfort(20.0);
    s.SetCoolDay(24.0);
    s.SetCoolNight(27.5);
    s.SetCoolSafe(40.0);
    s.SetSleepTime(0x1234);
    s.SetAutoSendInterval(200);
    s.SetName("Living room");
    source->EncodeMemory();
    // 9Dh is 80h cooling + 10h night + 08h auto-send + 04h status bits 2 + 01h locked.
    EXPECT_EQ(ImageBytes(*source, 225, 1),
              Bytes{0x9D});  // locked, bits 2, auto-send, night, cooling
    // The sleep time is written high byte first at 237 and 238 (1234h becomes 12h 34h), and the
    // interval follows at 239.
    EXPECT_EQ(ImageBytes(*source, 237, 3), (Bytes{0x12, 0x34, 200}));

    auto copy = Create<TKXTMP1>(TModuleType::KXTMP1);
    copy->Memory().SetText(source->Memory().Text());
    copy->DecodeMemory();
    const TSensor& c = *copy->Sensor();
    EXPECT_EQ(c.MinSwitchingTime(), 7);
    EXPECT_EQ(c.Setting217(), 0x12);
    EXPECT_EQ(c.Calibration(), -8.0);
    EXPECT_EQ(c.ExtraTemp1(), 12.5);
    EXPECT_EQ(c.ExtraTemp2(), -3.5);
    EXPECT_EQ(c.Zone(), 5);
    EXPECT_EQ(c.LowAlarm(), 1.5);
    EXPECT_EQ(c.HighAlarm(), 35.0);
    EXPECT_EQ(c.StatusData2(), 0x9C);
    EXPECT_TRUE(c.Locked());
    EXPECT_EQ(c.StatusBits(), 2);
    EXPECT_EQ(c.Mode(), kSensorModeNight);
    EXPECT_TRUE(c.Cooling());
    EXPECT_EQ(c.TargetTemperature(), 19.5);
    EXPECT_EQ(c.HeatComfort(), 23.0);
    EXPECT_EQ(c.HeatDay(), 21.0);
    EXPECT_EQ(c.HeatNight(), 16.5);
    EXPECT_EQ(c.HeatSafe(), 6.0);
    EXPECT_EQ(c.BoostDifference(), -10.0);
    EXPECT_EQ(c.Hysteresis(), 1.0);
    EXPECT_EQ(c.CoolComfort(), 20.0);
    EXPECT_EQ(c.CoolDay(), 24.0);
    EXPECT_EQ(c.CoolNight(), 27.5);
    EXPECT_EQ(c.CoolSafe(), 40.0);
    EXPECT_EQ(c.SleepTime(), 0x1234);
    EXPECT_EQ(c.AutoSendInterval(), 200);
    EXPECT_EQ(c.Name(), "Living room");
}

// Each value is pinned to the nearest end of its field: 70 and -70 degrees become 7Fh and 80h, 300
// becomes FFh, zone -1 becomes 0, 70000 becomes FFFFh and -5 becomes 0.
TEST(SensorMemoryTest, OutOfRangeSettingsAreClampedNotWrapped) {
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    TSensor& s = *module->Sensor();
    s.SetHighAlarm(70.0);
    s.SetLowAlarm(-70.0);
    s.SetMinSwitchingTime(300);
    s.StoreZone(-1);
    s.SetSleepTime(70000);
    s.SetAutoSendInterval(-5);
    module->EncodeMemory();
    EXPECT_EQ(module->Memory().Bytes(223), 0x7F);
    EXPECT_EQ(module->Memory().Bytes(222), 0x80);
    EXPECT_EQ(module->Memory().Bytes(216), 0xFF);
    EXPECT_EQ(module->Memory().Bytes(221), 0x00);
    EXPECT_EQ(ImageBytes(*module, 237, 3), (Bytes{0xFF, 0xFF, 0x00}));
    // The status byte's 08h bit is derived from the stored interval, so clamping -5 to 0 also
    // clears it.
    EXPECT_EQ(module->Memory().Bytes(225), 0x00);  // no auto-send bit for an interval stored as 0
}

// Status byte bits: 01h locked, 02h status bits 1, 04h status bits 2, 08h auto-send (never read
// back), 10h night, 20h day, 40h comfort, none of them for safe mode, and 80h cooling. A field
// whose bits are ambiguous, such as both status bits or more than one mode bit, keeps its old
// value.
TEST(SensorStatusByteTest, ReadingLeavesFieldsOfAmbiguousBitsUnchanged) {
    struct Case {
        std::uint8_t byte;
        bool locked;
        int statusBits;  // from 1
        int mode;        // from day
        bool cooling;
    };
    // F7h traces as locked, cooling, both status bits (status bits stay 1) and three mode bits
    // (mode stays day).
    const Case cases[] = {
        {0x45, true, 2, kSensorModeComfort, false}, {0x03, true, 1, kSensorModeSafe, false},
        {0x00, false, 0, kSensorModeSafe, false},   {0x10, false, 0, kSensorModeNight, false},
        {0x28, false, 0, kSensorModeDay, false},   // the auto-send bit is not read
        {0x06, false, 1, kSensorModeSafe, false},  // both status bits: unchanged
        {0x30, false, 0, kSensorModeDay, false},   // two mode bits: unchanged
        {0xF7, true, 1, kSensorModeDay, true},      {0x80, false, 0, kSensorModeSafe, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
        TSensor& sensor = *module->Sensor();
        // Each field starts away from its expected value, so a read that leaves a field unchanged
        // shows up as a failure, except where the case expects that.
        sensor.SetStatusBits(1);
        sensor.StoreMode(kSensorModeDay);
        sensor.SetCooling(!c.cooling);
        sensor.SetLocked(!c.locked);
        sensor.ApplyStatusByte(c.byte);
        EXPECT_EQ(sensor.Locked(), c.locked);
        EXPECT_EQ(sensor.StatusBits(), c.statusBits);
        EXPECT_EQ(sensor.Mode(), c.mode);
        EXPECT_EQ(sensor.Cooling(), c.cooling);
    }
}

TEST(SensorStatusByteTest, WritingCombinesTheFields) {
    struct Case {
        bool locked;
        int statusBits;
        int autoSend;
        int mode;
        bool cooling;
        std::uint8_t byte;
    };
    // C8h is 80h cooling + 40h comfort + 08h, set because the interval 30 is non-zero; 13h is 10h
    // night + 02h + 01h.
    const Case cases[] = {
        {false, 0, 30, kSensorModeComfort, true, 0xC8},
        {false, 0, 0, kSensorModeSafe, false, 0x00},
        {true, 1, 0, kSensorModeNight, false, 0x13},
        {false, 2, 1, kSensorModeDay, false, 0x2C},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.byte));
        auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
        TSensor& sensor = *module->Sensor();
        sensor.SetLocked(c.locked);
        sensor.SetStatusBits(c.statusBits);
        sensor.SetAutoSendInterval(c.autoSend);
        sensor.StoreMode(c.mode);
        sensor.SetCooling(c.cooling);
        EXPECT_EQ(sensor.StatusByte(), c.byte);
        // The byte EncodeMemory writes at 225 must equal StatusByte().
        module->EncodeMemory();
        EXPECT_EQ(module->Memory().Bytes(225), c.byte);
    }
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    TSensor& sensor = *module->Sensor();
    // Mode values run from 0 to 3 and status bits from 0 to 2; anything outside throws instead of
    // being clamped.
    EXPECT_THROW(sensor.StoreMode(4), ERangeError);
    EXPECT_THROW(sensor.SetStatusBits(3), ERangeError);
}

// A thermostat at 10h whose sensor counts its change notifications.
class SensorPacketTest : public ::testing::Test {
protected:
    // Every packet in these tests is addressed to 10h unless a test builds its own, and each
    // OnChange call on the sensor adds one to notified.
    SensorPacketTest() : module(Create<TKXTMP1>(TModuleType::KXTMP1)), sensor(*module->Sensor()) {
        module->SetAddress(0x10);
        sensor.OnChange = [this](TChannel*) { ++notified; };
    }
    // The data goes through MakePacket and FromWire before HandlePacket, so it takes the same path
    // as a packet read from the bus.
    void Receive(const Bytes& data) { module->HandlePacket(FromWire(MakePacket(0x10, data))); }

    std::unique_ptr<TKXTMP1> module;
    TSensor& sensor;
    int notified = 0;
};

TEST_F(SensorPacketTest, StatusReportSetsStateAndSettingsItCarries) {
    // EAh report bytes: status C5h (locked, status bits 2, comfort, cooling), status data 2,
    // outputs 0Bh (heater 01h, boost 02h, cooler 08h), temperature 2Bh = 21.5, target FBh = -2.5.
    Receive({0xEA, 0xC5, 0x42, 0x0B, 0x2B, 0xFB});
    EXPECT_TRUE(sensor.Locked());
    EXPECT_EQ(sensor.StatusBits(), 2);
    EXPECT_EQ(sensor.Mode(), kSensorModeComfort);
    EXPECT_TRUE(sensor.Cooling());
    EXPECT_EQ(sensor.StatusData2(), 0x42);
    EXPECT_TRUE(sensor.HeaterOn());
    EXPECT_TRUE(sensor.BoostOn());
    EXPECT_TRUE(sensor.CoolerOn());
    EXPECT_EQ(sensor.Temperature(), 21.5);
    EXPECT_EQ(sensor.TargetTemperature(), -2.5);
    EXPECT_TRUE(sensor.IsActive());
    EXPECT_EQ(notified, 1);

    // Output bits other than heater, boost and cooler are not the thermostat's state.
    Receive({0xEA, 0x00, 0x00, 0x74, 0x20, 0x14});
    // 74h sets only the outputs at 04h, 10h, 20h and 40h, so heater, boost and cooler are all off
    // and the sensor is inactive. 20h is 16.0 and 14h is 10.0.
    EXPECT_FALSE(sensor.HeaterOn());
    EXPECT_FALSE(sensor.BoostOn());
    EXPECT_FALSE(sensor.CoolerOn());
    EXPECT_FALSE(sensor.IsActive());
    EXPECT_EQ(sensor.Temperature(), 16.0);
    EXPECT_EQ(sensor.TargetTemperature(), 10.0);
    EXPECT_EQ(notified, 2);
}

TEST_F(SensorPacketTest, ShortReportsChangeOnlyWhatTheyCarry) {
    // This report stops after the outputs byte, so temperature and target keep their starting 0.0
    // and 5.0.
    Receive({0xEA, 0xC5, 0x42, 0x01});
    EXPECT_TRUE(sensor.Locked());
    EXPECT_TRUE(sensor.HeaterOn());
    EXPECT_EQ(sensor.Temperature(), 0.0);
    EXPECT_EQ(sensor.TargetTemperature(), 5.0);
    EXPECT_EQ(notified, 1);
    // A bare E6h still notifies but carries no temperature; the next one carries D8h = -40 half
    // degrees = -20.0.
    Receive({0xE6});
    EXPECT_EQ(sensor.Temperature(), 0.0);
    Receive({0xE6, 0xD8});
    EXPECT_EQ(sensor.Temperature(), -20.0);
    EXPECT_EQ(notified, 3);
}

TEST_F(SensorPacketTest, SettingsReportsOnlyNotifyAndOtherCommandsDoNothing) {
    // These three commands each notify once but change no status field, so the status byte stays
    // 00h.
    Receive({0xC6, 0x01, 0x02});
    Receive({0xE8, 0x03});
    Receive({0xE9});
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(sensor.StatusByte(), 0x00);
    // FBh and E4h neither notify nor change fields; E4h is the set-temperature command the module
    // sends itself, so receiving it leaves the target at 5.0.
    Receive({0xFB, 0x01, 0x00, 0x01});
    Receive({0xE4, 0x00, 0x30});
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(sensor.TargetTemperature(), 5.0);
    // Addressed to 11h, so this module ignores the report.
    module->HandlePacket(FromWire(MakePacket(0x11, {0xEA, 0x01, 0, 0, 0x30, 0x30})));
    EXPECT_EQ(notified, 3);
    // The outputs follow button reports like any push button.
    Receive({0x00, 0x08, 0x00, 0x00});
    // Button mask 08h is bit 3, which matches output 3's mask 1 << 3.
    EXPECT_EQ(module->Channels().Output(3)->State(), TPushButton::kPressed);
}

TEST(SensorTypeReplyTest, ZoneAndBuildFromTheReply) {
    struct Case {
        const char* what;
        Bytes data;
        int zone;   // the sensor starts in zone 6
        int build;  // the module starts at 0777h
    };
    const Case cases[] = {
        {"full reply", {0xFF, 0x0C, 0x03, 0x09, 0x4A}, 3, 0x094A},
        {"without build", {0xFF, 0x0C, 0x03, 0x09}, 3, 0},
        {"without zone", {0xFF, 0x0C}, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
        module->SetAddress(0x21);
        module->SetBuild(0x0777);
        module->Sensor()->StoreZone(6);
        module->HandlePacket(FromWire(MakePacket(0x21, c.data)));
        EXPECT_EQ(module->Sensor()->Zone(), c.zone);
        EXPECT_EQ(module->Build(), c.build);
        EXPECT_EQ(module->Memory().Size(), 256);
    }
}

// Button modules at 03 and 05 start actions on the thermostat at 21h.
class SensorActionTest : public ::testing::Test {
protected:
    // The two button modules go into the manager first, so actions on the thermostat can refer to
    // their channels.
    SensorActionTest() {
        Add(TModuleType::KXBTN8, 0x03);
        Add(TModuleType::KXBTN8, 0x05);
        module = static_cast<TKXTMP1*>(Add(TModuleType::KXTMP1, 0x21));
    }
    // The manager takes ownership of the module, and the returned pointer refers to the one it
    // holds.
    TModule* Add(TModuleType type, std::uint8_t address) {
        std::unique_ptr<TModule> m = CreateModuleOfType(type);
        m->SetAddress(address);
        return manager.Modules().Add(std::move(m));
    }
    TChannel* Button(std::uint8_t address, int i) {
        return manager.Modules().FindByAddress(address)->Channels().Items(i);
    }
    // Button i has mask 1 << i. Code 0 gets buttons 03:0 and 03:2 (01h + 04h), code 7 gets 05:7
    // (80h), code 8 gets 05:1 (02h) and code 9 gets 03:4 (10h).
    void AddActions() {
        TChannelActions& actions = module->Sensor()->Actions();
        actions.AddOrUpdate(Button(0x03, 0), 0);
        actions.AddOrUpdate(Button(0x03, 2), 0);
        actions.AddOrUpdate(Button(0x05, 7), 7);
        actions.AddOrUpdate(Button(0x05, 1), 8);
        actions.AddOrUpdate(Button(0x03, 4), 9);
    }

    TKalmor manager;
    TKXTMP1* module;
};

TEST_F(SensorActionTest, TenGroupsFromTheReplysBuildOn) {
    bool tenGroups = false;
    // The first reply's build 094Ah is taken as the ten-group layout; the second reply is too
    // short for a build, which leaves 0 and the older layout.
    for (const Bytes& reply : {Bytes{0xFF, 0x0C, 0x03, 0x09, 0x4A}, Bytes{0xFF, 0x0C, 0x00}}) {
        module->HandlePacket(FromWire(MakePacket(0x21, reply)));
        tenGroups = module->Build() >= TKXTMP1::kTenGroupBuild;
        SCOPED_TRACE(tenGroups ? "ten groups of 20" : "eight groups of 26");
        module->Sensor()->Actions().Clear();
        AddActions();
        module->EncodeMemory();

        // Group n starts at byte n times the group size; each filled group begins with an address
        // and a button mask, and every other byte stays FFh.
        Bytes expected = Repeat(0xFF, 216);
        const int groupSize = tenGroups ? 20 : 26;
        const auto put = [&](int group, Bytes pair) {
            std::copy(pair.begin(), pair.end(), expected.begin() + group * groupSize);
        };
        // The two buttons of module 03 that share code 0 are merged into one pair, 03h 05h.
        put(0, {0x03, 0x05});
        put(7, {0x05, 0x80});
        if (tenGroups) {
            put(8, {0x05, 0x02});
            put(9, {0x03, 0x10});
        }
        EXPECT_EQ(ImageBytes(*module, 0, 216), expected);
        // The older layout has no room for codes 8 and 9.
        EXPECT_EQ(manager.Errors().size(), tenGroups ? 0 : 1)
            << manager.Errors().join('\n').toStdString();
        manager.Errors().clear();

        // Decoding splits each merged mask back into one action per button, so 03h 05h becomes
        // 03:01 and 03:04.
        module->DecodeMemory();
        std::vector<std::string> decoded = {"03:01 0 0 0 0", "03:04 0 0 0 0", "05:80 7 0 0 0"};
        if (tenGroups)
            decoded = {"03:01 0 0 0 0", "03:04 0 0 0 0", "05:80 7 0 0 0", "05:02 8 0 0 0",
                       "03:10 9 0 0 0"};
        EXPECT_EQ(SubjectActions(*module->Sensor()), decoded);
        EXPECT_EQ(module->Sensor()->Actions().Items(0)->Text(), "1. Set to comfort mode");
    }
}

TEST(SensorCommandTest, CommandsSendTheirBytesAtLowPriority) {
    TRecordingBus bus;
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    module->SetAddress(0x21);
    module->SetBus(&bus);
    TSensor& sensor = *module->Sensor();
    sensor.SetSleepTime(0x0102);
    sensor.StoreZone(4);
    struct Case {
        const char* what;
        std::function<void()> call;
        Bytes data;
    };
    // Each SetTemperature sends E4h, the kind and one byte. Kind 0 is the target, and kind 16
    // clamps 70 degrees to 7Fh. Kind 21 sends twice the minutes, so 3 becomes 06h and 200 is
    // capped at FFh.
    const Case cases[] = {
        {"target", [&] { sensor.SetTemperature(0, 21.5); }, {0xE4, 0x00, 0x2B}},
        {"too hot", [&] { sensor.SetTemperature(16, 70.0); }, {0xE4, 0x10, 0x7F}},
        {"minutes", [&] { sensor.SetTemperature(21, 3); }, {0xE4, 0x15, 0x06}},
        {"many minutes", [&] { sensor.SetTemperature(21, 200); }, {0xE4, 0x15, 0xFF}},
        {"heating", [&] { sensor.SetHeatCool(); }, {0xE0, 0xFF}},
        {"cooling",
         [&] {
             sensor.SetCooling(true);
             sensor.SetHeatCool();
         },
         {0xDF, 0xFF}},
        {"lock", [&] { sensor.SetLock(true); }, {0xE1, 0xFF}},
        {"unlock", [&] { sensor.SetLock(false); }, {0xE2, 0xFF}},
        {"zone", [&] { sensor.SetZone(); }, {0xC5, 0x04}},
        {"safe", [&] { sensor.SetMode(0); }, {0xDE, 0x01, 0x02}},
        {"night", [&] { sensor.SetMode(1); }, {0xDD, 0x01, 0x02}},
        {"day", [&] { sensor.SetMode(2); }, {0xDC, 0x01, 0x02}},
        {"comfort", [&] { sensor.SetMode(3); }, {0xDB, 0x01, 0x02}},
        {"temperature request", [&] { sensor.RequestTemperature(); }, {0xE5, 0x00}},
        {"status request", [&] { sensor.RequestStatus(); }, {0xFA, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus.sent.clear();
        // Each call must send exactly one packet, to the module's address 21h, at low priority.
        c.call();
        ASSERT_EQ(bus.sent.size(), 1u);
        EXPECT_EQ(DataOf(bus.sent[0]), c.data);
        EXPECT_EQ(bus.sent[0].Address(), 0x21);
        EXPECT_EQ(bus.sent[0].Priority(), TPriority::kpLow);
    }
    bus.sent.clear();
    // The range check comes before any send, so nothing reaches the bus.
    EXPECT_THROW(sensor.SetMode(4), ERangeError);
    EXPECT_TRUE(bus.sent.empty());
    // None of the commands changes the fields: the module's report does.
    EXPECT_EQ(sensor.Mode(), kSensorModeSafe);
    EXPECT_FALSE(sensor.Locked());
    EXPECT_EQ(sensor.TargetTemperature(), 5.0);
}

TEST(SensorCommandTest, SendSettingsSendsEveryKindThenFlagsAndZone) {
    TRecordingBus bus;
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    module->SetAddress(0x21);
    module->SetBus(&bus);
    module->SendSettings();
    // Seventeen E4h settings with kinds 0 to 11, 15 to 18 and 21, then heat or cool, lock or
    // unlock, and the zone, for twenty packets. Kind 0 carries the default target 5 (10) and kind
    // 21 the doubled min switching time 1 (2).
    const std::vector<Bytes> defaults = {
        {0xE4, 0, 10},  {0xE4, 1, 44},    {0xE4, 2, 40}, {0xE4, 3, 30},  {0xE4, 4, 10},
        {0xE4, 5, 6},   {0xE4, 6, 1},     {0xE4, 7, 42}, {0xE4, 8, 46},  {0xE4, 9, 52},
        {0xE4, 10, 72}, {0xE4, 11, 0xFB}, {0xE4, 15, 6}, {0xE4, 16, 60}, {0xE4, 17, 32},
        {0xE4, 18, 60}, {0xE4, 21, 2},    {0xE0, 0xFF},  {0xE2, 0xFF},   {0xC5, 0x00},
    };
    ASSERT_EQ(bus.sent.size(), defaults.size());
    for (size_t i = 0; i < defaults.size(); ++i) {
        EXPECT_EQ(DataOf(bus.sent[i]), defaults[i]) << i;
        EXPECT_EQ(bus.sent[i].Priority(), TPriority::kpLow);
    }

    TSensor& sensor = *module->Sensor();
    sensor.SetMinSwitchingTime(200);
    sensor.SetCooling(true);
    sensor.SetLocked(true);
    sensor.StoreZone(7);
    sensor.SetHighAlarm(80.0);
    bus.sent.clear();
    module->SendSettings();
    ASSERT_EQ(bus.sent.size(), defaults.size());
    // Index 13 is kind 16, where the high alarm 80 is clamped to 7Fh; 200 minutes doubled is
    // capped at FFh.
    EXPECT_EQ(DataOf(bus.sent[13]), (Bytes{0xE4, 16, 0x7F}));
    EXPECT_EQ(DataOf(bus.sent[16]), (Bytes{0xE4, 21, 0xFF}));
    EXPECT_EQ(DataOf(bus.sent[17]), (Bytes{0xDF, 0xFF}));
    EXPECT_EQ(DataOf(bus.sent[18]), (Bytes{0xE1, 0xFF}));
    EXPECT_EQ(DataOf(bus.sent[19]), (Bytes{0xC5, 0x07}));
}

TEST(SensorCommandTest, WithoutABusSendingFails) {
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    // With no bus set, both single commands and SendSettings throw EBusError.
    EXPECT_THROW(module->Sensor()->SetLock(true), EBusError);
    EXPECT_THROW(module->SendSettings(), EBusError);
}

TEST(SensorSettingsTest, SettingsForScriptsByFieldName) {
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    TSensor& sensor = *module->Sensor();
    sensor.SetCalibration(-8.0);
    sensor.StoreMode(kSensorModeComfort);
    sensor.SetSetting217(0x80);
    // Live state is not a setting.
    module->HandlePacket(FromWire(MakePacket(0x00, {0xEA, 0x40, 0x00, 0x01, 0x30, 0x30})));
    const QJsonObject expected =
        QJsonDocument::fromJson(R"({"minSwitchingTime":1,"calibration":-8,"zone":0,"lowAlarm":3,
            "highAlarm":30,"locked":false,"statusBits":0,"mode":3,"cooling":false,
            "hysteresis":0.5,"sleepTime":60,"autoSendInterval":0,"extraTemp1":16,"extraTemp2":30,
            "boostDifference":3,"targetTemperature":24,"statusData2":0,"setting217":128,
            "heatSafe":5,"heatNight":15,"heatDay":20,"heatComfort":22,"coolSafe":36,
            "coolNight":26,"coolDay":23,"coolComfort":21})")
            .object();
    // Only the sensor has script settings, keyed by field name, with temperatures in degrees and
    // mode as its number (3 for comfort).
    EXPECT_EQ(QJsonObject::fromVariantMap(sensor.Settings()), expected);
    EXPECT_TRUE(module->Settings().isEmpty());
    EXPECT_TRUE(module->Channels().Output(0)->Settings().isEmpty());
}

TEST(SensorResetTest, LoadingDefaultsRestoresSettingsButNotOutputNames) {
    auto module = Create<TKXTMP1>(TModuleType::KXTMP1);
    // Report 41h sets locked and comfort, and the heater bit and temperature 30h are live state
    // that ResetChannel must clear.
    module->HandlePacket(FromWire(MakePacket(0x00, {0xEA, 0x41, 0x00, 0x01, 0x30, 0x30})));
    module->Sensor()->SetName("Hall");
    module->Sensor()->SetHysteresis(2.0);
    module->Channels().Output(0)->SetName("Boiler");
    module->Memory().SetText(QString(512, QLatin1Char('0')));  // an image of zeros
    module->DecodeMemory();
    // Reset restores every sensor default, live state included, even after the zero image was
    // decoded, but output names are not the sensor's and keep "Boiler".
    module->Sensor()->ResetChannel();
    const TSensor& sensor = *module->Sensor();
    EXPECT_EQ(sensor.Name(), "Temp sensor 1");
    EXPECT_EQ(sensor.Hysteresis(), 0.5);
    EXPECT_EQ(sensor.Temperature(), 0.0);
    EXPECT_FALSE(sensor.HeaterOn());
    EXPECT_EQ(sensor.Setting217(), 255);
    EXPECT_EQ(sensor.SleepTime(), 60);
    EXPECT_EQ(module->Channels().Output(0)->Name(), "Boiler");
    EXPECT_EQ(SensorModeText(kSensorModeComfort), "Comfort");
    // A mode outside 0 to 3 has no text, so the result is an empty string.
    EXPECT_EQ(SensorModeText(4), "");
}

}  // namespace
}  // namespace kalmor

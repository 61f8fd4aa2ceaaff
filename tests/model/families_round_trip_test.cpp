/*
 * Checks that every module family writes back exactly the memory image it read, and that its
 * decode faults all read alike. The fixture's manager holds six fixed modules at addresses 03 to
 * 09 that serve as action initiators and as the controller's sensors. Each round-trip case adds
 * its model at address 10, may edit it, gives its outputs actions and encodes it. It then removes
 * it and decodes the image into a fresh module at the same address before encoding again. The
 * fault test decodes a cleared image with a few patched bytes and compares the single error line
 * the manager collects.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "family_test_util.h"
#include "model/channel_action.h"
#include "model/families/blinds_ir.h"
#include "model/families/buttons.h"
#include "model/families/dimmers.h"
#include "model/families/relays.h"
#include "model/families/temp_controller.h"
#include "model/families/temp_sensor.h"
#include "model/families/timer_panel.h"
#include "model/kalmor.h"
#include "support/test_module.h"

// Every model at every build range: its image encoded, decoded into a fresh module of the same
// type, build and address in a manager that holds the initiators, and encoded again gives the same
// bytes and the same actions.

namespace kalmor {
namespace {

using test::Bytes;
using test::SubjectActions;
using Strings = std::vector<std::string>;

// One model at one build; when actionTable is false the decoded copy is expected to carry no
// subject actions at all.
struct RoundTripCase {
    TModuleType type;
    int build;
    bool actionTable;  // whether the model keeps its outputs' actions at this build
};

// Several models appear at neighbouring builds where actionTable flips, e.g. KXREL4 is true at
// 2066, false at 2069 and true again at 2071, so each side of a build boundary is covered.
const RoundTripCase kCases[] = {
    {TModuleType::KXBTN8, 0, false},    {TModuleType::KXCON6, 0, false},
    {TModuleType::KXBPI8, 0, false},    {TModuleType::KXBPA6, 0, false},
    {TModuleType::KXBPA2, 0, false},    {TModuleType::KXBPC6, 0x1234, false},
    {TModuleType::KXREL1, 0, true},     {TModuleType::KXREL1, 1846, true},
    {TModuleType::KXREL1, 1900, false}, {TModuleType::KXREL1, 2068, true},
    {TModuleType::KXREL4, 0, true},     {TModuleType::KXREL4, 2066, true},
    {TModuleType::KXREL4, 2069, false}, {TModuleType::KXREL4, 2071, true},
    {TModuleType::KXREL4, 4132, true},  {TModuleType::KXREL4, 4133, true},
    {TModuleType::KXVRL4, 0, true},     {TModuleType::KXPRL4, 0x1234, true},
    {TModuleType::KXDIM1, 0, true},     {TModuleType::KXDIM1, 1859, true},
    {TModuleType::KXDIM1, 2000, false}, {TModuleType::KXDIM1, 2073, true},
    {TModuleType::KXUNV1, 0, true},     {TModuleType::KXUNV1, 2073, true},
    {TModuleType::KXLDM1, 0, true},     {TModuleType::KXAOU4, 0x1207, true},
    {TModuleType::KXSHT1, 0, true},     {TModuleType::KXSHT1, 1860, true},
    {TModuleType::KXSHT1, 2069, true},  {TModuleType::KXSHT2, 0, true},
    {TModuleType::KXSHT2, 2052, false}, {TModuleType::KXSHT2, 2053, true},
    {TModuleType::KXSHT2, 2068, false}, {TModuleType::KXSHT2, 2069, true},
    {TModuleType::KXRCV8, 1025, false}, {TModuleType::KXTPN4, 0, false},
    {TModuleType::KXTMP1, 0, true},     {TModuleType::KXTMP1, 2377, true},
    {TModuleType::KXCLM1, 0, false},
};

void EditTimerPanel(TKXTPN4& panel) {
    panel.SetLcdLines(3, QStringLiteral("Caf\u00E9 line three"));
    panel.SetLcdBacklight(1);
    panel.SetButtonBacklight(2);
    panel.SetContrast(9);
    panel.SetBacklightTimersEnabled(true);
    panel.SetTimer1Hour(6);
    panel.SetTimer1Level(1);
    panel.SetTimer2Hour(23);
    panel.SetTimer2Level(2);
    panel.SetMasterClock(true);
    panel.SetFlag244(false);
    panel.SetTimerEnabled(3, true);
    panel.SetTimerEnabled(6, true);
    // Every third step is edited, so untouched steps in between keep their defaults; for k = 3 the
    // step gets day 3, time 03:56 and buttons 0x84.
    for (int k = 0; k < panel.Steps().Count(); k += 3) {
        TTimerStep& step = panel.Steps().Items(k);
        step.SetDay(k % 12);
        step.SetTime(QTime(k, 59 - k));
        step.SetButtons(static_cast<std::uint8_t>(0x81 + k));
    }
}

void EditSensor(TSensor& sensor) {
    sensor.SetMinSwitchingTime(9);
    sensor.SetSetting217(0x3C);
    sensor.StoreZone(2);
    sensor.SetStatusData2(0x81);
    sensor.SetLocked(true);
    sensor.SetStatusBits(1);
    sensor.StoreMode(kSensorModeComfort);
    sensor.SetCooling(true);
    sensor.SetSleepTime(0x0203);
    sensor.SetAutoSendInterval(15);
    // The sixteen setters are called through member pointers with values rising by 3.5, so no two
    // share a value: -7.5, -4.0, -0.5 and so on up to 45.0 for SetCoolSafe.
    double value = -7.5;
    for (auto set : {&TSensor::SetCalibration, &TSensor::SetExtraTemp1, &TSensor::SetExtraTemp2,
                     &TSensor::SetLowAlarm, &TSensor::SetHighAlarm, &TSensor::SetTargetTemperature,
                     &TSensor::SetHeatComfort, &TSensor::SetHeatDay, &TSensor::SetHeatNight,
                     &TSensor::SetHeatSafe, &TSensor::SetBoostDifference, &TSensor::SetHysteresis,
                     &TSensor::SetCoolComfort, &TSensor::SetCoolDay, &TSensor::SetCoolNight,
                     &TSensor::SetCoolSafe}) {
        (sensor.*set)(value);
        value += 3.5;
    }
}

// Settings, a slot for every sensor of the project (one of them twice) and steps in zones and
// slots.
void EditController(TKXCLM1& controller) {
    controller.SetPinCode("0815");
    controller.SetLanguage(TModuleLanguage::mlSpanish);
    controller.SetLowBatteryWarning(true);
    controller.SetSyncAlarms(true);
    controller.SetTemperatureUnit(TTemperatureUnit::tuFahrenheit);
    // Times of day are minutes since midnight: 6 * 60 + 45 = 405 stands for 06:45.
    controller.SetWakeUpTime(6 * 60 + 45);
    controller.SetBedTime(22 * 60 + 30);
    controller.SetContrast(60);
    controller.SetBacklight1Level(20);
    controller.SetBacklight1Time(8 * 60);
    controller.SetBacklight2Level(5);
    controller.SetBacklight2Time(21 * 60 + 15);
    // The sensors come from the manager, so in the round-trip test these are the fixture's KXTMP1
    // modules at 08 and 09; at 09 the slot's steps get days 1, 2, 3, offsets 0, -15, -30 and times
    // 270, 271, 272.
    for (TModule* module : controller.Kalmor()->Modules()) {
        if (auto* sensor = dynamic_cast<TKXTMP1*>(module)) {
            TSensorSlot* slot = controller.SensorSlots().FindOrAddSlot(sensor->Sensor());
            slot->SetSlotSetting(module->Address());
            for (int n = 0; n < 3; ++n) {
                TProgramStep* step = slot->Steps().AddStep();
                step->SetDay(n + module->Address() % 4);
                step->SetKind(n);
                step->SetOffset(-15 * n);
                step->SetTime(module->Address() * 30 + n);
            }
        }
    }
    // AddSlot, unlike FindOrAddSlot, adds a second slot for a sensor that already has one;
    // Items(0) needs the loop above to have found at least one sensor.
    controller.SensorSlots().AddSlot(controller.SensorSlots().Items(0)->Sensor());
    // Zone z gets z steps, so zone 0 keeps its default name and no steps; zone 2 gets modes 0 and
    // 1, days 10 and 9 and times 200 and 207.
    for (int z = 0; z < TZoneSlots::kZoneCount; ++z) {
        TZoneSlot& zone = *controller.ZoneSlots().Items(z);
        if (z > 0) zone.SetName(QStringLiteral("R\u00E4ume %1").arg(z));
        for (int n = 0; n < z; ++n) {
            auto step = std::make_unique<TProgramStep>();
            step->SetMode(n % 4);
            step->SetDay(10 - n);
            step->SetTime(z * 100 + n * 7);
            zone.Steps().AddStep(std::move(step));
        }
    }
}

// Gives every field that the memory holds a value other than its default.
void Edit(TModule& module) {
    for (int i = 0; i < module.Channels().Count(); ++i) {
        TChannel& channel = *module.Channels().Items(i);
        // The index makes each name differ, and the non-ASCII letter tests how names are encoded;
        // channels that store no name are left alone.
        if (channel.NameStored()) channel.SetName(QStringLiteral("Caf\u00E9 %1 of 15ch").arg(i));
        if (auto* button = dynamic_cast<TPushButton*>(&channel)) {
            // Values depend on the index so channels differ: i = 1 gives response time 2, response
            // time off set, flag 1 clear, flag 2 set and setting bits 1.
            button->SetResponseTime(1 + i % 3);
            button->SetResponseTimeOff(i == 1);
            button->SetSettingFlag1(i % 3 == 0);
            button->SetSettingFlag2(i % 2 == 1);
            button->SetSettingBits(static_cast<std::uint8_t>(i % 8));
            button->SetSettingByte(0x42);
        }
        if (auto* relay = dynamic_cast<TRelay*>(&channel)) {
            relay->SetStyle(i % 2 == 1 ? TRelayStyle::rtNormalClosed : TRelayStyle::rtNormalOpen);
        }
        if (auto* dimmer = dynamic_cast<TDimmer*>(&channel)) {
            // A code with parameters: code 7 of the one-channel dimmers, a six-byte entry else.
            auto* variable = dynamic_cast<TVariableDimmer*>(dimmer);
            // The initiator is channel 4 of the fixture's KXBTN8 at address 03, which must exist
            // before Edit runs.
            TChannel* button = module.Kalmor()->Modules().FindByAddress(0x03)->Channels().Items(4);
            TChannelAction* action = dimmer->Actions().AddOrUpdate(button, variable ? 33 : 7);
            action->SetParam1(40 + i);
            action->SetParam2(3);
        }
        if (auto* variable = dynamic_cast<TVariableDimmer*>(&channel)) {
            variable->SetFilledPresets({5, 10, 15 + i});
            variable->SetStartDelay(85 + i);
            variable->SetSwitchOffDelay(170);
            variable->SetSetting237(i % 2 == 0);
        }
        if (auto* sensor = dynamic_cast<TSensor*>(&channel)) EditSensor(*sensor);
    }
    if (auto* panel = dynamic_cast<TKXTPN4*>(&module)) EditTimerPanel(*panel);
    if (auto* controller = dynamic_cast<TKXCLM1*>(&module)) EditController(*controller);
}

class FamilyRoundTripTest : public ::testing::Test {
protected:
    // Build is set before the address, and each module is owned by the manager; 04 also gets a
    // serial and the sensor at 08 a name.
    FamilyRoundTripTest() {
        Add(TModuleType::KXBTN8, 0x03, 0);
        Add(TModuleType::KXBPI8, 0x04, 0)->SetSerial(0x0104);
        Add(TModuleType::KXREL4, 0x06, 4133);
        Add(TModuleType::KXCON6, 0x07, 0);
        Add(TModuleType::KXTMP1, 0x08, 0)->Channels().Items(0)->SetName("Hall");
        Add(TModuleType::KXTMP1, 0x09, 2377);
    }
    TModule* Add(TModuleType type, std::uint8_t address, int build) {
        std::unique_ptr<TModule> module = CreateModuleOfType(type);
        module->SetBuild(build);
        module->SetAddress(address);
        return manager.Modules().Add(std::move(module));
    }
    TChannel* Ch(std::uint8_t address, int i) const {
        return manager.Modules().FindByAddress(address)->Channels().Items(i);
    }
    // Actions from four initiators of three families on every output of the module.
    void AddActions(TModule& module) const {
        // Only channels that take subject actions get them; the first of the four actions also
        // carries parameters 1 and 3.
        for (const auto& channel : module.Channels()) {
            if (!channel->HasActionType(TActionType::atSubject)) continue;
            TChannelAction* action = channel->Actions().AddOrUpdate(Ch(0x03, 0), 1);
            action->SetParam1(11);
            action->SetParam3(33);
            channel->Actions().AddOrUpdate(Ch(0x04, 1), 2);
            channel->Actions().AddOrUpdate(Ch(0x06, 0), 0);
            channel->Actions().AddOrUpdate(Ch(0x07, 5), 1);
        }
    }
    // Initiator and code of every subject action of the module, sorted.
    static Strings Actions(const TModule& module) {
        Strings all;
        for (const auto& channel : module.Channels()) {
            for (std::string text : SubjectActions(*channel)) {
                // Cutting at the first space after position 6 keeps only the initiator and code,
                // since tables that group actions do not store parameters.
                text.resize(text.find(' ', 6));  // "AA:MM code" (grouped tables keep no params)
                // The channel index prefix keeps equal actions on different channels apart, and
                // sorting makes the comparison independent of table order.
                all.push_back(std::to_string(channel->Index()) + "<" + text);
            }
        }
        std::sort(all.begin(), all.end());
        return all;
    }

    TKalmor manager;
};

TEST_F(FamilyRoundTripTest, EncodeDecodeEncodeGivesTheSameBytesAndActions) {
    for (const RoundTripCase& c : kCases) {
        // Each case runs twice: once with the model's defaults and once after Edit.
        for (const bool edited : {false, true}) {
            SCOPED_TRACE(testing::Message() << ModuleTypeName(c.type).toStdString() << " build "
                                            << c.build << (edited ? " edited" : " defaults"));
            // Address 10 is unused by the fixture, so the source and its copy never clash with an
            // initiator.
            TModule* source = Add(c.type, 0x10, c.build);
            if (edited) Edit(*source);
            AddActions(*source);
            const Strings sourceActions = Actions(*source);
            source->EncodeMemory();
            // The image is copied into a local before the source is deleted, which frees address
            // 10 for the copy.
            const Bytes image = source->Memory().Working();
            manager.Modules().Delete(source);

            TModule* copy = Add(c.type, 0x10, c.build);
            // Writing the whole image from offset 0 makes the copy's memory match the source's
            // encoded bytes.
            test::Patch(*copy, 0, image);
            copy->DecodeMemory();
            EXPECT_EQ(Actions(*copy), c.actionTable ? sourceActions : Strings{});
            copy->EncodeMemory();
            EXPECT_EQ(copy->Memory().Working(), image);
            // Any decode complaint fails the case even when the bytes match.
            EXPECT_TRUE(manager.Errors().isEmpty()) << manager.Errors().join('\n').toStdString();
            manager.Modules().Delete(copy);
        }
    }
}

// Whatever a family finds wrong in an image and steps over, it reports in the one line a decoder
// that gives up uses, naming the module by its address.
TEST_F(FamilyRoundTripTest, DecodeFaultsOfEveryFamilyReadAlike) {
    struct Case {
        TModuleType type;
        std::uint8_t address;
        int at;
        Bytes bytes;
        QString message;
    };
    // Each image holds one bad value: hour byte 0x19 (25) at 195 = 00C3h; PIN byte 0x0A at 228 =
    // 00E4h after a valid 0x01; sensor address 2C at 1280 = 0500h, which no module of the project
    // has.
    const Case cases[] = {
        {TModuleType::KXTPN4,
         0x51,
         195,
         {0x19, 0x00, 0x01},
         "Invalid time 25:00 of timer step 2 at memory location 00C3h"},
        {TModuleType::KXCLM1,
         0x2A,
         227,
         {0x01, 0x0A},
         "Invalid PIN code byte <0A> at memory location 00E4h"},
        {TModuleType::KXCLM1,
         0x2B,
         1280,
         {0x2C, 0x1F, 0x00, 0x00},
         "Sensor slot at memory location 0500h refers to address 2C, which is not a temperature "
         "sensor of the project; the slot is kept unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Errors are cleared per case so each case sees only its own line.
        manager.Errors().clear();
        TModule* module = Add(c.type, c.address, 0);
        // A cleared image leaves the patched bytes as the only values that can fault.
        module->Memory().Clear();
        test::Patch(*module, c.at, c.bytes);
        module->DecodeMemory();
        // The address appears in uppercase hex without a prefix: 0x2A shows as "2A".
        EXPECT_EQ(
            manager.Errors(),
            QStringList{QStringLiteral("Error deserializing memory for module %1. Message: %2")
                            .arg(QString::number(c.address, 16).toUpper(), c.message)});
        manager.Modules().Delete(module);
    }
}

}  // namespace
}  // namespace kalmor

// The settings each family reports for scripts (kalmorctl project show --json): decoded from
// hand-written images, compared as the JSON the program prints.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <QJsonDocument>
#include <QJsonObject>

#include "family_test_util.h"
#include "model/families/dimmers.h"
#include "model/families/relays.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

using test::Bytes;
using test::Create;
using test::MakePacket;
using test::Patch;
using test::Text;

// An image byte run: what the module's memory map puts at an address.
struct TImagePatch {
    int at;
    Bytes bytes;
};

// A fresh module of the type whose image is erased (0xFF), patched and decoded.
std::unique_ptr<TModule> Decoded(TModuleType type, const std::vector<TImagePatch>& patches) {
    std::unique_ptr<TModule> module = Create(type);
    module->Memory().Fill(0, module->Memory().Size() - 1, 0xFF);
    for (const TImagePatch& patch : patches) Patch(*module, patch.at, patch.bytes);
    module->DecodeMemory();
    return module;
}

std::string Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Settings as "settings" shows them; "{}" is a module or channel that shows none.
void ExpectSettings(const QVariantMap& settings, const std::string& expected) {
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(expected), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << "bad expectation: " << expected;
    const QJsonObject actual = QJsonObject::fromVariantMap(settings);
    EXPECT_EQ(actual, document.object())
        << "actual:   " << Compact(actual) << "\nexpected: " << expected;
}

void ExpectChannelSettings(const TModule& module, const std::vector<std::string>& expected) {
    ASSERT_EQ(module.Channels().Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < module.Channels().Count(); ++i) {
        SCOPED_TRACE("channel " + std::to_string(i + 1));
        ExpectSettings(module.Channels().Items(i)->Settings(), expected[static_cast<size_t>(i)]);
    }
}

// count copies of item, comma separated.
std::string Times(int count, const std::string& item) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += item;
    }
    return out;
}

// The parts one after the other. Appending keeps GCC 12 at -O3 quiet: it takes a literal put in
// front of a temporary string for an overlapping copy (-Wrestrict).
std::string Join(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

struct TFamilyCase {
    const char* what;
    TModuleType type;
    std::vector<TImagePatch> image;
    std::string module;                 // the module's settings
    std::vector<std::string> channels;  // each channel's settings, in list order
};

void RunCases(const std::vector<TFamilyCase>& cases) {
    for (const TFamilyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<TModule> module = Decoded(c.type, c.image);
        ASSERT_EQ(module->LastError(), QString());
        ExpectSettings(module->Settings(), c.module);
        ExpectChannelSettings(*module, c.channels);
    }
}

TEST(FamilySettingsTest, PushButtonsReportWhatTheirGenerationStores) {
    const std::string v2None = R"({"responseTime":0,"responseTimeOff":false,"settingBits":[],)"
                               R"("settingFlag1":false,"settingByte":42,"settingFlag2":false})";
    RunCases({
        {"first generation: one response time per button",
         TModuleType::KXCON6,
         {{15, {0x4C}}, {31, {0xE0}}, {47, {0x05}}, {63, {0x99}}, {79, {0x00}}},
         "{}",
         {R"({"responseTime":1})", R"({"responseTime":3})", R"({"responseTime":0})",
          R"({"responseTime":2})", R"({"responseTime":0})", R"({"responseTime":0})"}},
        {"second generation: response times and the bits of bytes 136..141",
         TModuleType::KXBPA6,
         {{128, {0x99, 0xFF, 0x4C, 0x05, 0x00, 0xE0}}, {136, {0x05, 0x02, 42, 0x01, 0x03, 0x06}}},
         "{}",
         {R"({"responseTime":2,"responseTimeOff":false,"settingBits":[0,1],)"
          R"("settingFlag1":false,"settingByte":42,"settingFlag2":true})",
          R"({"responseTime":0,"responseTimeOff":true,"settingBits":[1,2],)"
          R"("settingFlag1":true,"settingByte":42,"settingFlag2":false})",
          R"({"responseTime":1,"responseTimeOff":false,"settingBits":[2],)"
          R"("settingFlag1":false,"settingByte":42,"settingFlag2":true})",
          v2None, v2None,
          R"({"responseTime":3,"responseTimeOff":false,"settingBits":[],)"
          R"("settingFlag1":false,"settingByte":42,"settingFlag2":false})"}},
    });
}

TEST(FamilySettingsTest, SecondGenerationRelaysReportTheirStyle) {
    const std::string open = R"({"style":"rtNormalOpen"})";
    const std::string closed = R"({"style":"rtNormalClosed"})";
    RunCases({
        {"style byte of each block",
         TModuleType::KXVRL4,
         {{234, {0x00}}, {256 + 234, {0xFF}}, {512 + 234, {0x01}}, {768 + 234, {0xFE}}},
         "{}",
         {closed, open, closed, closed, open}},
        {"the same bytes on the other model",
         TModuleType::KXPRL4,
         {{234, {0xFF}}, {1024 + 234, {0x00}}},
         "{}",
         {open, open, open, open, closed}},
    });
}

TEST(FamilySettingsTest, VariableDimmersReportPresetsDelaysAndSetting237) {
    const std::string noPresets = Join({"[", Times(14, "255"), "]"});
    RunCases({
        {"KXAOU4 blocks",
         TModuleType::KXAOU4,
         {{222, {10, 20, 0, 100}},
          {237, {0x05, 3, 200}},
          {256 + 237, {0x00, 0x00, 0x00}},
          {512 + 222, {50, 0xFF, 70}},
          {512 + 237, {0x01, 0xFF, 0x01}},
          {768 + 222, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 254}},
          {768 + 237, {0x80, 0, 0}}},
         "{}",
         {Join({R"({"presets":[10,20,0,100,)", Times(10, "255"),
                R"(],"startDelay":3,"switchOffDelay":200,"setting237":true})"}),
          Join({R"({"presets":)", noPresets,
                R"(,"startDelay":0,"switchOffDelay":0,"setting237":false})"}),
          Join({R"({"presets":[50,255,70,)", Times(11, "255"),
                R"(],"startDelay":255,"switchOffDelay":1,"setting237":true})"}),
          R"({"presets":[1,2,3,4,5,6,7,8,9,10,11,12,13,254],"startDelay":0,"switchOffDelay":0,)"
          R"("setting237":true})"}},
    });
}

TEST(FamilySettingsTest, TimerPanelReportsPanelSettingsAndEveryStep) {
    const std::string never = R"({"day":11,"time":"00:00","buttons":[]})";
    const std::string steps = Join({R"([{"day":10,"time":"06:30","buttons":[1,3]},)"
                                    R"({"day":4,"time":"23:59","buttons":[1,8]},)",
                                    Times(15, never), R"(,{"day":0,"time":"12:15","buttons":[2]},)",
                                    Times(2, never), "]"});
    RunCases({
        {"KXTPN4",
         TModuleType::KXTPN4,
         {{15, {0x4C}},
          {31, {0x05}},
          {128, Text("Hello")},
          {144, Text("Line two")},
          {176, Text("ABCDEFGHIJKLMNOP")},
          // Step 0: every day at 06:30, buttons 1 and 3, button 1's timer off (bit 6 clear).
          {192, {0x46, 0x9E, 0x05}},
          // Step 1: Friday at 23:59, buttons 1 and 8, button 2's timer on (bit 6 set).
          {195, {0x97, 0x7B, 0x81}},
          // Step 4 stays "Never" but clears button 5's timer.
          {205, {0xBF}},
          // Step 17: Monday at 12:15, button 2; its bit 6 clears Flag244.
          {243, {0x0C, 0x4F, 0x02}},
          {252, {0xA6, 0x76, 0x67}}},
         R"({"lcdLines":["Hello","Line two","","ABCDEFGHIJKLMNOP"],)"
         R"("lcdBacklight":1,"buttonBacklight":2,"contrast":7,)"
         R"("backlightTimersEnabled":true,"timer1Hour":6,"timer1Level":2,)"
         R"("timer2Hour":22,"timer2Level":1,"masterClock":true,"flag244":false,)"
         R"("timerEnabled":[false,true,true,true,false,true,true,true],"steps":)" +
             steps + "}",
         {R"({"responseTime":1})", R"({"responseTime":0})", R"({"responseTime":0})",
          R"({"responseTime":0})", R"({"responseTime":0})", R"({"responseTime":0})",
          R"({"responseTime":0})", R"({"responseTime":0})"}},
    });
}

// Nothing these modules store is a setting: names and actions have keys of their own, and the
// local buttons, infrared keys and blinds keep nothing else.
TEST(FamilySettingsTest, ModulesWithoutStoredSettingsShowNone) {
    const TModuleType types[] = {TModuleType::KXREL1, TModuleType::KXREL4, TModuleType::KXDIM1,
                                 TModuleType::KXUNV1, TModuleType::KXLDM1, TModuleType::KXSHT1,
                                 TModuleType::KXSHT2, TModuleType::KXRCV8};
    for (TModuleType type : types) {
        SCOPED_TRACE(ModuleTypeName(type).toStdString());
        const std::unique_ptr<TModule> module = Decoded(type, {});
        EXPECT_TRUE(module->Settings().isEmpty());
        for (const auto& channel : module->Channels()) {
            SCOPED_TRACE(channel->Name().toStdString());
            EXPECT_TRUE(channel->Settings().isEmpty());
        }
    }
}

// Scripts read every value as what the module stores: no setting of any module is ever null, not
// even an empty preset slot or a controller slot whose sensor the project lacks.
TEST(FamilySettingsTest, NoSettingIsNull) {
    for (int ordinal = 0; ordinal < kModuleTypeCount; ++ordinal) {
        const auto type = static_cast<TModuleType>(ordinal);
        if (!HasModuleClass(type)) continue;
        SCOPED_TRACE(ModuleTypeName(type).toStdString());
        // Byte 1281 holds the model of the controller's first sensor slot; elsewhere it is
        // an ordinary byte or beyond the image.
        std::vector<TImagePatch> patches;
        if (type == TModuleType::KXCLM1) patches.push_back({1280, {0x2C, 0x04, 0x00, 0x01}});
        const std::unique_ptr<TModule> module = Decoded(type, patches);
        std::vector<QVariantMap> all{module->Settings()};
        for (const auto& channel : module->Channels()) all.push_back(channel->Settings());
        for (const QVariantMap& settings : all) {
            const std::string json = Compact(QJsonObject::fromVariantMap(settings));
            EXPECT_EQ(json.find("null"), std::string::npos) << json;
        }
    }
}

// A status report changes what the channel shows as live, never its settings.
TEST(FamilySettingsTest, LiveStateStaysOutOfSettings) {
    struct Case {
        const char* what;
        TModuleType type;
        int channel;
        Bytes status;
    };
    const Case cases[] = {
        {"button pressed", TModuleType::KXBPA6, 0, {0x00, 0x01, 0x00, 0x00}},
        {"first-generation button long pressed", TModuleType::KXTPN4, 2, {0x00, 0x00, 0x00, 0x04}},
        {"relay on", TModuleType::KXVRL4, 1, {0xFB, 0x02, 0x00, 0x01}},
        {"variable dimmer at 60 %", TModuleType::KXAOU4, 2, {0xB8, 0x04, 0x00, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<TModule> module = Decoded(c.type, {});
        const TChannel& channel = *module->Channels().Items(c.channel);
        const QVariantMap before = channel.Settings();
        const QVariantMap moduleBefore = module->Settings();
        ASSERT_FALSE(before.isEmpty());
        ASSERT_FALSE(channel.IsActive());
        module->HandlePacket(MakePacket(module->Address(), c.status));
        ASSERT_TRUE(channel.IsActive());
        EXPECT_EQ(channel.Settings(), before);
        EXPECT_EQ(module->Settings(), moduleBefore);
    }
}

}  // namespace
}  // namespace kalmor

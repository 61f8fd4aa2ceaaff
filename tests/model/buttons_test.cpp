/*
 * Tests the push-button modules of both generations: first-generation TKXBTN (KXBTN8, KXCON6) and
 * second-generation TKXBTN_V2 (KXBPI8, KXBPA6, KXBPA2, KXBPC6). The memory tests encode a module's
 * defaults, patch chosen bytes, decode into the buttons' fields and encode again. Each case
 * therefore pins down both directions for one region of the image. The remaining tests feed status
 * and type-reply packets through HandlePacket and record what button commands send on a
 * TRecordingBus. Where state changes matter, they count OnChange notifications.
 */
#include <gtest/gtest.h>

#include "bus/bus_error.h"
#include "family_test_support.h"
#include "family_test_util.h"
#include "model/errors.h"
#include "model/families/buttons.h"
#include "model/families/buttons_v2.h"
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
using test::TRecordingBus;

// Null when channel i is not a TPushButton, as with any pointer dynamic_cast.
TPushButton* ButtonOf(const TModule& module, int i) {
    return dynamic_cast<TPushButton*>(module.Channels().Items(i));
}

struct ModelCase {
    TModuleType type;
    int buttons;
    int memory;
    bool dynamic;
    bool secondGeneration;
};

// The first generation fixes the address and packs 16 bytes per button: 8 × 16 = 128 and 6 × 16 =
// 96. Every second-generation model here uses 256 bytes and a dynamic address.
const ModelCase kModels[] = {
    {TModuleType::KXBTN8, 8, 128, false, false}, {TModuleType::KXCON6, 6, 96, false, false},
    {TModuleType::KXBPI8, 8, 256, true, true},   {TModuleType::KXBPA6, 6, 256, true, true},
    {TModuleType::KXBPA2, 6, 256, true, true},   {TModuleType::KXBPC6, 6, 256, true, true},
};

TEST(PushButtonModelTest, RegistryCreatesEachModelWithItsButtons) {
    for (const ModelCase& c : kModels) {
        SCOPED_TRACE(ModuleTypeName(c.type).toStdString());
        std::unique_ptr<TModule> module = Create(c.type);
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(module->TypeId(), c.type);
        EXPECT_EQ(dynamic_cast<TKXBTN_V2*>(module.get()) != nullptr, c.secondGeneration);
        EXPECT_EQ(dynamic_cast<TKXBTN*>(module.get()) != nullptr, !c.secondGeneration);
        EXPECT_EQ(module->Memory().Size(), c.memory);
        EXPECT_EQ(module->DynamicAddress(), c.dynamic);
        EXPECT_EQ(module->Caption(), ModuleTypeName(c.type));
        ASSERT_EQ(module->Channels().Count(), c.buttons);
        for (int i = 0; i < c.buttons; ++i) {
            const TPushButton* button = ButtonOf(*module, i);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->Mask(), 1 << i);
            EXPECT_EQ(button->Index(), i + 1);
            EXPECT_EQ(button->Name(), QStringLiteral("Push button %1").arg(i + 1));
            EXPECT_EQ(button->ChannelType(), TChannelType::chPushButton);
            EXPECT_TRUE(button->HasActionType(TActionType::atInitiator));
            EXPECT_FALSE(button->HasActionType(TActionType::atSubject));
            EXPECT_FALSE(button->Local());
            EXPECT_TRUE(button->NameStored());
            EXPECT_EQ(button->ResponseTime(), 0);
        }
    }
}

// The encoded defaults: the first button's block and, for the second generation, the
// response-time and setting bytes 128..141.
TEST(PushButtonModelTest, DefaultsEncodeToTheModelsImage) {
    // The default name padded to 15 bytes, the size of the first generation's name field. The
    // second generation's field is 16 bytes, which is why its byte 15 is 0xFF rather than the
    // response code 05.
    const Bytes firstName = Text("Push button 1", {0xFF, 0xFF});
    struct Case {
        TModuleType type;
        Bytes block0;    // bytes 0..15
        Bytes settings;  // bytes 128..141 (second generation)
    };
    // Six response-time codes, then 0xFF at 134 and 135, where an eight-button model keeps the
    // codes of buttons 7 and 8.
    const Bytes sixButtons = Concat({Repeat(0x05, 6), {0xFF, 0xFF}});
    // Byte 136 holds each button's flag-2 bit and 137 the flag-1 bits. Byte 138 is one setting
    // byte, 80h, shared by all buttons. Bytes 139 to 141 hold bits 0 to 2 of each button's setting
    // bits. The set bits cover the model's buttons, 3F for six and FF for eight; KXBPA2 starts
    // with 03 in 139 to 141, buttons 1 and 2 only.
    const Case cases[] = {
        {TModuleType::KXBTN8, Concat({firstName, {0x05}}), {}},
        {TModuleType::KXCON6, Concat({firstName, {0x05}}), {}},
        {TModuleType::KXBPI8, Concat({firstName, {0xFF}}),
         Concat({Repeat(0x05, 8), {0x00, 0xFF, 0x80, 0xFF, 0xFF, 0xFF}})},
        {TModuleType::KXBPA6, Concat({firstName, {0xFF}}),
         Concat({sixButtons, {0x00, 0x3F, 0x80, 0x3F, 0x3F, 0x3F}})},
        {TModuleType::KXBPA2, Concat({firstName, {0xFF}}),
         Concat({sixButtons, {0x00, 0x3F, 0x80, 0x03, 0x03, 0x03}})},
        {TModuleType::KXBPC6, Concat({firstName, {0xFF}}),
         Concat({sixButtons, {0x00, 0x3F, 0x80, 0x3F, 0x3F, 0x3F}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ModuleTypeName(c.type).toStdString());
        std::unique_ptr<TModule> module = Create(c.type);
        module->EncodeMemory();
        EXPECT_EQ(module->LastError(), QString());
        EXPECT_EQ(ImageBytes(*module, 0, 16), c.block0);
        if (c.settings.empty()) {
            // Every byte of the first generation belongs to a button; the last is a response code.
            EXPECT_EQ(module->Memory().Working().back(), 0x05);
            continue;
        }
        EXPECT_EQ(ImageBytes(*module, 128, 14), c.settings);
        // Bytes 142 to 255 carry nothing and stay 0xFF.
        EXPECT_EQ(ImageBytes(*module, 142, 114), Repeat(0xFF, 114));  // nothing else is named
    }
}

// One button's bytes over the encoded defaults, decoded into fields and encoded back.
struct ButtonBytesCase {
    // at is the image offset where image is patched; back holds the bytes expected there after the
    // second encode.
    const char* what;
    TModuleType type;
    int button;
    int at;
    Bytes image;
    const char* name;
    int responseTime;
    bool responseTimeOff;
    Bytes back;  // the same bytes after encoding again
};

TEST(PushButtonMemoryTest, ButtonBytesToFieldsAndBack) {
    const std::string fifteen = "ABCDEFGHIJKLMNO";
    const Bytes door = Text("Door", Concat({Repeat(0xFF, 11), {0x99}}));
    // Codes 05, 4C, 99 and E0 map to response times 0 to 3 and back. Any other code, such as 00,
    // FF or 4D, decodes as 0 and is rewritten as 05. In the second generation, FF in the code byte
    // turns the response time off. A 16-byte v2 name decodes to its first 15 characters and is
    // re-encoded with 0xFF in its last byte. KXCON6 button 6 starts at 5 × 16 = 80, and button 8's
    // v2 code sits at 128 + 7 = 135.
    const ButtonBytesCase cases[] = {
        // First generation: name of 15 bytes, then the response-time code.
        {"code 05", TModuleType::KXBTN8, 0, 15, {0x05}, "Push button 1", 0, false, {0x05}},
        {"code 4C", TModuleType::KXBTN8, 0, 15, {0x4C}, "Push button 1", 1, false, {0x4C}},
        {"code 99", TModuleType::KXBTN8, 0, 15, {0x99}, "Push button 1", 2, false, {0x99}},
        {"code E0", TModuleType::KXBTN8, 0, 15, {0xE0}, "Push button 1", 3, false, {0xE0}},
        {"code 00", TModuleType::KXBTN8, 0, 15, {0x00}, "Push button 1", 0, false, {0x05}},
        {"code FF", TModuleType::KXBTN8, 0, 15, {0xFF}, "Push button 1", 0, false, {0x05}},
        {"unknown code", TModuleType::KXBTN8, 0, 15, {0x4D}, "Push button 1", 0, false, {0x05}},
        {"last button", TModuleType::KXBTN8, 7, 112, Text("Eight", Repeat(0xFF, 10)), "Eight", 0,
         false, Text("Eight", Repeat(0xFF, 10))},
        {"KXCON6 last button", TModuleType::KXCON6, 5, 80, door, "Door", 2, false, door},
        {"15 characters", TModuleType::KXBTN8, 1, 16, Text(fifteen, {0xE0}), "ABCDEFGHIJKLMNO", 3,
         false, Text(fifteen, {0xE0})},
        {"Latin-1",
         TModuleType::KXBTN8,
         0,
         0,
         {'K', 0xFC, 'c', 'h', 'e', 0xFF},
         "K\u00FCche",
         0,
         false,
         {'K', 0xFC, 'c', 'h', 'e', 0xFF}},
        // Second generation: name of 16 bytes; response-time codes from byte 128.
        {"off", TModuleType::KXBPA6, 0, 128, {0xFF}, "Push button 1", 0, true, {0xFF}},
        {"v2 code 4C", TModuleType::KXBPA6, 0, 128, {0x4C}, "Push button 1", 1, false, {0x4C}},
        {"v2 code 00", TModuleType::KXBPA6, 0, 128, {0x00}, "Push button 1", 0, false, {0x05}},
        {"v2 last button", TModuleType::KXBPI8, 7, 135, {0xE0}, "Push button 8", 3, false, {0xE0}},
        {"v2 15 characters", TModuleType::KXBPI8, 2, 32, Text(fifteen, {0xFF}), "ABCDEFGHIJKLMNO",
         0, false, Text(fifteen, {0xFF})},
        {"v2 16 characters", TModuleType::KXBPA6, 1, 16, Text(fifteen + "P"), "ABCDEFGHIJKLMNO", 0,
         false, Text(fifteen, {0xFF})},
    };
    for (const ButtonBytesCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TModule> module = Create(c.type);
        module->EncodeMemory();
        // Patch writes over the encoded defaults, so the bytes around the case keep their default
        // values.
        Patch(*module, c.at, c.image);
        module->DecodeMemory();
        const TPushButton& button = *ButtonOf(*module, c.button);
        EXPECT_EQ(button.Name(), QString::fromUtf8(c.name));
        EXPECT_EQ(button.ResponseTime(), c.responseTime);
        EXPECT_EQ(button.ResponseTimeOff(), c.responseTimeOff);
        module->EncodeMemory();
        EXPECT_EQ(ImageBytes(*module, c.at, static_cast<int>(c.back.size())), c.back);
        EXPECT_EQ(module->LastError(), QString());
    }
}

// The expected fields come from back and from image byte 2; in every case back matches what was
// patched.
TEST(PushButtonMemoryTest, SettingBytesToFieldsAndBack) {
    struct Case {
        const char* what;
        TModuleType type;
        Bytes image;  // bytes 136..141
        Bytes back;   // the same bytes after encoding again
    };
    const Case cases[] = {
        {"defaults",
         TModuleType::KXBPA6,
         {0x00, 0x3F, 0x80, 0x3F, 0x3F, 0x3F},
         {0x00, 0x3F, 0x80, 0x3F, 0x3F, 0x3F}},
        {"flag 2 on buttons 1 and 3",
         TModuleType::KXBPA6,
         {0x05, 0x3F, 0x80, 0x3F, 0x3F, 0x3F},
         {0x05, 0x3F, 0x80, 0x3F, 0x3F, 0x3F}},
        {"one bit each",
         TModuleType::KXBPI8,
         {0x81, 0x42, 0x12, 0x01, 0x02, 0x84},
         {0x81, 0x42, 0x12, 0x01, 0x02, 0x84}},
        {"all clear", TModuleType::KXBPC6, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        // Bits 6 and 7 belong to no button of a six-button model: written back as read.
        {"bits beyond the buttons",
         TModuleType::KXBPA2,
         {0xC1, 0xFF, 0x07, 0xFF, 0xC0, 0xFF},
         {0xC1, 0xFF, 0x07, 0xFF, 0xC0, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TModule> module = Create(c.type);
        module->EncodeMemory();
        Patch(*module, 136, c.image);
        module->DecodeMemory();
        for (int i = 0; i < module->Channels().Count(); ++i) {
            SCOPED_TRACE(i);
            const TPushButton& button = *ButtonOf(*module, i);
            // bit(n) reads button i's bit from byte 136 + n of the expected bytes; for example, 05
            // sets flag 2 on buttons 1 and 3.
            const auto bit = [&](int byte) { return (c.back[static_cast<size_t>(byte)] >> i) & 1; };
            EXPECT_EQ(button.SettingFlag2(), bit(0) == 1);
            EXPECT_EQ(button.SettingFlag1(), bit(1) == 1);
            // Byte 138 is shared, so every button decodes the same value.
            EXPECT_EQ(button.SettingByte(), c.image[2]);
            // Bytes 139, 140 and 141 give bits 0, 1 and 2, so 3F in each gives every one of six
            // buttons the value 7.
            EXPECT_EQ(button.SettingBits(), bit(3) | bit(4) << 1 | bit(5) << 2);
        }
        module->EncodeMemory();
        EXPECT_EQ(ImageBytes(*module, 136, 6), c.back);
    }
}

// Byte 132 is 0xFF because button 5's response time is off, even though its time was set to 2.
// Byte 136 is 05, flag 2 on buttons 1 and 3. Byte 137 is 3D, 3F without button 2's bit. Byte 140
// is 1F, 3F without button 6's bit, since SetSettingBit(1, false) clears that button's bit 1.
TEST(PushButtonMemoryTest, SecondGenerationFieldsEncodeToTheirBits) {
    auto module = Create<TKXBTN_V2>(TModuleType::KXBPA6);
    module->Button(0)->SetSettingFlag2(true);
    module->Button(2)->SetSettingFlag2(true);
    module->Button(1)->SetSettingFlag1(false);
    module->Button(5)->SetSettingBit(1, false);
    module->Button(4)->SetResponseTimeOff(true);
    module->Button(4)->SetResponseTime(2);
    module->Button(5)->SetSettingByte(0x42);  // the last button's value stands
    module->EncodeMemory();
    EXPECT_EQ(ImageBytes(*module, 128, 14), (Bytes{0x05, 0x05, 0x05, 0x05, 0xFF, 0x05, 0xFF, 0xFF,
                                                   0x05, 0x3D, 0x42, 0x3F, 0x1F, 0x3F}));
}

// KXBPA2's defaults give buttons 1 and 2 all three setting bits (07) and buttons 3 to 6 none,
// matching the 03 in bytes 139 to 141 of its default image.
TEST(PushButtonModelTest, KXBPA2DefaultsClearTheSettingBitsOfItsThirdToSixthButton) {
    // The registry's module runs the model's own defaults, not only those of its family base.
    auto module = Create<TKXBTN_V2>(TModuleType::KXBPA2);
    const std::uint8_t expected[] = {0x07, 0x07, 0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(module->Button(i)->SettingBits(), expected[i]) << i;
        EXPECT_TRUE(module->Button(i)->SettingFlag1());
        EXPECT_EQ(module->Button(i)->SettingByte(), 128);
    }
}

// Channel 3 is replaced by a TController, which the push-button encoder and decoder do not take.
// Each pass adds one error to the manager naming the module's address 00. The encode that failed
// leaves the working image as it was.
TEST(PushButtonMemoryTest, AReplacedChannelIsReportedNotFollowed) {
    TKalmor manager;
    TModule* module = manager.Modules().Add(Create(TModuleType::KXCON6));
    module->EncodeMemory();
    const Bytes before = module->Memory().Working();
    TChannels& channels = module->Channels();
    std::unique_ptr<TChannel> old =
        channels.SetItems(3, std::make_unique<TController>(&channels, 0x08));
    module->EncodeMemory();
    module->DecodeMemory();
    ASSERT_EQ(manager.Errors().size(), 2);
    EXPECT_TRUE(manager.Errors()[0].startsWith("Error serializing memory for module 00."));
    EXPECT_TRUE(manager.Errors()[1].startsWith("Error deserializing memory for module 00."));
    EXPECT_EQ(module->Memory().Working(), before);  // a failed encode keeps the image
}

// A KXBTN8 at address 05 whose buttons count their change notifications.
class PushButtonStatusTest : public ::testing::Test {
protected:
    // Set up like the blind status fixture, for the eight buttons of a KXBTN8 at 05.
    PushButtonStatusTest() {
        module = Create<TKXBTN>(TModuleType::KXBTN8);
        module->SetAddress(0x05);
        for (int i = 0; i < 8; ++i)
            module->Button(i)->OnChange = [this, i](TChannel*) { ++notified[i]; };
    }
    void Receive(const Bytes& data) { module->HandlePacket(FromWire(MakePacket(0x05, data))); }
    // Only buttons 1 to 3 are compared; no step sets a bit for the others.
    std::vector<int> States() const {
        std::vector<int> states;
        for (int i = 0; i < 3; ++i) states.push_back(module->Button(i)->State());
        return states;
    }

    std::unique_ptr<TKXBTN> module;
    int notified[8] = {};
};

// Status 00 carries the pressed mask in byte 1, the released mask in byte 2 and the long-pressed
// mask in byte 3, giving states 1, 0 and 2. When one bit is set in two masks, pressed beats
// released and released beats long pressed. A packet shorter than four bytes uses only the masks
// it has. A button notifies only when its state actually changes.
TEST_F(PushButtonStatusTest, StatusPacketsChangeStatesAndNotifyOnlyChanges) {
    struct Step {
        const char* what;
        Bytes data;
        std::vector<int> states;  // buttons 1..3 afterwards
        std::vector<int> notified;
    };
    const Step steps[] = {
        {"pressed wins over released", {0x00, 0x01, 0x01, 0x00}, {1, 0, 0}, {1, 0, 0}},
        {"same state again", {0x00, 0x01, 0x00, 0x00}, {1, 0, 0}, {1, 0, 0}},
        {"released and pressed at once", {0x00, 0x04, 0x01, 0x00}, {0, 0, 1}, {2, 0, 1}},
        {"long pressed", {0x00, 0x00, 0x00, 0x03}, {2, 2, 1}, {3, 1, 1}},
        {"released wins over long pressed", {0x00, 0x00, 0x02, 0x02}, {2, 0, 1}, {3, 2, 1}},
        {"short packet: released bits only", {0x00, 0x00, 0x05}, {0, 0, 0}, {4, 2, 2}},
        {"short packet: pressed bits only", {0x00, 0x02}, {0, 1, 0}, {4, 3, 2}},
        {"command only", {0x00}, {0, 1, 0}, {4, 3, 2}},
        {"another command", {0xFB, 0x01, 0x00, 0x01}, {0, 1, 0}, {4, 3, 2}},
    };
    // States and counters carry over from step to step.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Receive(step.data);
        EXPECT_EQ(States(), step.states);
        EXPECT_EQ(std::vector<int>(notified, notified + 3), step.notified);
    }
    // Button 2 ends pressed and counts as active; button 1 ends released.
    EXPECT_TRUE(module->Button(1)->IsActive());
    EXPECT_FALSE(module->Button(0)->IsActive());
}

// The packet's length is two, so the FF bytes set afterwards lie behind the data. If they were
// read, byte 2 would release button 1 and notify a second time.
TEST_F(PushButtonStatusTest, BytesBehindTheDataAreNotRead) {
    // A two-byte packet whose frame holds stale bytes where data bytes 2 and 3 would be.
    TPacket packet = MakePacket(0x05, {0x00, 0x00});
    packet.SetData(2, 0xFF);
    packet.SetData(3, 0xFF);
    Receive({0x00, 0x01});
    module->HandlePacket(packet);
    EXPECT_EQ(module->Button(0)->State(), TPushButton::kPressed);
    EXPECT_EQ(notified[0], 1);
}

// SimulateButton sends command 00 with the button's mask (04 for button 3) in data byte 1, 2 or 3
// for pressed, released or long pressed. The packet goes at high priority as a plain data frame.
// Kind 3 throws ERangeError before anything is sent.
TEST(PushButtonCommandTest, SimulateButtonSendsTheMaskInTheByteOfTheKind) {
    TRecordingBus bus;
    auto module = Create<TKXBTN>(TModuleType::KXBTN8);
    module->SetAddress(0x21);
    module->SetBus(&bus);
    const struct {
        int kind;
        Bytes data;
    } cases[] = {
        {TPushButton::kPressed, {0x00, 0x04, 0x00, 0x00}},
        {TPushButton::kReleased, {0x00, 0x00, 0x04, 0x00}},
        {TPushButton::kLongPressed, {0x00, 0x00, 0x00, 0x04}},
    };
    for (const auto& c : cases) {
        bus.sent.clear();
        module->Button(2)->SimulateButton(c.kind);
        ASSERT_EQ(bus.sent.size(), 1u);
        EXPECT_EQ(test::DataOf(bus.sent[0]), c.data);
        EXPECT_EQ(bus.sent[0].Address(), 0x21);
        EXPECT_EQ(bus.sent[0].Priority(), TPriority::kpHigh);
        EXPECT_FALSE(bus.sent[0].Rtr());
    }
    bus.sent.clear();
    EXPECT_THROW(module->Button(2)->SimulateButton(3), ERangeError);
    EXPECT_TRUE(bus.sent.empty());
}

// FlashLed sends F9 and F5 in turn with the button's mask (20 for button 6) at low priority, and
// flips LedFlashOn only after a send succeeds. Without a bus it throws EBusError and leaves the
// flag false. Three sends therefore go F9, F5, F9 and end with the flag set.
TEST(PushButtonCommandTest, FlashLedAlternatesAndFlipsOnlyAfterASend) {
    auto module = Create<TKXBTN_V2>(TModuleType::KXBPA6);
    module->SetAddress(0x30);
    TPushButton& button = *module->Button(5);
    // Without a bus nothing goes out, so the LED still waits for its first command.
    EXPECT_THROW(button.FlashLed(), EBusError);
    EXPECT_FALSE(button.LedFlashOn());

    TRecordingBus bus;
    module->SetBus(&bus);
    button.FlashLed();
    button.FlashLed();
    button.FlashLed();
    ASSERT_EQ(bus.sent.size(), 3u);
    EXPECT_EQ(test::DataOf(bus.sent[0]), (Bytes{0xF9, 0x20}));
    EXPECT_EQ(test::DataOf(bus.sent[1]), (Bytes{0xF5, 0x20}));
    EXPECT_EQ(test::DataOf(bus.sent[2]), (Bytes{0xF9, 0x20}));
    for (const TPacket& packet : bus.sent) {
        EXPECT_EQ(packet.Priority(), TPriority::kpLow);
        EXPECT_EQ(packet.Address(), 0x30);
    }
    EXPECT_TRUE(button.LedFlashOn());
}

// IncreaseResponseTime and DecreaseResponseTime stop at 3 and 0. SetResponseTime throws
// ERangeError outside 0..3 and keeps the old value.
TEST(PushButtonCommandTest, ResponseTimeStaysWithinZeroToThree) {
    auto module = Create<TKXBTN>(TModuleType::KXCON6);
    TPushButton& button = *module->Button(0);
    button.DecreaseResponseTime();
    EXPECT_EQ(button.ResponseTime(), 0);
    for (int i = 0; i < 5; ++i) button.IncreaseResponseTime();
    EXPECT_EQ(button.ResponseTime(), 3);
    button.DecreaseResponseTime();
    EXPECT_EQ(button.ResponseTime(), 2);
    EXPECT_THROW(button.SetResponseTime(4), ERangeError);
    EXPECT_THROW(button.SetResponseTime(-1), ERangeError);
    EXPECT_EQ(button.ResponseTime(), 2);
    EXPECT_EQ(ResponseTimeText(2), "2s");
    EXPECT_EQ(ButtonStateText(TPushButton::kLongPressed), "Pressed+");
}

struct TypeReplyCase {
    const char* what;
    TModuleType type;
    Bytes data;
    int build;   // expected; the module starts at 0777h
    int serial;  // expected; the module starts at 0555h
};

// The first generation reads only the build, from bytes 5 and 6, resets it to 0 when either byte
// is missing, and leaves the serial alone. The second generation takes the serial from bytes 2 and
// 3 and the build from bytes 5 and 6, and keeps each old value when its bytes are missing.
TEST(PushButtonTypeReplyTest, RepliesSetBuildAndSerialFromTheBytesTheyCarry) {
    const TypeReplyCase cases[] = {
        {"first generation",
         TModuleType::KXBTN8,
         {0xFF, 0x01, 0x00, 0x00, 0x00, 0x12, 0x34},
         0x1234,
         0x0555},
        {"KXCON6", TModuleType::KXCON6, {0xFF, 0x05, 0x00, 0x00, 0x00, 0x10, 0x25}, 0x1025, 0x0555},
        {"five bytes: default build",
         TModuleType::KXBTN8,
         {0xFF, 0x01, 0x00, 0x00, 0x00},
         0,
         0x0555},
        {"six bytes: default build",
         TModuleType::KXBTN8,
         {0xFF, 0x01, 0x00, 0x00, 0x00, 0x12},
         0,
         0x0555},
        {"second generation",
         TModuleType::KXBPI8,
         {0xFF, 0x16, 0x01, 0x02, 0x00, 0x10, 0x25},
         0x1025,
         0x0102},
        {"v2 without build",
         TModuleType::KXBPA6,
         {0xFF, 0x17, 0x01, 0x02, 0x00, 0x10},
         0x0777,
         0x0102},
        {"v2 without serial", TModuleType::KXBPC6, {0xFF, 0x19, 0x01}, 0x0777, 0x0555},
        {"v2 type only", TModuleType::KXBPA2, {0xFF, 0x18}, 0x0777, 0x0555},
    };
    for (const TypeReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TModule> module = test::AfterTypeReply(c.type, c.data);
        EXPECT_EQ(module->Build(), c.build);
        EXPECT_EQ(module->Serial(), c.serial);
    }
}

}  // namespace
}  // namespace kalmor

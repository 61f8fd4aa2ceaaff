/*
 * Tests the KXTPN4 timer panel model: its registry defaults, its 256-byte memory image, range
 * checks on its setters, the settings it sends and the packets it accepts. Most memory tests start
 * from a default panel encoded with EncodeMemory and change one field or patch a few bytes. They
 * then compare the whole image byte for byte, or decode it with DecodeMemory into a panel that
 * never saw the edit. The expected bytes show the layout: button names in 0..127, four
 * 16-character LCD lines in 128..191, twenty 3-byte timer steps in 192..251, settings in 252..254
 * and the address in 255.
 */
#include <functional>

#include <gtest/gtest.h>

#include "family_test_util.h"
#include "model/errors.h"
#include "model/families/timer_panel.h"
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

// Builds the panel through the same registry call the project uses and sets its bus address; 0x2A
// is the address the expected images and packets below are built with, since byte 255 of an image
// carries it.
std::unique_ptr<TKXTPN4> NewPanel(std::uint8_t address = 0x2A) {
    auto panel = Create<TKXTPN4>(TModuleType::KXTPN4);
    panel->SetAddress(address);
    return panel;
}

TEST(TimerPanelModelTest, RegistryCreatesThePanelWithItsDefaults) {
    auto panel = NewPanel();
    ASSERT_NE(panel, nullptr);
    // The panel is also a TKXBTN, so code written for that type accepts it.
    EXPECT_NE(dynamic_cast<TKXBTN*>(panel.get()), nullptr);
    EXPECT_EQ(panel->Caption(), "KXTPN4");
    EXPECT_EQ(panel->Memory().Size(), 256);
    EXPECT_FALSE(panel->DynamicAddress());
    ASSERT_EQ(panel->Channels().Count(), 8);
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(panel->Button(i), nullptr);
        // Button i answers to bit i of a mask, so button 1 is 0x01 and button 8 is 0x80.
        EXPECT_EQ(panel->Button(i)->Mask(), 1 << i);
        EXPECT_EQ(panel->Button(i)->Name(), QStringLiteral("Push button %1").arg(i + 1));
        // Button is indexed from 0 while TimerEnabled is indexed from 1, so button i pairs with
        // timer i + 1.
        EXPECT_FALSE(panel->TimerEnabled(i + 1));
    }
    // LcdLines is indexed 1..4, and each line holds two default captions.
    EXPECT_EQ(panel->LcdLines(1), "Button1  Button2");
    EXPECT_EQ(panel->LcdLines(4), "Button7  Button8");
    EXPECT_EQ(panel->LcdBacklight(), 3);
    EXPECT_EQ(panel->ButtonBacklight(), 1);
    EXPECT_EQ(panel->Contrast(), 0);
    EXPECT_FALSE(panel->BacklightTimersEnabled());
    EXPECT_EQ(panel->Timer1Hour(), 8);
    EXPECT_EQ(panel->Timer1Level(), 3);
    EXPECT_EQ(panel->Timer2Hour(), 20);
    EXPECT_EQ(panel->Timer2Level(), 0);
    EXPECT_FALSE(panel->MasterClock());
    // Flag244 defaults to true, which the field cases show is encoded with bit 6 of byte 244
    // clear.
    EXPECT_TRUE(panel->Flag244());
    ASSERT_EQ(panel->Steps().Count(), 20);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(panel->Steps().Items(k).Day(), TTimerStep::kNever);
        // Each step points back to the panel that owns it.
        EXPECT_EQ(panel->Steps().Items(k).Module(), panel.get());
    }
    EXPECT_EQ(TimerDayText(panel->Steps().Items(0).Day()), "Never");
    EXPECT_EQ(TimerDayText(9), "Monday..Saturday");
    EXPECT_EQ(BacklightLevelText(2), "Mid");
}

// The steps' bytes 192..251 of an image: every step "Never" (60 80 00), bit 6 of the second byte
// of steps 18 and 19 set.
Bytes DefaultSteps() {
    Bytes steps;
    // Bytes 247 and 250 are the second bytes of steps 18 and 19 and hold the gate bits tested in
    // TheModulesEnableBitsGateTheButtonsTimers, so their bit 6 is set by default.
    for (int k = 0; k < 20; ++k)
        steps.insert(steps.end(), {0x60, static_cast<std::uint8_t>(k >= 18 ? 0xC0 : 0x80), 0x00});
    return steps;
}

TEST(TimerPanelMemoryTest, DefaultsEncodeToTheWholeImage) {
    auto panel = NewPanel(0x2A);
    panel->EncodeMemory();
    Bytes buttons;
    for (int i = 1; i <= 8; ++i) {
        // Each name takes 16 bytes, the 13 characters of "Push button N" then FF FF 05, so the
        // eight names fill bytes 0..127 and the LCD text starts at 128.
        const Bytes name = Text("Push button " + std::to_string(i), {0xFF, 0xFF, 0x05});
        buttons.insert(buttons.end(), name.begin(), name.end());
    }
    const Bytes expected =
        Concat({buttons,
                Text("Button1  Button2Button3  Button4Button5  Button6Button7  Button8"),
                DefaultSteps(),
                {0xC8, 0x14, 0xD0, 0x2A}});
    // The last four bytes: 0xC8 is timer 1 at hour 8 with level 3, 0x14 is timer 2 at hour 20 with
    // level 0, 0xD0 is LCD backlight 3 in bits 6..7 with button backlight 1 in bits 4..5 and
    // contrast 0, and 0x2A is the address.
    EXPECT_EQ(panel->Memory().Working(), expected);
}

// One field edit and the run of bytes it is expected to change, starting at index first; every
// other byte must keep its default value.
struct FieldCase {
    const char* what;
    std::function<void(TKXTPN4&)> edit;
    int first;  // the bytes that change from the defaults
    Bytes bytes;
    std::function<void(const TKXTPN4&)> check;  // of the decoded copy
};

// Each field written into its bits, and read back into a fresh panel.
TEST(TimerPanelMemoryTest, FieldsEncodeToTheirBitsAndDecodeBack) {
    // Step k starts at byte 192 + 3k, so step 10 starts at 222; the hour is in the low five bits
    // of its first byte and the minute in the low six bits of its second.
    const FieldCase cases[] = {
        {"step 10 every day at 06:30 for buttons 1 and 3",
         [](TKXTPN4& p) {
             // 06:30:45 encodes as 0x46 (low bits 6) and 0x9E (low bits 30, 0x1E); the seconds are
             // dropped, so the decoded time is 06:30.
             TTimerStep& step = p.Steps().Items(10);
             step.SetDay(TTimerStep::kEveryDay);
             step.SetTime(QTime(6, 30, 45));
             step.SetButtons(0x05);
         },
         222,
         {0x46, 0x9E, 0x05},
         [](const TKXTPN4& p) {
             const TTimerStep& step = p.Steps().Items(10);
             EXPECT_EQ(step.Day(), TTimerStep::kEveryDay);
             EXPECT_EQ(step.Time(), QTime(6, 30));
             EXPECT_EQ(step.Buttons(), 0x05);
         }},
        {"step 0 on Sunday at 23:59",
         [](TKXTPN4& p) {
             // 23:59 encodes as 0xD7, whose low five bits are 23, and 0x3B, which is 59.
             p.Steps().Items(0).SetDay(6);
             p.Steps().Items(0).SetTime(QTime(23, 59));
         },
         192,
         {0xD7, 0x3B, 0x00},
         [](const TKXTPN4& p) {
             EXPECT_EQ(p.Steps().Items(0).Day(), 6);
             EXPECT_EQ(p.Steps().Items(0).Time(), QTime(23, 59));
         }},
        {"step 19 on weekdays keeps the module's bit",
         [](TKXTPN4& p) {
             // The second byte 0xC5 keeps bit 6, which step 19 has by default (0xC0), next to
             // minute 5 in its low six bits.
             p.Steps().Items(19).SetDay(TTimerStep::kWeekday);
             p.Steps().Items(19).SetTime(QTime(12, 5));
             p.Steps().Items(19).SetButtons(0x80);
         },
         249,
         {0x0C, 0xC5, 0x80},
         [](const TKXTPN4& p) {
             EXPECT_EQ(p.Steps().Items(19).Day(), TTimerStep::kWeekday);
             EXPECT_EQ(p.Steps().Items(19).Time(), QTime(12, 5));
             EXPECT_EQ(p.Steps().Items(19).Buttons(), 0x80);
         }},
        {"TimerEnabled[2] sets bit 6 of byte 196",
         [](TKXTPN4& p) { p.SetTimerEnabled(2, true); },
         196,
         {0xC0},
         [](const TKXTPN4& p) {
             // Button n's enable bit is bit 6 of the second byte of step n-1, at 192 + 3(n-1) + 1:
             // button 2 gives 196 and button 8 gives 214, while button 1's byte 193 stays clear.
             EXPECT_TRUE(p.TimerEnabled(2));
             EXPECT_FALSE(p.TimerEnabled(1));
         }},
        {"TimerEnabled[8] sets bit 6 of byte 214",
         [](TKXTPN4& p) { p.SetTimerEnabled(8, true); },
         214,
         {0xC0},
         [](const TKXTPN4& p) { EXPECT_TRUE(p.TimerEnabled(8)); }},
        {"Flag244 off sets bit 6 of byte 244",
         [](TKXTPN4& p) { p.SetFlag244(false); },
         244,
         {0xC0},
         [](const TKXTPN4& p) { EXPECT_FALSE(p.Flag244()); }},
        {"timer 1: level 2 at 23 with the timers on",
         [](TKXTPN4& p) {
             // Byte 252 holds timer 1: the hour in bits 0..4, the backlight timers switch in bit 5
             // and the level in bits 6..7, so 23 | 0x20 | 2 << 6 = 0xB7.
             p.SetTimer1Level(2);
             p.SetTimer1Hour(23);
             p.SetBacklightTimersEnabled(true);
         },
         252,
         {0xB7},
         [](const TKXTPN4& p) {
             EXPECT_EQ(p.Timer1Level(), 2);
             EXPECT_EQ(p.Timer1Hour(), 23);
             EXPECT_TRUE(p.BacklightTimersEnabled());
         }},
        {"timer 2: level 1 at 0 with the master clock",
         [](TKXTPN4& p) {
             // Byte 253 is laid out like byte 252, with the master clock in bit 5: 0 | 0x20 | 1 <<
             // 6 = 0x60.
             p.SetTimer2Level(1);
             p.SetTimer2Hour(0);
             p.SetMasterClock(true);
         },
         253,
         {0x60},
         [](const TKXTPN4& p) {
             EXPECT_EQ(p.Timer2Level(), 1);
             EXPECT_EQ(p.Timer2Hour(), 0);
             EXPECT_TRUE(p.MasterClock());
         }},
        {"backlights and contrast",
         [](TKXTPN4& p) {
             // Byte 254 packs 1 << 6 | 3 << 4 | 7 = 0x77.
             p.SetLcdBacklight(1);
             p.SetButtonBacklight(3);
             p.SetContrast(7);
         },
         254,
         {0x77},
         [](const TKXTPN4& p) {
             EXPECT_EQ(p.LcdBacklight(), 1);
             EXPECT_EQ(p.ButtonBacklight(), 3);
             // Contrast has four bits; in the next case 16 is clamped to 15, giving 0xDF = 3 << 6
             // | 1 << 4 | 15, rather than wrapping to 0.
             EXPECT_EQ(p.Contrast(), 7);
         }},
        {"contrast 16 is the maximum, not 0",
         [](TKXTPN4& p) { p.SetContrast(16); },
         254,
         {0xDF},
         [](const TKXTPN4& p) { EXPECT_EQ(p.Contrast(), 15); }},
        {"a long LCD line keeps 16 characters",
         [](TKXTPN4& p) { p.SetLcdLines(2, "0123456789ABCDEFGHIJ"); }, 144,
         Text("0123456789ABCDEFButton5"),
         [](const TKXTPN4& p) { EXPECT_EQ(p.LcdLines(2), "0123456789ABCDEF"); }},
        {"a short LCD line", [](TKXTPN4& p) { p.SetLcdLines(4, "Hi"); }, 176,
         Text("Hi", Repeat(0xFF, 14)), [](const TKXTPN4& p) { EXPECT_EQ(p.LcdLines(4), "Hi"); }},
    };
    // Every case starts from a freshly encoded default panel, so no case depends on another.
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto defaults = NewPanel();
        defaults->EncodeMemory();
        Bytes expected = defaults->Memory().Working();
        // The expected image is the defaults with only the case's bytes replaced, so a stray write
        // anywhere else in the 256 bytes fails the comparison.
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.first);

        auto panel = NewPanel();
        c.edit(*panel);
        panel->EncodeMemory();
        EXPECT_EQ(panel->Memory().Working(), expected);

        // A third panel, which never saw the edit, decodes the bytes, so its check proves the
        // values come from the image alone; encoding it again must rebuild the same image, and the
        // decode must log no error.
        auto copy = NewPanel();
        Patch(*copy, 0, expected);
        copy->DecodeMemory();
        c.check(*copy);
        EXPECT_EQ(copy->LastError(), "");
        copy->EncodeMemory();
        EXPECT_EQ(copy->Memory().Working(), expected);
    }
}

// Bit 6 of byte 247 gates every button's timer and bit 6 of byte 250 gates buttons 5..8 only, on
// top of each button's own enable bit.
TEST(TimerPanelMemoryTest, TheModulesEnableBitsGateTheButtonsTimers) {
    struct Case {
        const char* what;
        std::uint8_t byte247;
        std::uint8_t byte250;
        std::vector<bool> enabled;  // buttons 1..8, each with its own bit set
    };
    const Case cases[] = {
        {"both set", 0xC0, 0xC0, std::vector<bool>(8, true)},
        {"byte 247 without bit 6 turns all off", 0x80, 0xC0, std::vector<bool>(8, false)},
        {"byte 250 without bit 6 turns 5..8 off",
         0xC0,
         0x80,
         {true, true, true, true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto panel = NewPanel();
        // All eight of the buttons' own bits are set first, so only the two patched bytes decide
        // the result.
        for (int i = 1; i <= 8; ++i) panel->SetTimerEnabled(i, true);
        panel->EncodeMemory();
        // SetBytes edits the image after EncodeMemory has written it, so DecodeMemory reads the
        // patched gate bytes.
        panel->Memory().SetBytes(247, c.byte247);
        panel->Memory().SetBytes(250, c.byte250);
        panel->DecodeMemory();
        for (int i = 1; i <= 8; ++i) EXPECT_EQ(panel->TimerEnabled(i), c.enabled[i - 1]) << i;
    }
}

TEST(TimerPanelMemoryTest, StoredDaysPastNeverReadAsNeverAndKeepTheStepsTime) {
    // The last entry is all ones; in each entry the time and button bytes differ from the values
    // set below.
    for (const Bytes& entry : {Bytes{0x85, 0x90, 0x33}, Bytes{0xE5, 0x90, 0x33},
                               Bytes{0x65, 0x90, 0x33}, Bytes{0xFF, 0xFF, 0xFF}}) {
        SCOPED_TRACE(testing::Message() << std::hex << int(entry[0]) << " " << int(entry[1]));
        auto panel = NewPanel();
        // Step 4 gets a real day, time and buttons before encoding, so the test can see which of
        // them the decode replaces.
        TTimerStep& step = panel->Steps().Items(4);
        step.SetDay(2);
        step.SetTime(QTime(7, 15));
        step.SetButtons(0x01);
        panel->EncodeMemory();
        // 192 + 12 is the first byte of step 4.
        Patch(*panel, 192 + 12, entry);
        panel->DecodeMemory();
        // Only the day changes, to Never; the time and buttons keep the values set before encoding
        // although the patched bytes hold others, and no error is logged.
        EXPECT_EQ(step.Day(), TTimerStep::kNever);
        EXPECT_EQ(step.Time(), QTime(7, 15));
        EXPECT_EQ(step.Buttons(), 0x01);
        EXPECT_EQ(panel->LastError(), "");
    }
}

TEST(TimerPanelMemoryTest, ABadStepIsReportedAndTheStepsBehindItAreStillRead) {
    TKalmor manager;
    // Adding the panel to a TKalmor makes the manager collect its decode errors, prefixed with the
    // module's address.
    auto* panel = static_cast<TKXTPN4*>(manager.Modules().Add(NewPanel(0x05)));
    for (int k = 0; k < 20; ++k) {
        // Each step gets a distinct valid day, time and button mask; for example step 5 is day 5
        // at 05:10 with buttons 0x05.
        panel->Steps().Items(k).SetDay(k % 7);
        panel->Steps().Items(k).SetTime(QTime(k, 2 * k));
        panel->Steps().Items(k).SetButtons(static_cast<std::uint8_t>(k));
    }
    panel->EncodeMemory();
    // 0x39 holds 25 in its low five bits, and 0x22 0x3D give hour 2 and minute 61; both times are
    // out of range.
    Patch(*panel, 192 + 3 * 3, {0x39, 0x10, 0xAA});  // step 3: Tuesday 25:16
    Patch(*panel, 192 + 3 * 8, {0x22, 0x3D, 0xBB});  // step 8: Tuesday 02:61
    // Resetting every step before decoding shows which steps the decode actually wrote.
    for (int k = 0; k < 20; ++k) {
        panel->Steps().Items(k).SetDay(TTimerStep::kNever);
        panel->Steps().Items(k).SetButtons(0xFF);
    }
    panel->DecodeMemory();
    // Step numbers in the messages count from 1, and the location is the step's first byte in hex:
    // 192 + 9 = 201 = 00C9h and 192 + 24 = 216 = 00D8h.
    EXPECT_EQ(
        manager.Errors(),
        (QStringList{"Error deserializing memory for module 05. Message: Invalid time 25:16 of "
                     "timer step 4 at memory location 00C9h",
                     "Error deserializing memory for module 05. Message: Invalid time 02:61 of "
                     "timer step 9 at memory location 00D8h"}));
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        const TTimerStep& step = panel->Steps().Items(k);
        if (k == 3 || k == 8) {
            EXPECT_EQ(step.Day(), TTimerStep::kNever);  // as it was before the read
            EXPECT_EQ(step.Buttons(), 0xFF);
            continue;
        }
        EXPECT_EQ(step.Day(), k % 7);
        EXPECT_EQ(step.Time(), QTime(k, 2 * k));
        EXPECT_EQ(step.Buttons(), k);
    }
}

TEST(TimerPanelMemoryTest, ByteTwoFiftyFiveHoldsTheAddressAndReadingLeavesTheAddress) {
    auto panel = NewPanel(0x31);
    panel->EncodeMemory();
    EXPECT_EQ(panel->Memory().Bytes(255), 0x31);
    // DecodeMemory ignores byte 255: the address stays 0x31, and the next encode writes whatever
    // address is set at that time.
    panel->Memory().SetBytes(255, 0x44);
    panel->DecodeMemory();
    EXPECT_EQ(panel->Address(), 0x31);
    panel->SetAddress(0x32);
    panel->EncodeMemory();
    EXPECT_EQ(panel->Memory().Bytes(255), 0x32);
}

TEST(TimerPanelFieldTest, SettersKeepTheirRanges) {
    auto panel = NewPanel();
    // Each rejected value throws ERangeError and leaves the field unchanged, as the checks after
    // the throws show; LCD lines count 1..4, timers 1..8, steps 0..19, and an invalid QTime is
    // refused.
    EXPECT_THROW(panel->SetLcdBacklight(4), ERangeError);
    EXPECT_THROW(panel->SetButtonBacklight(-1), ERangeError);
    EXPECT_THROW(panel->SetTimer1Hour(24), ERangeError);
    EXPECT_THROW(panel->SetTimer2Hour(-1), ERangeError);
    EXPECT_THROW(panel->SetTimer1Level(4), ERangeError);
    EXPECT_THROW(panel->SetTimer2Level(4), ERangeError);
    EXPECT_THROW(panel->SetTimerEnabled(0, true), ERangeError);
    EXPECT_THROW(panel->TimerEnabled(9), ERangeError);
    EXPECT_THROW(panel->SetLcdLines(5, "x"), ERangeError);
    EXPECT_THROW(panel->LcdLines(0), ERangeError);
    EXPECT_THROW(panel->Steps().Items(20), ERangeError);
    EXPECT_THROW(panel->Steps().Items(0).SetDay(12), ERangeError);
    EXPECT_THROW(panel->Steps().Items(0).SetTime(QTime()), ERangeError);
    EXPECT_EQ(panel->LcdBacklight(), 3);
    EXPECT_EQ(panel->Timer1Hour(), 8);
    EXPECT_EQ(panel->Steps().Items(0).Day(), TTimerStep::kNever);
    // Contrast clamps into 0..15 instead of throwing.
    panel->SetContrast(-5);
    EXPECT_EQ(panel->Contrast(), 0);
    panel->SetContrast(200);
    EXPECT_EQ(panel->Contrast(), 15);
}

TEST(TimerPanelCommandTest, SendSettingsSendsBothBacklightLevelsAndNothingElse) {
    TRecordingBus bus;
    auto panel = NewPanel(0x2A);
    panel->SetBus(&bus);
    // Each call sends exactly two packets, F3 with the LCD backlight level and then D4 with the
    // button backlight level, both to the panel's address at low priority; no other setting is
    // sent.
    panel->SendSettings();
    panel->SetLcdBacklight(0);
    panel->SetButtonBacklight(2);
    panel->SendSettings();
    const std::vector<Bytes> expected = {{0xF3, 0x03}, {0xD4, 0x01}, {0xF3, 0x00}, {0xD4, 0x02}};
    ASSERT_EQ(bus.sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(test::DataOf(bus.sent[i]), expected[i]);
        EXPECT_EQ(bus.sent[i].Address(), 0x2A);
        EXPECT_EQ(bus.sent[i].Priority(), TPriority::kpLow);
    }
}

TEST(TimerPanelPacketTest, TypeRepliesAndButtonStatusForThePanelsAddressOnly) {
    struct Case {
        const char* what;
        Bytes data;
        int build;  // expected; the panel starts at 0777h
    };
    const Case cases[] = {
        {"seven bytes", {0xFF, 0x0B, 0, 0, 0, 0x08, 0x19}, 0x0819},
        {"six bytes carry no build", {0xFF, 0x0B, 0, 0, 0, 0x08}, 0},
        {"five bytes", {0xFF, 0x0B, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto panel = NewPanel(0x2A);
        // A known build is set first so the test can tell whether the reply replaced it; a reply
        // shorter than seven bytes sets the build to 0.
        panel->SetBuild(0x0777);
        panel->HandlePacket(FromWire(MakePacket(0x2A, c.data)));
        EXPECT_EQ(panel->Build(), c.build);
        // A type reply leaves the memory size at 256.
        EXPECT_EQ(panel->Memory().Size(), 256);
    }
    auto panel = NewPanel(0x2A);
    // A status packet addressed to 0x2B leaves this panel's buttons released.
    panel->HandlePacket(FromWire(MakePacket(0x2B, {0x00, 0x01, 0x00, 0x00})));
    EXPECT_EQ(panel->Button(0)->State(), TPushButton::kReleased);
    // One status packet carries several buttons' states: here button 1 is pressed and button 8 is
    // long pressed.
    panel->HandlePacket(FromWire(MakePacket(0x2A, {0x00, 0x01, 0x00, 0x80})));
    EXPECT_EQ(panel->Button(0)->State(), TPushButton::kPressed);
    EXPECT_EQ(panel->Button(7)->State(), TPushButton::kLongPressed);
}

}  // namespace
}  // namespace kalmor

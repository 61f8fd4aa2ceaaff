/*
 * Maps the timer panel's settings to and from bytes 128..255 of its memory image: four LCD lines,
 * twenty three-byte week-timer steps, two backlight timer bytes, the backlight byte and the
 * address. SerializeMemory and DeserializeMemory each run the push-button base class's pass first,
 * then handle the panel bytes, with the module's own flag bits laid over bit 6 of the step
 * entries. A step whose bits cannot become fields keeps them in TTimerStep, so reading and then
 * writing gives the module's entry back until a setter drops them. The setters check ranges and
 * throw ERangeError, except contrast, which is clamped.
 */
#include "model/families/timer_panel.h"
#include "model/helpers.h"

#include <algorithm>

#include "bus/command_names.h"
#include "bus/hex.h"
#include "model/errors.h"
#include "model/families/family_helpers.h"

namespace kalmor {
namespace {

// The layout: four 16-byte LCD lines fill 128..191, twenty 3-byte steps fill 192..251, then single
// bytes for the two timers, the backlight and the address.
constexpr int kLcdLinesAt = 128;
constexpr int kStepsAt = 192;
constexpr int kStepSize = 3;
constexpr int kTimer1At = 252;
constexpr int kTimer2At = 253;
constexpr int kBacklightAt = 254;
constexpr int kAddressAt = 255;

// Bit 6 of a step's second byte belongs to the module, not to the step: TimerEnabled of buttons
// 1..8 in steps 0..7, not-Flag244 in step 17, and two bits that are always set in steps 18 and
// 19. The module enables the timers of buttons 1..4 only with step 18's bit, of buttons 5..8 only
// with both.
constexpr std::uint8_t kFlagBit = 0x40;
constexpr int kFlag244Step = 17;
constexpr int kEnableLowStep = 18;
constexpr int kEnableHighStep = 19;
// The steps whose bit 6 means nothing to the program.
constexpr int kFirstPlainStep = TKXTPN4::kButtons;
// With kButtons 8 and kFlag244Step 17 this spans steps 8..16, whose bits otherStepFlags_ keeps.
constexpr int kLastPlainStep = kFlag244Step - 1;

// A day takes four bits: bits 0..2 sit in bits 5..7 of the first byte above the five hour bits,
// and bit 3 sits in bit 7 of the second byte above the flag bit and the six minute bits.
constexpr std::uint8_t kDayHighBit = 0x80;  // bit 3 of the day, in the second byte
constexpr std::uint8_t kHourBits = 0x1F;
constexpr std::uint8_t kMinuteBits = 0x3F;
// Each timer byte holds the level in bits 6..7, this on bit in bit 5 and the hour in bits 0..4.
constexpr std::uint8_t kTimerOnBit = 0x20;  // in bytes 252 and 253

// Indexed by line - 1; LoadDefaults copies them into lcdLines_.
constexpr const char* kDefaultLcdLines[TKXTPN4::kLcdLineCount] = {
    "Button1  Button2", "Button3  Button4", "Button5  Button6", "Button7  Button8"};

// Indexed by TTimerStep day 0..kNever, and TimerDayText reads it only within that range.
constexpr const char* kDayTexts[] = {"Monday",  "Tuesday",          "Wednesday", "Thursday",
                                     "Friday",  "Saturday",         "Sunday",    "Weekend",
                                     "Weekday", "Monday..Saturday", "Every day", "Never"};

// Offset of byte 0..2 of step 0..19; e.g. step 18, byte 1 is 192 + 54 + 1 = 247.
int StepByte(int step, int byte) {
    return kStepsAt + kStepSize * step + byte;
}

// Inclusive 0..max; callers with 1-based arguments pass value - 1 and max - 1.
void CheckRange(int value, int max, const char* what) {
    if (value < 0 || value > max) throw ERangeError(what);
}

}  // namespace

// The check comes first, so a bad day leaves both the field and the kept bits untouched. Setting
// an off step to Never again drops only the kept day, so its kept time and buttons still go back
// to the module.
void TTimerStep::SetDay(int day) {
    CheckRange(day, kNever, "Timer day out of range");
    day_ = day;
    keptDay_.reset();
    // A step that runs is written from its fields, as is an unreadable one once it is edited.
    if (day != kNever || unreadable_) ForgetStoredBits();
}

// The kept hour and minute are dropped because the fields now hold what is to be written.
void TTimerStep::SetTime(const QTime& time) {
    if (!time.isValid()) throw ERangeError("Invalid timer time");
    time_ = QTime(time.hour(), time.minute());
    keptHour_.reset();
    keptMinute_.reset();
    if (unreadable_) ForgetStoredBits();
}

void TTimerStep::SetButtons(std::uint8_t buttons) {
    buttons_ = buttons;
    keptButtons_.reset();
    if (unreadable_) ForgetStoredBits();
}

// Also drops every kept bit, so the next write encodes a plain Never step from these fields;
// LoadDefaults reaches it through ResetSteps.
void TTimerStep::Reset() {
    day_ = kNever;
    buttons_ = 0;
    time_ = QTime(0, 0);
    ForgetStoredBits();
}

// Sets every part, even one equal to its field, so StoredDay, StoredHour, StoredMinute and
// StoredButtons return these values until a setter drops them.
void TTimerStep::KeepStoredBits(int day, int hour, int minute, std::uint8_t buttons,
                                bool unreadable) {
    keptDay_ = day;
    keptHour_ = hour;
    keptMinute_ = minute;
    keptButtons_ = buttons;
    unreadable_ = unreadable;
}

void TTimerStep::ForgetStoredBits() {
    keptDay_.reset();
    keptHour_.reset();
    keptMinute_.reset();
    keptButtons_.reset();
    unreadable_ = false;
}

QString TimerDayText(int day) {
    return day >= 0 && day <= TTimerStep::kNever ? QString::fromLatin1(kDayTexts[day]) : QString();
}

QString BacklightLevelText(int level) {
    static const char* const kTexts[] = {"Off", "Low", "Mid", "On"};
    return level >= 0 && level <= TKXTPN4::kMaxLevel ? QString::fromLatin1(kTexts[level])
                                                     : QString();
}

// Each step gets the module pointer; the vector is filled once here.
TTimerSteps::TTimerSteps(TKXTPN4* module) {
    for (int i = 0; i < kCount; ++i) items_.push_back(std::make_unique<TTimerStep>(module));
}

TTimerStep& TTimerSteps::Items(int index) const {
    if (index < 0 || index >= kCount) throw ERangeError("Timer step index out of range");
    return *items_[static_cast<size_t>(index)];
}

void TTimerSteps::ResetSteps() {
    for (const auto& step : items_) step->Reset();
}

TKXTPN4::TKXTPN4()
    : TKXBTN(TModuleType::KXTPN4, kButtons), steps_(std::make_unique<TTimerSteps>(this)) {}

QString TKXTPN4::LcdLines(int line) const {
    CheckRange(line - 1, kLcdLineCount - 1, "LCD line out of range");
    return lcdLines_[static_cast<size_t>(line - 1)];
}

void TKXTPN4::SetLcdLines(int line, const QString& text) {
    CheckRange(line - 1, kLcdLineCount - 1, "LCD line out of range");
    lcdLines_[static_cast<size_t>(line - 1)] = text.left(kLcdLineLength);
}

void TKXTPN4::SetLcdBacklight(int level) {
    CheckRange(level, kMaxLevel, "Backlight level out of range");
    lcdBacklight_ = level;
}

void TKXTPN4::SetButtonBacklight(int level) {
    CheckRange(level, kMaxLevel, "Backlight level out of range");
    buttonBacklight_ = level;
}

// Unlike the other setters this one clamps: e.g. 20 becomes 15 and -3 becomes 0.
void TKXTPN4::SetContrast(int contrast) {
    contrast_ = std::clamp(contrast, 0, kMaxContrast);
}

void TKXTPN4::SetTimer1Hour(int hour) {
    CheckRange(hour, kMaxHour, "Timer hour out of range");
    timer1Hour_ = hour;
}

void TKXTPN4::SetTimer1Level(int level) {
    CheckRange(level, kMaxLevel, "Timer level out of range");
    timer1Level_ = level;
}

void TKXTPN4::SetTimer2Hour(int hour) {
    CheckRange(hour, kMaxHour, "Timer hour out of range");
    timer2Hour_ = hour;
}

void TKXTPN4::SetTimer2Level(int level) {
    CheckRange(level, kMaxLevel, "Timer level out of range");
    timer2Level_ = level;
}

bool TKXTPN4::TimerEnabled(int button) const {
    CheckRange(button - 1, kButtons - 1, "Button out of range");
    return timerEnabled_[static_cast<size_t>(button - 1)];
}

void TKXTPN4::SetTimerEnabled(int button, bool enabled) {
    CheckRange(button - 1, kButtons - 1, "Button out of range");
    timerEnabled_[static_cast<size_t>(button - 1)] = enabled;
}

// Reports the fields, not the kept bits: the time and buttons of an off step, and every field of
// an unreadable one, are what the step held before the read.
QVariantMap TKXTPN4::Settings() const {
    QVariantList lines(lcdLines_.begin(), lcdLines_.end());
    QVariantList enabled(timerEnabled_.begin(), timerEnabled_.end());
    QVariantList steps;
    for (int k = 0; k < steps_->Count(); ++k) {
        const TTimerStep& step = steps_->Items(k);
        steps.append(QVariantMap{{"day", step.Day()},
                                 {"time", HourMinuteText(step.Time())},
                                 {"buttons", BitSetList(step.Buttons(), 1)}});
    }
    return {{"lcdLines", lines},
            {"lcdBacklight", lcdBacklight_},
            {"buttonBacklight", buttonBacklight_},
            {"contrast", contrast_},
            {"backlightTimersEnabled", backlightTimersEnabled_},
            {"timer1Hour", timer1Hour_},
            {"timer1Level", timer1Level_},
            {"timer2Hour", timer2Hour_},
            {"timer2Level", timer2Level_},
            {"masterClock", masterClock_},
            {"flag244", flag244_},
            {"timerEnabled", enabled},
            {"steps", steps}};
}

// Each level goes out as its own two-byte, low-priority packet to the module's address.
void TKXTPN4::SendSettings() {
    for (const auto& [command, level] : {std::pair{cmd::kSetLcdBacklight, lcdBacklight_},
                                         std::pair{cmd::kSetButtonBacklight, buttonBacklight_}}) {
        TPacket packet;
        packet.SetPriority(TPriority::kpLow);
        packet.SetAddress(Address());
        packet.SetDataSize(2);
        packet.SetData(0, command);
        packet.SetData(1, static_cast<std::uint8_t>(level));
        SendPacket(packet);
    }
}

// Base defaults first; clearing otherStepFlags_ and resetting the steps drops everything kept from
// an earlier read.
void TKXTPN4::LoadDefaults() {
    TKXBTN::LoadDefaults();
    for (int k = 0; k < kLcdLineCount; ++k)
        lcdLines_[static_cast<size_t>(k)] = QString::fromLatin1(kDefaultLcdLines[k]);
    lcdBacklight_ = 3;
    buttonBacklight_ = 1;
    contrast_ = 0;
    backlightTimersEnabled_ = false;
    timer1Hour_ = 8;
    timer1Level_ = 3;
    timer2Hour_ = 20;
    timer2Level_ = 0;
    masterClock_ = false;
    flag244_ = true;
    timerEnabled_.fill(false);
    otherStepFlags_ = 0;
    steps_->ResetSteps();
}

// Order matters: WriteSteps rewrites each step's second byte whole and leaves bit 6 clear, so the
// flag bits can only be laid over it afterwards. SetBits only sets bits here, so a flag that is
// false stays clear.
void TKXTPN4::SerializeMemory(int build) {
    TKXBTN::SerializeMemory(build);
    TModuleMemory& memory = Memory();
    for (int k = 0; k < kLcdLineCount; ++k)
        WriteName(memory, lcdLines_[static_cast<size_t>(k)], kLcdLinesAt + kLcdLineLength * k,
                  kLcdLineLength);
    WriteSteps();
    // E.g. level 3, hour 8 and enabled give 0xC0 | 0x08 | 0x20 = 0xE8.
    memory.SetBytes(kTimer1At,
                    static_cast<std::uint8_t>((timer1Level_ << 6) | timer1Hour_ |
                                              (backlightTimersEnabled_ ? kTimerOnBit : 0)));
    memory.SetBytes(kTimer2At, static_cast<std::uint8_t>((timer2Level_ << 6) | timer2Hour_ |
                                                         (masterClock_ ? kTimerOnBit : 0)));
    // With the defaults 3, 1 and 0 this is 0xC0 | 0x10 | 0x00 = 0xD0.
    memory.SetBytes(kBacklightAt, static_cast<std::uint8_t>((lcdBacklight_ << 6) |
                                                            ((buttonBacklight_ << 4) & 0x30) |
                                                            (contrast_ & 0x0F)));
    for (int i = 0; i < kButtons; ++i) {
        if (timerEnabled_[static_cast<size_t>(i)]) memory.SetBits(StepByte(i, 1), true, kFlagBit);
    }
    for (int k = kFirstPlainStep; k <= kLastPlainStep; ++k) {
        if ((otherStepFlags_ & (1u << k)) != 0) memory.SetBits(StepByte(k, 1), true, kFlagBit);
    }
    if (!flag244_) memory.SetBits(StepByte(kFlag244Step, 1), true, kFlagBit);
    // Both enable bits are always written set, so on the next read timerEnabled_ alone decides
    // each button's flag.
    memory.SetBits(StepByte(kEnableLowStep, 1), true, kFlagBit);
    memory.SetBits(StepByte(kEnableHighStep, 1), true, kFlagBit);
    memory.SetBytes(kAddressAt, Address());
}

// E.g. day 9 at 07:30 gives a first byte of 0x27, because the cast drops day bit 3 from 9 << 5.
// The second byte is 0x9E: that day bit goes to bit 7, the minute is 30 and bit 6 is clear.
void TKXTPN4::WriteSteps() {
    TModuleMemory& memory = Memory();
    for (int k = 0; k < TTimerSteps::kCount; ++k) {
        const TTimerStep& step = steps_->Items(k);
        const int day = step.StoredDay();
        memory.SetBytes(StepByte(k, 0), static_cast<std::uint8_t>((day << 5) | step.StoredHour()));
        memory.SetBytes(StepByte(k, 1), static_cast<std::uint8_t>((((day >> 3) & 1) << 7) |
                                                                  (step.StoredMinute() & 0x7F)));
        memory.SetBytes(StepByte(k, 2), step.StoredButtons());
    }
}

// Base first, then the panel bytes, each field taken as its bits hold it (a timer hour can read up
// to 31); the steps come last.
void TKXTPN4::DeserializeMemory(int build) {
    TKXBTN::DeserializeMemory(build);
    const TModuleMemory& memory = Memory();
    for (int k = 0; k < kLcdLineCount; ++k)
        lcdLines_[static_cast<size_t>(k)] =
            ReadName(memory, kLcdLinesAt + kLcdLineLength * k, kLcdLineLength);
    // E.g. 0xD5 gives LCD level 3, button level 1 and contrast 5.
    const std::uint8_t backlight = memory.Bytes(kBacklightAt);
    buttonBacklight_ = (backlight >> 4) & 0x03;
    lcdBacklight_ = backlight >> 6;
    contrast_ = backlight & 0x0F;
    const std::uint8_t timer1 = memory.Bytes(kTimer1At);
    timer1Level_ = timer1 >> 6;
    backlightTimersEnabled_ = (timer1 & kTimerOnBit) != 0;
    timer1Hour_ = timer1 & kHourBits;
    const std::uint8_t timer2 = memory.Bytes(kTimer2At);
    timer2Level_ = timer2 >> 6;
    masterClock_ = (timer2 & kTimerOnBit) != 0;
    timer2Hour_ = timer2 & kHourBits;
    // Inverted: a set bit in the image means flag244_ is false.
    flag244_ = !HasBits(memory.Bytes(StepByte(kFlag244Step, 1)), kFlagBit);
    const bool lowEnabled = HasBits(memory.Bytes(StepByte(kEnableLowStep, 1)), kFlagBit);
    const bool highEnabled = HasBits(memory.Bytes(StepByte(kEnableHighStep, 1)), kFlagBit);
    // A button counts as enabled only if its own bit is set together with step 18's, and for
    // buttons 5..8 with step 19's too. E.g. step 5's bit with step 18's alone gives false for
    // button 6.
    for (int i = 0; i < kButtons; ++i) {
        timerEnabled_[static_cast<size_t>(i)] = HasBits(memory.Bytes(StepByte(i, 1)), kFlagBit) &&
                                                lowEnabled && (i < kButtons / 2 || highEnabled);
    }
    // Cleared first so that bits from an earlier image do not survive.
    otherStepFlags_ = 0;
    for (int k = kFirstPlainStep; k <= kLastPlainStep; ++k) {
        if (HasBits(memory.Bytes(StepByte(k, 1)), kFlagBit)) otherStepFlags_ |= 1u << k;
    }
    ReadSteps();
}

void TKXTPN4::ReadSteps() {
    for (int k = 0; k < TTimerSteps::kCount; ++k) ReadStep(k);
}

void TKXTPN4::ReadStep(int k) {
    const TModuleMemory& memory = Memory();
    const std::uint8_t first = memory.Bytes(StepByte(k, 0));
    const std::uint8_t second = memory.Bytes(StepByte(k, 1));
    const std::uint8_t buttons = memory.Bytes(StepByte(k, 2));
    TTimerStep& step = steps_->Items(k);
    // Four day bits reach 15; everything past "Never" is "Never".
    const int storedDay = (first >> 5) + ((second & kDayHighBit) ? 8 : 0);
    const int hour = first & kHourBits;
    const int minute = second & kMinuteBits;
    if (storedDay >= TTimerStep::kNever) {
        // The day is set before KeepStoredBits because SetDay clears the kept day, and every kept
        // bit of a step that an earlier read left unreadable.
        step.SetDay(TTimerStep::kNever);
        // The time and buttons of a step that is off are not read, but the module keeps them.
        step.KeepStoredBits(storedDay, hour, minute, buttons, false);
        return;
    }
    // Hour bits reach 31 and minute bits 63, so e.g. 25:10 or 12:60 cannot become a QTime; the
    // step's fields stay as they were before this read.
    if (hour > kMaxHour || minute > 59) {
        // One bad step must not cost the steps behind it: report it and keep it as it was, and
        // its entry as the module has it.
        step.KeepStoredBits(storedDay, hour, minute, buttons, true);
        ReportDecodeFault(
            QStringLiteral("Invalid time %1:%2 of timer step %3 at memory location %4")
                .arg(hour, 2, 10, QLatin1Char('0'))
                .arg(minute, 2, 10, QLatin1Char('0'))
                .arg(k + 1)
                .arg(MemoryLocation(StepByte(k, 0))));
        return;
    }
    // A day below Never makes SetDay drop any kept bits, so from now on the step is written from
    // these fields.
    step.SetDay(storedDay);
    step.SetTime(QTime(hour, minute));
    step.SetButtons(buttons);
}

}  // namespace kalmor

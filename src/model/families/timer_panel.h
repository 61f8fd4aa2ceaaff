#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QTime>

#include "model/families/buttons.h"

namespace kalmor {

class TKXTPN4;

// One step of the timer panel's week timer: on Day at Time it simulates presses of the buttons
// in Buttons.
class TTimerStep {
public:
    // Days 0..6 are Monday..Sunday, then the groups below; kNever switches the step off.
    static constexpr int kWeekend = 7;
    static constexpr int kWeekday = 8;
    static constexpr int kMondayToSaturday = 9;
    static constexpr int kEveryDay = 10;
    static constexpr int kNever = 11;

    explicit TTimerStep(TKXTPN4* module) : module_(module) {}
    TTimerStep(const TTimerStep&) = delete;
    TTimerStep& operator=(const TTimerStep&) = delete;

    TKXTPN4* Module() const { return module_; }
    int Day() const { return day_; }
    // Throws ERangeError outside 0..11 and keeps the old day.
    void SetDay(int day);
    // Bit i: a press of button i + 1.
    std::uint8_t Buttons() const { return buttons_; }
    void SetButtons(std::uint8_t buttons);
    // Hours and minutes; seconds are dropped. An invalid time throws ERangeError.
    QTime Time() const { return time_; }
    void SetTime(const QTime& time);
    // "Never", no buttons, 00:00.
    void Reset();

    // The entry's bits (day 0..15, hour 0..31, minute 0..63, buttons) as the image held them,
    // for a step whose fields were not read from it, so that writing gives them back. A step
    // that is off keeps each part until its field is set, its time and buttons also until it is
    // set to a day; an unreadable one (a time that is none) keeps them all until any field is
    // set.
    void KeepStoredBits(int day, int hour, int minute, std::uint8_t buttons, bool unreadable);
    // What the entry is written from: the kept bits, or else the fields.
    int StoredDay() const { return keptDay_.value_or(day_); }
    int StoredHour() const { return keptHour_.value_or(time_.hour()); }
    int StoredMinute() const { return keptMinute_.value_or(time_.minute()); }
    std::uint8_t StoredButtons() const { return keptButtons_.value_or(buttons_); }

private:
    void ForgetStoredBits();

    TKXTPN4* module_;
    int day_ = kNever;
    std::uint8_t buttons_ = 0;
    QTime time_{0, 0};
    std::optional<int> keptDay_;
    std::optional<int> keptHour_;
    std::optional<int> keptMinute_;
    std::optional<std::uint8_t> keptButtons_;
    bool unreadable_ = false;
};

// "Monday" .. "Sunday", "Weekend", "Weekday", "Monday..Saturday", "Every day", "Never"; empty
// for other values.
QString TimerDayText(int day);
// The four levels of the backlights and their timers: "Off", "Low", "Mid", "On".
QString BacklightLevelText(int level);

// The panel's 20 timer steps; it owns them, and their number never changes.
class TTimerSteps {
public:
    static constexpr int kCount = 20;

    explicit TTimerSteps(TKXTPN4* module);

    int Count() const { return kCount; }
    // Throws ERangeError outside 0..19.
    TTimerStep& Items(int index) const;
    void ResetSteps();

private:
    std::vector<std::unique_ptr<TTimerStep>> items_;
};

// The timer panel: eight push buttons as the first-generation modules have them, a four-line LCD
// with its backlight and two daily backlight timers, a button backlight, and the week timer.
class TKXTPN4 final : public TKXBTN {
public:
    static constexpr int kButtons = 8;
    static constexpr int kLcdLineCount = 4;
    static constexpr int kLcdLineLength = 16;
    static constexpr int kMaxLevel = 3;
    static constexpr int kMaxHour = 23;
    static constexpr int kMaxContrast = 15;

    TKXTPN4();

    // Lines 1..4 (ERangeError outside); a line keeps its first 16 characters.
    QString LcdLines(int line) const;
    void SetLcdLines(int line, const QString& text);
    // Levels 0..3 and hours 0..23: a setter throws ERangeError outside and keeps the old value.
    // Values read from a module are taken as its bits hold them, so that writing the image back
    // keeps what the module had.
    int LcdBacklight() const { return lcdBacklight_; }
    void SetLcdBacklight(int level);
    int ButtonBacklight() const { return buttonBacklight_; }
    void SetButtonBacklight(int level);
    int Contrast() const { return contrast_; }
    // The module keeps four bits: a value outside 0..15 becomes the nearer end.
    void SetContrast(int contrast);
    bool BacklightTimersEnabled() const { return backlightTimersEnabled_; }
    void SetBacklightTimersEnabled(bool value) { backlightTimersEnabled_ = value; }
    int Timer1Hour() const { return timer1Hour_; }
    void SetTimer1Hour(int hour);
    int Timer1Level() const { return timer1Level_; }
    void SetTimer1Level(int level);
    int Timer2Hour() const { return timer2Hour_; }
    void SetTimer2Hour(int hour);
    int Timer2Level() const { return timer2Level_; }
    void SetTimer2Level(int level);
    bool MasterClock() const { return masterClock_; }
    void SetMasterClock(bool value) { masterClock_ = value; }
    bool Flag244() const { return flag244_; }
    void SetFlag244(bool value) { flag244_ = value; }
    // Buttons 1..8 (ERangeError outside): whether the week timer may press the button.
    bool TimerEnabled(int button) const;
    void SetTimerEnabled(int button, bool enabled);
    TTimerSteps& Steps() const { return *steps_; }

    // The two backlight levels, which the module takes as commands: F3 with the LCD level, then
    // D4 with the button level.
    void SendSettings() override;
    // Every panel setting of the image (the buttons report their own): levels and hours as
    // numbers, timerEnabled for buttons 1..8, and the steps as {"day", "time" ("HH:MM"),
    // "buttons" (the numbers 1..8 of the buttons it presses)}.
    QVariantMap Settings() const override;

protected:
    void LoadDefaults() override;
    void SerializeMemory(int build) override;
    // A step whose time cannot be one is reported and left as it was; the others are read.
    void DeserializeMemory(int build) override;

private:
    void WriteSteps();
    void ReadSteps();
    void ReadStep(int k);

    std::array<QString, kLcdLineCount> lcdLines_;
    int lcdBacklight_ = 3;
    int buttonBacklight_ = 1;
    int contrast_ = 0;
    bool backlightTimersEnabled_ = false;
    int timer1Hour_ = 8;
    int timer1Level_ = 3;
    int timer2Hour_ = 20;
    int timer2Level_ = 0;
    bool masterClock_ = false;
    bool flag244_ = true;
    std::array<bool, kButtons> timerEnabled_{};
    // Bit 6 of the second byte of the steps it means nothing for (8..16) as last read, bit k for
    // step k: written back as it was.
    std::uint32_t otherStepFlags_ = 0;
    std::unique_ptr<TTimerSteps> steps_;
};

}  // namespace kalmor

/*
 * Models the timed steps of a heating week program and their four-byte form in module memory. A
 * step holds a day, a mode, a kind, a time and an offset, each checked by its setter. A wake-up or
 * bedtime step takes its time from the controller (or its default) plus the offset, and the list
 * orders steps by that time, sorting again after every add. EncodeStep and DecodeStep convert one
 * step to and from its entry; WriteSteps writes a sorted list into one block and counts what did
 * not fit, and ReadSteps rebuilds the list from a block, skipping entries whose day is invalid.
 */
#include "model/families/program_steps.h"

#include <algorithm>

#include "model/errors.h"
#include "model/families/temp_controller.h"
#include "model/module_memory.h"

namespace kalmor {
namespace {

// Entry byte 0: day in bits 0..3, mode in bits 4..5, kind in bits 6..7.
constexpr std::uint8_t kDayBits = 0x0F;
constexpr int kModeShift = 4;
constexpr std::uint8_t kModeBits = 0x03;
constexpr int kKindShift = 6;
constexpr std::uint8_t kKindBits = 0x03;
// The offset is stored in 15-minute units.
constexpr int kOffsetUnit = 15;

int WrapIntoDay(int minutes) {
    // Also wraps negatives: -30 becomes kMinutesPerDay - 30.
    return ((minutes % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
}

void CheckRange(int value, int last, const char* what) {
    if (value < 0 || value > last) throw ERangeError(what);
}

}  // namespace

QString TimeOfDayText(int minutes) {
    // Wraps first, then zero-pads: 75 gives "01:15".
    const int time = WrapIntoDay(minutes);
    return QStringLiteral("%1:%2")
        .arg(time / 60, 2, 10, QLatin1Char('0'))
        .arg(time % 60, 2, 10, QLatin1Char('0'));
}

int TimeOfDayFromBytes(std::uint8_t hour, std::uint8_t minute) {
    // Each field is zeroed on its own when out of range: hour 25 with minute 10 gives 10.
    return (hour > 23 ? 0 : hour) * 60 + (minute > 59 ? 0 : minute);
}

void TProgramStep::SetMode(int mode) {
    CheckRange(mode, kModeComfort, "Program step mode out of range");
    mode_ = mode;
}

void TProgramStep::SetKind(int kind) {
    CheckRange(kind, kMaxKind, "Program step kind out of range");
    kind_ = kind;
}

void TProgramStep::SetDay(int day) {
    CheckRange(day, kMaxDay, "Program step day out of range");
    day_ = day;
}

void TProgramStep::SetTime(int minutes) {
    CheckRange(minutes, kMinutesPerDay - 1, "Time of day out of range");
    time_ = minutes;
}

// Wake-up and bedtime steps follow the controller: a wake-up time of 390 (06:30) with offset -45
// gives 345 (05:45). Other kinds use their own time.
int TProgramStep::EffectiveTime() const {
    switch (kind_) {
        case kKindWakeUp:
            return WrapIntoDay(
                (controller_ ? controller_->WakeUpTime() : TKXCLM1::kDefaultWakeUpTime) + offset_);
        case kKindBedtime:
            return WrapIntoDay((controller_ ? controller_->BedTime() : TKXCLM1::kDefaultBedTime) +
                               offset_);
        default:
            return time_;
    }
}

// Copies every field except the controller, so the step keeps following its own list's controller.
void TProgramStep::AssignStep(const TProgramStep& other) {
    mode_ = other.mode_;
    time_ = other.time_;
    kind_ = other.kind_;
    offset_ = other.offset_;
    day_ = other.day_;
}

QString StepModeText(int mode) {
    static const char* const kTexts[] = {"Frost", "Night", "Day", "Comfort"};
    return mode >= 0 && mode <= 3 ? QString::fromLatin1(kTexts[mode]) : QString();
}

QString StepKindText(int kind) {
    // Kind 3 reads as Normal, like kind 0.
    static const char* const kTexts[] = {"Normal", "Wakeup time", "Bedtime", "Normal"};
    return kind >= 0 && kind <= TProgramStep::kMaxKind ? QString::fromLatin1(kTexts[kind])
                                                       : QString();
}

QString StepDayText(int day) {
    static const char* const kTexts[] = {"Monday",  "Tuesday",          "Wednesday", "Thursday",
                                         "Friday",  "Saturday",         "Sunday",    "Weekend",
                                         "Weekday", "Monday..Saturday", "Every day"};
    return day >= 0 && day <= TProgramStep::kMaxDay ? QString::fromLatin1(kTexts[day]) : QString();
}

TProgramStep* TProgramSteps::Items(int index) const {
    if (index < 0 || index >= Count()) throw ERangeError("Program step index out of bounds");
    return items_[static_cast<size_t>(index)].get();
}

TProgramStep* TProgramSteps::AddStep(std::unique_ptr<TProgramStep> step) {
    // A null step adds nothing and returns null.
    if (!step) return nullptr;
    // A step follows the controller of the list it is in.
    if (controller_ != nullptr) step->SetController(controller_);
    TProgramStep* added = step.get();
    items_.push_back(std::move(step));
    // The list is sorted again after every add; the returned pointer stays valid because only the
    // owning pointers move.
    Sort();
    return added;
}

TProgramStep* TProgramSteps::AddStep() {
    return AddStep(std::make_unique<TProgramStep>(controller_));
}

void TProgramSteps::RemoveStep(TProgramStep* step) {
    // Frees the step; a step not in the list changes nothing.
    std::erase_if(items_, [step](const auto& item) { return item.get() == step; });
}

void TProgramSteps::Sort() {
    // Stable: steps at the same time keep their order, so the same steps encode the same way.
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        return a->EffectiveTime() < b->EffectiveTime();
    });
}

TStepEntry EncodeStep(const TProgramStep& step) {
    // The quotient is cut toward zero and kept within a signed byte.
    const int units = std::clamp(step.Offset() / kOffsetUnit, -128, 127);
    // Day 6, mode 2, kind 0 gives byte 0x26; 07:30 gives hour 7 and minute 30.
    return {static_cast<std::uint8_t>(step.Day() | (step.Mode() << kModeShift) |
                                      (step.Kind() << kKindShift)),
            static_cast<std::uint8_t>(step.Time() / 60),
            static_cast<std::uint8_t>(step.Time() % 60), static_cast<std::uint8_t>(units & 0xFF)};
}

bool DecodeStep(const TStepEntry& entry, TProgramStep& step) {
    const int day = entry[0] & kDayBits;
    // Days above kMaxDay mark an entry as not a step; the step is left untouched and false
    // returned.
    if (day > TProgramStep::kMaxDay) return false;
    step.SetDay(day);
    step.SetMode((entry[0] >> kModeShift) & kModeBits);
    step.SetKind((entry[0] >> kKindShift) & kKindBits);
    step.SetTime(TimeOfDayFromBytes(entry[1], entry[2]));
    // The byte is read as signed: 0xFD gives -3 * 15 = -45 minutes.
    step.SetOffset(static_cast<std::int8_t>(entry[3]) * kOffsetUnit);
    return true;
}

int WriteSteps(TModuleMemory& memory, int first, const TProgramSteps& steps) {
    int written = 0;
    for (const auto& step : steps) {
        // At most kStepsPerBlock entries are written; entries beyond the last one written keep
        // their old bytes.
        if (written == kStepsPerBlock) break;
        const TStepEntry entry = EncodeStep(*step);
        for (int i = 0; i < kStepEntrySize; ++i)
            memory.SetBytes(first + written * kStepEntrySize + i, entry[static_cast<size_t>(i)]);
        ++written;
    }
    // The number of steps left out: a list two longer than the block gives 2.
    return steps.Count() - written;
}

void ReadSteps(const TModuleMemory& memory, int first, TProgramSteps& steps) {
    // Cleared first, so the list holds only what this block contains.
    steps.ClearSteps();
    for (int n = 0; n < kStepsPerBlock; ++n) {
        TStepEntry entry{};
        for (int i = 0; i < kStepEntrySize; ++i)
            entry[static_cast<size_t>(i)] = memory.Bytes(first + n * kStepEntrySize + i);
        auto step = std::make_unique<TProgramStep>(steps.Controller());
        // Invalid entries are skipped, and AddStep sorts, so the list is ordered by effective time
        // rather than by memory position.
        if (DecodeStep(entry, *step)) steps.AddStep(std::move(step));
    }
}

}  // namespace kalmor

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

namespace kalmor {

class TKXCLM1;
class TModuleMemory;

// Times of day are minutes since midnight, 0..1439.
inline constexpr int kMinutesPerDay = 24 * 60;

// "HH:MM" of a time of day (a value outside the day is wrapped into it).
QString TimeOfDayText(int minutes);
// Minutes since midnight; a field out of range (erased memory reads FF) counts as 0, not as an
// impossible time.
int TimeOfDayFromBytes(std::uint8_t hour, std::uint8_t minute);

// One entry of a week program: from its (effective) time on its day, the temperature mode Mode.
class TProgramStep {
public:
    static constexpr int kModeFrost = 0;
    static constexpr int kModeNight = 1;
    static constexpr int kModeDay = 2;
    static constexpr int kModeComfort = 3;
    static constexpr int kKindNormal = 0;
    static constexpr int kKindWakeUp = 1;
    static constexpr int kKindBedtime = 2;
    // Kind bits 11b name no kind of their own: the module runs such a step at its Time, like a
    // normal one. The kind is kept so that the step is written back as it was read.
    static constexpr int kMaxKind = 3;
    static constexpr int kMaxDay = 10;
    static constexpr int kEveryDay = 10;

    // The controller whose wake-up and bed times the relative steps follow (may be null: then the
    // controller's default times count).
    explicit TProgramStep(const TKXCLM1* controller = nullptr) : controller_(controller) {}

    const TKXCLM1* Controller() const { return controller_; }
    void SetController(const TKXCLM1* controller) { controller_ = controller; }

    // The setters throw ERangeError outside their ranges and keep the old value.
    int Mode() const { return mode_; }  // 0..3
    void SetMode(int mode);
    int Kind() const { return kind_; }  // 0..kMaxKind
    void SetKind(int kind);
    int Day() const { return day_; }  // 0..10
    void SetDay(int day);
    // Minutes, a multiple of 15 (others are cut toward zero when stored), signed.
    int Offset() const { return offset_; }
    void SetOffset(int minutes) { offset_ = minutes; }
    int Time() const { return time_; }  // minutes of the day
    void SetTime(int minutes);

    // Time for a normal step (kind 0 or 3), the controller's wake-up or bed time plus Offset for a
    // relative one; wrapped into the day.
    int EffectiveTime() const;

    // Copies the step's settings but keeps this step's controller.
    void AssignStep(const TProgramStep& other);

private:
    const TKXCLM1* controller_;
    int mode_ = kModeDay;
    int kind_ = kKindNormal;
    int day_ = kEveryDay;
    int offset_ = 0;
    int time_ = 12 * 60;
};

// "Frost", "Night", "Day", "Comfort"; empty for other values.
QString StepModeText(int mode);
// "Normal", "Wakeup time", "Bedtime"; kind 3 is "Normal" too; empty for other values.
QString StepKindText(int kind);
// "Monday" .. "Sunday", "Weekend", "Weekday", "Monday..Saturday", "Every day"; empty otherwise.
QString StepDayText(int day);

// The steps of one zone or sensor slot, owned, in ascending order of effective time.
class TProgramSteps {
public:
    explicit TProgramSteps(const TKXCLM1* controller) : controller_(controller) {}
    TProgramSteps(const TProgramSteps&) = delete;
    TProgramSteps& operator=(const TProgramSteps&) = delete;

    const TKXCLM1* Controller() const { return controller_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // Throws ERangeError outside 0..Count-1.
    TProgramStep* Items(int index) const;

    // Appends the step (which from now on follows the list's controller, if it has one) and sorts
    // the list by effective time; steps at the same time keep their order. Returns the step.
    TProgramStep* AddStep(std::unique_ptr<TProgramStep> step);
    // A new step with the defaults, added as AddStep does.
    TProgramStep* AddStep();
    // Frees the step; nothing when it is not in the list.
    void RemoveStep(TProgramStep* step);
    void ClearSteps() { items_.clear(); }
    // Sorts again, after the controller's wake-up or bed time changed.
    void Sort();

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    const TKXCLM1* controller_;
    std::vector<std::unique_ptr<TProgramStep>> items_;
};

// A step in memory: 4 bytes (day, mode and kind; hour; minute; offset / 15 as a signed byte).
inline constexpr int kStepEntrySize = 4;
// The entries of a zone or slot block (its 124 bytes behind a 4-byte header).
inline constexpr int kStepsPerBlock = 31;

using TStepEntry = std::array<std::uint8_t, kStepEntrySize>;

TStepEntry EncodeStep(const TProgramStep& step);
// Fills step from an entry; false (step untouched) for an empty entry (a day above 10).
bool DecodeStep(const TStepEntry& entry, TProgramStep& step);

// Writes the steps in list order from first on, at most kStepsPerBlock of them; returns how many
// did not fit.
int WriteSteps(TModuleMemory& memory, int first, const TProgramSteps& steps);
// Empties the list and adds every step of the kStepsPerBlock entries from first.
void ReadSteps(const TModuleMemory& memory, int first, TProgramSteps& steps);

}  // namespace kalmor

/*
 * Holds a controller's memory slots: sensor slots, which follow a sensor and watch its module's
 * destruction, and numbered zone slots. When the watched module goes, the sensor slot snapshots
 * its block and keeps it, so Address and Block still answer. Block either returns the kept bytes
 * with the current setting, or builds address, model ordinal, setting, zone and steps from the
 * live sensor. The lists own their slots; sensor slots are found or appended by sensor.
 */
#include "model/families/controller_slots.h"

#include <algorithm>

#include "model/errors.h"
#include "model/families/temp_sensor.h"
#include "model/helpers.h"
#include "model/module.h"
#include "model/module_memory.h"

namespace kalmor {
namespace {

// Bytes of a sensor slot's block.
constexpr int kAddressAt = 0;
// Offsets within a slot's block; the steps start at byte 4.
constexpr int kModelAt = 1;
constexpr int kSettingAt = 2;
constexpr int kZoneAt = 3;
constexpr int kStepsAt = 4;

}  // namespace

TMemorySlot::TMemorySlot(TMemorySlots* list)
    : list_(list), steps_(list != nullptr ? list->Controller() : nullptr) {}

TSensorSlot::TSensorSlot(TMemorySlots* list, TSensor* sensor) : TMemorySlot(list) {
    SetSensor(sensor);
}

TSensorSlot::~TSensorSlot() {
    Unwatch();
}

void TSensorSlot::SetSensor(TSensor* sensor) {
    // Any non-null sensor drops a kept block, even when it is the sensor already set.
    if (sensor != nullptr) kept_.clear();
    // Reassigning the same sensor keeps the existing watch.
    if (sensor == sensor_) return;
    Unwatch();
    sensor_ = sensor;
    sensorLost_ = false;
    if (sensor_ != nullptr) Watch(sensor_);
}

void TSensorSlot::Watch(TSensor* sensor) {
    // A sensor without a module leaves nothing watched, so no snapshot can be taken later.
    watched_ = sensor->Module();
    if (watched_ != nullptr)
        watched_->WatchDestruction(this, [this](TModule*) { SensorModuleDestroyed(); });
}

void TSensorSlot::Unwatch() {
    if (watched_ != nullptr) watched_->UnwatchDestruction(this);
    watched_ = nullptr;
}

void TSensorSlot::SensorModuleDestroyed() {
    // The module is still whole here: its address, model and the sensor's zone are there.
    kept_ = Block();
    watched_ = nullptr;
    sensor_ = nullptr;
    sensorLost_ = true;
    // Steps are cleared only after Block has copied them into the kept block.
    Steps().ClearSteps();
}

void TSensorSlot::KeepBlock(TBlock block) {
    Unwatch();
    sensor_ = nullptr;
    // Pads or truncates to the slot size, so offsets 0..4 are always present in kept_.
    block.resize(kSensorSlotSize, TModuleMemory::kErased);
    kept_ = std::move(block);
}

std::optional<std::uint8_t> TSensorSlot::Address() const {
    if (sensor_ != nullptr && sensor_->Module() != nullptr) return sensor_->Module()->Address();
    if (!kept_.empty()) return kept_[kAddressAt];
    return std::nullopt;
}

TSensorSlot::TBlock TSensorSlot::Block(int* lostSteps) const {
    if (lostSteps != nullptr) *lostSteps = 0;
    // A kept block wins over any sensor; only its setting byte follows the current setting.
    if (!kept_.empty()) {
        TBlock block = kept_;
        block[kSettingAt] = SlotSetting();
        return block;
    }
    const TModule* module = sensor_ != nullptr ? sensor_->Module() : nullptr;
    // Neither a kept block nor a sensor with a module yields an empty block.
    if (module == nullptr) return {};
    TModuleMemory memory;
    memory.SetSize(kSensorSlotSize);
    memory.SetBytes(kAddressAt, module->Address());
    memory.SetBytes(kModelAt, static_cast<std::uint8_t>(Ordinal(module->TypeId())));
    memory.SetBytes(kSettingAt, SlotSetting());
    // Example: zone 300 is written as 255 and -1 as 0.
    memory.SetBytes(kZoneAt, static_cast<std::uint8_t>(std::clamp(sensor_->Zone(), 0, 255)));
    const int lost = WriteSteps(memory, kStepsAt, Steps());
    if (lostSteps != nullptr) *lostSteps = lost;
    return memory.Working();
}

TZoneSlot::TZoneSlot(TMemorySlots* list, int number)
    : TMemorySlot(list), number_(number), name_(Numbered("Zone", number)) {}

TMemorySlot* TMemorySlots::Slot(int index) const {
    if (index < 0 || index >= Count()) throw ERangeError("Slot index out of bounds");
    return items_[static_cast<size_t>(index)].get();
}

TSensorSlot* TSensorSlots::FindOrAddSlot(TSensor* sensor) {
    if (sensor == nullptr) return nullptr;
    for (const auto& slot : items_) {
        // The cast holds because this list only receives slots through AddSlot.
        auto* sensorSlot = static_cast<TSensorSlot*>(slot.get());
        if (sensorSlot->Sensor() == sensor) return sensorSlot;
    }
    return AddSlot(sensor);
}

bool TSensorSlots::ContainsSensor(const TSensor* sensor) const {
    return sensor != nullptr &&
           std::any_of(items_.begin(), items_.end(), [sensor](const auto& slot) {
               return static_cast<const TSensorSlot*>(slot.get())->Sensor() == sensor;
           });
}

TSensorSlot* TSensorSlots::AddSlot(TSensor* sensor) {
    return Append(std::make_unique<TSensorSlot>(this, sensor));
}

void TSensorSlots::RemoveSlot(TSensorSlot* slot) {
    // Erasing destroys the slot, whose destructor drops its watch; the pointer is dangling
    // afterwards.
    std::erase_if(items_, [slot](const auto& item) { return item.get() == slot; });
}

TZoneSlots::TZoneSlots(TKXCLM1* controller) : TMemorySlots(controller) {
    // Zones are numbered from 0 and named by Numbered with that number.
    for (int i = 0; i < kZoneCount; ++i) Append(std::make_unique<TZoneSlot>(this, i));
}

void TZoneSlots::ClearZoneSteps() {
    for (const auto& zone : items_) zone->Steps().ClearSteps();
}

}  // namespace kalmor

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "model/families/program_steps.h"

namespace kalmor {

class TKXCLM1;
class TMemorySlots;
class TModule;
class TSensor;

// A block of the controller's program memory: a setting byte and the program steps it owns.
class TMemorySlot {
public:
    explicit TMemorySlot(TMemorySlots* list);
    TMemorySlot(const TMemorySlot&) = delete;
    TMemorySlot& operator=(const TMemorySlot&) = delete;
    virtual ~TMemorySlot() = default;

    TMemorySlots* List() const { return list_; }
    std::uint8_t SlotSetting() const { return slotSetting_; }
    void SetSlotSetting(std::uint8_t value) { slotSetting_ = value; }
    TProgramSteps& Steps() { return steps_; }
    const TProgramSteps& Steps() const { return steps_; }

private:
    TMemorySlots* list_;
    std::uint8_t slotSetting_ = 0;
    TProgramSteps steps_;
};

// Size of a sensor slot's block: address, model, setting, zone, then the steps.
inline constexpr int kSensorSlotSize = 128;

// The week program of one temperature sensor of the project. The slot follows its sensor's
// module for destruction: when that module goes, the slot keeps what it would have written as a
// block of its own (and empties its steps), so no program is lost without a word.
class TSensorSlot : public TMemorySlot {
public:
    using TBlock = std::vector<std::uint8_t>;

    // sensor may be null.
    TSensorSlot(TMemorySlots* list, TSensor* sensor);
    ~TSensorSlot() override;

    // The sensor the slot programs; null for a slot kept as a block.
    TSensor* Sensor() const { return sensor_; }
    // Programs sensor (may be null) from now on; a kept block is dropped.
    void SetSensor(TSensor* sensor);

    // The block of a slot whose sensor is not in the project (as read, or as it was when the
    // sensor's module was deleted); written back unchanged but for the setting byte. Empty for a
    // slot with a sensor.
    const TBlock& KeptBlock() const { return kept_; }
    void KeepBlock(TBlock block);
    // The sensor module's bus address, or the address byte of the kept block; nothing for a slot
    // with neither.
    std::optional<std::uint8_t> Address() const;
    // Whether the slot lost its sensor module since it was last written; the writer reports it
    // once.
    bool SensorLost() const { return sensorLost_; }
    void ClearSensorLost() { sensorLost_ = false; }

    // The slot's block as it is written: sensor address, model ordinal, SlotSetting, the sensor's
    // zone and the steps; or the kept block. Steps that do not fit are left out and counted in
    // lostSteps (may be null).
    TBlock Block(int* lostSteps = nullptr) const;

private:
    void Watch(TSensor* sensor);
    void Unwatch();
    void SensorModuleDestroyed();

    TSensor* sensor_ = nullptr;
    TModule* watched_ = nullptr;
    TBlock kept_;
    bool sensorLost_ = false;
};

// A zone of the installation; zone 0 stands for all rooms.
class TZoneSlot : public TMemorySlot {
public:
    static constexpr int kNameWidth = 16;

    TZoneSlot(TMemorySlots* list, int number);

    int Number() const { return number_; }
    QString Name() const { return name_; }
    // Keeps the first 16 characters (the width of the name in memory).
    void SetName(const QString& name) { name_ = name.left(kNameWidth); }

private:
    int number_;
    QString name_;
};

// An owning list of slots of one controller.
class TMemorySlots {
public:
    explicit TMemorySlots(TKXCLM1* controller) : controller_(controller) {}
    TMemorySlots(const TMemorySlots&) = delete;
    TMemorySlots& operator=(const TMemorySlots&) = delete;
    virtual ~TMemorySlots() = default;

    TKXCLM1* Controller() const { return controller_; }
    int Count() const { return static_cast<int>(items_.size()); }

protected:
    // Throws ERangeError outside 0..Count-1.
    TMemorySlot* Slot(int index) const;
    template <typename T>
    T* Append(std::unique_ptr<T> slot) {
        T* added = slot.get();
        items_.push_back(std::move(slot));
        return added;
    }

    std::vector<std::unique_ptr<TMemorySlot>> items_;

private:
    TKXCLM1* controller_;
};

// The sensor slots of a controller, in memory order.
class TSensorSlots : public TMemorySlots {
public:
    // What the controller's memory holds.
    static constexpr int kCapacity = 32;

    using TMemorySlots::TMemorySlots;

    TSensorSlot* Items(int index) const { return static_cast<TSensorSlot*>(Slot(index)); }
    // The first slot of the sensor, or a new one appended for it; null for a null sensor.
    TSensorSlot* FindOrAddSlot(TSensor* sensor);
    bool ContainsSensor(const TSensor* sensor) const;
    // Appends a slot even when the sensor already has one (two blocks in memory naming the same
    // sensor stay two slots); sensor may be null.
    TSensorSlot* AddSlot(TSensor* sensor);
    // Frees the slot with its steps; nothing when it is not in the list.
    void RemoveSlot(TSensorSlot* slot);
    void ClearSlots() { items_.clear(); }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
};

// The eight zones of a controller, made with the list and never added or removed.
class TZoneSlots : public TMemorySlots {
public:
    static constexpr int kZoneCount = 8;

    // Zone i gets Number i and the name "Zone i".
    explicit TZoneSlots(TKXCLM1* controller);

    TZoneSlot* Items(int index) const { return static_cast<TZoneSlot*>(Slot(index)); }
    // Empties the steps of every zone.
    void ClearZoneSteps();
};

}  // namespace kalmor

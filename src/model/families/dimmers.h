#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "model/channel.h"
#include "model/module.h"

namespace kalmor {

// One dimmer output: the subject of the actions stored in its module, and an initiator itself.
class TDimmer : public TChannel {
public:
    TDimmer(TChannels* list, std::uint8_t mask);

    // The level last reported by the module, in percent; it is not stored anywhere.
    int Value() const { return value_; }

    // Dimmer status (EE) goes to HandleDimmerStatus.
    void HandlePacket(const TPacket& packet) override;
    bool IsActive() const override;

    // Takes the level from data byte 2 (byte 1 is not looked at) and notifies.
    virtual void HandleDimmerStatus(const TPacket& packet);
    // Sends 07, Mask, value and two filler bytes at high priority; Value follows the module's
    // report. Throws ERangeError outside 0..255, sending nothing.
    virtual void SetDimValue(int value);

protected:
    void TakeValue(std::uint8_t value);
    void SendDimValue(int value, std::uint8_t filler);

private:
    int value_ = 0;
};

// A 0-10 V output: reports with its mask and keeps multi-step presets and delays in memory.
class TVariableDimmer : public TDimmer {
public:
    static constexpr int kPresetCount = 14;
    // A preset slot holding this is empty; the filled slots come first.
    static constexpr int kEmptyPreset = 255;

    using TDimmer::TDimmer;

    // Slot 0..13 (ERangeError outside); values 0..255, 255 empty (ERangeError outside).
    int Presets(int slot) const;
    void SetPresets(int slot, int value);
    // The presets up to the first empty slot.
    std::vector<int> FilledPresets() const;
    // Empties every slot, then fills the first ones in order. Throws ERangeError, changing
    // nothing, for more than 14 values or a value outside 0..254.
    void SetFilledPresets(const std::vector<int>& values);
    // The delay codes as the module stores them (0..255; ERangeError outside).
    int StartDelay() const { return startDelay_; }
    void SetStartDelay(int code);
    int SwitchOffDelay() const { return switchOffDelay_; }
    void SetSwitchOffDelay(int code);
    bool Setting237() const { return setting237_; }
    void SetSetting237(bool value) { setting237_ = value; }
    // The factory presets 25, 50, 75, 100, 75, 50, 25, then empty slots.
    void LoadPresetDefaults();
    // The presets (all 14 slots, an empty one as null), the two delay codes and Setting237;
    // the level is live and never part of it.
    QVariantMap Settings() const override;

    // Variable dimmer status (B8) as well as the dimmer status (EE).
    void HandlePacket(const TPacket& packet) override;
    // Only a report naming this output's mask in data byte 1 counts; the level is data byte 3.
    void HandleDimmerStatus(const TPacket& packet) override;
    // As the plain dimmer, with 00 00 as filler.
    void SetDimValue(int value) override;

private:
    std::array<int, kPresetCount> presets_{};
    int startDelay_ = 0;
    int switchOffDelay_ = 0;
    bool setting237_ = false;
};

// "40%".
QString DimValueText(int value);

class TDimmers : public TChannels {
public:
    using TChannels::TChannels;
    // The channel at index as a dimmer; null for another kind. ERangeError outside 0..Count-1.
    TDimmer* Dimmer(int index) const;
};

class TVariableDimmers : public TDimmers {
public:
    using TDimmers::TDimmers;
    TVariableDimmer* VariableDimmer(int index) const;
};

// The one-channel dimmer: the actions of its output in a grouped table of codes 0..6 and a code
// pair table of code 7 with the percentage, placed by build; its name in the last 16 bytes.
class TKXDIM1 : public TModule {
public:
    TKXDIM1() : TKXDIM1(TModuleType::KXDIM1) {}

    TDimmers& Channels() const { return static_cast<TDimmers&>(TModule::Channels()); }
    TDimmer* Dimmer() const { return Channels().Dimmer(0); }

protected:
    explicit TKXDIM1(TModuleType type);

    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    void LoadDefaults() override;
    // Build from data bytes 5 and 6 when the reply carries them.
    void HandleModuleType(const TPacket& packet) override;
    bool StoresActions() const override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;
    // The grouped table leaves code 7 to the code pair table.
    void WriteGroupedActions(TChannelActions& actions, int start, int groups,
                             int groupSize) override;
};

// The dimmer for electronic and resistive loads: a KXDIM1 in everything but its model.
class TKXUNV1 final : public TKXDIM1 {
public:
    TKXUNV1() : TKXDIM1(TModuleType::KXUNV1) {}
};

// The LED dimmer: like KXDIM1 with one layout for every build and a second parameter (seconds)
// for code 7.
class TKXLDM1 final : public TModule {
public:
    TKXLDM1();

    TDimmers& Channels() const { return static_cast<TDimmers&>(TModule::Channels()); }
    TDimmer* Dimmer() const { return Channels().Dimmer(0); }

protected:
    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    void LoadDefaults() override;
    // Build from the last two data bytes when there are two besides the command.
    void HandleModuleType(const TPacket& packet) override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;
    void WriteGroupedActions(TChannelActions& actions, int start, int groups,
                             int groupSize) override;
};

// The four-channel 0-10 V output controller: channel i owns the 256-byte block from i * 256 with
// a six-byte action table, its presets and delays, and its name.
class TKXAOU4 final : public TModule {
public:
    static constexpr int kChannelCount = 4;

    TKXAOU4();

    TVariableDimmers& Channels() const {
        return static_cast<TVariableDimmers&>(TModule::Channels());
    }
    TVariableDimmer* Dimmer(int index) const { return Channels().VariableDimmer(index); }

protected:
    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    void LoadDefaults() override;
    // Serial from data bytes 2 and 3, build from 5 and 6; what the reply does not carry stays.
    void HandleModuleType(const TPacket& packet) override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;
};

}  // namespace kalmor

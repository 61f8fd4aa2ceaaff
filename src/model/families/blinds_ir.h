#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include <QString>

#include "model/channel.h"
#include "model/families/buttons.h"
#include "model/module.h"

namespace kalmor {

// One blind motor: a subject of the actions stored in its module, never an initiator. Its mask
// covers its two bits in the module's packets.
class TBlind : public TChannel {
public:
    static constexpr int kHalt = 0;
    static constexpr int kUp = 1;
    static constexpr int kDown = 2;

    TBlind(TChannels* list, std::uint8_t mask);

    // The direction last reported by the module; it is not stored anywhere.
    int State() const { return state_; }

    // Blind status (EC) naming this blind's mask: takes the blind's two bits and notifies. The
    // bit pair 3 names no state and changes nothing.
    void HandlePacket(const TPacket& packet) override;
    bool IsActive() const override;

    // Direction kHalt, kUp or kDown (ERangeError otherwise, sending nothing): sends 04 + Direction
    // with the mask at high priority. State follows the module's report.
    void MoveBlind(int direction);

private:
    int state_ = kHalt;
};

// "Halt", "Up", "Down"; empty for other values.
QString BlindStateText(int state);

class TBlinds : public TChannels {
public:
    using TChannels::TChannels;
    // The channel at index as a blind; null for another kind. ERangeError outside 0..Count-1.
    TBlind* Blind(int index) const;
};

// Where a blind module keeps one blind for a range of builds: its block, the grouped action table
// at the block's start, its name and the bytes written as a fixed 5.
struct TBlindLayout {
    int firstBuild;
    int lastBuild;
    int blockSize;
    int groups;  // 0: the build keeps neither actions nor names
    int groupSize;
    int nameOffset;
    int markers[2];  // offsets in the block; -1: none
};

// Blind modules: n blinds (masks 3 shl 2i) whose layout the concrete model gives by build.
class TKXSHT : public TModule {
public:
    int BlindCount() const { return blindCount_; }
    TBlinds& Channels() const { return static_cast<TBlinds&>(TModule::Channels()); }
    TBlind* Blind(int index) const { return Channels().Blind(index); }

protected:
    TKXSHT(TModuleType type, int blinds, std::span<const TBlindLayout> layouts);

    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    void LoadDefaults() override;
    // Build from data bytes 3 and 4; a reply too short to carry them gives the default build.
    void HandleModuleType(const TPacket& packet) override;
    bool StoresActions() const override { return LayoutOf(Build()) != nullptr; }
    bool StoresChannelNames() const override { return LayoutOf(Build()) != nullptr; }
    void SerializeMemory(int build) override;
    // Clears the blinds' actions at every build, also where the build keeps none.
    void DeserializeMemory(int build) override;

private:
    // The layout of a build; null when the build keeps nothing.
    const TBlindLayout* LayoutOf(int build) const;

    int blindCount_;
    std::span<const TBlindLayout> layouts_;
};

class TKXSHT1 final : public TKXSHT {
public:
    TKXSHT1();
};

// Two blinds; from build 2069 on its image has 512 bytes instead of 256 (the registry's size).
class TKXSHT2 final : public TKXSHT {
public:
    TKXSHT2();
};

// A key of the infrared receiver: a local push button that only starts actions.
class TIrSensor : public TPushButton {
public:
    using TPushButton::TPushButton;

    // The receiver's status (EB): long pressed when the mask is in bits, else released.
    void HandleIrStatus(std::uint8_t bits);
};

class TIrSensors : public TChannels {
public:
    using TChannels::TChannels;
    TIrSensor* Sensor(int index) const;
};

// The infrared receiver: eight key channels; it keeps nothing in its memory, so the key names are
// the program's own and are not stored.
class TKXRCV8 final : public TModule {
public:
    static constexpr int kSensorCount = 8;

    TKXRCV8();

    TIrSensors& Channels() const { return static_cast<TIrSensors&>(TModule::Channels()); }
    TIrSensor* Sensor(int index) const { return Channels().Sensor(index); }

    // The receiver's status (EB) sets every key; everything else as any module.
    void HandlePacket(const TPacket& packet) override;

protected:
    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    void LoadDefaults() override;
    // Serial from data bytes 2 and 3, build from 5 and 6; what the reply does not carry stays.
    void HandleModuleType(const TPacket& packet) override;
    // Build from data bytes 2 and 3 and processor id from 4 and 5 (when carried), then the
    // answer every module gives.
    void HandleBootloaderInfo(const TPacket& packet) override;
};

}  // namespace kalmor

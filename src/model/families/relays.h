#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include <QString>

#include "model/channel.h"
#include "model/families/buttons.h"
#include "model/module.h"

namespace kalmor {

enum class TRelayState { rsOn, rsOff, rsSpecial };
enum class TRelayStyle { rtNormalOpen, rtNormalClosed };

// "On", "Off", "Special".
QString RelayStateText(TRelayState state);
// "rtNormalOpen", "rtNormalClosed".
QString RelayStyleValueName(TRelayStyle style);

// One relay: the subject of the actions stored in its module, and an initiator itself.
class TRelay : public TChannel {
public:
    // The second generation reports a state code in its status packets and stores Style.
    TRelay(TChannels* list, std::uint8_t mask, bool secondGeneration = false);

    bool SecondGeneration() const { return secondGeneration_; }
    // The state last reported by the module; it is not stored anywhere.
    TRelayState State() const { return state_; }
    TRelayStyle Style() const { return style_; }
    void SetStyle(TRelayStyle style) { style_ = style; }

    // Relay status (FB) for this relay's mask: updates State and notifies, also when the state
    // stays the same.
    void HandlePacket(const TPacket& packet) override;
    bool IsActive() const override;
    // Style where the image keeps it (second generation); State is live and never part of it.
    QVariantMap Settings() const override;

    // Sends 02 (on) or 01 (off) with the mask at high priority. State follows the module's report.
    void SwitchRelay(bool on);
    // rsOn and rsOff switch the relay; rsSpecial sends nothing.
    void SetRelayState(TRelayState value);

private:
    void ApplyStatus(std::uint8_t status);

    bool secondGeneration_;
    TRelayState state_ = TRelayState::rsOff;
    TRelayStyle style_ = TRelayStyle::rtNormalOpen;
};

// The channel list of the first-generation relay modules: the relays, then the local buttons.
class TRelays : public TChannels {
public:
    using TChannels::TChannels;
    // The channel at index as a relay; null for a local button. Throws ERangeError outside
    // 0..Count-1.
    TRelay* Relay(int index) const;
};

// How a relay's action table is laid out for a range of builds.
enum class TActionTableKind { tkNone, tkGrouped, tkSixByte };

struct TActionTableLayout {
    int firstBuild;
    int lastBuild;
    TActionTableKind kind;
    int groups;  // grouped tables: one group per action code
    int size;    // bytes of one group, or of the whole six-byte table
};

inline constexpr int kAnyLaterBuild = std::numeric_limits<int>::max();

// A relay module's memory map: relay i owns the block from i * blockSize, with its action table
// at the block's start (by build), its name of 16 bytes, and a few fixed bytes.
struct TRelayMemoryMap {
    int blockSize;
    int nameOffset;
    int markerOffset;  // a byte written as kRelayBlockMarker and never read; -1: none
    int styleOffset;   // the Style byte; -1: none
    std::span<const TActionTableLayout> layouts;
};

inline constexpr std::uint8_t kRelayBlockMarker = 5;

// The action table of a relay at a build; null when the build has none.
const TActionTableLayout* RelayTableLayout(const TRelayMemoryMap& map, int build);
// Writes relay i's block (the image was erased before) and reads it back into the relay.
void WriteRelayBlock(TModule& module, const TRelay& relay, int i, const TRelayMemoryMap& map,
                     int build);
void ReadRelayBlock(TModule& module, TRelay& relay, int i, const TRelayMemoryMap& map, int build);

// First-generation relay modules: n relays (masks 1 shl i) and n local buttons (masks
// 1 shl (i + 4)) whose names the module does not store.
class TKXREL : public TModule {
public:
    int RelayCount() const { return relayCount_; }
    TRelays& Channels() const { return static_cast<TRelays&>(TModule::Channels()); }
    TRelay* Relay(int index) const { return Channels().Relay(index); }
    TPushButton* LocalButton(int index) const;

protected:
    TKXREL(TModuleType type, int relays, const TRelayMemoryMap& map);

    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    void LoadDefaults() override;
    // Build from data bytes n + 2 and n + 3; a shorter reply gives the default build.
    void HandleModuleType(const TPacket& packet) override;
    bool StoresActions() const override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;

private:
    int relayCount_;
    const TRelayMemoryMap& map_;
};

class TKXREL1 final : public TKXREL {
public:
    TKXREL1();
};

class TKXREL4 final : public TKXREL {
public:
    // The first build with the extended relay action list.
    static constexpr int kExtendedBuild = 4133;

    TKXREL4();

    // Converts the action codes of the relays between the two action lists when the build
    // crosses kExtendedBuild, then stores it.
    void SetBuild(int build) override;
};

// The code of an action of the basic relay list in the extended list, and back.
int ExtendedRelayCode(int basicCode);
int BasicRelayCode(int extendedCode);

}  // namespace kalmor

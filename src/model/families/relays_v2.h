#pragma once

#include "model/families/relays.h"
#include "model/module.h"

namespace kalmor {

// Second-generation relay modules: five relays (masks 1 shl i), the fifth a virtual one, each
// with a 256-byte block holding a six-byte action table, its Style byte and its name. The layout
// does not depend on the build; the module is found by its serial number.
class TKXREL_V2 : public TModule {
public:
    static constexpr int kRelayCount = 5;

    int RelayCount() const { return kRelayCount; }
    TRelay* Relay(int index) const;

protected:
    explicit TKXREL_V2(TModuleType type);

    void AddChannels() override;
    void LoadDefaults() override;
    // Serial from data bytes 2 and 3, build from 5 and 6; what the reply does not carry stays.
    void HandleModuleType(const TPacket& packet) override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;
};

class TKXVRL4 final : public TKXREL_V2 {
public:
    TKXVRL4() : TKXREL_V2(TModuleType::KXVRL4) {}
};

class TKXPRL4 final : public TKXREL_V2 {
public:
    TKXPRL4() : TKXREL_V2(TModuleType::KXPRL4) {}
};

}  // namespace kalmor

#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "model/families/buttons.h"
#include "model/module.h"

namespace kalmor {

// Second-generation push-button modules (256 bytes, dynamic address): button i's name in
// i*16 .. i*16+15, its response-time code in 128 + i, and one bit per button in the setting
// bytes 136..141, which the program keeps so that a read-modify-write preserves them.
class TKXBTN_V2 : public TModule {
public:
    int ButtonCount() const { return buttonCount_; }
    TPushButtons& Channels() const { return static_cast<TPushButtons&>(TModule::Channels()); }
    TPushButton* Button(int index) const { return Channels().Button(index); }

protected:
    TKXBTN_V2(TModuleType type, int buttons);

    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    void LoadDefaults() override;
    // Serial from data bytes 2 and 3, build from 5 and 6; what the reply does not carry stays.
    void HandleModuleType(const TPacket& packet) override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;

private:
    // The bits of the setting bytes 136..141 above the last button (bits 6 and 7 on six buttons)
    // as last read, by byte: no button's, so written back as they were.
    std::array<std::uint8_t, 6> otherButtonBits_{};
    int buttonCount_;
};

class TKXBPI8 final : public TKXBTN_V2 {
public:
    TKXBPI8() : TKXBTN_V2(TModuleType::KXBPI8, 8) {}
};

class TKXBPA6 final : public TKXBTN_V2 {
public:
    TKXBPA6() : TKXBTN_V2(TModuleType::KXBPA6, 6) {}
};

// Six buttons like KXBPA6; only the setting bits of its third to sixth button start cleared.
class TKXBPA2 final : public TKXBTN_V2 {
public:
    TKXBPA2() : TKXBTN_V2(TModuleType::KXBPA2, 6) {}

protected:
    void LoadDefaults() override;
};

class TKXBPC6 final : public TKXBTN_V2 {
public:
    TKXBPC6() : TKXBTN_V2(TModuleType::KXBPC6, 6) {}
};

}  // namespace kalmor

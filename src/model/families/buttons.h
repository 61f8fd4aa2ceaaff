#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "model/channel.h"
#include "model/module.h"
#include "model/module_type.h"

namespace kalmor {

// What a module's memory image keeps of each of its buttons: nothing (local buttons, infrared
// keys), the response time (first generation, timer panel), or the second generation's settings.
enum class TButtonMemory { bmNone, bmResponseTime, bmSecondGeneration };

// One button (or switch input): an initiator of actions stored in other modules.
class TPushButton : public TChannel {
public:
    // State values as the button-status packet reports them.
    static constexpr int kReleased = 0;
    static constexpr int kPressed = 1;
    static constexpr int kLongPressed = 2;
    static constexpr int kMaxResponseTime = 3;
    // SettingBits holds bits 0..2.
    static constexpr std::uint8_t kAllSettingBits = 0x07;

    TPushButton(TChannels* list, std::uint8_t mask, TButtonMemory memory = TButtonMemory::bmNone);

    int State() const { return state_; }
    // Which LED command FlashLed sends next: clear when true, very fast blinking when false.
    bool LedFlashOn() const { return ledFlashOn_; }
    // Whole seconds 0..3.
    int ResponseTime() const { return responseTime_; }
    // Throws ERangeError outside 0..3 and keeps the old value.
    void SetResponseTime(int seconds);
    void IncreaseResponseTime();
    void DecreaseResponseTime();

    // Second-generation settings: read from the module and written back unchanged.
    std::uint8_t SettingBits() const { return settingBits_; }
    void SetSettingBits(std::uint8_t bits) { settingBits_ = bits & kAllSettingBits; }
    // Bits 0..2; another bit is never set and cannot be set (ERangeError).
    bool HasSettingBit(int bit) const;
    void SetSettingBit(int bit, bool on);
    bool SettingFlag1() const { return settingFlag1_; }
    void SetSettingFlag1(bool value) { settingFlag1_ = value; }
    bool SettingFlag2() const { return settingFlag2_; }
    void SetSettingFlag2(bool value) { settingFlag2_ = value; }
    std::uint8_t SettingByte() const { return settingByte_; }
    void SetSettingByte(std::uint8_t value) { settingByte_ = value; }
    bool ResponseTimeOff() const { return responseTimeOff_; }
    void SetResponseTimeOff(bool value) { responseTimeOff_ = value; }

    // Button status (00): pressed, released, long pressed bits in that order of precedence;
    // notifies only when the state changes.
    void HandlePacket(const TPacket& packet) override;
    bool IsActive() const override;
    // What the module's image keeps of the button (see TButtonMemory); State and the LED are
    // live and never part of it.
    QVariantMap Settings() const override;

    // Makes the bus believe the button changed: kind is kReleased, kPressed or kLongPressed
    // (throws ERangeError otherwise, sending nothing).
    void SimulateButton(int kind);
    // Starts very fast blinking of the button's LED, or clears it on the next call. The choice
    // flips only when the packet went out.
    void FlashLed();

protected:
    // Takes a state the module reported in another way than the button status (the infrared
    // receiver's own status); notifies only when it differs.
    void ChangeState(int state);

private:
    TButtonMemory memory_;
    int state_ = kReleased;
    bool ledFlashOn_ = false;
    int responseTime_ = 0;
    std::uint8_t settingBits_ = 0;
    bool settingFlag1_ = false;
    bool settingFlag2_ = false;
    std::uint8_t settingByte_ = 0;
    bool responseTimeOff_ = false;
};

// Whether the push buttons of modules of the type wait before they report a press, by a response
// time the user sets per button.
bool TakesResponseTime(TModuleType type);

// "Released", "Pressed", "Pressed+"; empty for other values.
QString ButtonStateText(int state);
// "0s" to "3s"; empty for other values.
QString ResponseTimeText(int seconds);
// The memory byte of a response time 0..3.
std::uint8_t ResponseTimeCode(int seconds);
// The response time a memory byte stands for; unknown bytes mean none (0).
int ResponseTimeFromCode(std::uint8_t code);

// A channel list whose items are push buttons (relay modules add other channels after them).
class TPushButtons : public TChannels {
public:
    using TChannels::TChannels;
    // The channel at index as a push button; null when it is another kind of channel. Throws
    // ERangeError outside 0..Count-1.
    TPushButton* Button(int index) const;
};

// Appends count push buttons with masks 1 shl i whose settings the image keeps as memory says.
void AddPushButtons(TChannels& channels, int count, TButtonMemory memory);
// The push-button defaults shared by both generations: "Push button %d" and no response time.
void LoadPushButtonDefaults(TPushButton& button);

// First-generation push-button modules: button i owns bytes i*16 .. i*16+15 (name of 15
// characters, then its response-time code).
class TKXBTN : public TModule {
public:
    int ButtonCount() const { return buttonCount_; }
    TPushButtons& Channels() const { return static_cast<TPushButtons&>(TModule::Channels()); }
    TPushButton* Button(int index) const { return Channels().Button(index); }

protected:
    TKXBTN(TModuleType type, int buttons);

    std::unique_ptr<TChannels> CreateChannels() override;
    void AddChannels() override;
    void LoadDefaults() override;
    // Build from data bytes 5 and 6; a reply too short to carry them gives the default build.
    void HandleModuleType(const TPacket& packet) override;
    void SerializeMemory(int build) override;
    void DeserializeMemory(int build) override;

private:
    int buttonCount_;
};

class TKXBTN8 final : public TKXBTN {
public:
    TKXBTN8() : TKXBTN(TModuleType::KXBTN8, 8) {}
};

class TKXCON6 final : public TKXBTN {
public:
    TKXCON6() : TKXBTN(TModuleType::KXCON6, 6) {}
};

}  // namespace kalmor

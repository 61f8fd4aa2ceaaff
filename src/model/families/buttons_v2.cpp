/*
 * Maps the memory image of second-generation push-button modules to their buttons: 16-byte name
 * blocks, response codes at 128 + i, five flag bytes holding bit i for button i, and one setting
 * byte shared by all buttons. WriteButton and ReadButton move one button. DeserializeMemory also
 * saves the flag-byte bits above the last button, which SerializeMemory restores before writing
 * the buttons' own bits.
 */
#include "model/families/buttons_v2.h"

#include <array>
#include <optional>

#include "model/families/family_helpers.h"

namespace kalmor {
namespace {

TPushButton& ButtonAt(const TModule& module, int i) {
    return ChannelAt<TPushButton>(module.Channels(), i);
}

// The name fills the whole block, unlike the first generation's 15 of 16.
constexpr int kNameBlock = 16;
constexpr int kNameWidth = 16;
constexpr int kResponseTimes = 128;  // + button
// Marks the response time as off instead of a response-time code.
constexpr std::uint8_t kResponseTimeOff = 0xFF;
constexpr int kSettingByte = 138;
// Bytes 136..141 are six bytes, one per otherButtonBits_ entry, indexed by address - 136.
constexpr int kFirstSettingByte = 136;
constexpr int kLastSettingByte = 141;

// Bytes that hold one flag of every button in bit i of button i.
struct TFlagByte {
    int address;
    bool (*get)(const TPushButton&);
    void (*set)(TPushButton&, bool);
};
// Byte 136 holds SettingFlag2, 137 SettingFlag1, and 139..141 setting bits 0..2; 138 is the shared
// byte.
constexpr std::array<TFlagByte, 5> kFlagBytes{{
    {136, [](const TPushButton& b) { return b.SettingFlag2(); },
     [](TPushButton& b, bool on) { b.SetSettingFlag2(on); }},
    {137, [](const TPushButton& b) { return b.SettingFlag1(); },
     [](TPushButton& b, bool on) { b.SetSettingFlag1(on); }},
    {139, [](const TPushButton& b) { return b.HasSettingBit(0); },
     [](TPushButton& b, bool on) { b.SetSettingBit(0, on); }},
    {140, [](const TPushButton& b) { return b.HasSettingBit(1); },
     [](TPushButton& b, bool on) { b.SetSettingBit(1, on); }},
    {141, [](const TPushButton& b) { return b.HasSettingBit(2); },
     [](TPushButton& b, bool on) { b.SetSettingBit(2, on); }},
}};

// The bits of the buttons 0..count-1 in a setting byte.
std::uint8_t ButtonBits(int count) {
    // Example: six buttons give 0x3F, eight give 0xFF.
    return static_cast<std::uint8_t>((1u << count) - 1);
}

void WriteButton(TModuleMemory& memory, const TPushButton& button, int i) {
    WriteName(memory, button.Name(), i * kNameBlock, kNameWidth);
    memory.SetBytes(kResponseTimes + i, button.ResponseTimeOff()
                                            ? kResponseTimeOff
                                            : ResponseTimeCode(button.ResponseTime()));
    const auto bit = static_cast<std::uint8_t>(1u << i);
    // Writes the button's flag into bit i of each flag byte.
    for (const TFlagByte& flag : kFlagBytes) memory.SetBits(flag.address, flag.get(button), bit);
    // One value per module: the last button's stands.
    memory.SetBytes(kSettingByte, button.SettingByte());
}

void ReadButton(const TModuleMemory& memory, TPushButton& button, int i) {
    button.SetName(ReadName(memory, i * kNameBlock, kNameWidth));
    const std::uint8_t code = memory.Bytes(kResponseTimes + i);
    button.SetResponseTime(ResponseTimeFromCode(code));
    // 0xFF is no known code, so it reads as response time 0 with the off flag set.
    button.SetResponseTimeOff(code == kResponseTimeOff);
    const auto bit = static_cast<std::uint8_t>(1u << i);
    for (const TFlagByte& flag : kFlagBytes)
        flag.set(button, HasBits(memory.Bytes(flag.address), bit));
    // Every button receives the same shared value.
    button.SetSettingByte(memory.Bytes(kSettingByte));
}

}  // namespace

TKXBTN_V2::TKXBTN_V2(TModuleType type, int buttons) : TModule(type), buttonCount_(buttons) {}

std::unique_ptr<TChannels> TKXBTN_V2::CreateChannels() {
    return std::make_unique<TPushButtons>(this);
}

void TKXBTN_V2::AddChannels() {
    AddPushButtons(Channels(), buttonCount_, TButtonMemory::bmSecondGeneration);
}

void TKXBTN_V2::LoadDefaults() {
    TModule::LoadDefaults();
    // Defaults keep none of the bits above the buttons, so they are written as zeros.
    otherButtonBits_.fill(0);
    for (int i = 0; i < buttonCount_; ++i) {
        TPushButton& button = ButtonAt(*this, i);
        LoadPushButtonDefaults(button);
        button.SetSettingBits(TPushButton::kAllSettingBits);
        button.SetSettingFlag1(true);
        button.SetSettingByte(128);
    }
}

void TKXBTN_V2::HandleModuleType(const TPacket& packet) {
    // A reply without a serial must not turn the module into serial 0: it is found by it.
    if (const std::optional<int> serial = PacketWord(packet, 2)) SetSerial(*serial);
    if (const std::optional<int> build = PacketWord(packet, 5)) SetBuild(*build);
}

void TKXBTN_V2::SerializeMemory(int build) {
    TModule::SerializeMemory(build);
    TModuleMemory& memory = Memory();
    // Clearing first means that bits neither saved nor belonging to a button end up 0. Example:
    // six buttons, saved 0xC0 for byte 136 and button 0's SettingFlag2 on give 0xC1.
    memory.Fill(kFirstSettingByte, kLastSettingByte, 0x00);
    for (const TFlagByte& flag : kFlagBytes)
        memory.SetBytes(flag.address,
                        otherButtonBits_[static_cast<size_t>(flag.address - kFirstSettingByte)]);
    for (int i = 0; i < buttonCount_; ++i) WriteButton(memory, ButtonAt(*this, i), i);
}

void TKXBTN_V2::DeserializeMemory(int) {
    for (int i = 0; i < buttonCount_; ++i) ReadButton(Memory(), ButtonAt(*this, i), i);
    // For six buttons this is 0xC0; for eight it is 0, so nothing is saved.
    const auto others = static_cast<std::uint8_t>(~ButtonBits(buttonCount_));
    for (const TFlagByte& flag : kFlagBytes)
        otherButtonBits_[static_cast<size_t>(flag.address - kFirstSettingByte)] =
            Memory().Bytes(flag.address) & others;
}

void TKXBPA2::LoadDefaults() {
    TKXBTN_V2::LoadDefaults();
    // Buttons 2..5 exist because this model is built with six buttons.
    for (int i = 2; i <= 5; ++i) ButtonAt(*this, i).SetSettingBits(0);
}

}  // namespace kalmor

/*
 * Implements push-button channels and the first-generation button modules. TPushButton turns
 * button-status packets into a released, pressed or long-pressed state and notifies on change; it
 * also sends simulated status packets and LED commands, and holds the response time and
 * second-generation settings that Settings reports according to its memory kind. The free
 * functions map response times 0..3 to memory codes and back. TKXBTN creates its buttons, loads
 * their defaults and moves each button's 16-byte block between the buttons and the module's memory
 * image.
 */
#include "model/families/buttons.h"

#include <algorithm>
#include <array>
#include <optional>

#include "bus/command_names.h"
#include "model/errors.h"
#include "model/families/family_helpers.h"
#include "model/helpers.h"
#include "model/packet_data.h"

namespace kalmor {
namespace {

// Shared by the module methods below, which address button i by its channel index.
TPushButton& ButtonAt(const TModule& module, int i) {
    return ChannelAt<TPushButton>(module.Channels(), i);
}

// Memory byte of each response time 0..3.
constexpr std::array<std::uint8_t, 4> kResponseTimeCodes{0x05, 0x4C, 0x99, 0xE0};

// The data byte of a button-status packet that carries each new state, in order of precedence.
struct TStatusBit {
    // Index into the packet's data; byte 0 holds the command, as the packet SimulateButton builds
    // shows.
    int dataIndex;
    int state;
};
// HandlePacket takes the first entry whose byte carries the button's mask, so a packet marking the
// button both pressed and released yields pressed. SimulateButton looks entries up by state.
constexpr std::array<TStatusBit, 3> kStatusBits{{
    {1, TPushButton::kPressed},
    {2, TPushButton::kReleased},
    {3, TPushButton::kLongPressed},
}};

// First generation: 16 bytes per button, the name in the first 15.
constexpr int kV1Block = 16;
// Button 2, for example, has its name in bytes 32..46 and its response-time code in byte 47.
constexpr int kV1NameWidth = 15;
constexpr int kV1ResponseOffset = 15;

}  // namespace

TPushButton::TPushButton(TChannels* list, std::uint8_t mask, TButtonMemory memory)
    : TChannel(list, TChannelType::chPushButton, mask), memory_(memory) {
    SetActionTypes({TActionType::atInitiator});
}

void TPushButton::SetResponseTime(int seconds) {
    if (seconds < 0 || seconds > kMaxResponseTime) throw ERangeError("Response time out of range");
    responseTime_ = seconds;
}

void TPushButton::IncreaseResponseTime() {
    // Stops silently at 3 here and at 0 below, unlike SetResponseTime, which throws.
    if (responseTime_ < kMaxResponseTime) ++responseTime_;
}

void TPushButton::DecreaseResponseTime() {
    if (responseTime_ > 0) --responseTime_;
}

bool TPushButton::HasSettingBit(int bit) const {
    // A bit outside 0..2 reads as false instead of throwing, unlike SetSettingBit.
    return bit >= 0 && bit <= 2 && (settingBits_ & (1u << bit)) != 0;
}

void TPushButton::SetSettingBit(int bit, bool on) {
    if (bit < 0 || bit > 2) throw ERangeError("Setting bit out of range");
    const auto flag = static_cast<std::uint8_t>(1u << bit);
    // Goes through SetSettingBits, which masks to bits 0..2. Example: bits 0b101 with bit 0 turned
    // off give 0b100.
    SetSettingBits(on ? (settingBits_ | flag) : (settingBits_ & ~flag));
}

void TPushButton::HandlePacket(const TPacket& packet) {
    // Any other packet goes to the base channel's handling.
    if (!packet.HasCommand() || packet.Command() != cmd::kButtonStatus) {
        TChannel::HandlePacket(packet);
        return;
    }
    for (const TStatusBit& bit : kStatusBits) {
        const std::optional<std::uint8_t> bits = PacketData(packet, bit.dataIndex);
        // A data byte the packet lacks, or one not naming this button, is skipped; when no byte
        // names it, the state stays.
        if (!bits || !HasBits(*bits, Mask())) continue;
        // A higher-precedence byte naming the current state ends the search, so lower bytes cannot
        // change it.
        if (bit.state == state_) return;
        state_ = bit.state;
        NotifyChange();
        return;
    }
}

void TPushButton::ChangeState(int state) {
    if (state == state_) return;
    state_ = state;
    NotifyChange();
}

bool TPushButton::IsActive() const {
    return state_ == kPressed || state_ == kLongPressed;
}

QVariantMap TPushButton::Settings() const {
    // bmNone gives an empty map, bmResponseTime only the response time, and the second generation
    // five more entries.
    if (memory_ == TButtonMemory::bmNone) return {};
    QVariantMap settings{{"responseTime", responseTime_}};
    if (memory_ == TButtonMemory::bmSecondGeneration) {
        settings.insert({{"responseTimeOff", responseTimeOff_},
                         {"settingBits", BitSetList(settingBits_, 0)},
                         {"settingFlag1", settingFlag1_},
                         {"settingByte", int{settingByte_}},
                         {"settingFlag2", settingFlag2_}});
    }
    return settings;
}

void TPushButton::SimulateButton(int kind) {
    // Only the byte chosen below gets the mask. Example: kLongPressed gives {kButtonStatus, 0, 0,
    // mask}.
    std::array<std::uint8_t, 4> data{cmd::kButtonStatus, 0, 0, 0};
    const auto it = std::find_if(kStatusBits.begin(), kStatusBits.end(),
                                 [kind](const TStatusBit& bit) { return bit.state == kind; });
    if (it == kStatusBits.end()) throw ERangeError("Invalid button state");
    data[static_cast<size_t>(it->dataIndex)] = Mask();
    SendToModule(ChannelPacket(*this, TPriority::kpHigh, {data[0], data[1], data[2], data[3]}));
}

void TPushButton::FlashLed() {
    // When the flag is true, the LED is blinking and this call clears it.
    const std::uint8_t command = ledFlashOn_ ? cmd::kClearLed : cmd::kBlinkLedVeryFast;
    SendToModule(ChannelPacket(*this, TPriority::kpLow, {command, Mask()}));
    // Only a packet that went out changes what the LED does.
    ledFlashOn_ = !ledFlashOn_;
}

bool TakesResponseTime(TModuleType type) {
    static constexpr TModuleType kTypes[] = {
        TModuleType::KXBTN8, TModuleType::KXCON6, TModuleType::KXTPN4, TModuleType::KXBPI8,
        TModuleType::KXBPA6, TModuleType::KXBPA2, TModuleType::KXBPC6};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

QString ButtonStateText(int state) {
    static const char* const kTexts[] = {"Released", "Pressed", "Pressed+"};
    // The indices match kReleased, kPressed and kLongPressed.
    return state >= 0 && state <= 2 ? QString::fromLatin1(kTexts[state]) : QString();
}

QString ResponseTimeText(int seconds) {
    if (seconds < 0 || seconds > TPushButton::kMaxResponseTime) return {};
    return QStringLiteral("%1s").arg(seconds);
}

std::uint8_t ResponseTimeCode(int seconds) {
    if (seconds < 0 || seconds > TPushButton::kMaxResponseTime)
        throw ERangeError("Response time out of range");
    return kResponseTimeCodes[static_cast<size_t>(seconds)];
}

int ResponseTimeFromCode(std::uint8_t code) {
    // Code 5 is no response time, as is any byte the table does not name.
    for (size_t seconds = 1; seconds < kResponseTimeCodes.size(); ++seconds) {
        // Example: 0x99 gives 2, while 0x05 is never matched and falls through to 0.
        if (kResponseTimeCodes[seconds] == code) return static_cast<int>(seconds);
    }
    return 0;
}

TPushButton* TPushButtons::Button(int index) const {
    return dynamic_cast<TPushButton*>(Items(index));
}

// Button i gets bit i, so the fourth button has mask 0x08.
void AddPushButtons(TChannels& channels, int count, TButtonMemory memory) {
    for (int i = 0; i < count; ++i)
        channels.Create<TPushButton>(static_cast<std::uint8_t>(1u << i), memory);
}

void LoadPushButtonDefaults(TPushButton& button) {
    button.SetName(Numbered("Push button", button.Index()));
    button.SetResponseTime(0);
}

TKXBTN::TKXBTN(TModuleType type, int buttons) : TModule(type), buttonCount_(buttons) {}

std::unique_ptr<TChannels> TKXBTN::CreateChannels() {
    return std::make_unique<TPushButtons>(this);
}

void TKXBTN::AddChannels() {
    AddPushButtons(Channels(), buttonCount_, TButtonMemory::bmResponseTime);
}

void TKXBTN::LoadDefaults() {
    // The module's own defaults come first, then each button's.
    TModule::LoadDefaults();
    for (int i = 0; i < buttonCount_; ++i) LoadPushButtonDefaults(ButtonAt(*this, i));
}

void TKXBTN::HandleModuleType(const TPacket& packet) {
    SetBuild(PacketWord(packet, 5).value_or(DefaultBuild(TypeId())));
}

void TKXBTN::SerializeMemory(int build) {
    // The base image is prepared first; each button's block is written over it.
    TModule::SerializeMemory(build);
    TModuleMemory& memory = Memory();
    for (int i = 0; i < buttonCount_; ++i) {
        const TPushButton& button = ButtonAt(*this, i);
        WriteName(memory, button.Name(), i * kV1Block, kV1NameWidth);
        memory.SetBytes(i * kV1Block + kV1ResponseOffset, ResponseTimeCode(button.ResponseTime()));
    }
}

// The build is unused: the first generation has one layout.
void TKXBTN::DeserializeMemory(int) {
    const TModuleMemory& memory = Memory();
    for (int i = 0; i < buttonCount_; ++i) {
        TPushButton& button = ButtonAt(*this, i);
        button.SetName(ReadName(memory, i * kV1Block, kV1NameWidth));
        // An unknown code reads as 0, so SetResponseTime never throws here.
        button.SetResponseTime(
            ResponseTimeFromCode(memory.Bytes(i * kV1Block + kV1ResponseOffset)));
    }
}

}  // namespace kalmor

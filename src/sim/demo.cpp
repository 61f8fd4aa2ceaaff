#include "sim/demo.h"

#include <array>
#include <initializer_list>

namespace kalmor {
namespace {

using T = TModuleType;

// Demo addresses, so that actions can name their initiators.
constexpr int kButtons = 0x01;
constexpr int kInputs = 0x02;
constexpr int kTimerPanel = 0x03;
constexpr int kPanelI8 = 0x04;
constexpr int kPanelA6 = 0x05;
constexpr int kPanelA2 = 0x06;
constexpr int kPanelC6 = 0x07;
constexpr int kThermostat = 0x40;
constexpr int kController = 0x41;

// Writes into a module's image the way its family lays the bytes out.
class Image {
public:
    explicit Image(TModuleMemory& memory) : memory_(memory) {}
    void Name(int first, int width, const char* text) {
        memory_.WriteText(QString::fromLatin1(text), first, 0, first + width - 1);
    }
    void Names(int width, std::initializer_list<const char*> names) {
        int first = 0;
        for (const char* name : names) {
            Name(first, width, name);
            first += 16;
        }
    }
    void Put(int at, std::initializer_list<int> bytes) {
        for (int byte : bytes) memory_.SetBytes(at++, static_cast<std::uint8_t>(byte));
    }
    void Fill(int first, int last, int value) {
        memory_.Fill(first, last, static_cast<std::uint8_t>(value));
    }

private:
    TModuleMemory& memory_;
};

void ButtonPanel(Image& image) {
    image.Names(15, {"Front door", "Hall light", "Living spots", "Dining", "Blinds up",
                     "Blinds down", "All off", "Garden"});
    for (int i = 0; i < 8; ++i) image.Put(i * 16 + 15, {0x05});  // no response delay
}

void Inputs(Image& image) {
    image.Names(15, {"Doorbell", "Motion hall", "Kitchen window", "Garage door", "Rain", "Gate"});
    for (int i = 0; i < 6; ++i) image.Put(i * 16 + 15, {0x05});
}

void TimerPanel(Image& image) {
    image.Names(15,
                {"Morning", "Evening", "Away", "Home", "Lights off", "Music", "Blinds", "Night"});
    for (int i = 0; i < 8; ++i) image.Put(i * 16 + 15, {0x05});
    image.Name(128, 16, "Morning  Evening");
    image.Name(144, 16, "Away     Home");
    image.Name(160, 16, "Off      Music");
    image.Name(176, 16, "Blinds   Night");
    for (int step = 0; step < 20; ++step) image.Put(192 + 3 * step, {0x60, 0x80, 0x00});  // never
    // Weekdays at 06:30 the panel presses its first button, whose timer is enabled.
    image.Put(192, {0x06, 0x9E | 0x40, 0x01});
    image.Put(247, {0xC0});
    image.Put(250, {0xC0});
    image.Put(252, {0xC8, 0x14, 0xD0, kTimerPanel});
}

// Second-generation panels: 16-character names, response codes from 128, settings from 136.
void Panel(Image& image, std::initializer_list<const char*> names, int settingBits) {
    image.Names(16, names);
    for (int i = 0; i < static_cast<int>(names.size()); ++i) image.Put(128 + i, {0x05});
    const int all = (1 << names.size()) - 1;
    image.Put(136, {0x00, all, 0x80, settingBits, settingBits, settingBits});
}

void PanelI8(Image& image) {
    Panel(image, {"Kitchen", "Table", "Counter", "Hood", "Pantry", "Cellar", "Stairs", "Landing"},
          0xFF);
}
void PanelA6(Image& image) {
    Panel(image, {"Bedroom", "Bed left", "Bed right", "Wardrobe", "Blind", "Night light"}, 0x3F);
}
void PanelA2(Image& image) {
    Panel(image, {"Office", "Desk", "Shelf", "Blind up", "Blind down", "Off"}, 0x03);
}
void PanelC6(Image& image) {
    Panel(image, {"Terrace", "Lamps", "Fountain", "Awning", "Heater", "Off"}, 0x3F);
}

void Relay1(Image& image) {           // build 2068: 8 groups of 12 bytes
    image.Put(24, {kButtons, 0x80});  // the garden button toggles the porch
    image.Name(112, 16, "Porch");
}

void Relay4(Image& image) {  // from build 4133: six-byte tables of 224 bytes per relay
    const std::array<const char*, 4> names{"Hall", "Kitchen", "Living room", "Bathroom"};
    for (int i = 0; i < 4; ++i) {
        image.Put(i * 256 + 239, {5});
        image.Name(i * 256 + 240, 16, names[static_cast<size_t>(i)]);
    }
    image.Put(0, {kButtons, 0x02, 9, 0, 0, 0});    // toggle the hall light
    image.Put(256, {kPanelI8, 0x01, 9, 0, 0, 0});  // the kitchen panel toggles the kitchen
    image.Put(512, {kButtons, 0x40, 1, 0, 0, 0});  // all off
    image.Put(518, {kButtons, 0x04, 9, 0, 0, 0});
}

void RelayV2(Image& image, const std::array<const char*, 5>& names) {
    for (int i = 0; i < 5; ++i) image.Name(i * 256 + 240, 16, names[static_cast<size_t>(i)]);
}

void VoltageRelays(Image& image) {
    RelayV2(image, {"Pump", "Valve 1", "Valve 2", "Fan", "Virtual Relay"});
    image.Put(0, {kThermostat, 0x01, 5, 0, 0, 0});  // the heater output switches the pump on
}

void ProgrammableRelays(Image& image) {
    RelayV2(image, {"Garden lights", "Gate", "Fountain", "Terrace", "Virtual Relay"});
    image.Put(0, {kButtons, 0x80, 9, 0, 0, 0});
    image.Put(256, {kInputs, 0x20, 0, 0, 0, 0});  // momentary gate opener
    image.Put(512, {kPanelC6, 0x04, 9, 0, 0, 0});
}

void Dimmer(Image& image, const char* name, int button) {  // from build 2073
    image.Put(52, {kButtons, button});                     // toggle (code 2, groups of 26 bytes)
    image.Put(182, {kPanelI8, 0x02});                      // dim to 40 percent (code 7)
    image.Put(208, {40});
    image.Name(240, 16, name);
}

void DiningDimmer(Image& image) {
    Dimmer(image, "Dining table", 0x08);
}

void BedroomDimmer(Image& image) {
    image.Put(52, {kPanelA6, 0x01});
    image.Name(240, 16, "Bedroom");
}

void LedDimmer(Image& image) {
    image.Put(48, {kPanelA2, 0x01});   // toggle (code 2, groups of 24 bytes)
    image.Put(168, {kPanelI8, 0x04});  // dim to 50 percent over 3 s (code 7)
    image.Put(192, {50});
    image.Put(204, {3});
    image.Name(240, 16, "Kitchen LEDs");
}

void AnalogOut(Image& image) {
    const std::array<const char*, 4> names{"Living spots", "Wall washer", "Reading lamp",
                                           "Hall strip"};
    for (int i = 0; i < 4; ++i) {
        const int b = i * 256;
        image.Put(b + 222, {25, 50, 75, 100, 75, 50, 25});
        image.Put(b + 237, {0, 0, 0});
        image.Name(b + 240, 16, names[static_cast<size_t>(i)]);
    }
    image.Put(0, {kButtons, 0x04, 11, 0, 0, 0});    // toggle
    image.Put(512, {kPanelC6, 0x02, 33, 0, 0, 0});  // multi step dimmer
}

void Blind(Image& image) {            // from build 2069: 5 groups of 16 bytes
    image.Put(0, {kButtons, 0x10});   // roll up
    image.Put(32, {kButtons, 0x20});  // roll down
    image.Name(112, 16, "Kitchen blind");
}

void Blinds(Image& image) {  // from build 2069: 5 groups of 40 bytes per blind
    for (int b : {0, 256}) {
        image.Put(b, {kButtons, 0x10});
        image.Put(b + 80, {kButtons, 0x20});
        image.Put(b + 223, {5});
        image.Put(b + 239, {5});
    }
    image.Put(256 + 40, {kPanelA6, 0x10});  // the bedroom panel raises its blind at once
    image.Name(240, 16, "Living blind");
    image.Name(496, 16, "Bedroom blind");
}

void Thermostat(Image& image) {          // from build 2377: 10 groups of 20 bytes
    image.Put(0, {kTimerPanel, 0x01});   // comfort mode
    image.Put(40, {kTimerPanel, 0x80});  // night mode
    // Factory settings, zone 1, day mode, reporting its temperature when it changes.
    image.Put(216, {1,  0xFF, 0xFB, 32, 60, 1,  6,  60, 0,  0x28, 40, 44,
                    40, 30,   10,   6,  1,  42, 46, 52, 72, 0,    60, 1});
    image.Name(240, 16, "Living room");
}

void ProgramStep(Image& image, int at, int day, int mode, int hour, int minute) {
    image.Put(at, {day | (mode << 4), hour, minute, 0});
}

void Controller(Image& image) {
    const std::array<const char*, 7> zones{"Living", "Sleeping", "Bathroom", "Kitchen",
                                           "Office", "Hobby",    "Garage"};
    for (int z = 1; z <= 7; ++z) image.Name((z - 1) * 16, 16, zones[static_cast<size_t>(z - 1)]);
    image.Put(221, {7, 0, 74, 23, 0, 74, 1, 2, 3, 4, 7, 0, 23, 0, 0x00, 0xFF, 0, 0, kController});
    image.Name(240, 16, "Heating");
    // Zone 1 and the living-room thermostat: day from 06:30, night from 22:30, every day.
    ProgramStep(image, 256 + 128 + 4, 10, 2, 6, 30);
    ProgramStep(image, 256 + 128 + 8, 10, 1, 22, 30);
    image.Put(1280, {kThermostat, Ordinal(T::KXTMP1), 0, 1});
    ProgramStep(image, 1284, 10, 2, 6, 30);
    ProgramStep(image, 1288, 10, 1, 22, 30);
}

void Infrared(Image&) {}  // the receiver keeps nothing in memory

struct DemoRow {
    T type;
    int address;
    int build;
    int serial;
    void (*fill)(Image&);
};

constexpr std::array<DemoRow, 20> kDemo{{
    {T::KXBTN8, kButtons, 0x0105, 0, ButtonPanel},
    {T::KXCON6, kInputs, 0x0102, 0, Inputs},
    {T::KXTPN4, kTimerPanel, 0x0206, 0, TimerPanel},
    {T::KXBPI8, kPanelI8, 0x0301, 0x1A01, PanelI8},
    {T::KXBPA6, kPanelA6, 0x0301, 0x1A02, PanelA6},
    {T::KXBPA2, kPanelA2, 0x0301, 0x1A03, PanelA2},
    {T::KXBPC6, kPanelC6, 0x0301, 0x1A04, PanelC6},
    {T::KXRCV8, 0x08, 0x0104, 0x2B01, Infrared},
    {T::KXREL1, 0x10, 0x0814, 0, Relay1},
    {T::KXREL4, 0x11, 0x1025, 0, Relay4},
    {T::KXVRL4, 0x12, 0x0102, 0x3C01, VoltageRelays},
    {T::KXPRL4, 0x13, 0x0102, 0x3C02, ProgrammableRelays},
    {T::KXDIM1, 0x20, 0x0819, 0, DiningDimmer},
    {T::KXUNV1, 0x21, 0x0819, 0, BedroomDimmer},
    {T::KXLDM1, 0x22, 0x0101, 0, LedDimmer},
    {T::KXAOU4, 0x23, 0x1207, 0x4E01, AnalogOut},
    {T::KXSHT1, 0x30, 0x0815, 0, Blind},
    {T::KXSHT2, 0x31, 0x0815, 0, Blinds},
    {T::KXTMP1, kThermostat, 0x094A, 0, Thermostat},
    {T::KXCLM1, kController, 0x0105, 0, Controller},
}};

}  // namespace

std::vector<std::unique_ptr<TVirtualModule>> DemoModules() {
    std::vector<std::unique_ptr<TVirtualModule>> modules;
    for (const DemoRow& row : kDemo) {
        auto module = std::make_unique<TVirtualModule>(
            row.type, static_cast<std::uint8_t>(row.address), row.build, row.serial);
        Image image(module->Memory());
        row.fill(image);
        modules.push_back(std::move(module));
    }
    // A little life: the infrared receiver reports a processor in its boot loader, the
    // thermostat reads a bit below its day set point, so its heater runs.
    for (const auto& module : modules) {
        if (module->Type() == T::KXRCV8) module->SetProcessorId(0x4D21);
        if (module->Type() == T::KXTMP1) module->SetTemperature(19.5);
    }
    return modules;
}

}  // namespace kalmor

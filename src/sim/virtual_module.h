#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "bus/packet.h"
#include "model/module_memory.h"
#include "sim/sim_model.h"

namespace kalmor {

// One simulated module: its identity, its memory as raw bytes (the working image of a module
// memory object; the snapshot is not used) and the few live states the families report.
// It never sends by itself: every reaction is a list of packets for the caller to put on the bus.
class TVirtualModule {
public:
    // Throws ESimError for a type the simulator cannot play.
    TVirtualModule(TModuleType type, std::uint8_t address, int build, int serial);

    TModuleType Type() const { return model_->type; }
    const TSimModel& Model() const { return *model_; }
    std::uint8_t Address() const { return address_; }
    int Build() const { return build_; }
    int Serial() const { return serial_; }
    int ProcessorId() const { return processorId_; }
    void SetProcessorId(int id) { processorId_ = id; }

    TModuleMemory& Memory() { return memory_; }
    const TModuleMemory& Memory() const { return memory_; }

    // A silent module ignores everything, as a module cut off the bus would.
    bool Silent() const { return silent_; }
    void SetSilent(bool silent) { silent_ = silent; }
    bool InBootloader() const { return bootloader_; }

    // Reacts to a packet seen on the bus; the replies are appended to replies.
    void Handle(const TPacket& packet, std::vector<TPacket>& replies);

    // The answer to a remote request (scan) for the module's address.
    TPacket ModuleTypeReply() const;
    // The status packets for the channels whose masks are all in mask.
    std::vector<TPacket> StatusFor(std::uint8_t mask) const;

    // Live states.
    bool RelayOn(std::uint8_t mask) const { return (relayOn_ & mask) == mask; }
    int DimValue(int channel) const { return dim_.at(static_cast<size_t>(channel)); }
    int BlindState(int blind) const { return (blindBits_ >> (2 * blind)) & 0x03; }
    double Temperature() const { return temperature_; }

    // Console events. A button by its 1-based channel position; nothing when that channel is
    // not a push button.
    std::optional<TPacket> PressButton(int position, bool pressed);
    // Sets the thermostat's temperature; a report when the module sends its temperature on change.
    std::optional<TPacket> SetTemperature(double celsius);

private:
    using Handler = void (TVirtualModule::*)(const TPacket&, std::vector<TPacket>&);
    struct Command {
        std::uint8_t code;
        int minSize;  // data bytes the command needs at least
        Handler handler;
    };
    static const std::vector<Command>& Commands();
    TPacket Reply(std::initializer_list<std::uint8_t> data) const;

    // Memory (virtual_module.cpp).
    void ReadByte(const TPacket& p, std::vector<TPacket>& out);
    void ReadBlock(const TPacket& p, std::vector<TPacket>& out);
    void Dump(const TPacket& p, std::vector<TPacket>& out);
    void WriteByte(const TPacket& p, std::vector<TPacket>& out);
    void WriteBlock(const TPacket& p, std::vector<TPacket>& out);
    TPacket BlockReply(int index) const;
    // Identity (virtual_module.cpp).
    void ChangeAddress(const TPacket& p, std::vector<TPacket>& out);
    void BootloaderRequest(const TPacket& p, std::vector<TPacket>& out);
    void EnterBootloader(const TPacket& p, std::vector<TPacket>& out);
    // Outputs (virtual_module_outputs.cpp).
    void StatusRequest(const TPacket& p, std::vector<TPacket>& out);
    void SwitchRelay(const TPacket& p, std::vector<TPacket>& out);
    void SetDimValue(const TPacket& p, std::vector<TPacket>& out);
    void MoveBlind(const TPacket& p, std::vector<TPacket>& out);
    std::optional<TPacket> ChannelStatus(const TSimChannel& channel) const;
    TPacket ButtonStatus(std::uint8_t mask) const;
    void ReportChannels(TSimChannelKind kind, std::uint8_t mask, std::vector<TPacket>& out) const;
    // Thermostat (virtual_module_sensor.cpp).
    void TemperatureRequest(const TPacket& p, std::vector<TPacket>& out);
    void SetSensorTemp(const TPacket& p, std::vector<TPacket>& out);
    void SetSensorMode(const TPacket& p, std::vector<TPacket>& out);
    void SetSensorFlags(const TPacket& p, std::vector<TPacket>& out);
    void SetSensorZone(const TPacket& p, std::vector<TPacket>& out);
    TPacket SensorStatus() const;
    std::uint8_t SensorOutputs() const;
    double SensorSetting(int address) const;

    bool IsSensor() const { return model_->family == TSimFamily::sfTempSensor; }
    int IndexOf(const TPacket& p) const { return p.Data(1) * 256 + p.Data(2); }

    const TSimModel* model_;
    std::uint8_t address_;
    int build_;
    int serial_;
    int processorId_ = 0;
    TModuleMemory memory_;
    bool silent_ = false;
    bool bootloader_ = false;
    std::uint8_t relayOn_ = 0;           // one bit per relay mask
    std::array<std::uint8_t, 4> dim_{};  // level in percent per dimmer channel
    std::uint8_t blindBits_ = 0;         // two bits per blind: 0 halted, 1 up, 2 down
    std::uint8_t pressed_ = 0;           // push buttons held down, by mask
    double temperature_ = 20.0;
};

}  // namespace kalmor

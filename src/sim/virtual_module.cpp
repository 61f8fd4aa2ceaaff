/*
 * Handles the simulated module's identity and memory commands, and routes every bus packet to a
 * handler. Handle filters by silence and address, and answers a bare remote request with the
 * module-type reply. A module in its boot loader hears only the exit codes. Otherwise Handle looks
 * the command up in a static table that pairs each code with the data bytes it needs and a member
 * handler. Handlers only append replies, which Reply builds at low priority from the module's
 * current address.
 */
#include "sim/virtual_module.h"

#include "bus/command_names.h"
#include "sim/sim_error.h"

namespace kalmor {
namespace {

// A second code, besides cmd::kExitBootloader, that takes a module out of its boot loader.
constexpr std::uint8_t kAbortBootloader = 0x63;

// Hi(0x1234) is 0x12 and Lo(0x1234) is 0x34; bits above the low 16 are dropped.
std::uint8_t Hi(int value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
std::uint8_t Lo(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

const TSimModel& ModelOrThrow(TModuleType type) {
    const TSimModel* model = FindSimModel(type);
    if (!model) {
        throw ESimError("The simulator cannot play modules of type " +
                        ModuleTypeValueName(type).toStdString());
    }
    return *model;
}

}  // namespace

TVirtualModule::TVirtualModule(TModuleType type, std::uint8_t address, int build, int serial)
    : model_(&ModelOrThrow(type)), address_(address), build_(build), serial_(serial & 0xFFFF) {
    memory_.SetSize(ModuleMemorySize(type, build));
}

// Commands a module obeys, with the data bytes each needs at least; a shorter packet is ignored
// rather than read past its data.
const std::vector<TVirtualModule::Command>& TVirtualModule::Commands() {
    using M = TVirtualModule;
    // Sizes count the command byte too: a memory read needs the command and two address bytes.
    // Several codes share one handler, which receives the whole packet.
    static const std::vector<Command> commands{
        {cmd::kReadMemory, 3, &M::ReadByte},
        {cmd::kReadMemoryBlock, 3, &M::ReadBlock},
        {cmd::kMemoryDump, 1, &M::Dump},
        {cmd::kWriteMemory, 4, &M::WriteByte},
        {cmd::kWriteMemoryBlock, 7, &M::WriteBlock},
        {cmd::kSetAddress, 7, &M::ChangeAddress},
        {cmd::kEnterBootloaderRequest, 1, &M::BootloaderRequest},
        {cmd::kEnterBootloader, 2, &M::EnterBootloader},
        {cmd::kStatusRequest, 1, &M::StatusRequest},
        {cmd::kSwitchRelayOff, 2, &M::SwitchRelay},
        {cmd::kSwitchRelayOn, 2, &M::SwitchRelay},
        {cmd::kSetDimValue, 3, &M::SetDimValue},
        {cmd::kSwitchBlindOff, 2, &M::MoveBlind},
        {cmd::kBlindUp, 2, &M::MoveBlind},
        {cmd::kBlindDown, 2, &M::MoveBlind},
        {cmd::kTemperatureRequest, 1, &M::TemperatureRequest},
        {cmd::kSetTemp, 3, &M::SetSensorTemp},
        {cmd::kComfortMode, 1, &M::SetSensorMode},
        {cmd::kDayMode, 1, &M::SetSensorMode},
        {cmd::kNightMode, 1, &M::SetSensorMode},
        {cmd::kSafeMode, 1, &M::SetSensorMode},
        {cmd::kCoolingMode, 1, &M::SetSensorFlags},
        {cmd::kHeatingMode, 1, &M::SetSensorFlags},
        {cmd::kLockLocalControl, 1, &M::SetSensorFlags},
        {cmd::kUnlockLocalControl, 1, &M::SetSensorFlags},
        {cmd::kSetSensorZone, 2, &M::SetSensorZone},
    };
    return commands;
}

void TVirtualModule::Handle(const TPacket& packet, std::vector<TPacket>& replies) {
    if (silent_ || packet.Address() != address_) return;
    if (!packet.HasCommand()) {
        // A remote request for the address is the scan; a module in its boot loader does not
        // answer it.
        if (packet.Rtr() && !bootloader_) replies.push_back(ModuleTypeReply());
        return;
    }
    const std::uint8_t code = packet.Command();
    // A module in its boot loader listens for nothing but the way out.
    if (bootloader_) {
        if (code == cmd::kExitBootloader || code == kAbortBootloader) bootloader_ = false;
        return;
    }
    // The first entry with the code and enough data wins; an unknown code or a short packet gets
    // no reply.
    for (const Command& command : Commands()) {
        if (command.code == code && packet.DataSize() >= command.minSize) {
            (this->*command.handler)(packet, replies);
            return;
        }
    }
}

TPacket TVirtualModule::Reply(std::initializer_list<std::uint8_t> data) const {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetAddress(address_);
    packet.SetDataSize(static_cast<int>(data.size()));
    int i = 0;
    for (std::uint8_t byte : data) packet.SetData(i++, byte);
    return packet;
}

TPacket TVirtualModule::ModuleTypeReply() const {
    const TSimReplyLayout& layout = model_->reply;
    // Every byte is first set to 0 so that bytes the layout does not name stay 0. For the
    // one-relay module the five bytes are the command, the type code, 0, and the build's high and
    // low bytes.
    TPacket packet = Reply({});
    packet.SetDataSize(layout.size);
    for (int i = 0; i < layout.size; ++i) packet.SetData(i, 0);
    packet.SetData(0, cmd::kModuleType);
    packet.SetData(1, ModuleTypeCode(model_->type));
    if (layout.serialAt >= 0) {
        packet.SetData(layout.serialAt, Hi(serial_));
        packet.SetData(layout.serialAt + 1, Lo(serial_));
    }
    packet.SetData(layout.buildAt, Hi(build_));
    packet.SetData(layout.buildAt + 1, Lo(build_));
    // The thermostat announces the zone it keeps in its memory.
    if (layout.zoneAt >= 0) packet.SetData(layout.zoneAt, memory_.Bytes(221));
    return packet;
}

void TVirtualModule::ReadByte(const TPacket& p, std::vector<TPacket>& out) {
    const int index = IndexOf(p);
    if (index >= memory_.Size()) return;
    // The address bytes are echoed as received; an index at or past the memory's end gets no
    // reply.
    out.push_back(Reply({cmd::kMemoryData, p.Data(1), p.Data(2), memory_.Bytes(index)}));
}

TPacket TVirtualModule::BlockReply(int index) const {
    std::array<std::uint8_t, 4> bytes{};
    for (int i = 0; i < 4; ++i) {
        const int at = index + i;
        // Bytes past the end read as 0xFF: with 6 bytes of memory, a block at index 4 carries two
        // real bytes and then 0xFF, 0xFF.
        bytes[static_cast<size_t>(i)] = at < memory_.Size() ? memory_.Bytes(at) : 0xFF;
    }
    return Reply({cmd::kMemoryBlock, Hi(index), Lo(index), bytes[0], bytes[1], bytes[2], bytes[3]});
}

void TVirtualModule::ReadBlock(const TPacket& p, std::vector<TPacket>& out) {
    const int index = IndexOf(p);
    if (index < memory_.Size()) out.push_back(BlockReply(index));
}

void TVirtualModule::Dump(const TPacket&, std::vector<TPacket>& out) {
    // One block per four bytes from index 0: a 10-byte memory gives blocks at 0, 4 and 8, the last
    // padded with 0xFF.
    for (int index = 0; index < memory_.Size(); index += 4) out.push_back(BlockReply(index));
}

// A single write is silent: the tool asks for the byte back itself.
void TVirtualModule::WriteByte(const TPacket& p, std::vector<TPacket>& out) {
    (void)out;
    const int index = IndexOf(p);
    if (index < memory_.Size()) memory_.SetBytes(index, p.Data(3));
}

// A block write is echoed with the block as it now stands.
void TVirtualModule::WriteBlock(const TPacket& p, std::vector<TPacket>& out) {
    const int index = IndexOf(p);
    if (index >= memory_.Size()) return;
    // Stops at the memory's end, so a block reaching past it stores only the bytes that fit.
    for (int i = 0; i < 4 && index + i < memory_.Size(); ++i)
        memory_.SetBytes(index + i, p.Data(3 + i));
    out.push_back(BlockReply(index));
}

// Only a module with a dynamic address takes a new one, and only when the request names its
// type and (twice) its serial number; it then announces itself from the new address.
void TVirtualModule::ChangeAddress(const TPacket& p, std::vector<TPacket>& out) {
    if (!ModuleTypeDynamic(model_->type)) return;
    // Bytes 2-3 and 5-6 carry the serial twice and byte 4 the new address; the minimum size of 7
    // covers byte 6.
    const int serial1 = p.Data(2) * 256 + p.Data(3);
    const int serial2 = p.Data(5) * 256 + p.Data(6);
    if (p.Data(1) != ModuleTypeCode(model_->type) || serial1 != serial_ || serial2 != serial_)
        return;
    // Set before the reply, so the announcement comes from the new address.
    address_ = p.Data(4);
    out.push_back(ModuleTypeReply());
}

void TVirtualModule::BootloaderRequest(const TPacket&, std::vector<TPacket>& out) {
    out.push_back(Reply({cmd::kBootloaderInfo, ModuleTypeCode(model_->type), Hi(build_), Lo(build_),
                         Hi(processorId_), Lo(processorId_)}));
}

void TVirtualModule::EnterBootloader(const TPacket& p, std::vector<TPacket>& out) {
    // Only a request naming this module's type puts it in its boot loader; from then on Handle
    // ignores everything but the exit codes.
    if (p.Data(1) != ModuleTypeCode(model_->type)) return;
    bootloader_ = true;
    out.push_back(Reply({cmd::kBootloaderStarted}));
}

}  // namespace kalmor

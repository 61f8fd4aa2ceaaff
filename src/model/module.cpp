/*
 * Implements the module base: one-time initialization, setters for caption, serial, address and
 * build that raise change notifications, sending on the manager's active transport (or on a bus
 * attached directly when the module has no manager), routing of received packets to bootloader,
 * memory and channel handlers, and encoding and decoding of the memory image. Change notifications
 * are held by changeHold_: Batched raises the hold, and ReleaseChanges calls NotifyChanged once,
 * when the last hold ends and a change is pending. Errors go to the manager's Errors list, or to
 * lastError_ without a manager. Lost-action counts gather while an encode runs and are reported
 * once the outermost encode ends.
 */
#include "model/module.h"

#include <algorithm>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "bus/hex.h"
#include "model/channel_action.h"
#include "model/errors.h"
#include "model/kalmor.h"
#include "model/module_factories.h"
#include "model/table_codecs.h"

namespace kalmor {
namespace {

// Bits 8 to 15 of value: 0x1234 gives 0x12.
std::uint8_t HighByte(int value) {
    return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Bits 0 to 7 of value: 0x1234 gives 0x34.
std::uint8_t LowByte(int value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// what is a verb such as "deserializing"; the address is shown as two hex digits.
QString DecodeErrorLine(const char* what, std::uint8_t address, const QString& message) {
    return QStringLiteral("Error %1 memory for module %2. Message: %3")
        .arg(QLatin1String(what), Hex(address, 2), message);
}

}  // namespace

// Null when the type has no factory or the factory yields none; otherwise the module is
// initialized before it is returned, so callers get its channels and defaults in place.
std::unique_ptr<TModule> CreateModuleOfType(TModuleType type) {
    const TModuleFactory factory = ModuleFactoryOf(type);
    if (!factory) return nullptr;
    std::unique_ptr<TModule> module = factory();
    if (module) module->Init();
    return module;
}

// On a throw the hold is released as a replacement, so a notification still goes out before the
// exception is rethrown; replaces=true forces one notification at the end even when nothing inside
// noted a change.
template <typename Body>
void TModule::Batched(bool replaces, Body&& body) {
    ++changeHold_;
    try {
        body();
    } catch (...) {
        ReleaseChanges(true);  // what ran before the fault may have changed anything
        throw;
    }
    ReleaseChanges(replaces);
}

// Only the outermost release notifies. Example: Batched(true) nested in Batched(false) sets
// heldChange_ and drops the hold from 2 to 1 without notifying; the outer release drops it to 0,
// sees the pending change and notifies once.
void TModule::ReleaseChanges(bool replaced) {
    if (replaced) heldChange_ = true;
    if (--changeHold_ > 0 || !heldChange_) return;
    heldChange_ = false;
    NotifyChanged();
}

// A default channel list exists from construction, so the destructor and LoadDefaults find one
// even before Init.
TModule::TModule(TModuleType type)
    : typeId_(type),
      dynamicAddress_(ModuleTypeDynamic(type)),
      caption_(ModuleTypeName(type)),
      channels_(std::make_unique<TChannels>(this)),
      link_(std::make_unique<TBusLink>()) {
    // This receive path is used only while a bus is attached directly (AttachBus adds link_);
    // BusReceive drops packets for other addresses.
    link_->OnReceive = [this](TAbstractBus*, const TPacket& packet) { BusReceive(packet); };
}

// Watchers are moved out first so a handler that unwatches does not edit the list being walked;
// SetKalmor(nullptr) takes the module off its manager's list before the channels go.
TModule::~TModule() {
    const auto watchers = std::move(destructionWatchers_);
    destructionWatchers_.clear();
    for (const auto& watcher : watchers) watcher.second(this);
    SetKalmor(nullptr);
    AttachBus(nullptr);
    // Channels go while the module is still whole: freeing them frees the actions they take
    // part in, also those stored in other modules.
    channels_.reset();
}

// Runs once per module. Order: a channel list from CreateChannels replaces the default one when it
// returns one, the build is set (which sizes the memory image), channels are added, then defaults
// are loaded.
void TModule::Init() {
    if (initialized_) return;
    initialized_ = true;
    std::unique_ptr<TChannels> channels = CreateChannels();
    if (channels) channels_ = std::move(channels);
    SetBuild(DefaultBuild(typeId_));
    AddChannels();
    LoadDefaults();
}

std::unique_ptr<TChannels> TModule::CreateChannels() {
    return std::make_unique<TChannels>(this);
}

// The caption goes back to the type name and every channel is reset.
void TModule::LoadDefaults() {
    caption_ = ModuleTypeName(typeId_);
    for (int i = 0; i < channels_->Count(); ++i) channels_->Items(i)->ResetChannel();
}

int TModule::MemorySize() const {
    return ModuleMemorySize(typeId_, build_);
}

// The memory image is resized even when the build is unchanged; only a real change notifies.
void TModule::SetBuild(int build) {
    const bool changed = build != build_;
    build_ = build;
    memory_.SetSize(MemorySize());
    if (changed) NotifyChanged();
}

// An empty caption stands for the type name, so SetCaption("") on a module already showing that
// name does nothing.
void TModule::SetCaption(const QString& caption) {
    QString stored = caption.isEmpty() ? ModuleTypeName(typeId_) : caption;
    if (stored == caption_) return;
    caption_ = std::move(stored);
    NotifyChanged();
}

void TModule::SetSerial(int serial) {
    if (serial == serial_) return;
    serial_ = serial;
    NotifyChanged();
}

QString TModule::FullCaption() const {
    QString text = QStringLiteral("%1. %2").arg(Hex(address_, 2), caption_);
    if (dynamicAddress_) text += QStringLiteral(" (%1)").arg(Hex(serial_, 4));
    return text;
}

// kalmor_ is cleared before Forget, so a call back into SetKalmor from Forget finds nothing left
// to leave. Joining a manager drops any directly attached bus, since the manager's bus is used
// from then on.
void TModule::SetKalmor(TKalmor* manager) {
    if (manager == kalmor_) return;
    if (TKalmor* old = kalmor_) {
        kalmor_ = nullptr;
        old->Modules().Forget(this);
    }
    if (manager != nullptr) {
        AttachBus(nullptr);
        kalmor_ = manager;
    }
}

void TModule::SetBus(TAbstractBus* bus) {
    if (kalmor_ != nullptr) throw EBusError("Cannot manually set bus in networked mode.");
    AttachBus(bus);
}

// The destruction watch lets a freed bus detach itself from this module.
void TModule::AttachBus(TAbstractBus* bus) {
    if (bus == bus_) return;
    if (bus_ != nullptr) {
        bus_->RemoveLink(link_.get());
        bus_->UnwatchDestruction(this);
    }
    bus_ = bus;
    if (bus_ != nullptr) {
        bus_->AddLink(link_.get());
        bus_->WatchDestruction(this, [this](TAbstractBus*) { AttachBus(nullptr); });
    }
}

TAbstractBus* TModule::ActiveBus() const {
    return kalmor_ != nullptr ? kalmor_->Bus() : bus_;
}

void TModule::Send(const TPacket& packet, TSendCallback callback) {
    TAbstractBus* bus = ActiveBus();
    if (bus == nullptr)
        throw EBusError("Unable to send. Bus not attached or not in networked mode.");
    bus->Send(packet, std::move(callback));
}

// Sent at firmware priority to the module's own address; the data size is the number of bytes
// given.
void TModule::SendFirmware(std::initializer_list<std::uint8_t> data) {
    TPacket packet;
    packet.SetPriority(TPriority::kpFirmware);
    packet.SetAddress(address_);
    packet.SetDataSize(static_cast<int>(data.size()));
    int i = 0;
    for (std::uint8_t byte : data) packet.SetData(i++, byte);
    SendPacket(packet);
}

// The manager's list hears of the new address before the change notification goes out.
void TModule::SetAddress(std::uint8_t address) {
    if (address == address_) return;
    address_ = address;
    if (kalmor_ != nullptr) kalmor_->Modules().AddressChanged();
    NotifyChanged();
}

// A static module changes address locally. A dynamic one keeps address_ and is sent command, type
// code, serial, new address and serial again (serial 0x1234 goes as 12 34); when it answers from
// the new address, detection readdresses it.
void TModule::ChangeAddress(std::uint8_t newAddress) {
    detected_ = false;
    if (!dynamicAddress_) {
        SetAddress(newAddress);
        return;
    }
    // The module takes the new address itself and answers from there.
    SendFirmware({cmd::kSetAddress, ModuleTypeCode(typeId_), HighByte(serial_), LowByte(serial_),
                  newAddress, HighByte(serial_), LowByte(serial_)});
}

void TModule::RequestBootloader() {
    SendFirmware({cmd::kEnterBootloaderRequest});
}

// Answers with the type code, then build and processor id, each split into high and low bytes.
void TModule::HandleBootloaderInfo(const TPacket&) {
    SendFirmware({cmd::kEnterBootloader, ModuleTypeCode(typeId_), HighByte(build_), LowByte(build_),
                  HighByte(processorId_), LowByte(processorId_)});
}

void TModule::HandleBootloaderStarted(const TPacket&) {
    SendFirmware({cmd::kExitBootloader});
}

void TModule::HandleModuleType(const TPacket&) {}

void TModule::BusReceive(const TPacket& packet) {
    if (packet.Address() == address_) HandlePacket(packet);
}

// Packets without a command or from another address are ignored; commands not handled here go to
// every channel.
void TModule::HandlePacket(const TPacket& packet) {
    if (!packet.HasCommand() || packet.Address() != address_) return;
    switch (packet.Command()) {
        case cmd::kBootloaderInfo:
            HandleBootloaderInfo(packet);
            break;
        case cmd::kBootloaderStarted:
            HandleBootloaderStarted(packet);
            break;
        case cmd::kMemoryBlock:
            HandleMemoryBlock(packet);
            break;
        case cmd::kMemoryData:
            HandleMemoryData(packet);
            break;
        case cmd::kModuleType:
            // Serial and build may both change: one notification.
            Batched(false, [&] { HandleModuleType(packet); });
            break;
        default:
            for (int i = 0; i < channels_->Count(); ++i) channels_->Items(i)->HandlePacket(packet);
            break;
    }
}

void TModule::SendSettings() {
    for (int i = 0; i < channels_->Count(); ++i) channels_->Items(i)->SendSettings();
}

void TModule::DeserializeMemory(int) {}

// The base writes an empty image.
void TModule::SerializeMemory(int) {
    memory_.Clear();
}

void TModule::DecodeMemory() {
    DecodeMemoryFor(build_);
}

bool TModule::EncodeMemory() {
    return EncodeMemoryFor(build_);
}

// A fault in the deserializer is reported, not thrown; since the batch replaces, one notification
// follows either way.
void TModule::DecodeMemoryFor(int build) {
    // Every action read would be a notification of its own.
    Batched(true, [&] {
        try {
            DeserializeMemory(build);
        } catch (const std::exception& e) {
            ReportError(DecodeErrorLine("deserializing", address_, ErrorText(e)));
        } catch (...) {
            ReportError(
                DecodeErrorLine("deserializing", address_, QStringLiteral("Unknown error")));
        }
    });
}

// encodeDepth_ counts nested encodes so lost actions are reported only when the outermost one
// ends; false means the previous image was restored.
bool TModule::EncodeMemoryFor(int build) {
    // A serializer erases the image before it writes; one that fails half-way must not leave
    // that half-written image behind for a save or a write to take as real.
    const TModuleMemory previous = memory_;
    std::optional<QString> failure;
    ++encodeDepth_;
    try {
        SerializeMemory(build);
    } catch (const std::exception& e) {
        failure = ErrorText(e);
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    if (failure) {
        memory_ = previous;
        lostActions_.clear();  // they describe the image just discarded
        ReportError(DecodeErrorLine("serializing", address_, *failure));
    }
    --encodeDepth_;
    if (encodeDepth_ == 0) FlushLostActions();
    return !failure;
}

void TModule::ResetToDefaults() {
    Batched(true, [this] { LoadDefaults(); });
}

void TModule::RaiseChanged() {
    kalmor_->NotifyModuleChanged(this);
}

void TModule::RaiseActionsChanged(TChannel* channel) {
    kalmor_->NotifyActionsChanged(channel);
}

void TModule::ReportDecodeFault(const QString& message) {
    ReportError(DecodeErrorLine("deserializing", address_, message));
}

// Without a manager only the latest error is kept.
void TModule::ReportError(const QString& line) {
    if (kalmor_ != nullptr)
        kalmor_->AddError(line);
    else
        lastError_ = line;
}

// Counts for one channel add up: notes of 2 and 3 during one encode give a single line with 5.
// Outside an encode the note is reported at once.
void TModule::NoteLostActions(TChannel* channel, int count) {
    if (count <= 0) return;
    auto it = std::find_if(lostActions_.begin(), lostActions_.end(),
                           [channel](const auto& entry) { return entry.first == channel; });
    if (it != lostActions_.end())
        it->second += count;
    else
        lostActions_.emplace_back(channel, count);
    if (encodeDepth_ == 0) FlushLostActions();
}

void TModule::WatchDestruction(const void* key, std::function<void(TModule*)> handler) {
    destructionWatchers_.emplace_back(key, std::move(handler));
}

void TModule::UnwatchDestruction(const void* key) {
    std::erase_if(destructionWatchers_,
                  [key](const auto& watcher) { return watcher.first == key; });
}

// The list is moved out before reporting, so any note made while reporting starts a fresh list.
void TModule::FlushLostActions() {
    const auto lost = std::move(lostActions_);
    lostActions_.clear();
    for (const auto& [channel, count] : lost) {
        ReportError(
            QStringLiteral(
                "%1: %2 action(s) of channel \"%3\" could not be stored in the module's memory")
                .arg(FullCaption())
                .arg(count)
                .arg(channel->Name()));
    }
}

void TModule::WriteActionTable(TChannelActions& actions, int start, int size) {
    WriteSixByteTable(*this, actions, start, size);
}

void TModule::ReadActionTable(TChannelActions& actions, int start, int size) {
    ReadSixByteTable(*this, actions, start, size);
}

void TModule::WriteGroupedActions(TChannelActions& actions, int start, int groups, int groupSize) {
    WriteGroupedTable(*this, actions, start, groups, groupSize);
}

void TModule::ReadGroupedActions(TChannelActions& actions, int start, int groups, int groupSize) {
    ReadGroupedTable(*this, actions, start, groups, groupSize);
}

void TModule::ReadCodeActions(TChannelActions& actions, int start, bool withSecond, int secondStart,
                              int firstStart, int code, int size) {
    ReadCodeTable(*this, actions, {start, withSecond, secondStart, firstStart, code, size});
}

void TModule::WriteCodeActions(TChannelActions& actions, int start, bool withSecond,
                               int secondStart, int firstStart, int code, int size) {
    WriteCodeTable(*this, actions, {start, withSecond, secondStart, firstStart, code, size});
}

}  // namespace kalmor

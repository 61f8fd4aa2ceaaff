#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMap>
#include <QString>
#include <QVariant>

#include "bus/abstract_bus.h"
#include "bus/packet.h"
#include "model/channel.h"
#include "model/module_memory.h"
#include "model/module_type.h"

namespace kalmor {

class TChannelActions;
class TKalmor;
class TModules;
class TTransferEngine;

enum class TTransferMode { tmBackup, tmRestore };
enum class TTransferSpeed { tsSingle, tsBulk };

using TTransferEvent = std::function<void(TModule* sender, TTransferMode mode, int address)>;
using TModuleEvent = std::function<void(TModule* sender)>;

// A byte that the last write sent but no echo confirmed, with the value the module last reported
// for it (nothing when no report arrived).
struct TUnconfirmedByte {
    int index = 0;
    std::optional<std::uint8_t> reported;
    bool operator==(const TUnconfirmedByte&) const = default;
};

// What the program knows about one module: identity, caption, memory image, channels and the
// requests it answers. Concrete classes come from the registry's factory (CreateModuleOfType),
// which constructs them and then runs Init(); nothing else may create a module.
class TModule {
public:
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;
    // Leaves its manager's list and detaches from a directly attached transport.
    virtual ~TModule();

    TModuleType TypeId() const { return typeId_; }
    std::uint8_t Address() const { return address_; }
    void SetAddress(std::uint8_t address);
    int Serial() const { return serial_; }
    void SetSerial(int serial);
    int Build() const { return build_; }
    // Stores the build and sizes the image for it (a new size erases the working image).
    virtual void SetBuild(int build);
    int ProcessorId() const { return processorId_; }
    void SetProcessorId(int id) { processorId_ = id; }
    bool DynamicAddress() const { return dynamicAddress_; }
    bool IntelligentTransfer() const { return intelligentTransfer_; }
    void SetIntelligentTransfer(bool value) { intelligentTransfer_ = value; }
    TModuleMemory& Memory() { return memory_; }
    const TModuleMemory& Memory() const { return memory_; }
    TChannels& Channels() const { return *channels_; }
    QString Caption() const { return caption_; }
    // An empty caption stores the model name.
    void SetCaption(const QString& caption);
    TTransferSpeed TransferSpeed() const { return transferSpeed_; }
    void SetTransferSpeed(TTransferSpeed speed) { transferSpeed_ = speed; }
    bool Detected() const { return detected_; }
    void SetDetected(bool detected) { detected_ = detected; }
    // "AA. Caption", or "AA. Caption (SSSS)" with a dynamic address; upper-case hex.
    QString FullCaption() const;

    // The manager the module belongs to; joining and leaving goes through its module list,
    // which owns the module.
    TKalmor* Kalmor() const { return kalmor_; }
    // The transport the module is attached to directly (without a manager).
    TAbstractBus* Bus() const { return bus_; }
    // For a module outside a manager only (a managed one uses the manager's bus, so this throws
    // EBusError). A transport destroyed first is forgotten rather than left dangling.
    void SetBus(TAbstractBus* bus);
    // The manager's bus with a manager, else Bus().
    TAbstractBus* ActiveBus() const;

    // Throws EBusError when ActiveBus() is null; the caller keeps the packet.
    void Send(const TPacket& packet, TSendCallback callback = {});
    void SendPacket(const TPacket& packet) { Send(packet); }

    // Readdresses the module: a plain store, or for a dynamic address the 6A request at the
    // current address (the module then answers from its new one).
    void ChangeAddress(std::uint8_t newAddress);
    // Sends 60 (enter bootloader request) at firmware priority.
    void RequestBootloader();

    // Decoding and encoding the working image; failures become error lines of the manager
    // (LastError() without one), never exceptions. A decode is one module-changed notification,
    // however much it replaced. A failed encode keeps the previous image and returns false.
    virtual void DecodeMemory();
    virtual void DecodeMemoryFor(int build);
    // False when the serializer failed (the image is then the one before).
    virtual bool EncodeMemory();
    virtual bool EncodeMemoryFor(int build);

    // Factory defaults: the caption becomes the model name and every channel is reset, its
    // actions gone (also those it starts on other modules); one module-changed notification.
    void ResetToDefaults();

    // Tells the manager's listeners that what the project file holds of the module changed: a
    // snapshot taken, settings edited in place. Nothing without a manager; while the module
    // decodes or resets, it is part of that one notification.
    void NotifyChanged() {
        if (changeHold_ > 0)
            heldChange_ = true;
        else if (kalmor_ != nullptr)
            RaiseChanged();
    }
    // The same for the actions stored with one of its channels (the channel and action code call
    // it); while the module decodes or resets, it too becomes that one module-changed.
    void NotifyActionsChanged(TChannel* channel) {
        if (changeHold_ > 0)
            heldChange_ = true;
        else if (kalmor_ != nullptr)
            RaiseActionsChanged(channel);
    }
    // The last error line reported while the module had no manager; empty if none.
    QString LastError() const { return lastError_; }
    void ClearLastError() { lastError_.clear(); }
    // Adds an error line to the manager's Errors, or keeps it as LastError() without a manager.
    void ReportError(const QString& line);
    // A fault a decoder found in the image and stepped over: reported in the same line as a
    // decoder that gave up, so every decode fault reads alike.
    void ReportDecodeFault(const QString& message);

    // Whether the image at the current build has room for the channels' actions, and for the
    // channel names it otherwise keeps: some builds keep neither, and what they cannot hold would
    // vanish silently on the next write, so editors refuse it.
    virtual bool StoresActions() const { return true; }
    virtual bool StoresChannelNames() const { return true; }

    // Sends the settings of every channel that live outside the memory image.
    virtual void SendSettings();

    // The family's settings decoded from the image (never live state), keyed by field name with
    // a lower-case first letter, for reports and scripts; empty when the family has none.
    virtual QVariantMap Settings() const { return {}; }

    // A packet routed to the module: ignored without data or for another address, else dispatched
    // by command (bootloader, memory replies, module type, else every channel).
    virtual void HandlePacket(const TPacket& packet);

    // Memory transfer (engine in module_transfer.cpp). A start ends any transfer still running,
    // forces tsBulk and throws EBusError without an active bus (ERangeError for a range outside
    // the image) before anything is sent. A write without changes completes inside the call.
    void ReadMemory();
    void WriteMemory();
    void ReadRange(int first, int last);
    void WriteRange(int first, int last);
    void StopTransfer();
    bool TransferActive() const;
    // Events raised by the engine:
    TTransferEvent OnTransfer;
    TModuleEvent OnTransferTimeout;
    TModuleEvent OnTransferComplete;
    // A transport fault that ended a transfer (reported before OnTransferTimeout); qWarning
    // without a handler.
    std::function<void(const QString& message)> OnError;
    // The engine's one-second timer tick; public so tests drive time without waiting.
    void TransferTimerTick();
    // The bytes the last write sent (or still had to send when it ended early) whose value no
    // echo confirmed, in index order; empty after a read.
    std::vector<TUnconfirmedByte> UnconfirmedBytes() const;
    // The snapshot after a write: confirmed bytes take the value written, unconfirmed ones the
    // value last reported (else they keep theirs), so they stay changed for the next write.
    // The snapshot is in the project file: a module-changed notification follows.
    void TakeWriteSnapshot();
    // The snapshot of the whole working image (after a completed read), with the notification.
    void TakeSnapshot();

    // Codecs between one table in the image and `actions`, which must be the list of one of this
    // module's own channels: only the actions that channel is the subject of go into its table.
    virtual void WriteActionTable(TChannelActions& actions, int start, int size);
    virtual void WriteGroupedActions(TChannelActions& actions, int start, int groups,
                                     int groupSize);
    virtual void ReadGroupedActions(TChannelActions& actions, int start, int groups, int groupSize);
    virtual void ReadActionTable(TChannelActions& actions, int start, int size);
    virtual void ReadCodeActions(TChannelActions& actions, int start, bool withSecond,
                                 int secondStart, int firstStart, int code, int size);
    virtual void WriteCodeActions(TChannelActions& actions, int start, bool withSecond,
                                  int secondStart, int firstStart, int code, int size);

    // Counts actions of a channel that a table writer had to leave out; one error line per
    // channel follows at the end of the encode (or at once outside an encode).
    void NoteLostActions(TChannel* channel, int count);

    // Lets an object that refers to the module or to one of its channels hear of its destruction;
    // the key identifies the registration. Handlers run first in the destructor, while the
    // module's address and channels are still there.
    void WatchDestruction(const void* key, std::function<void(TModule* module)> handler);
    void UnwatchDestruction(const void* key);

protected:
    explicit TModule(TModuleType type);

    void SetDynamicAddress(bool dynamic) { dynamicAddress_ = dynamic; }
    void SetTypeId(TModuleType type) { typeId_ = type; }

    // The virtual steps of creation, run by Init() in this order.
    virtual std::unique_ptr<TChannels> CreateChannels();
    // Adds the class's channels to Channels() (the list exists and the image is sized).
    virtual void AddChannels() {}
    // Factory defaults: caption and every channel's reset.
    virtual void LoadDefaults();

    // Size of the image for the current build; the registry's size of the type by default.
    virtual int MemorySize() const;

    virtual void HandleMemoryData(const TPacket& packet);
    virtual void HandleMemoryBlock(const TPacket& packet);
    // Family data of the module-type reply (build, serial, ...); nothing in the base.
    virtual void HandleModuleType(const TPacket& packet);
    virtual void HandleBootloaderInfo(const TPacket& packet);
    virtual void HandleBootloaderStarted(const TPacket& packet);

    // Image to properties and back; the base serializer erases the whole working image.
    virtual void DeserializeMemory(int build);
    virtual void SerializeMemory(int build);

private:
    friend class TModules;
    friend std::unique_ptr<TModule> CreateModuleOfType(TModuleType type);

    void Init();
    // Joining and leaving a manager; only its module list calls it.
    void SetKalmor(TKalmor* manager);
    void AttachBus(TAbstractBus* bus);
    void BusReceive(const TPacket& packet);
    void SendFirmware(std::initializer_list<std::uint8_t> data);
    void FlushLostActions();
    void RaiseChanged();
    void RaiseActionsChanged(TChannel* channel);
    // Runs body with the change notifications held; afterwards one module-changed follows when
    // anything changed meanwhile, or always when the body replaces the contents.
    template <typename Body>
    void Batched(bool replaces, Body&& body);
    void ReleaseChanges(bool replaced);

    TModuleType typeId_;
    std::uint8_t address_ = 0;
    int serial_ = 0;
    int build_ = 0;
    int processorId_ = 0;
    bool dynamicAddress_ = false;
    bool intelligentTransfer_ = true;
    TTransferSpeed transferSpeed_ = TTransferSpeed::tsBulk;
    bool detected_ = false;
    QString caption_;
    QString lastError_;
    TModuleMemory memory_;
    std::unique_ptr<TChannels> channels_;
    TKalmor* kalmor_ = nullptr;
    TAbstractBus* bus_ = nullptr;
    std::unique_ptr<TBusLink> link_;
    struct TTransferEngineDeleter {
        void operator()(TTransferEngine* engine) const;
    };
    // Made on the first transfer; holds the transfer state and the one-second timer.
    TTransferEngine& Engine();
    std::unique_ptr<TTransferEngine, TTransferEngineDeleter> transfer_;
    int encodeDepth_ = 0;
    int changeHold_ = 0;
    bool heldChange_ = false;  // a notification was held back
    std::vector<std::pair<TChannel*, int>> lostActions_;
    bool initialized_ = false;
    std::vector<std::pair<const void*, std::function<void(TModule*)>>> destructionWatchers_;
};

}  // namespace kalmor

#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "bus/abstract_bus.h"
#include "bus/packet.h"
#include "model/modules.h"

namespace kalmor {

class TChannel;
class TKalmor;
class TModule;
class TSerialBus;
class TTcpBus;

using TScanEvent = std::function<void(TKalmor* sender, int address)>;
using TModuleDetectedEvent = std::function<void(TKalmor* sender, TModule* module, bool isNew)>;
using TBusStatusEvent = std::function<void(TKalmor* sender, bool busActive, bool bufferFull)>;
using TChannelNotifyEvent = std::function<void(TKalmor* sender, TChannel* channel)>;
using TKalmorEvent = std::function<void(TKalmor* sender)>;

// Why nothing can be sent: there is no transport, or it is not connected.
inline constexpr const char* kNotConnectedText =
    "Failed to send. Kalmor is not connected to a bus.";
using TModuleNotifyEvent = std::function<void(TKalmor* sender, TModule* module)>;

// A listener's registration with one or more managers; any handler may be left empty. Its owner
// frees it whenever it likes: freeing unregisters it from every manager it is still registered
// with, and a manager freed first tells it (OnDestroyed) and forgets it.
class TKalmorLink {
public:
    TKalmorLink() = default;
    TKalmorLink(const TKalmorLink&) = delete;
    TKalmorLink& operator=(const TKalmorLink&) = delete;
    ~TKalmorLink();

    TScanEvent OnScan;
    TKalmorEvent OnScanComplete;
    TModuleDetectedEvent OnModuleDetected;
    TBusStatusEvent OnBusStatus;
    TChannelNotifyEvent OnChannelStatus;
    // The active transport's connection ended without anyone closing it.
    TKalmorEvent OnConnectionLost;
    // AddError put a line in Errors.
    TKalmorEvent OnErrorAdded;

    // What the project file holds changed. A module joined the list (after it did).
    TModuleNotifyEvent OnModuleAdded;
    // A module is about to leave the list; it is still whole, so views can drop what shows it.
    TModuleNotifyEvent OnModuleRemoving;
    // Caption, address, serial, build, channel names, or its contents as a whole (a decode, a
    // reset, a snapshot): anything of the module may differ, its actions included.
    TModuleNotifyEvent OnModuleChanged;
    // The actions stored with this channel changed: the channel is the actions' subject.
    TChannelNotifyEvent OnActionsChanged;

    // The manager is being freed (it is no longer a project by then); the link is already off it.
    TKalmorEvent OnDestroyed;

private:
    friend class TKalmor;
    std::vector<TKalmor*> managers_;
};

// The bus manager: owns the transports and the module list, listens to the active transport,
// routes packets to the modules, tracks the bus state, scans and turns announcements into modules.
class TKalmor {
public:
    TKalmor();
    TKalmor(const TKalmor&) = delete;
    TKalmor& operator=(const TKalmor&) = delete;
    // Detaches from the bus, closes both transports and frees the modules.
    virtual ~TKalmor();

    // The active transport: one of the two owned ones, or another one the caller keeps (a freed
    // transport is cleared from here).
    TAbstractBus* Bus() const { return bus_; }
    void SetBus(TAbstractBus* bus);
    TSerialBus* SerialBus() const { return serialBus_.get(); }
    TTcpBus* TcpBus() const { return tcpBus_.get(); }

    TModules& Modules() { return modules_; }
    const TModules& Modules() const { return modules_; }

    bool AutoDetect() const { return autoDetect_; }
    void SetAutoDetect(bool value) { autoDetect_ = value; }
    bool BusActive() const { return busActive_; }
    bool BufferFull() const { return bufferFull_; }
    // Back to the state before any report (bus active, buffer ready), without notifying: a new
    // connection's interface has said nothing yet, whatever the one before reported.
    void ResetBusStatus() {
        busActive_ = true;
        bufferFull_ = false;
    }

    // Collected instead of thrown, so one bad module does not stop a whole load or save. Never
    // cleared here: the caller decides when they have been shown.
    QStringList& Errors() { return errors_; }
    const QStringList& Errors() const { return errors_; }
    // Appends the line and tells the links, so a list that shows Errors can follow at once.
    void AddError(const QString& line);

    // Throws EBusError when no transport is active.
    void Send(const TPacket& packet, TSendCallback callback = {});
    void SendPacket(const TPacket& packet) { Send(packet); }
    bool Connected() const;

    // Queues a data-less low-priority RTR request for every address first..last; OnScanComplete
    // follows when the last one has been written. Nothing for first > last.
    void Scan(std::uint8_t first, std::uint8_t last);
    void ScanAddress(std::uint8_t address) { Scan(address, address); }
    bool AddressInUse(std::uint8_t address) const;
    // Sends D8 day-of-week (Monday 0), hour, minute of Clock() to address 00 at low priority.
    void SendClock();
    // Local time source of SendClock; tests set a fixed one.
    std::function<QDateTime()> Clock;

    // While a transfer checks what a module is, the type answer from its address goes to the check
    // rather than to the detection, which would store the bus's build in the project or add a
    // second module there. One claim per key, held until ReleaseModuleType, so a repeated answer
    // cannot slip through to the detection either.
    using TModuleTypeClaim = std::function<void(const TPacket& answer)>;
    void ClaimModuleType(std::uint8_t address, const void* key, TModuleTypeClaim handler);
    void ReleaseModuleType(const void* key);
    // The scan's data-less request for one address, kept out of the scan's progress reports.
    void RequestModuleType(std::uint8_t address);

    // Routes a received packet (the link's receive handler).
    virtual void HandlePacket(const TPacket& packet);

    // Lets an object that refers to the manager hear of its destruction; the key identifies the
    // registration. Called at the start of the destructor.
    void WatchDestruction(const void* key, std::function<void()> handler);
    void UnwatchDestruction(const void* key);

    // One handler each, called before the links.
    TScanEvent OnScan;
    TModuleDetectedEvent OnModuleDetected;
    TKalmorEvent OnScanComplete;
    TBusStatusEvent OnBusStatus;
    TChannelNotifyEvent OnChannelStatus;

    // Listeners, called in registration order after the single handlers above. A link added by a
    // handler hears from the next event on; one removed by a handler is not called again.
    // Registering a link twice does nothing.
    void AddLink(TKalmorLink* link);
    void RemoveLink(TKalmorLink* link);

    // Raised by the model itself: the module list, the modules, their channels and actions.
    void NotifyModuleAdded(TModule* module);
    void NotifyModuleRemoving(TModule* module);
    void NotifyModuleChanged(TModule* module);
    void NotifyActionsChanged(TChannel* channel);
    // A channel's live state changed.
    void NotifyChannelStatus(TChannel* channel);

protected:
    // A module announced itself; the base marks it detected.
    virtual void ModuleDetected(TModule* module, bool isNew);
    // Runs first for each of the four change notifications; the project marks itself modified.
    virtual void ContentsChanged() {}

private:
    // Calls the slot of every link. With a module given, it stops once that module has left the
    // list: a handler that removes it must not hand the next one a freed object.
    template <typename Handler, typename... Args>
    void FanOut(const TModule* watched, Handler TKalmorLink::*slot, const Args&... args);
    void ScanCompleted();
    void PacketSent(const TPacket& packet);
    void SetBusState(std::uint8_t command);
    void DetectModule(const TPacket& packet);
    TModule* FindAnnouncingModule(std::uint8_t address, int typeOrdinal, int serial,
                                  bool haveSerial);
    void Announce(TModule* module, const TPacket& packet, bool isNew);

    std::unique_ptr<TSerialBus> serialBus_;
    std::unique_ptr<TTcpBus> tcpBus_;
    TModules modules_{this};
    std::unique_ptr<TBusLink> link_;
    TAbstractBus* bus_ = nullptr;
    bool autoDetect_ = true;
    bool busActive_ = true;
    bool bufferFull_ = false;
    QStringList errors_;
    std::vector<std::pair<const void*, std::function<void()>>> watchers_;
    struct TTypeClaim {
        std::uint8_t address;
        const void* key;
        TModuleTypeClaim handler;
    };
    std::vector<TTypeClaim> typeClaims_;
    // Per address, type requests sent that are not part of a scan.
    std::array<int, 256> checkRequests_{};
    std::vector<TKalmorLink*> links_;  // null entries: removed during a fan-out, erased after it
    int fanOutDepth_ = 0;
    // Scan callbacks may outlive the manager on a transport it does not own.
    std::shared_ptr<TKalmor*> self_;
};

}  // namespace kalmor

#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

class QSocketNotifier;
class QTimer;

namespace kalmor {

// One USB device that arrived or left.
struct TUsbNotice {
    bool arrived = false;
    QString devicePath;  // contains the device's "Vid_xxxx&Pid_xxxx" text
};

// Where the notices come from: the system's device monitor or a poller. Used on the main thread.
class TUsbMonitor {
public:
    virtual ~TUsbMonitor() = default;
    // A descriptor that turns readable when notices wait, or -1 for a monitor that is polled.
    virtual int Descriptor() const = 0;
    // The notices since the last call; never blocks.
    virtual std::vector<TUsbNotice> Collect() = 0;
};

// The device monitor of this system where one works, else the poller of the serial port list.
std::unique_ptr<TUsbMonitor> CreateSystemUsbMonitor();

// A device path that carries the USB ids: the location followed by "#Vid_xxxx&Pid_xxxx".
QString UsbDevicePath(const QString& location, quint16 vendorId, quint16 productId);

class TUsbManager;
using TDeviceEvent = std::function<void(TUsbManager* sender, const QString& devId)>;

// Reports USB devices plugged in and removed, on the main thread, so that a port list can be
// refreshed while it is shown. Every device is reported; picking the bus interfaces out
// (ContainsInterfaceId) is the listener's task.
class TUsbManager {
public:
    static constexpr int kPollIntervalMs = 1000;

    explicit TUsbManager(std::unique_ptr<TUsbMonitor> monitor = CreateSystemUsbMonitor());
    ~TUsbManager();
    TUsbManager(const TUsbManager&) = delete;
    TUsbManager& operator=(const TUsbManager&) = delete;

    // Whether the monitor is polled once a second rather than woken by the system.
    bool Polling() const { return pollTimer_ != nullptr; }
    // Raises the events for what the monitor has collected; the notifier and the poll timer
    // call it. A handler may destroy the manager: nothing is raised after that.
    void PollTick();

    TDeviceEvent OnArrive;
    TDeviceEvent OnRemove;
    // Faults of the monitor or of a handler; without a handler they go to qWarning.
    std::function<void(const QString& message)> OnError;

private:
    void ReportError(const QString& message);

    std::unique_ptr<TUsbMonitor> monitor_;
    std::unique_ptr<QSocketNotifier> notifier_;  // after the monitor: goes before its descriptor
    std::unique_ptr<QTimer> pollTimer_;
    std::shared_ptr<bool> alive_;  // expires with the manager, checked between events
};

}  // namespace kalmor

/*
 * Turns a monitor's device notices into arrive and remove events. The constructor picks how the
 * manager is woken: a monitor with a descriptor gets a read notifier, and one that returns -1 gets
 * a timer firing every kPollIntervalMs. Either way PollTick collects the notices and makes one
 * handler call per notice, stopping as soon as the alive_ token expires because a handler
 * destroyed the manager. Faults of the monitor or of a handler go through ReportError to OnError,
 * or to qWarning.
 */
#include "bus/usb_manager.h"

#include <exception>

#include <QSocketNotifier>
#include <QTimer>
#include <QtGlobal>

#include "bus/interface_ports.h"
#include "bus/usb_port_poller.h"
#include "bus/usb_udev_monitor.h"

namespace kalmor {

std::unique_ptr<TUsbMonitor> CreateSystemUsbMonitor() {
    // The udev monitor is preferred; when it gives null (no udev in the build, or no daemon), the
    // port poller is used.
    if (std::unique_ptr<TUsbMonitor> monitor = CreateUdevMonitor()) return monitor;
    return std::make_unique<TPortPollMonitor>();
}

QString UsbDevicePath(const QString& location, quint16 vendorId, quint16 productId) {
    return location + QLatin1Char('#') + UsbHardwareId(vendorId, productId);
}

// A null monitor also falls back to the poller, so monitor_ is never null after construction.
TUsbManager::TUsbManager(std::unique_ptr<TUsbMonitor> monitor)
    : monitor_(monitor ? std::move(monitor) : std::make_unique<TPortPollMonitor>()),
      alive_(std::make_shared<bool>(true)) {
    const int descriptor = monitor_->Descriptor();
    if (descriptor >= 0) {
        notifier_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { PollTick(); });
    } else {
        pollTimer_ = std::make_unique<QTimer>();
        pollTimer_->setInterval(kPollIntervalMs);
        QObject::connect(pollTimer_.get(), &QTimer::timeout, [this] { PollTick(); });
        pollTimer_->start();
    }
}

TUsbManager::~TUsbManager() = default;

void TUsbManager::PollTick() {
    std::vector<TUsbNotice> notices;
    // A monitor that throws ends the tick before any event is raised.
    try {
        notices = monitor_->Collect();
    } catch (const std::exception& e) {
        ReportError(QString::fromUtf8(e.what()));
        return;
    }
    // Only a weak reference is kept: the shared_ptr member dies with the manager, so expired()
    // tells the loop that a handler destroyed it.
    const std::weak_ptr<bool> alive = alive_;
    for (const TUsbNotice& notice : notices) {
        if (alive.expired()) return;
        // A copy: the handler may destroy the manager, and with it the member it runs from.
        const TDeviceEvent handler = notice.arrived ? OnArrive : OnRemove;
        if (!handler) continue;
        try {
            handler(this, notice.devicePath);
        } catch (const std::exception& e) {
            // ReportError reads members, so it runs only while the manager still exists.
            if (!alive.expired()) ReportError(QString::fromUtf8(e.what()));
        } catch (...) {
            if (!alive.expired()) ReportError(QStringLiteral("Unexpected error."));
        }
    }
}

void TUsbManager::ReportError(const QString& message) {
    if (OnError) {
        try {
            OnError(message);
            return;
        } catch (...) {
            // A failing error handler must not take the event loop down with it.
        }
    }
    qWarning("%s", qUtf8Printable(message));
}

}  // namespace kalmor

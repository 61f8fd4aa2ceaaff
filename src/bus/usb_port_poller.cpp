/*
 * Compares the USB part of the serial port list between polls. Collect reports paths that vanished
 * from known_ as removed and new paths as arrived, then keeps the current list for the next call.
 */
#include "bus/usb_port_poller.h"

#include <utility>

namespace kalmor {

TPortPollMonitor::TPortPollMonitor(TPortEnumerator enumerate)
    : enumerate_(std::move(enumerate)), known_(UsbDevicePaths()) {}

std::vector<TUsbNotice> TPortPollMonitor::Collect() {
    const QStringList now = UsbDevicePaths();
    std::vector<TUsbNotice> notices;
    for (const QString& path : known_) {
        if (!now.contains(path)) notices.push_back({false, path});
    }
    for (const QString& path : now) {
        if (!known_.contains(path)) notices.push_back({true, path});
    }
    known_ = now;
    return notices;
}

QStringList TPortPollMonitor::UsbDevicePaths() const {
    QStringList paths;
    for (const TPortDescription& port : enumerate_()) {
        // Ports lacking either id are skipped, so they never produce a notice.
        if (port.vendorId && port.productId)
            paths.append(UsbDevicePath(port.location, *port.vendorId, *port.productId));
    }
    return paths;
}

}  // namespace kalmor

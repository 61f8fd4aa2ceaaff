#pragma once

#include <QStringList>

#include "bus/interface_ports.h"
#include "bus/usb_manager.h"

namespace kalmor {

// Notices USB serial devices by comparing the serial port list with the one of the last poll:
// the fallback where the system gives no device notifications. Ports without USB ids are not
// USB devices and are left out.
class TPortPollMonitor : public TUsbMonitor {
public:
    // Takes the first list at once, so devices present from the start do not count as arrived.
    explicit TPortPollMonitor(TPortEnumerator enumerate = SystemSerialPorts);

    int Descriptor() const override { return -1; }
    std::vector<TUsbNotice> Collect() override;

private:
    QStringList UsbDevicePaths() const;

    TPortEnumerator enumerate_;
    QStringList known_;
};

}  // namespace kalmor

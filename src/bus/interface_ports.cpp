/*
 * Finds the serial ports that belong to the bus interface. SystemSerialPorts lists what Qt
 * reports, UsbHardwareId turns a port's USB ids into hardware-id text, and ListInterfacePorts
 * keeps the names whose text ContainsInterfaceId accepts.
 */
#include "bus/interface_ports.h"

#include <QSerialPortInfo>

namespace kalmor {

std::vector<TPortDescription> SystemSerialPorts() {
    std::vector<TPortDescription> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        TPortDescription port{info.portName(), info.systemLocation(), std::nullopt, std::nullopt};
        if (info.hasVendorIdentifier()) port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier()) port.productId = info.productIdentifier();
        ports.push_back(std::move(port));
    }
    return ports;
}

QString UsbHardwareId(quint16 vendorId, quint16 productId) {
    // UsbHardwareId(0x1A, 0x3) gives "Vid_001a&Pid_0003"; the lower-case digits still match
    // kInterfaceHardwareId because ContainsInterfaceId ignores case.
    return QStringLiteral("Vid_%1&Pid_%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

bool ContainsInterfaceId(const QString& deviceId) {
    return deviceId.contains(QLatin1String(kInterfaceHardwareId), Qt::CaseInsensitive);
}

QStringList ListInterfacePorts(const TPortEnumerator& enumerate) {
    QStringList names;
    for (const TPortDescription& port : enumerate()) {
        // A port lacking either USB id is no USB device, so it can never match and is skipped.
        if (!port.vendorId || !port.productId) continue;
        if (ContainsInterfaceId(UsbHardwareId(*port.vendorId, *port.productId)))
            names.append(port.name);
    }
    return names;
}

}  // namespace kalmor

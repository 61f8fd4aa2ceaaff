#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kalmor {

// The bus interface's USB hardware id, as it appears in device paths. Device ids are compared
// with it without regard to case.
inline constexpr char kInterfaceHardwareId[] = "Vid_2f4b&Pid_1a07";

// One serial port as the system lists it.
struct TPortDescription {
    QString name;                     // what TSerialBus::SetPort accepts
    QString location;                 // the device's path
    std::optional<quint16> vendorId;  // USB ids; none for a port that is no USB device
    std::optional<quint16> productId;
};

using TPortEnumerator = std::function<std::vector<TPortDescription>()>;

// The serial ports present now, in the system's order.
std::vector<TPortDescription> SystemSerialPorts();

// "Vid_xxxx&Pid_xxxx" for the given USB ids (four lower-case hex digits each).
QString UsbHardwareId(quint16 vendorId, quint16 productId);

// Whether a device id or path names the bus interface.
bool ContainsInterfaceId(const QString& deviceId);

// Whether this system's serial port names ignore letter case ("com3" is "COM3"); elsewhere they
// are case-sensitive paths such as /dev/ttyUSB0.
constexpr bool PortNamesIgnoreCase() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

// The names of the bus interfaces' serial ports, in enumeration order.
QStringList ListInterfacePorts(const TPortEnumerator& enumerate = SystemSerialPorts);

}  // namespace kalmor

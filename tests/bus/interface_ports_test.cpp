/*
 * Tests ListInterfacePorts, which keeps the enumerated serial ports whose USB vendor and product
 * ids both match the interface, and the text form of those ids used to spot the interface in
 * device paths. The expected ids are read from kInterfaceHardwareId, so the tests follow that
 * constant.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bus/interface_ports.h"

namespace kalmor {
namespace {

// The interface's ids, read back from the one constant so that the tests follow it.
quint16 InterfaceId(int part) {
    // Splits the constant at '&', takes field part, and reads everything after its first '_' as
    // hex; UsbHardwareId(0x0A0B, 0x00C1) gives "Vid_0a0b&Pid_00c1", so part 0 reads back 0x0A0B.
    const QString text = QString::fromLatin1(kInterfaceHardwareId);
    return quint16(text.section(QLatin1Char('&'), part, part)
                       .section(QLatin1Char('_'), 1)
                       .toUInt(nullptr, 16));
}

// An empty vendor or product stands for a port that reports no USB id.
TPortDescription Port(const char* name, std::optional<quint16> vendor,
                      std::optional<quint16> product) {
    return {QString::fromLatin1(name), QStringLiteral("/dev/") + QString::fromLatin1(name), vendor,
            product};
}

TEST(InterfacePortsTest, ListsTheInterfacePortsInEnumerationOrder) {
    const quint16 vid = InterfaceId(0);
    const quint16 pid = InterfaceId(1);
    struct Case {
        const char* name;
        std::vector<TPortDescription> ports;
        QStringList expected;
    };
    // A port is listed only when both ids match exactly: an id off by one on either side, or a
    // missing id, leaves the port out. Matches are returned in enumeration order, not sorted by
    // name.
    const Case cases[] = {
        {"no port", {}, {}},
        {"no interface", {Port("ttyS0", {}, {}), Port("ttyUSB0", 0x1234, pid)}, {}},
        {"two interfaces among others",
         {Port("ttyS0", {}, {}), Port("ttyUSB3", vid, pid), Port("ttyUSB1", vid, quint16(pid + 1)),
          Port("ttyUSB2", quint16(vid + 1), pid), Port("ttyACM0", vid, pid),
          Port("ttyUSB9", vid, {})},
         {"ttyUSB3", "ttyACM0"}},
    };
    for (const Case& c : cases) {
        // The port list is handed in as a function, so no real enumeration takes place.
        EXPECT_EQ(ListInterfacePorts([&] { return c.ports; }), c.expected) << c.name;
    }
}

TEST(InterfacePortsTest, HardwareIdTextIsComparedWithoutCase) {
    const QString id = UsbHardwareId(InterfaceId(0), InterfaceId(1));
    EXPECT_EQ(id.compare(QLatin1String(kInterfaceHardwareId), Qt::CaseInsensitive), 0);
    // The ids are written as four lower-case hex digits each.
    EXPECT_EQ(UsbHardwareId(0x0A0B, 0x00C1), QStringLiteral("Vid_0a0b&Pid_00c1"));
    // The id may appear anywhere in the path and in either case.
    EXPECT_TRUE(ContainsInterfaceId(QStringLiteral("\\\\?\\USB#") + id.toUpper() +
                                    QStringLiteral("#5&2#{GUID}")));
    EXPECT_TRUE(ContainsInterfaceId(QStringLiteral("/sys/devices/usb1/1-2#") + id.toLower()));
    // A wrong product id alone is enough for the path not to match.
    EXPECT_FALSE(ContainsInterfaceId(QStringLiteral("/sys/devices/usb1/1-2#") +
                                     UsbHardwareId(InterfaceId(0), 0)));
}

}  // namespace
}  // namespace kalmor

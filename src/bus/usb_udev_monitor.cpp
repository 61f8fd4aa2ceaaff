/*
 * Turns udev events of USB devices into TUsbNotice values. UdevNotice is the pure mapping and
 * works without udev. Where KALMOR_HAVE_UDEV is defined, TUdevMonitor owns a udev context and a
 * netlink monitor filtered to usb/usb_device, hands its descriptor to the manager, and on each
 * Collect drains the queued events through UdevNotice. Without udev, CreateUdevMonitor gives null
 * and the caller polls instead.
 */
#include "bus/usb_udev_monitor.h"

#include <QStringList>

#ifdef KALMOR_HAVE_UDEV
#include <libudev.h>
#include <unistd.h>
#endif

namespace kalmor {

namespace {

// Parses hex text; text that is not a number, or exceeds 16 bits such as "10000", gives none.
std::optional<quint16> HexId(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || value > 0xFFFF) return std::nullopt;
    return quint16(value);
}

}  // namespace

std::optional<TUsbNotice> UdevNotice(const QString& action, const QString& sysPath,
                                     const QString& vendorId, const QString& modelId,
                                     const QString& product) {
    const bool arrived = action == QLatin1String("add");
    if (!arrived && action != QLatin1String("remove")) return std::nullopt;
    std::optional<quint16> vendor = HexId(vendorId);
    std::optional<quint16> model = HexId(modelId);
    // When either property is missing or bad, both ids come from PRODUCT instead: "1a2b/3c4d/100"
    // gives vendor 0x1A2B and product 0x3C4D, and the third part is unused.
    if (!vendor || !model) {
        const QStringList parts = product.split(QLatin1Char('/'));
        if (parts.size() < 2) return std::nullopt;
        vendor = HexId(parts[0]);
        model = HexId(parts[1]);
    }
    if (!vendor || !model) return std::nullopt;
    return TUsbNotice{arrived, UsbDevicePath(sysPath, *vendor, *model)};
}

#ifdef KALMOR_HAVE_UDEV

namespace {

QString Property(udev_device* device, const char* name) {
    return QString::fromUtf8(udev_device_get_property_value(device, name));
}

// Holds one reference each to the context and the monitor and releases them in the destructor;
// copying is deleted so each is released only once.
class TUdevMonitor : public TUsbMonitor {
public:
    TUdevMonitor(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}
    ~TUdevMonitor() override {
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }
    TUdevMonitor(const TUdevMonitor&) = delete;
    TUdevMonitor& operator=(const TUdevMonitor&) = delete;

    int Descriptor() const override { return udev_monitor_get_fd(monitor_); }

    std::vector<TUsbNotice> Collect() override {
        // The monitor's socket does not block: read until it is empty.
        std::vector<TUsbNotice> notices;
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            std::optional<TUsbNotice> notice =
                UdevNotice(QString::fromUtf8(udev_device_get_action(device)),
                           QString::fromUtf8(udev_device_get_syspath(device)),
                           Property(device, "ID_VENDOR_ID"), Property(device, "ID_MODEL_ID"),
                           Property(device, "PRODUCT"));
            // The device is unreferenced right after its strings are copied, whether or not the
            // event becomes a notice.
            udev_device_unref(device);
            if (notice) notices.push_back(*notice);
        }
        return notices;
    }

private:
    udev* udev_;
    udev_monitor* monitor_;
};

}  // namespace

std::unique_ptr<TUsbMonitor> CreateUdevMonitor() {
    // Without the daemon a monitor can be made but never hears of a device.
    if (access("/run/udev/control", F_OK) != 0) return nullptr;
    udev* context = udev_new();
    if (context == nullptr) return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor == nullptr) {
        udev_unref(context);
        return nullptr;
    }
    // The monitor is wrapped before the filter is set, so the early return below releases both
    // references through the destructor.
    auto result = std::make_unique<TUdevMonitor>(context, monitor);
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
        udev_monitor_enable_receiving(monitor) < 0)
        return nullptr;
    return result;
}

#else

std::unique_ptr<TUsbMonitor> CreateUdevMonitor() {
    return nullptr;
}

#endif

}  // namespace kalmor

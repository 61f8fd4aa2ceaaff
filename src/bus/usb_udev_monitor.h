#pragma once

#include <memory>
#include <optional>

#include <QString>

#include "bus/usb_manager.h"

namespace kalmor {

// The udev monitor of USB devices, or none where udev is missing or no udev daemon runs (as in
// most containers): the caller then polls instead.
std::unique_ptr<TUsbMonitor> CreateUdevMonitor();

// The notice for one udev event of a USB device: its action ("add", "remove"), its sys path and
// its ids, either as ID_VENDOR_ID / ID_MODEL_ID or, when those are missing, as the kernel's
// PRODUCT text ("vid/pid/bcd" in hex). None for other actions or without ids.
std::optional<TUsbNotice> UdevNotice(const QString& action, const QString& sysPath,
                                     const QString& vendorId, const QString& modelId,
                                     const QString& product);

}  // namespace kalmor

#pragma once

#include <cstdint>

#include <QString>

class QWidget;

namespace kalmor {

class TChannel;
class TProject;

// What the channel last reported, as the tree and the configuration windows show it: a push
// button's press, a sensor's temperature, a relay's, blind's or dimmer's state; empty for a
// controller.
QString ChannelStateText(const TChannel& channel);

// Forgets which modules answered before and asks the addresses first..last again in the scan
// window, so afterwards the detected marks show exactly the modules that answered this time.
// The window's result.
int StartScan(QWidget* owner, TProject& project, std::uint8_t first, std::uint8_t last);

// Brings every module's image up to date with its settings and writes those that now differ
// from what was last read or written, changed bytes only. The transfer window is shown even
// when nothing differs. Its result.
int WriteAllModules(QWidget* owner, TProject& project);

}  // namespace kalmor

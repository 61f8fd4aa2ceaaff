#pragma once

#include <vector>

#include "ui/frame/workbench.h"

namespace kalmor {

// Every feature of the desktop program, in the order the main window registers them. A new
// feature adds its registration here and touches nothing else of the frame.
const std::vector<TFeatureRegistration>& Features();

}  // namespace kalmor

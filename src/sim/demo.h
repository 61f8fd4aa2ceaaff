#pragma once

#include <memory>
#include <vector>

#include "sim/virtual_module.h"

namespace kalmor {

// The built-in demo installation: one module of every model the simulator plays, at distinct
// addresses, with names and a few actions between them in their memory images.
std::vector<std::unique_ptr<TVirtualModule>> DemoModules();

}  // namespace kalmor

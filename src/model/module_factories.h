#pragma once

#include <array>

#include "model/module_type.h"

namespace kalmor {

// The module class of every type as the program ships it; an empty entry is a type without a
// class. Each family adds its classes to the table in module_factories.cpp.
std::array<TModuleFactory, kModuleTypeCount> BuiltInModuleFactories();

// The factory in use now (the built-in one unless SetModuleFactory replaced it).
TModuleFactory ModuleFactoryOf(TModuleType type);

}  // namespace kalmor

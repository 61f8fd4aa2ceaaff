#include "model/module_factories.h"

// Family headers go here as the families arrive.

namespace kalmor {

std::array<TModuleFactory, kModuleTypeCount> BuiltInModuleFactories() {
    std::array<TModuleFactory, kModuleTypeCount> table{};
    // One line per class, for example: table[Ordinal(TModuleType::KXBTN8)] = MakeModule<TKXBTN8>;
    // KXRES3, KXDIMA, KXTYP12, KXTYP18 and KXVOID have no class and stay empty.
    return table;
}

}  // namespace kalmor

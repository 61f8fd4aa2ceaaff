#include "model/module_factories.h"

#include "model/families/buttons.h"
#include "model/families/buttons_v2.h"
#include "model/families/relays.h"
#include "model/families/relays_v2.h"
#include "model/families/temp_controller.h"
#include "model/families/temp_sensor.h"

namespace kalmor {

std::array<TModuleFactory, kModuleTypeCount> BuiltInModuleFactories() {
    std::array<TModuleFactory, kModuleTypeCount> table{};
    // KXRES3, KXDIMA, KXTYP12, KXTYP18 and KXVOID have no class and stay empty.
    table[Ordinal(TModuleType::KXBTN8)] = MakeModule<TKXBTN8>;
    table[Ordinal(TModuleType::KXCON6)] = MakeModule<TKXCON6>;
    table[Ordinal(TModuleType::KXREL1)] = MakeModule<TKXREL1>;
    table[Ordinal(TModuleType::KXREL4)] = MakeModule<TKXREL4>;
    table[Ordinal(TModuleType::KXVRL4)] = MakeModule<TKXVRL4>;
    table[Ordinal(TModuleType::KXPRL4)] = MakeModule<TKXPRL4>;
    table[Ordinal(TModuleType::KXBPI8)] = MakeModule<TKXBPI8>;
    table[Ordinal(TModuleType::KXBPA6)] = MakeModule<TKXBPA6>;
    table[Ordinal(TModuleType::KXBPA2)] = MakeModule<TKXBPA2>;
    table[Ordinal(TModuleType::KXBPC6)] = MakeModule<TKXBPC6>;
    table[Ordinal(TModuleType::KXTMP1)] = MakeModule<TKXTMP1>;
    table[Ordinal(TModuleType::KXCLM1)] = MakeModule<TKXCLM1>;
    return table;
}

}  // namespace kalmor

/*
 * Fills the table of built-in module factories, one slot per module type indexed by the type's
 * ordinal, each filled slot holding MakeModule for that type's family class. The table is returned
 * by value, so each call builds a fresh copy, and slots left unassigned stay empty to mark types
 * that have no class.
 */
#include "model/module_factories.h"

#include "model/families/blinds_ir.h"
#include "model/families/buttons.h"
#include "model/families/buttons_v2.h"
#include "model/families/dimmers.h"
#include "model/families/relays.h"
#include "model/families/relays_v2.h"
#include "model/families/temp_controller.h"
#include "model/families/temp_sensor.h"
#include "model/families/timer_panel.h"

namespace kalmor {

std::array<TModuleFactory, kModuleTypeCount> BuiltInModuleFactories() {
    // The braces value-initialize every slot, so a type without an assignment below gets an empty
    // factory rather than an indeterminate one.
    std::array<TModuleFactory, kModuleTypeCount> table{};
    // KXRES3, KXDIMA, KXTYP12, KXTYP18 and KXVOID have no class and stay empty.
    table[Ordinal(TModuleType::KXBTN8)] = MakeModule<TKXBTN8>;
    // Each slot is addressed by Ordinal(type), so a type's factory sits at its own position
    // whatever order these lines take.
    table[Ordinal(TModuleType::KXCON6)] = MakeModule<TKXCON6>;
    table[Ordinal(TModuleType::KXREL1)] = MakeModule<TKXREL1>;
    table[Ordinal(TModuleType::KXREL4)] = MakeModule<TKXREL4>;
    table[Ordinal(TModuleType::KXVRL4)] = MakeModule<TKXVRL4>;
    table[Ordinal(TModuleType::KXPRL4)] = MakeModule<TKXPRL4>;
    table[Ordinal(TModuleType::KXBPI8)] = MakeModule<TKXBPI8>;
    table[Ordinal(TModuleType::KXBPA6)] = MakeModule<TKXBPA6>;
    table[Ordinal(TModuleType::KXBPA2)] = MakeModule<TKXBPA2>;
    table[Ordinal(TModuleType::KXBPC6)] = MakeModule<TKXBPC6>;
    table[Ordinal(TModuleType::KXDIM1)] = MakeModule<TKXDIM1>;
    table[Ordinal(TModuleType::KXUNV1)] = MakeModule<TKXUNV1>;
    table[Ordinal(TModuleType::KXLDM1)] = MakeModule<TKXLDM1>;
    table[Ordinal(TModuleType::KXAOU4)] = MakeModule<TKXAOU4>;
    table[Ordinal(TModuleType::KXSHT1)] = MakeModule<TKXSHT1>;
    table[Ordinal(TModuleType::KXSHT2)] = MakeModule<TKXSHT2>;
    table[Ordinal(TModuleType::KXRCV8)] = MakeModule<TKXRCV8>;
    table[Ordinal(TModuleType::KXTPN4)] = MakeModule<TKXTPN4>;
    table[Ordinal(TModuleType::KXTMP1)] = MakeModule<TKXTMP1>;
    table[Ordinal(TModuleType::KXCLM1)] = MakeModule<TKXCLM1>;
    // Returned by value; callers that keep it hold their own copy of the table.
    return table;
}

}  // namespace kalmor

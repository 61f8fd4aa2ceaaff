#pragma once

#include <QString>

namespace kalmor {

class TModule;
class TModules;

// The broadcast address: no module may have it.
constexpr int kForbiddenAddress = 0xFF;

// The tree's warning for one module comes from these rules, the project-wide warnings that refuse
// a transfer (modules.h) from the same forbidden address.
// What is wrong with a module's address. When several hold, the later kind is the one told.
enum class TAddressWarning { awNone, awDuplicate, awReserved, awForbidden };

// Whether modules of the type (by ordinal) keep the address for their manual learning mode.
bool AddressReserved(int typeOrdinal, int address);

TAddressWarning AddressWarningOf(const TModule& module, const TModules& modules);

// The hint the tree shows with a warning; empty for none.
QString AddressHint(TAddressWarning warning);

}  // namespace kalmor

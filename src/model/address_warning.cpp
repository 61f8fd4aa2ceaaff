/*
 * Judges a module's address for the tree. AddressWarningOf checks the broadcast address first,
 * then the reserved blocks of the module's type, then duplicates among the project's modules, and
 * returns the first that holds. AddressHint turns the result into the text shown.
 */
#include "model/address_warning.h"

#include <algorithm>
#include <array>

#include "model/module.h"
#include "model/module_type.h"
#include "model/modules.h"

namespace kalmor {
namespace {

// Addresses kept for manual learning mode, by type: every address whose high digit and low digit
// fall in the block's ranges (81 to 84, 91 to 94, ... F1 to F4 is high 8..F, low 1..4).
struct TReservedBlock {
    // Type ordinals the block applies to; only the first typeCount entries are compared.
    std::array<int, 5> types;
    int typeCount;
    int highFirst, highLast;
    int lowFirst, lowLast;
};

// For example, the second block covers types 1, 6, 11, 14 and 19 at high digits 8 to F with low
// digit 1: 0x81, 0x91 and so on up to 0xF1.
constexpr TReservedBlock kReserved[] = {
    {{0, 4}, 2, 0xF, 0xF, 0x0, 0x3}, {{1, 6, 11, 14, 19}, 5, 0x8, 0xF, 0x1, 0x1},
    {{2}, 1, 0xB, 0xF, 0x1, 0x1},    {{7}, 1, 0x8, 0xF, 0x1, 0x4},
    {{8}, 1, 0xB, 0xF, 0x1, 0x2},
};

}  // namespace

bool AddressReserved(int typeOrdinal, int address) {
    // For example, 0xB2 splits into high 0xB and low 2, which falls inside the block for type 8.
    const int high = address >> 4, low = address & 0xF;
    return std::any_of(std::begin(kReserved), std::end(kReserved), [&](const TReservedBlock& b) {
        const auto types = b.types.begin();
        return std::find(types, types + b.typeCount, typeOrdinal) != types + b.typeCount &&
               high >= b.highFirst && high <= b.highLast && low >= b.lowFirst && low <= b.lowLast;
    });
}

TAddressWarning AddressWarningOf(const TModule& module, const TModules& modules) {
    const int address = module.Address();
    if (address == kForbiddenAddress) return TAddressWarning::awForbidden;
    if (AddressReserved(Ordinal(module.TypeId()), address)) return TAddressWarning::awReserved;
    if (modules.HasDuplicateAddress(module.Address())) return TAddressWarning::awDuplicate;
    return TAddressWarning::awNone;
}

QString AddressHint(TAddressWarning warning) {
    switch (warning) {
        case TAddressWarning::awDuplicate:
            return QStringLiteral("Duplicate address");
        case TAddressWarning::awReserved:
            return QStringLiteral("Address reserved for manual learning mode");
        case TAddressWarning::awForbidden:
            return QStringLiteral("Address <FF> is not allowed");
        case TAddressWarning::awNone:
            break;
    }
    return {};
}

}  // namespace kalmor

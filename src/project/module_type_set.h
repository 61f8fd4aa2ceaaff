/*
 * Holds a set of module types as one bit per type, indexed by the type's ordinal, so equality
 * means the same types are present; a type listed twice at construction is included once.
 */
#pragma once

#include <bitset>
#include <initializer_list>

#include "model/module_type.h"

namespace kalmor {

// A set of module types.
class TModuleTypeSet {
public:
    TModuleTypeSet() = default;
    TModuleTypeSet(std::initializer_list<TModuleType> types) {
        for (TModuleType type : types) Include(type);
    }

    bool Has(TModuleType type) const { return bits_.test(Bit(type)); }
    void Include(TModuleType type) { bits_.set(Bit(type)); }
    void Exclude(TModuleType type) { bits_.reset(Bit(type)); }
    int Count() const { return static_cast<int>(bits_.count()); }
    bool operator==(const TModuleTypeSet&) const = default;

private:
    // std::bitset's test, set and reset throw std::out_of_range for an ordinal not below
    // kModuleTypeCount.
    static size_t Bit(TModuleType type) { return static_cast<size_t>(Ordinal(type)); }
    std::bitset<kModuleTypeCount> bits_;
};

}  // namespace kalmor

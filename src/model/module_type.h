#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "model/action_lists.h"

namespace kalmor {

class TModule;

// Every known module model. Modules announce themselves by ordinal + 1 (ModuleTypeCode), so the
// order is fixed by the hardware and must not change.
enum class TModuleType : int {
    KXBTN8,
    KXREL1,
    KXSHT1,
    KXRES3,
    KXCON6,
    KXDIMA,
    KXDIM1,
    KXREL4,
    KXSHT2,
    KXRCV8,
    KXTPN4,
    KXTMP1,
    KXTYP12,
    KXCLM1,
    KXLDM1,
    KXVRL4,
    KXPRL4,
    KXAOU4,
    KXTYP18,
    KXUNV1,
    KXVOID,
    KXBPI8,
    KXBPA6,
    KXBPA2,
    KXBPC6
};

inline constexpr int kModuleTypeCount = 25;

inline constexpr int Ordinal(TModuleType type) {
    return static_cast<int>(type);
}

// The type for an ordinal 0..24; nothing otherwise.
std::optional<TModuleType> ModuleTypeFromOrdinal(int ordinal);

// The byte a module announces its model with (ordinal + 1).
inline constexpr std::uint8_t ModuleTypeCode(TModuleType type) {
    return static_cast<std::uint8_t>(Ordinal(type) + 1);
}

// The type a wire code names; nothing for 0 and for codes beyond the registry.
std::optional<TModuleType> ModuleTypeFromCode(int code);

// The model name the program shows ("KX-UNDEF" for the four placeholders).
QString ModuleTypeName(TModuleType type);

// The enumeration value's own name ("KXRES3"), which the project file stores and
// ModuleTypeFromName matches.
QString ModuleTypeValueName(TModuleType type);

// The description, exactly as the program shows it (may be empty, may end in a blank).
QString ModuleTypeDescription(TModuleType type);

// Lookup by value name, ASCII letters compared without case; -1 for an unknown name.
int ModuleTypeFromName(const QString& text);

// The build assumed until the module reports its own.
int DefaultBuild(TModuleType type);

// The size of the memory image of the type's class at a build; 0 for a type without a class.
int ModuleMemorySize(TModuleType type, int build);

// Whether the type's class identifies modules by type and serial and can readdress them.
bool ModuleTypeDynamic(TModuleType type);

// The action list of the type's output channels at a build.
TActionList ModuleActionList(TModuleType type, int build);

// ModuleActionList as its comma-separated text; empty for types whose outputs take no actions.
QString ActionListText(TModuleType type, int build);

// Module creation. A factory only constructs; CreateModuleOfType then runs the module's Init(),
// which is the one way a module comes into being.
using TModuleFactory = std::function<std::unique_ptr<TModule>()>;

// A new, ownerless module of the type's class with its factory defaults; null for a type
// without a class.
std::unique_ptr<TModule> CreateModuleOfType(TModuleType type);

// Whether CreateModuleOfType makes a module for the type now.
bool HasModuleClass(TModuleType type);

// Replaces the factory of a type (an empty one removes the class) and returns the previous one.
// The built-in table lives in module_factories.cpp; tests swap in their own module classes.
TModuleFactory SetModuleFactory(TModuleType type, TModuleFactory factory);

// Constructs a module class with its default constructor, for the factory table.
template <typename T>
std::unique_ptr<TModule> MakeModule() {
    return std::make_unique<T>();
}

}  // namespace kalmor

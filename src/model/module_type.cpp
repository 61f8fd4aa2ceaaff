/*
 * Answers every per-model question from one constant table of rows, indexed by the type's ordinal,
 * so the rows must keep the enumeration's order. Size and action-list lookups compare a build
 * against a row's threshold and pick the later value once the build reaches it. Model factories
 * live in a separate table that starts from the built-in set on first use and can then be swapped
 * per type. Name lookup scans the value names, comparing ASCII letters without case.
 */
#include "model/module_type.h"

#include <array>

#include "model/module_factories.h"

namespace kalmor {
namespace {

// As a threshold it leaves the row's first value in force for every build below the largest int,
// i.e. for any build a module realistically reports.
constexpr int kNoBuild = 0x7FFFFFFF;  // "from this build on" never reached

// Each threshold pair works the same way: a build below the threshold gets the first value, a
// build at or above it gets the second.
struct TypeInfo {
    const char* value;        // enumeration value name
    const char* name;         // model name shown
    const char* description;  // exact, trailing blanks included
    int memory;               // image size below memoryBuild
    int memoryBuild;          // first build with memoryFrom
    int memoryFrom;
    bool dynamic;
    TActionList actions;  // action list below actionsBuild
    int actionsBuild;     // first build with actionsFrom
    TActionList actionsFrom;
};

using L = TActionList;

// One row per TModuleType in ordinal order; types without a class have memory 0.
constexpr std::array<TypeInfo, kModuleTypeCount> kTypes{{
    {"KXBTN8", "KXBTN8", "8 channel push button module", 128, kNoBuild, 0, false, L::alNone,
     kNoBuild, L::alNone},
    {"KXREL1", "KXREL1", "Relay module", 128, kNoBuild, 0, false, L::alRelay, kNoBuild, L::alNone},
    {"KXSHT1", "KXSHT1", "Blind control module", 128, kNoBuild, 0, false, L::alBlind, kNoBuild,
     L::alNone},
    {"KXRES3", "KX-UNDEF", "", 0, kNoBuild, 0, false, L::alNone, kNoBuild, L::alNone},
    {"KXCON6", "KXCON6", "6 channel input module", 96, kNoBuild, 0, false, L::alNone, kNoBuild,
     L::alNone},
    {"KXDIMA", "KX-UNDEF", "", 0, kNoBuild, 0, false, L::alNone, kNoBuild, L::alNone},
    {"KXDIM1", "KXDIM1", "Dimmer module ", 256, kNoBuild, 0, false, L::alDimmer, kNoBuild,
     L::alNone},
    {"KXREL4", "KXREL4", "4 channel relay module", 1024, kNoBuild, 0, false, L::alRelay, 0x1025,
     L::alExtendedRelay},
    {"KXSHT2", "KXSHT2", "2 channel blind control module", 256, 0x815, 512, false, L::alBlind,
     kNoBuild, L::alNone},
    {"KXRCV8", "KXRCV8", "", 128, kNoBuild, 0, true, L::alNone, kNoBuild, L::alNone},
    {"KXTPN4", "KXTPN4", "Push button and timer panel", 256, kNoBuild, 0, false, L::alNone,
     kNoBuild, L::alNone},
    {"KXTMP1", "KXTMP1", "Temperature sensor ", 256, kNoBuild, 0, false, L::alThermostat, kNoBuild,
     L::alNone},
    {"KXTYP12", "KXTYP12", "", 0, kNoBuild, 0, false, L::alNone, kNoBuild, L::alNone},
    {"KXCLM1", "KXCLM1", "Temperature controller", 5376, kNoBuild, 0, false, L::alNone, kNoBuild,
     L::alNone},
    {"KXLDM1", "KXLDM1", "Professional LED dimmer module", 256, kNoBuild, 0, false, L::alLedDimmer,
     kNoBuild, L::alNone},
    {"KXVRL4", "KXVRL4", "Programmable 4 channel voltage-out relay module", 1280, kNoBuild, 0, true,
     L::alExtendedRelay, kNoBuild, L::alNone},
    {"KXPRL4", "KXPRL4", "Programmable 4 channel relay module", 1280, kNoBuild, 0, true,
     L::alExtendedRelay, kNoBuild, L::alNone},
    {"KXAOU4", "KXAOU4", "4 Channel 0(1) to 10V output controller", 1024, kNoBuild, 0, true,
     L::alExtendedDimmer, kNoBuild, L::alNone},
    {"KXTYP18", "KX-UNDEF", "", 0, kNoBuild, 0, false, L::alNone, kNoBuild, L::alNone},
    {"KXUNV1", "KXUNV1", "Dimmer for electronic/resistive load", 256, kNoBuild, 0, false,
     L::alDimmer, kNoBuild, L::alNone},
    {"KXVOID", "KX-UNDEF", "", 0, kNoBuild, 0, false, L::alNone, kNoBuild, L::alNone},
    {"KXBPI8", "KXBPI8", "", 256, kNoBuild, 0, true, L::alNone, kNoBuild, L::alNone},
    {"KXBPA6", "KXBPA6", "", 256, kNoBuild, 0, true, L::alNone, kNoBuild, L::alNone},
    {"KXBPA2", "KXBPA2", "", 256, kNoBuild, 0, true, L::alNone, kNoBuild, L::alNone},
    {"KXBPC6", "KXBPC6", "", 256, kNoBuild, 0, true, L::alNone, kNoBuild, L::alNone},
}};

// All zero: until a module reports its build, each family assumes its oldest layout.
constexpr std::array<int, kModuleTypeCount> kDefaultBuilds{};

// No bounds check; the ordinal indexes the row directly, so a row out of enumeration order
// silently answers for the wrong model.
const TypeInfo& Info(TModuleType type) {
    return kTypes[static_cast<size_t>(Ordinal(type))];
}

// Built once, on the first call, from the built-in table; later SetModuleFactory edits stay for
// the rest of the program.
std::array<TModuleFactory, kModuleTypeCount>& Factories() {
    static std::array<TModuleFactory, kModuleTypeCount> factories = BuiltInModuleFactories();
    return factories;
}

// Only 'A'..'Z' change (u'Q' becomes u'q'); digits, '-' and every other character pass through as
// they are.
char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Folds only ASCII letters: a non-ASCII character never matches a letter of a value name.
bool EqualsIgnoringAsciiCase(const QString& a, const char* b) {
    // A length mismatch fails first ("KXREL" against "KXREL1"); each narrow byte of the value name
    // is widened to char16_t for the comparison.
    const qsizetype length = static_cast<qsizetype>(qstrlen(b));
    if (a.size() != length) return false;
    for (qsizetype i = 0; i < length; ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(static_cast<char16_t>(b[i]))) return false;
    }
    return true;
}

}  // namespace

std::optional<TModuleType> ModuleTypeFromOrdinal(int ordinal) {
    if (ordinal < 0 || ordinal >= kModuleTypeCount) return std::nullopt;
    return static_cast<TModuleType>(ordinal);
}

// Wire codes are ordinal + 1: code 1 gives KXBTN8, code 0 gives ordinal -1 and code 26 gives
// ordinal 25, both of which yield nothing.
std::optional<TModuleType> ModuleTypeFromCode(int code) {
    return ModuleTypeFromOrdinal(code - 1);
}

QString ModuleTypeName(TModuleType type) {
    return QString::fromLatin1(Info(type).name);
}

QString ModuleTypeValueName(TModuleType type) {
    return QString::fromLatin1(Info(type).value);
}

QString ModuleTypeDescription(TModuleType type) {
    return QString::fromLatin1(Info(type).description);
}

// Returns the ordinal, not a type: "kxrel4" matches the value name KXREL4 and gives 7.
int ModuleTypeFromName(const QString& text) {
    for (int i = 0; i < kModuleTypeCount; ++i) {
        if (EqualsIgnoringAsciiCase(text, kTypes[static_cast<size_t>(i)].value)) return i;
    }
    return -1;
}

int DefaultBuild(TModuleType type) {
    return kDefaultBuilds[static_cast<size_t>(Ordinal(type))];
}

// KXSHT2 at build 0 gives 256 because 0 < 0x815; at build 0x815 or later it gives 512.
int ModuleMemorySize(TModuleType type, int build) {
    const TypeInfo& info = Info(type);
    return build >= info.memoryBuild ? info.memoryFrom : info.memory;
}

bool ModuleTypeDynamic(TModuleType type) {
    return Info(type).dynamic;
}

// KXREL4 gives alRelay below build 0x1025 and alExtendedRelay from it; every other row keeps its
// first list.
TActionList ModuleActionList(TModuleType type, int build) {
    const TypeInfo& info = Info(type);
    return build >= info.actionsBuild ? info.actionsFrom : info.actions;
}

QString ActionListText(TModuleType type, int build) {
    return ActionListTextOf(ModuleActionList(type, build));
}

// An empty std::function converts to false, so a type whose factory was cleared reports no class.
bool HasModuleClass(TModuleType type) {
    return static_cast<bool>(Factories()[static_cast<size_t>(Ordinal(type))]);
}

// The old factory is moved out before the new one goes in, so the caller can put it back later by
// passing it to this function again.
TModuleFactory SetModuleFactory(TModuleType type, TModuleFactory factory) {
    TModuleFactory& slot = Factories()[static_cast<size_t>(Ordinal(type))];
    TModuleFactory previous = std::move(slot);
    slot = std::move(factory);
    return previous;
}

// Returns a copy of the slot; a later SetModuleFactory does not change the copy.
TModuleFactory ModuleFactoryOf(TModuleType type) {
    return Factories()[static_cast<size_t>(Ordinal(type))];
}

}  // namespace kalmor

/*
 * Checks the module type registry against fixed expectations: lookup by value name, model names
 * and descriptions, type codes, memory size and action list as they depend on the build, which
 * types are dynamic, and how many names each action list holds. Types are reached through
 * ModuleTypeFromOrdinal, and rules meant for every type are checked in a loop over all ordinals
 * below kModuleTypeCount.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "model/action_lists.h"
#include "model/module_type.h"

namespace kalmor {
namespace {

// Lookup folds ASCII case only and needs the whole value name, with no trimming and no prefix
// match, and the placeholder model name finds nothing. KXREL4 has ordinal 7 and KXBPC6 ordinal 24;
// the code test below relies on these.
TEST(ModuleTypeTest, FromNameMatchesValueNamesIgnoringAsciiCase) {
    struct Case {
        QString text;
        int ordinal;
    };
    const Case cases[] = {
        {"kxrel4", 7},
        {"KXREL4", 7},
        {"KxBpC6", 24},
        {"kxres3", 3},     // placeholder types are found by their value name
        {"KX-UNDEF", -1},  // never by the placeholder model name
        {"", -1},
        {"KXREL", -1},
        {"KXREL4 ", -1},
        {QString::fromUtf8("\u212AXREL4"), -1},  // Kelvin sign folds to k outside ASCII only
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModuleTypeFromName(c.text), c.ordinal) << c.text.toStdString();
}

// Four placeholder types share the model name KX-UNDEF, and every other type's model name equals
// its value name. Every value name finds its own ordinal. Descriptions are kept exactly as stored,
// trailing space included, and ten of them are empty.
TEST(ModuleTypeTest, NamesAndDescriptionsKeepTheirExactForm) {
    int undefined = 0;
    int emptyDescriptions = 0;
    for (int i = 0; i < kModuleTypeCount; ++i) {
        const TModuleType type = *ModuleTypeFromOrdinal(i);
        if (ModuleTypeName(type) == "KX-UNDEF")
            ++undefined;
        else
            EXPECT_EQ(ModuleTypeName(type), ModuleTypeValueName(type));
        if (ModuleTypeDescription(type).isEmpty()) ++emptyDescriptions;
        EXPECT_EQ(ModuleTypeFromName(ModuleTypeValueName(type)), i);
    }
    EXPECT_EQ(undefined, 4);
    EXPECT_EQ(emptyDescriptions, 10);
    EXPECT_EQ(ModuleTypeName(TModuleType::KXRES3), "KX-UNDEF");
    EXPECT_EQ(ModuleTypeName(TModuleType::KXTYP12), "KXTYP12");
    EXPECT_EQ(ModuleTypeDescription(TModuleType::KXDIM1), "Dimmer module ");
    EXPECT_EQ(ModuleTypeDescription(TModuleType::KXTMP1), "Temperature sensor ");
    EXPECT_EQ(ModuleTypeDescription(TModuleType::KXAOU4),
              "4 Channel 0(1) to 10V output controller");
}

// KXBTN8 at ordinal 0 has code 1, KXREL4 at 7 has code 8, and KXBPC6 at 24 has code 25 (0x19).
// Code 0, codes past the last type and negative ordinals give no type.
TEST(ModuleTypeTest, CodesAreOrdinalPlusOne) {
    EXPECT_EQ(ModuleTypeCode(TModuleType::KXBPC6), 0x19);
    EXPECT_EQ(ModuleTypeCode(TModuleType::KXBTN8), 1);
    EXPECT_EQ(ModuleTypeFromCode(8), TModuleType::KXREL4);
    EXPECT_EQ(ModuleTypeFromCode(25), TModuleType::KXBPC6);
    EXPECT_FALSE(ModuleTypeFromCode(0).has_value());
    EXPECT_FALSE(ModuleTypeFromCode(26).has_value());
    EXPECT_FALSE(ModuleTypeFromCode(0xFF).has_value());
    EXPECT_FALSE(ModuleTypeFromOrdinal(-1).has_value());
}

// The build selects both the size and the action list. KXSHT2 has 256 bytes up to build 0x814 and
// 512 from 0x815 on. KXREL4 moves from the relay list to the extended relay list between 0x1024
// and 0x1025. KXVOID has no image and no list.
TEST(ModuleTypeTest, MemorySizeAndActionListFollowTheBuild) {
    struct Case {
        TModuleType type;
        int build;
        int memory;
        TActionList actions;
    };
    const Case cases[] = {
        {TModuleType::KXSHT2, 0, 256, TActionList::alBlind},
        {TModuleType::KXSHT2, 0x814, 256, TActionList::alBlind},
        {TModuleType::KXSHT2, 0x815, 512, TActionList::alBlind},
        {TModuleType::KXREL4, 0x1024, 1024, TActionList::alRelay},
        {TModuleType::KXREL4, 0x1025, 1024, TActionList::alExtendedRelay},
        {TModuleType::KXCON6, 0, 96, TActionList::alNone},
        {TModuleType::KXCLM1, 0, 5376, TActionList::alNone},
        {TModuleType::KXPRL4, 0, 1280, TActionList::alExtendedRelay},
        {TModuleType::KXAOU4, 0, 1024, TActionList::alExtendedDimmer},
        {TModuleType::KXLDM1, 0, 256, TActionList::alLedDimmer},
        {TModuleType::KXTMP1, 0, 256, TActionList::alThermostat},
        {TModuleType::KXVOID, 0, 0, TActionList::alNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ModuleTypeValueName(c.type).toStdString() + " build " +
                     std::to_string(c.build));
        EXPECT_EQ(ModuleMemorySize(c.type, c.build), c.memory);
        EXPECT_EQ(ModuleActionList(c.type, c.build), c.actions);
    }
    // ActionListText returns the text of the list that the type and build select; a type without a
    // list, such as KXBTN8, gives an empty string.
    EXPECT_EQ(ActionListText(TModuleType::KXREL4, 0x1024), RelayActions);
    EXPECT_EQ(ActionListText(TModuleType::KXREL4, 0x1025), ExtendedRelayActions);
    EXPECT_TRUE(ActionListText(TModuleType::KXBTN8, 0x1025).isEmpty());
}

// Exactly the eight listed types are dynamic, and every type defaults to build 0.
TEST(ModuleTypeTest, DynamicTypesAndDefaultBuilds) {
    const TModuleType dynamic[] = {TModuleType::KXRCV8, TModuleType::KXVRL4, TModuleType::KXPRL4,
                                   TModuleType::KXAOU4, TModuleType::KXBPI8, TModuleType::KXBPA6,
                                   TModuleType::KXBPA2, TModuleType::KXBPC6};
    int count = 0;
    for (int i = 0; i < kModuleTypeCount; ++i) {
        const TModuleType type = *ModuleTypeFromOrdinal(i);
        count += ModuleTypeDynamic(type) ? 1 : 0;
        EXPECT_EQ(DefaultBuild(type), 0);
    }
    EXPECT_EQ(count, 8);
    for (TModuleType type : dynamic) EXPECT_TRUE(ModuleTypeDynamic(type));
}

// Names are split at commas and must carry no surrounding spaces; the indexed lookups below fix
// the order of names within the lists.
TEST(ActionListsTest, ListsHaveTheirNumberOfNames) {
    struct Case {
        TActionList list;
        int names;
    };
    const Case cases[] = {
        {TActionList::alRelay, 8},       {TActionList::alExtendedRelay, 40},
        {TActionList::alBlind, 5},       {TActionList::alDimmer, 8},
        {TActionList::alLedDimmer, 8},   {TActionList::alExtendedDimmer, 49},
        {TActionList::alThermostat, 10},
    };
    for (const auto& c : cases) {
        const QStringList names = ActionListTextOf(c.list).split(',');
        EXPECT_EQ(names.size(), c.names) << static_cast<int>(c.list);
        for (const QString& name : names) EXPECT_EQ(name, name.trimmed());
    }
    const QStringList dimmer = QString(ExtendedDimmerActions).split(',');
    EXPECT_EQ(dimmer[43], "Cancel Forced on");
    EXPECT_EQ(dimmer[20], "Non restartable timer");
    EXPECT_EQ(QString(ExtendedRelayActions).split(',')[15], "Non-retriggerable timer");
    EXPECT_TRUE(ActionListTextOf(TActionList::alNone).isEmpty());
}

}  // namespace
}  // namespace kalmor

#include <gtest/gtest.h>

#include <set>

#include "sim/demo.h"

namespace kalmor {
namespace {

using T = TModuleType;

TEST(DemoTest, HoldsOneModuleOfEveryModelWithAClass) {
    const auto modules = DemoModules();
    std::set<T> types;
    std::set<int> addresses;
    for (const auto& module : modules) {
        EXPECT_TRUE(types.insert(module->Type()).second)
            << ModuleTypeName(module->Type()).toStdString();
        EXPECT_TRUE(addresses.insert(module->Address()).second) << int(module->Address());
        EXPECT_EQ(module->Memory().Size(), ModuleMemorySize(module->Type(), module->Build()));
        if (ModuleTypeDynamic(module->Type())) {
            EXPECT_NE(module->Serial(), 0);
        }
    }
    // Every model the tool has a module class for, now or once its family has landed...
    for (int ordinal = 0; ordinal < kModuleTypeCount; ++ordinal) {
        const T type = static_cast<T>(ordinal);
        if (HasModuleClass(type)) {
            EXPECT_TRUE(types.count(type)) << ModuleTypeName(type).toStdString();
        }
    }
    // ...and every model of the registry's class column.
    const std::set<T> withClass{T::KXBTN8, T::KXREL1, T::KXSHT1, T::KXCON6, T::KXDIM1,
                                T::KXREL4, T::KXSHT2, T::KXRCV8, T::KXTPN4, T::KXTMP1,
                                T::KXCLM1, T::KXLDM1, T::KXVRL4, T::KXPRL4, T::KXAOU4,
                                T::KXUNV1, T::KXBPI8, T::KXBPA6, T::KXBPA2, T::KXBPC6};
    EXPECT_EQ(types, withClass);
}

// Every address byte that the demo's action tables and program slots name is a demo module.
// The tables are read here by hand at the places the demo writes them.
TEST(DemoTest, ActionsNameModulesOfTheDemo) {
    const auto modules = DemoModules();
    std::set<int> addresses;
    for (const auto& module : modules) addresses.insert(module->Address());
    auto byteAt = [&](int address, int index) {
        for (const auto& module : modules) {
            if (module->Address() == address) return int(module->Memory().Bytes(index));
        }
        return -1;
    };
    const std::vector<std::pair<int, int>> initiators{
        {0x10, 24},  {0x11, 0},   {0x11, 256}, {0x11, 512}, {0x11, 518}, {0x12, 0},  {0x13, 0},
        {0x13, 256}, {0x13, 512}, {0x20, 52},  {0x20, 182}, {0x21, 52},  {0x22, 48}, {0x22, 168},
        {0x23, 0},   {0x23, 512}, {0x30, 0},   {0x30, 32},  {0x31, 0},   {0x31, 80}, {0x31, 256},
        {0x31, 296}, {0x31, 336}, {0x40, 0},   {0x40, 40},  {0x41, 1280}};
    for (const auto& [module, index] : initiators)
        EXPECT_TRUE(addresses.count(byteAt(module, index))) << module << " @" << index;
    EXPECT_EQ(byteAt(0x11, 240), 'H');   // "Hall"
    EXPECT_EQ(byteAt(0x40, 225), 0x28);  // thermostat in day mode, reporting on change
}

}  // namespace
}  // namespace kalmor

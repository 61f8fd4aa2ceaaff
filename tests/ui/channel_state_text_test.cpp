/*
 * Checks ChannelStateText on channels of modules made by CreateModuleOfType, each fed at most one
 * status packet addressed to it. It then checks that every controller channel on every module type
 * that has a module class gives an empty text.
 */
#include <gtest/gtest.h>

#include "model/channel.h"
#include "model/module.h"
#include "model/module_type.h"
#include "support/test_module.h"
#include "ui/transfer/module_operations.h"

namespace kalmor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The state text of one channel of a real module after the module reported a status.
TEST(ChannelStateTextTest, TellsWhatEachKindOfChannelLastReported) {
    using T = TModuleType;
    // One case per module type and report, naming the channel to read and its expected text; an
    // empty report shows the state a module has before any packet.
    const struct {
        const char* name;
        T type;
        Bytes report;  // what the module at 10 says first; empty: nothing
        int channel;
        const char* text;
    } cases[] = {
        {"push button at rest", T::KXBTN8, {}, 0, "Released"},
        {"push button pressed", T::KXBTN8, {0x00, 0x01, 0x00, 0x00}, 0, "Pressed"},
        {"push button held", T::KXBTN8, {0x00, 0x00, 0x00, 0x01}, 0, "Pressed+"},
        {"another button's press", T::KXBTN8, {0x00, 0x02, 0x00, 0x00}, 0, "Released"},
        {"sensor", T::KXTMP1, {0xEA, 0xC5, 0x42, 0x0B, 0x2B, 0xFB}, 0, "21.5\u00B0C"},
        {"sensor before a report", T::KXTMP1, {}, 0, "0.0\u00B0C"},
        {"blind going up", T::KXSHT2, {0xEC, 0x0C, 0x00, 0x04}, 1, "Up"},
        {"blind halted", T::KXSHT2, {0xEC, 0x0C, 0x00, 0x04}, 0, "Halt"},
        {"blind going down", T::KXSHT2, {0xEC, 0x03, 0x00, 0x02}, 0, "Down"},
        {"dimmer", T::KXDIM1, {0xEE, 0x01, 40}, 0, "40%"},
        {"relay at rest", T::KXREL4, {}, 0, "Off"},
    };
    // A new module per case, so a report from an earlier case cannot change this one's text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TModule> module = CreateModuleOfType(c.type);
        ASSERT_NE(module, nullptr);
        // The packet below is made for the same address, so the module handles it as its own.
        module->SetAddress(0x10);
        if (!c.report.empty())
            module->HandlePacket(test::FromWire(test::MakePacket(0x10, c.report)));
        EXPECT_EQ(ChannelStateText(*module->Channels().Items(c.channel)).toStdString(), c.text);
    }
    // A controller has no state of its own to show.
    int controllers = 0;
    // Walks every ordinal and skips those with no type or no module class, so only modules
    // CreateModuleOfType can build are checked.
    for (int ordinal = 0; ordinal < kModuleTypeCount; ++ordinal) {
        const auto type = ModuleTypeFromOrdinal(ordinal);
        if (!type || !HasModuleClass(*type)) continue;
        const std::unique_ptr<TModule> module = CreateModuleOfType(*type);
        for (const auto& channel : module->Channels()) {
            if (channel->ChannelType() != TChannelType::chController) continue;
            ++controllers;
            EXPECT_EQ(ChannelStateText(*channel), QString()) << ModuleTypeName(*type).toStdString();
        }
    }
    // Ensures the loop met at least one controller and did not pass without checking anything.
    EXPECT_GT(controllers, 0);
}

}  // namespace
}  // namespace kalmor

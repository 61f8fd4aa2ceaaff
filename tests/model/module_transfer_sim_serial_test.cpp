#include <gtest/gtest.h>

#include "bus/serial_bus.h"
#include "model/kalmor.h"
#include "support/project_sim_process.h"
#include "support/transfer_driver.h"

// The transfer engine against kalmorsim through the serial transport, on the pseudo-terminal the
// simulator serves as its bus interface.

namespace kalmor {
namespace {

using test::ProjectSimProcess;

bool Connect(TKalmor& manager, const QString& path, int asyncDelayMs) {
    TSerialBus* serial = manager.SerialBus();
    serial->SetPort(path);
    serial->SetAsyncDelay(asyncDelayMs);
    manager.SetBus(serial);
    serial->Open();
    return serial->Connected();
}

TEST(TransferSimSerialTest, ReadsAndWritesEveryImageSizeByteExactly) {
    const std::vector<test::SimModule> modules = test::EverySizeModules();
    test::TestClasses classes(test::TypesOf(modules));
    ProjectSimProcess sim(modules, true);
    ASSERT_FALSE(sim.PtyPath().isEmpty());
    TKalmor manager;
    // A short pause between sends keeps the two thousand block writes of this sweep quick; the
    // real pacing runs in the test below and in the transfer benchmark.
    ASSERT_TRUE(Connect(manager, sim.PtyPath(), 5));
    test::ReadAndWriteEachExactly(manager, sim, modules);
}

TEST(TransferSimSerialTest, FaultyBusNeverYieldsAWrongImageReportedComplete) {
    const std::vector<test::SimModule> modules{
        {TModuleType::KXCON6, 0x31, 0, test::RandomImage(96, 41)}};
    test::TestClasses classes(test::TypesOf(modules));
    ProjectSimProcess sim(
        modules, true,
        {"--drop", "0.05", "--duplicate", "0.02", "--corrupt", "0.02", "--seed", "21"});
    ASSERT_FALSE(sim.PtyPath().isEmpty());
    TKalmor manager;
    ASSERT_TRUE(Connect(manager, sim.PtyPath(), TSerialBus::kDefaultAsyncDelay));
    test::NeverAWrongImageReportedComplete(manager, sim, modules);
}

}  // namespace
}  // namespace kalmor

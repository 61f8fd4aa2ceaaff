#include <gtest/gtest.h>

#include <set>

#include "bus/command_names.h"
#include "bus/tcp_bus.h"
#include "model/kalmor.h"
#include "support/project_sim_process.h"
#include "support/transfer_driver.h"

// The transfer engine against kalmorsim over TCP on the loopback interface.

namespace kalmor {
namespace {

using test::ProjectSimProcess;

bool Connect(TKalmor& manager, quint16 port) {
    TTcpBus* tcp = manager.TcpBus();
    tcp->SetHost(QStringLiteral("127.0.0.1"));
    tcp->SetPort(port);
    manager.SetBus(tcp);
    tcp->Open();
    // Connected is polled through WaitUntil rather than read once right after Open.
    return test::WaitUntil([&] { return tcp->Connected(); });
}

TEST(TransferSimTest, TheModulesCoverEveryImageSizeOfTheRegistry) {
    std::set<int> known;
    for (int i = 0; i < kModuleTypeCount; ++i) {
        // Both builds are asked for, so a type whose size changes with the build contributes both
        // sizes (KXSHT2 gives 256 at build 0 and 512 from 0x815 on).
        for (int build : {0, 0xFFFF})
            known.insert(ModuleMemorySize(*ModuleTypeFromOrdinal(i), build));
    }
    // Types without an image report size 0 (KXVOID in the type tests), which no simulated module
    // has to cover.
    known.erase(0);
    std::set<int> covered;
    for (const test::SimModule& m : test::EverySizeModules()) covered.insert(int(m.image.size()));
    EXPECT_EQ(covered, known);
}

TEST(TransferSimTest, ReadsAndWritesEveryImageSizeByteExactlyWithTheFewestRequests) {
    const std::vector<test::SimModule> modules = test::EverySizeModules();
    test::TestClasses classes(test::TypesOf(modules));
    ProjectSimProcess sim(modules, false);
    ASSERT_TRUE(sim.Listening());
    TKalmor manager;
    ASSERT_TRUE(Connect(manager, sim.Port()));
    test::ReadAndWriteEachExactly(manager, sim, modules);

    // Every reply arrived: one dump request per read, one block write per four bytes written.
    int blocks = 0;
    // Each block write carries four bytes, so a 128-byte image adds 32 to the expected count.
    for (const test::SimModule& m : modules) blocks += int(m.image.size()) / 4;
    std::map<int, int> stats = sim.Stats(modules.front().address);
    EXPECT_EQ(stats[cmd::kMemoryDump], int(modules.size()));
    EXPECT_EQ(stats[cmd::kWriteMemoryBlock], blocks);
    // None of the slower request kinds may appear at all.
    for (int code : {cmd::kReadMemory, cmd::kReadMemoryBlock, cmd::kWriteMemory})
        EXPECT_EQ(stats.count(code), 0u) << code;
}

TEST(TransferSimTest, FaultyBusNeverYieldsAWrongImageReportedComplete) {
    // Each seed gives the simulator a different fault pattern, and SCOPED_TRACE names the seed in
    // any failure.
    for (const char* seed : {"11", "12"}) {
        SCOPED_TRACE(seed);
        const std::vector<test::SimModule> modules{
            {TModuleType::KXCON6, 0x31, 0, test::RandomImage(96, 31)},
            {TModuleType::KXBTN8, 0x32, 0, test::RandomImage(128, 32)}};
        test::TestClasses classes(test::TypesOf(modules));
        ProjectSimProcess sim(
            modules, false,
            {"--drop", "0.05", "--duplicate", "0.02", "--corrupt", "0.02", "--seed", seed});
        ASSERT_TRUE(sim.Listening());
        TKalmor manager;
        ASSERT_TRUE(Connect(manager, sim.Port()));
        test::NeverAWrongImageReportedComplete(manager, sim, modules);
    }
}

}  // namespace
}  // namespace kalmor

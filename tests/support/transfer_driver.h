#pragma once

// Runs transfers of modules over a real transport in integration tests: starts one, spins the
// event loop until it completes or times out, and compares what it did with what the simulated
// module holds.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "model/kalmor.h"
#include "model/module.h"
#include "model/module_type.h"
#include "support/event_loop.h"
#include "support/project_sim_process.h"
#include "support/test_module.h"

namespace kalmor::test {

enum class Outcome { complete, timeout, unfinished };

inline const char* OutcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::complete:
            return "complete";
        case Outcome::timeout:
            return "timeout";
        default:
            return "unfinished";
    }
}

// Spins the event loop until done holds or the time is up, sleeping between events (a transfer
// over a faulty bus waits whole seconds for its timer).
inline bool IdleUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;  // bounds each wait below, so the deadline is seen
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline Outcome RunTransfer(TModule& module, TTransferMode mode, int timeoutMs = 120000) {
    Outcome outcome = Outcome::unfinished;
    module.OnTransferComplete = [&](TModule*) { outcome = Outcome::complete; };
    module.OnTransferTimeout = [&](TModule*) { outcome = Outcome::timeout; };
    if (mode == TTransferMode::tmBackup)
        module.ReadMemory();
    else
        module.WriteMemory();
    IdleUntil([&] { return outcome != Outcome::unfinished; }, timeoutMs);
    module.OnTransferComplete = nullptr;
    module.OnTransferTimeout = nullptr;
    if (outcome == Outcome::unfinished) module.StopTransfer();
    return outcome;
}

// Indices where two images differ.
inline std::set<int> Differing(const std::vector<std::uint8_t>& a,
                               const std::vector<std::uint8_t>& b) {
    std::set<int> result;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) result.insert(static_cast<int>(i));
    return result;
}

inline std::set<int> UnconfirmedIndices(const TModule& module) {
    std::set<int> result;
    for (const TUnconfirmedByte& byte : module.UnconfirmedBytes()) result.insert(byte.index);
    return result;
}

// A test module class for every type of the list that has no class of its own yet, for as long
// as the object lives; the types with a family class keep it.
class TestClasses {
public:
    explicit TestClasses(const std::vector<TModuleType>& types) {
        for (TModuleType type : types) {
            if (!HasModuleClass(type))
                scopes_.push_back(std::make_unique<ScopedModuleClass>(type, ModuleClass{}));
        }
    }

private:
    std::vector<std::unique_ptr<ScopedModuleClass>> scopes_;
};

// One module of every image size the registry knows, each with its own random image.
inline std::vector<SimModule> EverySizeModules() {
    const struct {
        TModuleType type;
        int build;
    } kinds[] = {{TModuleType::KXCON6, 0},      {TModuleType::KXBTN8, 0},
                 {TModuleType::KXDIM1, 0},      {TModuleType::KXSHT2, 0x0815},
                 {TModuleType::KXREL4, 0x1025}, {TModuleType::KXPRL4, 0},
                 {TModuleType::KXCLM1, 0}};
    std::vector<SimModule> modules;
    std::uint8_t address = 0x21;
    for (const auto& kind : kinds) {
        const int size = ModuleMemorySize(kind.type, kind.build);
        modules.push_back({kind.type, address, kind.build, RandomImage(size, address)});
        ++address;
    }
    return modules;
}

inline std::vector<TModuleType> TypesOf(const std::vector<SimModule>& modules) {
    std::vector<TModuleType> types;
    for (const SimModule& m : modules) types.push_back(m.type);
    return types;
}

// The tool's modules for the simulated ones, members of the manager.
inline std::vector<TModule*> AddModules(TKalmor& manager, const std::vector<SimModule>& modules) {
    std::vector<TModule*> result;
    for (const SimModule& m : modules) {
        TModule* module = manager.Modules().Add(CreateModuleOfType(m.type));
        module->SetAddress(m.address);
        module->SetBuild(m.build);
        result.push_back(module);
    }
    return result;
}

// Reads every module and then writes a new image into each (every byte changed), checking each
// result byte by byte against what the simulator holds.
inline void ReadAndWriteEachExactly(TKalmor& manager, ProjectSimProcess& sim,
                                    const std::vector<SimModule>& simulated) {
    const std::vector<TModule*> modules = AddModules(manager, simulated);
    for (size_t i = 0; i < modules.size(); ++i) {
        TModule& module = *modules[i];
        SCOPED_TRACE(module.Memory().Size());
        ASSERT_EQ(RunTransfer(module, TTransferMode::tmBackup), Outcome::complete);
        EXPECT_EQ(module.Memory().Working(), simulated[i].image);
        module.Memory().TakeSnapshot();

        Bytes image = simulated[i].image;
        for (std::uint8_t& byte : image) byte = static_cast<std::uint8_t>(byte ^ 0xA5);
        for (size_t at = 0; at < image.size(); ++at) module.Memory().SetBytes(int(at), image[at]);
        ASSERT_EQ(RunTransfer(module, TTransferMode::tmRestore), Outcome::complete);
        EXPECT_TRUE(module.UnconfirmedBytes().empty());
        EXPECT_EQ(sim.Memory(simulated[i].address), image);
        module.TakeWriteSnapshot();
        EXPECT_EQ(module.Memory().ChangedCount(), 0);
    }
}

// Reads and writes each module over a bus that loses, repeats and damages frames: a transfer
// may time out, but what completes is exact, and a completed write names exactly the bytes the
// module does not hold (a write that timed out names at least those).
inline void NeverAWrongImageReportedComplete(TKalmor& manager, ProjectSimProcess& sim,
                                             const std::vector<SimModule>& simulated) {
    const std::vector<TModule*> modules = AddModules(manager, simulated);
    for (size_t i = 0; i < modules.size(); ++i) {
        TModule& module = *modules[i];
        const std::uint8_t address = simulated[i].address;
        const Outcome read = RunTransfer(module, TTransferMode::tmBackup);
        ASSERT_NE(read, Outcome::unfinished);
        if (read == Outcome::complete) {
            EXPECT_EQ(module.Memory().Working(), sim.Memory(address));
            module.Memory().TakeSnapshot();
        }
        Bytes image = RandomImage(module.Memory().Size(), 1000 + address);
        for (size_t at = 0; at < image.size(); ++at) module.Memory().SetBytes(int(at), image[at]);
        const Outcome write = RunTransfer(module, TTransferMode::tmRestore);
        ASSERT_NE(write, Outcome::unfinished);
        const std::set<int> differing = Differing(sim.Memory(address), image);
        const std::set<int> unconfirmed = UnconfirmedIndices(module);
        if (write == Outcome::complete) {
            EXPECT_EQ(differing, unconfirmed);
        } else {
            EXPECT_TRUE(std::includes(unconfirmed.begin(), unconfirmed.end(), differing.begin(),
                                      differing.end()));
        }
        std::printf("module %02X: read %s, write %s, %zu unconfirmed\n", address, OutcomeText(read),
                    OutcomeText(write), unconfirmed.size());
    }
}

}  // namespace kalmor::test

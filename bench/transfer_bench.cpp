// Whole-image reads and then writes of every module of kalmorsim's demo installation: over TCP
// (the simulator sends at once) and over the serial transport on the simulator's
// pseudo-terminal, where each request waits for the dispatcher's pause. One benchmark per
// transport, direction and module, in that order: Read/tcp/11_KXREL4, Write/tcp/11_KXREL4, ...
// Every transfer is checked against the simulator's own image afterwards.
//
// Each transfer runs through the transfer sequence, as the programs run it: a type request first,
// then the whole image (writes send every byte, changed or not).
//
// Counters: bytes = image size; packets = memory requests the tool wrote to the module's address;
// check_packets = the type requests of the sequence's check (1 per transfer);
// sim_packets = memory requests kalmorsim received; floor = 1 request per whole read (the dump),
// ceil(bytes/4) block writes per whole write; on serial also floor_ms = (floor + check_packets) x
// the dispatcher's pause and over_floor = wall time / floor_ms - 1.
//
//   build-rel/bin/transfer_bench                        (kalmorsim must sit beside it)
//   build-rel/bin/transfer_bench --benchmark_filter=/tcp/

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "bench_sim.h"
#include "bus/bus_link.h"
#include "bus/command_names.h"
#include "bus/hex.h"
#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "model/kalmor.h"
#include "model/module.h"
#include "model/module_type.h"
#include "model/transfer_sequence.h"

namespace kalmor {
namespace {

constexpr std::array<std::uint8_t, 5> kMemoryCommands{cmd::kReadMemory, cmd::kReadMemoryBlock,
                                                      cmd::kMemoryDump, cmd::kWriteMemory,
                                                      cmd::kWriteMemoryBlock};

bool IsMemoryRequest(const TPacket& packet) {
    return packet.HasCommand() && std::find(kMemoryCommands.begin(), kMemoryCommands.end(),
                                            packet.Command()) != kMemoryCommands.end();
}

int MemoryRequests(const std::map<int, int>& before, const std::map<int, int>& after) {
    int total = 0;
    for (int code : kMemoryCommands) {
        const auto a = after.find(code);
        const auto b = before.find(code);
        total += (a == after.end() ? 0 : a->second) - (b == before.end() ? 0 : b->second);
    }
    return total;
}

// A manager connected to a fresh simulator, with a module of the program's own class for every
// demo module that has one, and a count of the packets written per address.
class Installation {
public:
    explicit Installation(bool serial) : serial_(serial), sim_(serial) {
        for (const SimModule& m : sim_.List()) {
            const auto type = ModuleTypeFromOrdinal(ModuleTypeFromName(m.type));
            if (!type || !HasModuleClass(*type)) {
                fprintf(stderr, "transfer_bench: %02X %s has no module class, left out\n",
                        m.address, qPrintable(m.type));
                continue;
            }
            TModule* module = manager_.Modules().Add(CreateModuleOfType(*type));
            module->SetAddress(m.address);
            module->SetBuild(m.build);
            module->SetSerial(m.serial);
            module->SetIntelligentTransfer(false);  // a whole write, whatever changed
        }
        bus_ = serial ? static_cast<TAbstractBus*>(manager_.SerialBus()) : manager_.TcpBus();
        if (serial) {
            manager_.SerialBus()->SetPort(sim_.PtyPath());
        } else {
            manager_.TcpBus()->SetHost(QStringLiteral("127.0.0.1"));
            manager_.TcpBus()->SetPort(sim_.Port());
        }
        counter_.OnSend = [this](TAbstractBus*, const TPacket& packet) {
            // The settings sent after a write are counted by neither.
            if (IsMemoryRequest(packet)) ++sent_[packet.Address()];
            if (!packet.HasCommand()) ++checks_[packet.Address()];
        };
        bus_->AddLink(&counter_);
        manager_.SetBus(bus_);
        bus_->Open();
        if (!Idle([this] { return bus_->Connected(); }, 10000))
            throw std::runtime_error("no connection to kalmorsim");
        // What the transport sends on connecting must not queue ahead of the first transfer.
        Idle([this] { return !bus_->HasPendingSends(); }, 10000);
    }
    ~Installation() { bus_->RemoveLink(&counter_); }

    bool Serial() const { return serial_; }
    std::vector<TModule*> Modules() {
        return {manager_.Modules().begin(), manager_.Modules().end()};
    }
    Simulator& Sim() { return sim_; }
    // Waits until the transport has written what it queued (the settings sent after a write go
    // out behind it), so the next transfer is timed alone.
    void Drain() {
        Idle([this] { return !bus_->HasPendingSends(); }, 60000);
    }

    // Memory requests, and the type requests of the transfer's check, written to the address.
    int Sent(std::uint8_t address) { return sent_[address]; }
    int Checks(std::uint8_t address) { return checks_[address]; }

    // One whole transfer through the transfer sequence, as the programs run it; false when it
    // did not complete.
    bool Run(TModule& module, TTransferMode mode) {
        TTransferSequence sequence({&module}, mode);
        bool complete = false;
        bool ended = false;
        sequence.OnModuleDone = [&](TModule*, int unconfirmed) { complete = unconfirmed == 0; };
        sequence.OnModuleFailed = [&](TModule*, TTransferFailure, const QString& message) {
            fprintf(stderr, "transfer_bench: %s\n", qPrintable(message));
            sequence.Cancel();
        };
        sequence.OnFinished = [&](TSequenceEnd) { ended = true; };
        sequence.Start();
        Idle([&] { return ended; }, 600000);
        return complete;
    }

private:
    bool serial_;
    Simulator sim_;
    TKalmor manager_;
    TAbstractBus* bus_ = nullptr;
    TBusLink counter_;
    std::map<int, int> sent_;
    std::map<int, int> checks_;
};

std::unique_ptr<Installation> tcp;
std::unique_ptr<Installation> serial;

void Transfer(benchmark::State& state, Installation& installation, TModule& module,
              TTransferMode mode) {
    const int size = module.Memory().Size();
    const int floor = mode == TTransferMode::tmBackup ? 1 : (size + 3) / 4;
    int packets = 0;
    int checkPackets = 0;
    int simPackets = 0;
    double wallMs = 0;
    int pattern = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (mode == TTransferMode::tmRestore) {
            // The sequence encodes before it writes: a new name each time, so a lost write shows.
            ++pattern;
            module.Channels().Items(0)->SetName(QStringLiteral("Bench %1").arg(pattern));
        }
        installation.Drain();
        const auto statsBefore = installation.Sim().Stats(module.Address());
        const int before = installation.Sent(module.Address());
        const int checksBefore = installation.Checks(module.Address());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const bool complete = installation.Run(module, mode);
        wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count();
        state.PauseTiming();
        packets = installation.Sent(module.Address()) - before;
        checkPackets = installation.Checks(module.Address()) - checksBefore;
        simPackets = MemoryRequests(statsBefore, installation.Sim().Stats(module.Address()));
        const bool exact = installation.Sim().Memory(module.Address()) == module.Memory().Text();
        state.ResumeTiming();
        if (!complete || !exact) {
            state.SkipWithError(complete ? "the images differ after the transfer"
                                         : "the transfer did not complete");
            break;
        }
    }
    state.counters["bytes"] = size;
    state.counters["packets"] = packets;
    state.counters["check_packets"] = checkPackets;
    state.counters["sim_packets"] = simPackets;
    state.counters["floor"] = floor;
    if (installation.Serial()) {
        // The check's type request is paced like any other: it belongs to the floor.
        const double floorMs = (floor + checkPackets) * TSerialBus::kDefaultAsyncDelay;
        state.counters["floor_ms"] = floorMs;
        state.counters["wall_ms"] = wallMs;
        state.counters["over_floor"] = wallMs / floorMs - 1;
    }
}

void Register(Installation& installation) {
    const char* transport = installation.Serial() ? "serial" : "tcp";
    for (TModule* module : installation.Modules()) {
        const QString name = QStringLiteral("%1_%2").arg(Hex(module->Address(), 2),
                                                         ModuleTypeValueName(module->TypeId()));
        for (TTransferMode mode : {TTransferMode::tmBackup, TTransferMode::tmRestore}) {
            const QString full = QStringLiteral("%1/%2/%3")
                                     .arg(mode == TTransferMode::tmBackup ? "Read" : "Write")
                                     .arg(QLatin1String(transport), name);
            auto* bench = benchmark::RegisterBenchmark(
                full.toStdString().c_str(), [&installation, module, mode](benchmark::State& s) {
                    Transfer(s, installation, *module, mode);
                });
            bench->Unit(benchmark::kMillisecond)->UseRealTime();
            // A whole serial write costs a pause per block: once is enough.
            if (installation.Serial()) bench->Iterations(1);
        }
    }
}

}  // namespace
}  // namespace kalmor

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    kalmor::tcp = std::make_unique<kalmor::Installation>(false);
    kalmor::serial = std::make_unique<kalmor::Installation>(true);
    kalmor::Register(*kalmor::tcp);
    kalmor::Register(*kalmor::serial);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kalmor::serial.reset();
    kalmor::tcp.reset();
    return 0;
}

// The packet monitor's cost per packet: from the bus event to the new row in the shown list
// (auto-scroll on, the event loop run after each packet so the view lays out and paints), the
// same without any painting, one paint of the full list, the CPU share at a thousand packets a
// second, and its resident memory after a thousand and after a million packets, which must be
// the same: the list keeps a fixed number of rows.
//
//   build-rel/bin/monitor_bench              (offscreen unless QT_QPA_PLATFORM says otherwise)

#include <benchmark/benchmark.h>

#include "gui_bench.h"

#include <unistd.h>
#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

#include <QCoreApplication>
#include <QWidget>

#include "bus/abstract_bus.h"
#include "bus/packet.h"
#include "ui/bus/packet_monitor.h"
#include "ui/frame/application.h"

namespace kalmor {
namespace {

// A transport that only reports what the benchmark hands it.
class TBenchBus : public TAbstractBus {
public:
    void Open() override { NotifyConnect(); }
    void Close() override {}
    bool Connected() const override { return true; }
    void Send(const TPacket& packet, TSendCallback) override { NotifySent(packet); }
    void SendImmediate(const TPacket& packet) override { NotifySent(packet); }
    void CancelPending() override {}
    void Receive(const TPacket& packet) { NotifyReceive(packet); }
};

// A status report of a module, as received: every address in turn.
TPacket Report(int i) {
    TPacket packet;
    packet.SetPriority(TPriority::kpHigh);
    packet.SetAddress(static_cast<std::uint8_t>(i & 0xFF));
    packet.SetDataSize(4);
    packet.SetCommand(0xEC);
    for (int b = 1; b < 4; ++b) packet.SetData(b, static_cast<std::uint8_t>(i >> (8 * (b - 1))));
    packet.Encode();
    return packet;
}

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

struct TShownMonitor {
    TShownMonitor() {
        monitor.resize(760, 300);
        monitor.SetBus(&bus);
        monitor.show();
        QCoreApplication::processEvents();
    }
    // One packet and the event processing that puts it on screen.
    void Packet(int i) {
        bus.Receive(packets[static_cast<size_t>(i & 0xFF)]);
        QCoreApplication::processEvents();
    }
    TBenchBus bus;
    TPacketMonitor monitor;
    std::vector<TPacket> packets = [] {
        std::vector<TPacket> all;
        for (int i = 0; i < 256; ++i) all.push_back(Report(i));
        return all;
    }();
};

// The list is full from the start, so every packet also pushes the oldest row out.
void BM_PacketToRow(benchmark::State& state) {
    TShownMonitor shown;
    for (int i = 0; i < TPacketMonitorModel::kMaxRows; ++i) shown.Packet(i);
    int i = 0;
    for (auto _ : state) shown.Packet(i++);
    shown.monitor.PaintTick();
    if (shown.monitor.Model().rowCount() != TPacketMonitorModel::kMaxRows)
        state.SkipWithError("the list does not hold its 51 rows");
    state.SetItemsProcessed(state.iterations());
}

// Resident memory after 1,000 packets and after 1,000,000 (one run of both).
void BM_ResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        TShownMonitor shown;
        int i = 0;
        for (; i < 1000; ++i) shown.Packet(i);
        const double after1k = ResidentMiB();
        for (; i < 1000000; ++i) shown.Packet(i);
        const double after1m = ResidentMiB();
        state.counters["rss_1k_MiB"] = after1k;
        state.counters["rss_1M_MiB"] = after1m;
        state.counters["growth_KiB"] = (after1m - after1k) * 1024.0;
    }
}

// The same without the paint: the row made and stored, the view told, nothing drawn.
void BM_PacketToModel(benchmark::State& state) {
    TShownMonitor shown;
    shown.monitor.hide();
    for (int i = 0; i < TPacketMonitorModel::kMaxRows; ++i) shown.Packet(i);
    int i = 0;
    for (auto _ : state) shown.bus.Receive(shown.packets[static_cast<size_t>(i++ & 0xFF)]);
    state.SetItemsProcessed(state.iterations());
}

// One whole paint of the full list, the cost the hold between paints spreads over many rows.
void BM_PaintList(benchmark::State& state) {
    TShownMonitor shown;
    for (int i = 0; i < TPacketMonitorModel::kMaxRows; ++i) shown.Packet(i);
    shown.monitor.PaintTick();
    for (auto _ : state) shown.monitor.viewport()->repaint();
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A busy bus: one packet every millisecond for three seconds, the event loop running between
// them. Counters: the process's CPU time per packet (every thread, painting included) and the
// share of one core it takes.
void BM_ThousandPerSecond(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    TShownMonitor shown;
    // The same loop with the list hidden gives what the loop itself costs (timers, waking up).
    if (state.range(0) == 0) shown.monitor.hide();
    for (auto _ : state) {
        const int packets = 3000;
        const double cpuStart = ProcessCpuSeconds();
        const auto start = Clock::now();
        for (int i = 0; i < packets; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i));
            shown.Packet(i);
        }
        QCoreApplication::processEvents();
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        state.counters["cpu_us_per_packet"] = cpu / packets * 1e6;
        state.counters["core_share"] = cpu / wall;
    }
}

BENCHMARK(BM_PacketToModel)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PaintList)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_ThousandPerSecond)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_PacketToRow)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace kalmor

int main(int argc, char** argv) {
    return kalmor::bench::RunGuiBenchmarks(argc, argv);
}

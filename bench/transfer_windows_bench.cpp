// Reading every module of kalmorsim's demo installation through the transfer window (what Sync ->
// Read runs once the user has confirmed) against `kalmorctl read` of the same project (its Run,
// in this process, so neither pays for a process start), with the simulator sending at once
// (--frame-ms 0) and at 5 ms a frame. Both end with the project saved.
//
// BM_MainThreadStall: the longest lateness of a 1 ms timer on the main thread while the window
// reads the temperature controller's 5376-byte image over TCP at --frame-ms 0 (counter
// max_stall_ms): how long the window can go without repainting.
//
//   build-rel/bin/transfer_windows_bench                (kalmorsim must sit beside it)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include "bench_sim.h"
#include "bus/tcp_bus.h"
#include "cli/cli.h"
#include "gui_bench.h"
#include "model/module.h"
#include "model/module_type.h"
#include "project/project.h"
#include "ui/frame/application.h"
#include "ui/transfer/memory_transfer_dialog.h"

namespace kalmor {
namespace {

// The installation in a project file of its own, with the project connected to the simulator.
class Site {
public:
    explicit Site(int frameMs) : sim_(false, frameMs) {
        for (const SimModule& m : sim_.List()) {
            const auto type = ModuleTypeFromOrdinal(ModuleTypeFromName(m.type));
            if (!type || !HasModuleClass(*type)) continue;
            TModule* module = project_.Modules().Add(CreateModuleOfType(*type));
            module->SetAddress(m.address);
            module->SetBuild(m.build);
            module->SetSerial(m.serial);
        }
        project_.SetFileName(dir_.filePath(QStringLiteral("site.kdp")));
        project_.Save();
        project_.TcpBus()->SetHost(QStringLiteral("127.0.0.1"));
        project_.TcpBus()->SetPort(sim_.Port());
        project_.SetBus(project_.TcpBus());
        project_.TcpBus()->Open();
        if (!Idle([this] { return project_.Connected(); }, 10000))
            throw std::runtime_error("no connection to kalmorsim");
    }

    TProject& Project() { return project_; }
    QString Tcp() const { return QStringLiteral("127.0.0.1:%1").arg(sim_.Port()); }

    // The transfer window over the modules, run as the modal dialog it is; its result.
    int ReadInWindow(const std::vector<TModule*>& modules) {
        TMemoryTransferDialog dialog;
        for (TModule* module : modules) dialog.Modules().Add(module);
        dialog.SetMode(TTransferMode::tmBackup);
        return dialog.exec();
    }
    std::vector<TModule*> Modules() {
        return {project_.Modules().begin(), project_.Modules().end()};
    }

private:
    Simulator sim_;
    QTemporaryDir dir_;
    TProject project_;
};

void BM_SyncRead(benchmark::State& state) {
    Site site(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int result = site.ReadInWindow(site.Modules());
        site.Project().Save();
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (result != QDialog::Accepted)
            state.SkipWithError("the window did not read every module");
    }
    state.counters["modules"] = static_cast<double>(site.Project().Modules().Count());
}

void BM_CtlRead(benchmark::State& state) {
    Site site(static_cast<int>(state.range(0)));
    const QString file = site.Project().FileName();
    site.Project().SetBus(nullptr);  // kalmorctl makes its own connection
    for (auto _ : state) {
        QString out;
        QString err;
        QTextStream outStream(&out);
        QTextStream errStream(&err);
        QElapsedTimer timer;
        timer.start();
        const int status = cli::Run({QStringLiteral("kalmorctl"), QStringLiteral("--tcp"),
                                     site.Tcp(), QStringLiteral("read"), file},
                                    outStream, errStream);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        if (status != 0) state.SkipWithError(qPrintable(QStringLiteral("kalmorctl: ") + err));
    }
}

void BM_MainThreadStall(benchmark::State& state) {
    Site site(0);
    TModule* controller = site.Project().Modules().FindByAddress(0x41);
    if (controller == nullptr) {
        state.SkipWithError("no temperature controller at 41");
        return;
    }
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last > 0) worstMs = std::max(worstMs, (now - last) / 1e6 - 1.0);
            last = now;
        });
        probe.start(1);
        if (site.ReadInWindow({controller}) != QDialog::Accepted)
            state.SkipWithError("read failed");
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["max_stall_ms"] = worstMs;
    state.counters["bytes"] = controller->Memory().Size();
}

// Reading at once is a few milliseconds, so it is repeated more often than the paced read.
BENCHMARK(BM_SyncRead)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_CtlRead)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_SyncRead)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CtlRead)->Arg(5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MainThreadStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace kalmor

int main(int argc, char** argv) {
    return kalmor::bench::RunGuiBenchmarks(argc, argv);
}

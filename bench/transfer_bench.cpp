// Wall time of whole-image transfers of a 1024-byte module through kalmorsim: over TCP (the
// simulator sends at once) and over the serial transport on the simulator's pseudo-terminal,
// where each request waits for the dispatcher's pause. Counters: requests = packets the tool
// wrote; floor_ms = requests x the serial pause (0 over TCP).
//
//   build/bin/transfer_bench            (kalmorsim must sit beside it)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "bus/bus_link.h"
#include "bus/serial_bus.h"
#include "bus/tcp_bus.h"
#include "model/kalmor.h"
#include "model/module.h"

namespace kalmor {
namespace {

constexpr TModuleType kType = TModuleType::KXREL4;
constexpr std::uint8_t kAddress = 0x11;

// The engine alone: no family settings to decode after a read.
class TPlainModule : public TModule {
public:
    TPlainModule() : TModule(kType) {}
};

bool Idle(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// kalmorsim serving one KXREL4 at kAddress, on a free loopback port and, if asked, a pty.
class Simulator {
public:
    explicit Simulator(bool pty) {
        const QString project = dir_.filePath(QStringLiteral("bench.kdp"));
        const QString image(2048, QLatin1Char('0'));
        QFile file(project);
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write project");
        file.write(QStringLiteral("<Project><Modules><Module build=\"1025\" address=\"11\" "
                                  "type=\"KXREL4\" serial=\"0000\"><Memory>%1</Memory>"
                                  "<Snapshot>%1</Snapshot></Module></Modules></Project>\n")
                       .arg(image)
                       .toUtf8());
        file.close();
        QStringList arguments{QStringLiteral("--tcp"),      QStringLiteral("127.0.0.1:0"),
                              QStringLiteral("--project"),  project,
                              QStringLiteral("--frame-ms"), QStringLiteral("0")};
        if (pty) arguments << QStringLiteral("--pty");
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/kalmorsim"),
                       arguments);
        const int lines = pty ? 2 : 1;
        QByteArray out;
        Idle(
            [&] {
                out += process_.readAllStandardOutput();
                return out.count('\n') >= lines;
            },
            10000);
        const QList<QByteArray> parts = out.split('\n');
        if (parts.size() <= lines) throw std::runtime_error("kalmorsim did not start");
        port_ = static_cast<quint16>(parts[0].mid(parts[0].lastIndexOf(':') + 1).toUInt());
        if (pty) ptyPath_ = QString::fromUtf8(parts[1].trimmed());
    }
    ~Simulator() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 Port() const { return port_; }
    QString PtyPath() const { return ptyPath_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    QString ptyPath_;
};

// A manager connected to a fresh simulator, with the module and a count of packets written.
struct Installation {
    explicit Installation(bool serial) : sim(serial) {
        SetModuleFactory(kType, &MakeModule<TPlainModule>);
        module = manager.Modules().Add(CreateModuleOfType(kType));
        module->SetAddress(kAddress);
        module->SetIntelligentTransfer(false);  // a whole write, whatever changed
        TAbstractBus* bus = nullptr;
        if (serial) {
            manager.SerialBus()->SetPort(sim.PtyPath());
            bus = manager.SerialBus();
        } else {
            manager.TcpBus()->SetHost(QStringLiteral("127.0.0.1"));
            manager.TcpBus()->SetPort(sim.Port());
            bus = manager.TcpBus();
        }
        counter.OnSend = [this](TAbstractBus*, const TPacket& packet) {
            if (packet.Address() == kAddress) ++sent;
        };
        bus->AddLink(&counter);
        manager.SetBus(bus);
        bus->Open();
        if (!Idle([bus] { return bus->Connected(); }, 10000))
            throw std::runtime_error("no connection");
    }
    ~Installation() { manager.Bus()->RemoveLink(&counter); }

    // One whole transfer; false when it did not complete.
    bool Run(TTransferMode mode) {
        bool complete = false;
        bool ended = false;
        module->OnTransferComplete = [&](TModule*) { complete = ended = true; };
        module->OnTransferTimeout = [&](TModule*) { ended = true; };
        mode == TTransferMode::tmBackup ? module->ReadMemory() : module->WriteMemory();
        Idle([&] { return ended; }, 120000);
        return complete;
    }

    Simulator sim;
    TKalmor manager;
    TModule* module = nullptr;
    TBusLink counter;
    int sent = 0;
};

void Transfer(benchmark::State& state, bool serial, TTransferMode mode) {
    Installation installation(serial);
    int pattern = 0;
    int requests = 0;
    for (auto _ : state) {
        if (mode == TTransferMode::tmRestore) {
            state.PauseTiming();
            installation.module->Memory().Fill(0, installation.module->Memory().Size() - 1,
                                               static_cast<std::uint8_t>(++pattern));
            state.ResumeTiming();
        }
        const int before = installation.sent;
        if (!installation.Run(mode)) {
            state.SkipWithError("the transfer did not complete");
            break;
        }
        requests = installation.sent - before;
    }
    state.counters["requests"] = requests;
    state.counters["floor_ms"] = serial ? requests * TSerialBus::kDefaultAsyncDelay : 0;
}

void BM_ReadTcp(benchmark::State& state) {
    Transfer(state, false, TTransferMode::tmBackup);
}
void BM_WriteTcp(benchmark::State& state) {
    Transfer(state, false, TTransferMode::tmRestore);
}
void BM_ReadSerial(benchmark::State& state) {
    Transfer(state, true, TTransferMode::tmBackup);
}
void BM_WriteSerial(benchmark::State& state) {
    Transfer(state, true, TTransferMode::tmRestore);
}

BENCHMARK(BM_ReadTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WriteSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
}  // namespace kalmor

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

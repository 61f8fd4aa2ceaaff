// Load and Save of the largest project (see large_project.h), side by side with libxml2's parse
// of the same file (`xmllint --noout --timing --repeat`, 100 parses per iteration). At the end it
// prints each time against the parse time: the targets are Load within 2x and Save within 3x. Save
// writes through the project's own atomic save (temporary file, sync, rename) into a temporary
// folder; Save/memory_fs does the same in /dev/shm, where the sync costs nothing.
//
// BM_ManyAttributes/N loads a small project whose "Settings" element carries N attributes: the
// reading time must grow with the file, not with its square. BM_Unload frees a loaded project;
// BM_ShowText and BM_ShowJson run `kalmorctl project show` (and --json) in process.
//
//   build-rel/bin/project_bench                      (generates the project in a temporary folder)
//   build-rel/bin/project_bench --project=FILE.kdp   (uses that file)

#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include "cli/cli.h"
#include "large_project.h"
#include "model/module.h"
#include "project/project.h"

namespace kalmor {
namespace {

QString projectFile;
std::map<std::string, double> meanMs;  // by benchmark, from the timed iterations

class Stopwatch {
public:
    void Start() { start_ = std::chrono::steady_clock::now(); }
    void Stop() {
        totalMs_ +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                .count();
        ++count_;
    }
    double MeanMs() const { return count_ == 0 ? 0 : totalMs_ / count_; }

private:
    std::chrono::steady_clock::time_point start_;
    double totalMs_ = 0;
    int count_ = 0;
};

void BM_Load(benchmark::State& state) {
    Stopwatch watch;
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<TProject>();
        project->SetFileName(projectFile);
        state.ResumeTiming();
        watch.Start();
        project->Load();
        watch.Stop();
        state.PauseTiming();
        if (project->Modules().Count() == 0) state.SkipWithError("the project has no modules");
        project.reset();
        state.ResumeTiming();
    }
    meanMs["Load"] = watch.MeanMs();
}

void Save(benchmark::State& state, const QString& folder, const char* name) {
    QTemporaryDir dir(folder + QStringLiteral("/project_bench-XXXXXX"));
    TProject project;
    project.SetFileName(projectFile);
    project.Load();
    project.SetFileName(dir.filePath(QStringLiteral("saved.kdp")));
    Stopwatch watch;
    for (auto _ : state) {
        watch.Start();
        project.Save();
        watch.Stop();
    }
    if (!project.Errors().isEmpty()) state.SkipWithError("the save reported errors");
    meanMs[name] = watch.MeanMs();
}

void BM_Save(benchmark::State& state) {
    Save(state, QDir::tempPath(), "Save");
}

void BM_SaveMemoryFs(benchmark::State& state) {
    if (!QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        state.SkipWithError("no /dev/shm");
        for (auto _ : state) {
        }
        return;
    }
    Save(state, QStringLiteral("/dev/shm"), "Save/memory_fs");
}

// Both sides of the comparison keep the memory they free for their next repetition. By default
// glibc hands large or trailing free memory back to the system, and the next repetition faults it
// in again page by page: where a page fault is slow (13 us on some virtual machines) that alone
// made xmllint's parse four times slower than its parse on memory it already has, while Load,
// whose buffers glibc happened to keep, ran on a warm heap. The whole-process figures (README)
// are where a fresh process's page faults count.
#ifndef __GLIBC__
// Without glibc the settings reach only the child (which then ignores them too).
enum { M_TRIM_THRESHOLD, M_TOP_PAD, M_MMAP_THRESHOLD };
#endif

struct TMallocSetting {
    int option;               // for mallopt, in this process
    const char* environment;  // the same for a child process
    int value;
};
constexpr TMallocSetting kKeepFreedMemory[] = {
    {M_MMAP_THRESHOLD, "MALLOC_MMAP_THRESHOLD_", 32 << 20},
    {M_TRIM_THRESHOLD, "MALLOC_TRIM_THRESHOLD_", 256 << 20},
    {M_TOP_PAD, "MALLOC_TOP_PAD_", 64 << 20},
};

void KeepFreedMemory() {
#ifdef __GLIBC__
    for (const TMallocSetting& setting : kKeepFreedMemory) mallopt(setting.option, setting.value);
#endif
}

QProcessEnvironment KeepingFreedMemory(QProcessEnvironment environment) {
    for (const TMallocSetting& setting : kKeepFreedMemory)
        environment.insert(QString::fromLatin1(setting.environment),
                           QString::number(setting.value));
    return environment;
}

// libxml2's own parse time of the file as xmllint reports it. A single parse is reported in
// whole milliseconds, too coarse for a file that parses in about one; with --repeat xmllint
// parses the file 100 times and reports the total ("100 iterations took N ms").
void BM_XmllintParse(benchmark::State& state) {
    const QRegularExpression took(QStringLiteral("(\\d+) iterations took (\\d+) ms"));
    double total = 0;
    int count = 0;
    for (auto _ : state) {
        QProcess xmllint;
        xmllint.setProcessEnvironment(KeepingFreedMemory(QProcessEnvironment::systemEnvironment()));
        xmllint.start(QStringLiteral("xmllint"),
                      {QStringLiteral("--noout"), QStringLiteral("--timing"),
                       QStringLiteral("--repeat"), projectFile});
        xmllint.waitForFinished(600000);
        const auto match = took.match(QString::fromLocal8Bit(xmllint.readAllStandardError()));
        if (!match.hasMatch() || match.captured(1).toInt() <= 0) {
            state.SkipWithError("xmllint gave no parse time (package libxml2-utils)");
            break;
        }
        const double ms = match.captured(2).toDouble() / match.captured(1).toInt();
        state.SetIterationTime(ms / 1000.0);
        total += ms;
        ++count;
    }
    meanMs["xmllint parse"] = count == 0 ? 0 : total / count;
}

void BM_ManyAttributes(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("attributes.kdp"));
    QByteArray document = "<Project><Settings";
    for (int64_t i = 0; i < state.range(0); ++i)
        document += " a" + QByteArray::number(i) + "=\"1\"";
    document += "><Name>many</Name></Settings><Modules/></Project>";
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(document) != document.size()) {
            state.SkipWithError("could not write the document");
            return;
        }
    }
    for (auto _ : state) {
        TProject project;
        project.SetFileName(file);
        if (!project.Load()) state.SkipWithError("the document did not load");
    }
    state.counters["bytes"] = double(document.size());
}

// What `kalmorctl project show` does in process: the command as a whole (load, output, teardown)
// into /dev/null, and teardown alone.
void Show(benchmark::State& state, const QStringList& options, const char* name) {
    QFile sink(QStringLiteral("/dev/null"));
    if (!sink.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no /dev/null");
        return;
    }
    QTextStream out(&sink);
    QString errors;
    QTextStream err(&errors);
    const QStringList args = QStringList{QStringLiteral("kalmorctl"), QStringLiteral("project"),
                                         QStringLiteral("show")} +
                             options + QStringList{projectFile};
    Stopwatch watch;
    for (auto _ : state) {
        watch.Start();
        const int status = cli::Run(args, out, err);
        out.flush();
        watch.Stop();
        if (status != 0) state.SkipWithError("project show failed");
    }
    meanMs[name] = watch.MeanMs();
}

void BM_ShowText(benchmark::State& state) {
    Show(state, {}, "show");
}

void BM_ShowJson(benchmark::State& state) {
    Show(state, {QStringLiteral("--json")}, "show --json");
}

void BM_Unload(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<TProject>();
        project->SetFileName(projectFile);
        project->Load();
        state.ResumeTiming();
        project.reset();
    }
}

BENCHMARK(BM_ManyAttributes)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_XmllintParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveMemoryFs)->Name("BM_Save/memory_fs")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Unload)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ShowJson)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void PrintSummary() {
    const double parse = meanMs["xmllint parse"];
    std::printf("\nproject file: %s, %lld bytes\n", qPrintable(projectFile),
                static_cast<long long>(QFileInfo(projectFile).size()));
    std::printf("xmllint parse (mean of the runs): %.2f ms\n", parse);
    const std::pair<const char*, double> targets[] = {
        {"Load", 2}, {"Save", 3}, {"Save/memory_fs", 3}};
    for (const auto& [name, target] : targets) {
        const auto it = meanMs.find(name);
        if (it == meanMs.end() || parse <= 0) continue;
        std::printf("%-15s %8.2f ms = %5.2f x parse (target <= %.0fx): %s\n", name, it->second,
                    it->second / parse, target, it->second <= target * parse ? "met" : "MISSED");
    }
}

}  // namespace
}  // namespace kalmor

int main(int argc, char** argv) {
    kalmor::KeepFreedMemory();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir generated;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QStringLiteral("--project=")))
            kalmor::projectFile = arg.mid(QStringLiteral("--project=").size());
        else
            return benchmark::ReportUnrecognizedArguments(argc, argv) ? 1 : 0;
    }
    if (kalmor::projectFile.isEmpty()) {
        kalmor::projectFile = generated.filePath(QStringLiteral("largest.kdp"));
        try {
            kalmor::bench::WriteLargeProject(kalmor::projectFile);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "project_bench: %s\n", e.what());
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kalmor::PrintSummary();
    return 0;
}

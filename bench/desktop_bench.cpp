// The desktop program's own costs: starting up to a shown main window, and opening the largest
// project in it (load plus tree) against the project's Load alone. The window runs offscreen.
//
//   QT_QPA_PLATFORM=offscreen build-rel/bin/desktop_bench

#include <benchmark/benchmark.h>

#include "gui_bench.h"

#include <memory>

#include "project/application_settings.h"
#include "project/project.h"
#include "ui/frame/application.h"
#include "ui/frame/desktop.h"
#include "ui/frame/main_form.h"
#include "ui/navigation/nav_tree_model.h"

namespace kalmor {
namespace {

QString projectFile;
QString settingsFile;

// Everything the program does between its application object and a painted main window.
void BM_StartUp(benchmark::State& state) {
    for (auto _ : state) {
        TDesktopOptions options;
        options.settingsFile = settingsFile;
        TDesktop desktop(options);
        desktop.MainForm().show();
        QCoreApplication::processEvents();
    }
}

void BM_Load(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto project = std::make_unique<TProject>();
        project->SetFileName(projectFile);
        state.ResumeTiming();
        project->Load();
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
}

// The window is made once; each round opens the file afresh (the open closes what is open).
void BM_OpenInWindow(benchmark::State& state) {
    TApplicationSettings settings(settingsFile);
    TMainForm form(settings);
    form.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        form.OpenProjectFile(projectFile);
        QCoreApplication::processEvents();  // the tree lays itself out and paints
        state.PauseTiming();
        if (form.TreeModel().rowCount(form.TreeModel().ProjectIndex()) != 255)
            state.SkipWithError("the project did not open");
        form.CloseProject();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenInWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kalmor

int main(int argc, char** argv) {
    return kalmor::bench::RunGuiBenchmarksOnLargeProject(argc, argv, kalmor::projectFile,
                                                         kalmor::settingsFile);
}

#pragma once

// The main of a benchmark that makes windows: offscreen unless the caller chose a platform.

#include <benchmark/benchmark.h>

#include <QByteArray>

#include "ui/main/application.h"

namespace kalmor::bench {

inline void PreferOffscreen() {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline int RunGuiBenchmarks(int argc, char** argv) {
    PreferOffscreen();
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kalmor::bench

#pragma once

// The main of a benchmark that makes windows: offscreen unless the caller chose a platform.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <exception>

#include <QByteArray>
#include <QTemporaryDir>

#include "large_project.h"

#include "ui/frame/application.h"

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

// The same, with the largest project written to a temporary folder first: its file and a
// settings file of the benchmarks' own are named there.
inline int RunGuiBenchmarksOnLargeProject(int argc, char** argv, QString& projectFile,
                                          QString& settingsFile) {
    PreferOffscreen();
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    projectFile = dir.filePath(QStringLiteral("largest.kdp"));
    settingsFile = dir.filePath(QStringLiteral("settings.ini"));
    try {
        WriteLargeProject(projectFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kalmor::bench

#pragma once
// The main function of the benchmarks that need widgets.
#include <QApplication>

#include <benchmark/benchmark.h>

namespace benchsupport {

// Runs the benchmarks inside an application on the offscreen platform.
inline int runWithWidgets(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport

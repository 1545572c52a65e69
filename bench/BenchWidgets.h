// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main function of the benchmarks that need widgets.
#include <QApplication>

#include <benchmark/benchmark.h>

namespace benchsupport {

// A window's control, found by its object name.
template <class T>
T *control(const QObject *window, const QString &name)
{
    T *found = window->findChild<T *>(name);
    if (!found)
        qFatal("no control \"%s\"", qPrintable(name));
    return found;
}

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

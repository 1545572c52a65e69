// SPDX-License-Identifier: GPL-3.0-or-later
// Rebuilding the day list of a month (DayListLoad), as the window does it:
// a month of 31 small journal files, and a month holding a 100 MB journal and
// one whose first line is 10 MB, in a folder of 50,000 files; and a month
// holding a journal whose first line is 2 GB (a sparse file), of which the
// list reads only what it shows.
#include "app/CalendarPanel.h"
#include "app/DayListWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QFile>
#include <QTemporaryDir>

#include "BenchWidgets.h"

namespace {

void write(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        QDir::setCurrent(dir.path());
        for (int d = 1; d <= 31; ++d)
            write(QStringLiteral("199812d%1.dia").arg(d), "\x93\xFA\x8B\x4C " + QByteArray::number(d) + "\r\nbody\r\n");
        for (int i = 0; i < 50000; ++i)
            write(QStringLiteral("%1%2d%3.dia").arg(1000 + i / 372).arg(i / 31 % 12 + 1).arg(i % 31 + 1), "T\r\n");
        QByteArray big("Big\r\n");
        const QByteArray line(98, 'x');
        while (big.size() < 100 * 1024 * 1024)
            big += line + "\r\n";
        write(QStringLiteral("20265d1.dia"), big);
        write(QStringLiteral("20265d2.dia"), QByteArray(10 * 1024 * 1024, 't') + "\r\nbody\r\n");
        QFile huge(QStringLiteral("20267d1.dia"));
        huge.open(QIODevice::WriteOnly);
        huge.write("Long ");
        huge.resize(2LL * 1024 * 1024 * 1024);
    }
};

void rebuild(benchmark::State &state, int year, int month)
{
    static Folder folder;
    quilmo::CalendarPanel panel(quilmo::DataFolder(folder.dir.path()));
    for (auto _ : state)
        panel.DayListLoad(qint16(year), qint16(month));
}

void BM_DayList_31SmallFiles(benchmark::State &state) { rebuild(state, 1998, 12); }
void BM_DayList_100MBAnd10MBTitle_In50000Files(benchmark::State &state) { rebuild(state, 2026, 5); }
void BM_DayList_2GBTitle(benchmark::State &state) { rebuild(state, 2026, 7); }
// Following the folder while 10,000 files appear in it, ten of them in the
// shown month: how many times the list was brought up to date, and the time
// from the first file to a settled list (the last file's title shown).
void BM_DayList_Follow10000NewFiles(benchmark::State &state)
{
    int run = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QDir::setCurrent(dir.path());
        quilmo::CalendarPanel panel(quilmo::DataFolder(dir.path()));
        panel.DayListLoad(1998, 6);
        int refreshes = 0;
        QObject::connect(&panel, &quilmo::CalendarPanel::dayListRefreshed, [&] { ++refreshes; });
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 10000; ++i) {
            write(QStringLiteral("%1%2d%3.dia").arg(1000 + i / 372).arg(i / 31 % 12 + 1).arg(i % 28 + 1), "T\r\n");
            if (i % 1000 == 999)
                write(QStringLiteral("19986d%1.dia").arg(i / 1000 + 1), "Run " + QByteArray::number(run) + "\r\n");
            if (i % 100 == 0)
                QCoreApplication::processEvents(); // the window goes on meanwhile
        }
        const QString last = QStringLiteral("10:Run %1").arg(run);
        while (benchsupport::control<QListWidget>(&panel, "DayList")->item(10)->text() != last
               && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        state.counters["refreshes"] = refreshes;
        QDir::setCurrent(before);
        ++run;
    }
}

BENCHMARK(BM_DayList_31SmallFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayList_Follow10000NewFiles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DayList_2GBTitle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayList_100MBAnd10MBTitle_In50000Files)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return benchsupport::runWithWidgets(argc, argv); }

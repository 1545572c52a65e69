// SPDX-License-Identifier: GPL-3.0-or-later
// A year of health files (365) read, parsed and drawn in the health chart,
// against a raw loop that only opens, reads and decodes the same files with
// iconv; and switching the measure of a shown year.
#include "store/calendar/DateKey.h"
#include "store/diary/Health.h"
#include "store/health/HealthSeries.h"
#include "windows/HealthChart.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "BenchSupport.h"
#include "BenchWidgets.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace {

struct Year {
    QTemporaryDir dir;
    QStringList files;
    Year()
    {
        int n = 0;
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= quilmo::daysInMonth(2024 - 1, month); ++day, ++n) {
                if (n % 9 == 4)
                    continue; // some days without a record
                const QString name = dir.filePath(quilmo::healthFileName(quilmo::fileStem(2023, month, day)));
                QFile f(name);
                f.open(QIODevice::WriteOnly);
                // 170.2, 62.x kg, 7 h, 36.x ゜C, 118/76, 64 and a note (調子は良い。).
                f.write("170.2\r\n" + QByteArray::number(62 + (n % 10) / 10.0) + "kg\r\n7\r\n36."
                        + QByteArray::number(n % 9)
                        + "\r\n118\r\n76\r\n64\r\n\x92\xb2\x8e\x71\x82\xcd\x97\xc7\x82\xa2\x81\x42\r\n");
                files << name;
            }
        }
    }
};

Year &year()
{
    static Year y;
    return y;
}

void BM_RawReadAndDecodeYear(benchmark::State &state) { benchsupport::rawReadAndDecode(state, year().files); }

void BM_LoadYear(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::loadPeriod(quilmo::DataFolder(year().dir.path()), 2023, 0));
}

// Read, parse, fill the chart and the table, and paint the chart once.
void BM_ChartYearReadParseDraw(benchmark::State &state)
{
    quilmo::HealthChart chart(quilmo::DataFolder(year().dir.path()), 2023, 6);
    chart.resize(chart.sizeHint());
    chart.show();
    benchsupport::control<QRadioButton>(&chart, "YearView")->setChecked(true);
    QImage image(benchsupport::control<QChartView>(&chart, "ChartView")->size(), QImage::Format_ARGB32);
    for (auto _ : state) {
        benchsupport::control<QPushButton>(&chart, "Next")->click();
        benchsupport::control<QPushButton>(&chart, "Previous")->click(); // back to 2023, read again
        QPainter painter(&image);
        benchsupport::control<QChartView>(&chart, "ChartView")->render(&painter);
    }
}

void BM_ChartSwitchMeasure(benchmark::State &state)
{
    quilmo::HealthChart chart(quilmo::DataFolder(year().dir.path()), 2023, 6);
    chart.show();
    benchsupport::control<QRadioButton>(&chart, "YearView")->setChecked(true);
    int i = 0;
    for (auto _ : state)
        benchsupport::control<QComboBox>(&chart, "Item")
            ->setCurrentIndex(++i % benchsupport::control<QComboBox>(&chart, "Item")->count());
}

// A month whose health files include one of 2 GB (sparse): the chart reads
// no more of it than a record can hold and counts the day as unreadable.
struct MonthWithLargeFile {
    QTemporaryDir dir;
    QStringList files;
    MonthWithLargeFile()
    {
        for (int day = 1; day <= 30; ++day) {
            const QString name = dir.filePath(quilmo::healthFileName(quilmo::fileStem(2023, 6, day)));
            if (day == 15) {
                benchsupport::writeSparse(name, "170\r\n62\r\n", 2LL * 1024 * 1024 * 1024);
                continue;
            }
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            f.write("170.2\r\n62.5kg\r\n7\r\n36.5\r\n118\r\n76\r\n64\r\n\r\n");
            files << name;
        }
    }
};

MonthWithLargeFile &largeMonth()
{
    static MonthWithLargeFile m;
    return m;
}

void BM_RawReadAndDecodeMonthOthers(benchmark::State &state)
{
    benchsupport::rawReadAndDecode(state, largeMonth().files);
}

void BM_ChartMonthWith2GBFile(benchmark::State &state)
{
    for (auto _ : state) {
        quilmo::HealthChart chart(quilmo::DataFolder(largeMonth().dir.path()), 2023, 6);
        chart.resize(chart.sizeHint());
        chart.show();
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_RawReadAndDecodeMonthOthers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartMonthWith2GBFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadAndDecodeYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadYear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartYearReadParseDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartSwitchMeasure)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    Q_INIT_RESOURCE(quilmo);
    return benchsupport::runWithWidgets(argc, argv);
}

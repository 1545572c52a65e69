// SPDX-License-Identifier: GPL-3.0-or-later
// 「同じ日の日記」 over fifty years (18,263 journals of about 2 KB and as many
// health records): the entries of one day against a raw loop that opens,
// reads and decodes the same day's files; and the listing made once when
// the window opens.
#include "store/calendar/DateKey.h"
#include "store/search/SameDay.h"

#include <QFile>
#include <QTemporaryDir>

#include "BenchSupport.h"

namespace {

struct FiftyYears {
    QTemporaryDir dir;
    QStringList dayFiles; // the files of 5 June
    FiftyYears()
    {
        // 今日は公園まで歩いた。 as CP932.
        const QByteArray sentence =
            "\x8D\xA1\x93\xFA\x82\xCD\x8C\xF6\x89\x80\x82\xDC\x82\xC5\x95\xE0\x82\xA2\x82\xBD\x81\x42";
        for (int year = 1975; year <= 2024; ++year) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= quilmo::daysInMonth(year, month); ++day) {
                    const QString stem = quilmo::fileStem(year, month, day);
                    QByteArray journal = "Day " + stem.toLatin1() + "\r\n";
                    while (journal.size() < 2000)
                        journal += sentence + "\r\n";
                    write(stem + ".dia", journal, month == 6 && day == 5);
                    write(stem + ".hlt", "170\r\n62.5\r\n7\r\n36.4\r\n118\r\n76\r\n64\r\n" + sentence + "\r\n",
                          month == 6 && day == 5);
                }
            }
        }
    }
    void write(const QString &name, const QByteArray &bytes, bool ofTheDay)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        if (ofTheDay)
            dayFiles << f.fileName();
    }
};

FiftyYears &folder()
{
    static FiftyYears f;
    return f;
}

void BM_RawReadAndDecodeOneDay(benchmark::State &state) { benchsupport::rawReadAndDecode(state, folder().dayFiles); }

void BM_SameDayEntries(benchmark::State &state)
{
    const QString path = folder().dir.path();
    const quilmo::YearSpan span = quilmo::yearsWithFiles(quilmo::DataFolder(path));
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::sameDayEntries(quilmo::DataFolder(path), 6, 5, span));
}

void BM_SameDayOpening(benchmark::State &state)
{
    // The listing for the span of years, made once when the window opens.
    const QString path = folder().dir.path();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            quilmo::sameDayEntries(quilmo::DataFolder(path), 6, 5, quilmo::yearsWithFiles(quilmo::DataFolder(path))));
}

void BM_SameDayAfterFarYears(benchmark::State &state)
{
    // The calendar went to year 1 and to 9999: the years with files and
    // those two are looked in, as the window does at each move.
    const QString path = folder().dir.path();
    QList<int> years = quilmo::yearsOfFiles(quilmo::DataFolder(path));
    years.prepend(1);
    years.append(9999);
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::sameDayEntries(quilmo::DataFolder(path), 6, 5, years));
}

void BM_SameDayWalkingEveryYear(benchmark::State &state)
{
    // What the window did before: every year from 1 to 9999, for comparison.
    const QString path = folder().dir.path();
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::sameDayEntries(quilmo::DataFolder(path), 6, 5, quilmo::YearSpan{1, 9999}));
}

BENCHMARK(BM_RawReadAndDecodeOneDay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameDayEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameDayOpening)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameDayAfterFarYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameDayWalkingEveryYear)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// SPDX-License-Identifier: GPL-3.0-or-later
// 「日記の記録」 over fifty years (18,263 journals of about 2 KB and as many
// health records): every journal counted from nothing, against a raw loop
// that opens, reads and decodes the same journals; the count brought up to
// date when nothing changed and when one journal did; and the numbers of one
// year from the counts.
#include "store/counts/DiaryCounts.h"

#include "BenchSupport.h"

namespace {

benchsupport::TenYears &folder()
{
    static benchsupport::TenYears years(1975, 2024);
    return years;
}

QStringList journals()
{
    QStringList names;
    for (const QString &file : folder().files)
        if (file.endsWith(QLatin1String(".dia")))
            names << file;
    return names;
}

void BM_RawReadAndDecodeFiftyYears(benchmark::State &state)
{
    const QStringList files = journals();
    benchsupport::rawReadAndDecode(state, files);
    state.counters["files"] = double(files.size());
}

void BM_CountFiftyYears(benchmark::State &state)
{
    const quilmo::DataFolder diary(folder().dir.path());
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        quilmo::DiaryCounts counts;
        counts.update(diary, stop);
        benchmark::DoNotOptimize(counts);
    }
}

void BM_UpdateUnchanged(benchmark::State &state)
{
    const quilmo::DataFolder diary(folder().dir.path());
    const std::atomic<bool> stop{false};
    quilmo::DiaryCounts counts;
    counts.update(diary, stop);
    for (auto _ : state)
        counts.update(diary, stop);
}

void BM_UpdateOneChanged(benchmark::State &state)
{
    const quilmo::DataFolder diary(folder().dir.path());
    const std::atomic<bool> stop{false};
    quilmo::DiaryCounts counts;
    counts.update(diary, stop);
    QFile changed(folder().dir.filePath(quilmo::fileStem(2024, 6, 5) + QStringLiteral(".dia")));
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        changed.open(QIODevice::WriteOnly | QIODevice::Truncate);
        changed.write("Changed\r\n" + QByteArray(++n % 100 + 1, 'x') + "\r\n");
        changed.close();
        state.ResumeTiming();
        counts.update(diary, stop);
    }
}

void BM_NumbersOfAYear(benchmark::State &state)
{
    const std::atomic<bool> stop{false};
    quilmo::DiaryCounts counts;
    counts.update(quilmo::DataFolder(folder().dir.path()), stop);
    for (auto _ : state) {
        benchmark::DoNotOptimize(counts.numbers(2000, QDate(2024, 12, 31)));
        benchmark::DoNotOptimize(counts.year(2000));
    }
}

BENCHMARK(BM_RawReadAndDecodeFiftyYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountFiftyYears)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateOneChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumbersOfAYear)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

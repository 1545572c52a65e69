// SPDX-License-Identifier: GPL-3.0-or-later
// Searching a ten-year folder (3,653 journal files of about 2 KB and 3,653
// health files) against a raw loop that only opens, reads and decodes the
// same files with iconv; and the time from the start of a search to its first
// hit (the newest day that matches).
#include "store/calendar/DateKey.h"
#include "store/search/Search.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "BenchSupport.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#include <vector>

namespace {

benchsupport::TenYears &folder()
{
    static benchsupport::TenYears t;
    return t;
}

void BM_RawReadAndDecode(benchmark::State &state) { benchsupport::rawReadAndDecode(state, folder().files); }

void search(benchmark::State &state, const QString &word, bool loose)
{
    const QString path = folder().dir.path();
    std::atomic<bool> stop = false;
    quilmo::SearchOptions options;
    options.loose = loose;
    for (auto _ : state) {
        int hits = 0;
        quilmo::searchFolder(quilmo::DataFolder(path), {word}, options, stop,
                             [&](const quilmo::SearchHit &) { ++hits; });
        benchmark::DoNotOptimize(hits);
    }
}

void BM_Search_Typhoon_Loose(benchmark::State &state) { search(state, QStringLiteral("台風"), true); }
void BM_Search_Typhoon_Exact(benchmark::State &state) { search(state, QStringLiteral("台風"), false); }
void BM_Search_FullWidthDigits_Loose(benchmark::State &state) { search(state, QStringLiteral("６２"), true); }

void BM_Search_TimeToFirstHit(benchmark::State &state)
{
    const QString path = folder().dir.path();
    std::atomic<bool> stop = false;
    for (auto _ : state) {
        stop = false;
        quilmo::searchFolder(quilmo::DataFolder(path), {QStringLiteral("台風")}, {}, stop,
                             [&](const quilmo::SearchHit &) { stop = true; });
    }
}

// A folder holding one 2 GB journal (sparse) that does not match: the search
// reads it a megabyte at a time. Beside it, the same bytes read and decoded
// with iconv in the same pieces. Each reports its peak memory above what was
// resident before it.
struct LargeFolder {
    QTemporaryDir dir;
    QString file;
    LargeFolder() : file(dir.filePath(QStringLiteral("20245d1.dia")))
    {
        benchsupport::writeSparse(file, "Large\r\n", 2LL * 1024 * 1024 * 1024);
    }
};

LargeFolder &largeFolder()
{
    static LargeFolder f;
    return f;
}

void reportPeak(benchmark::State &state, qint64 before)
{
    state.counters["peak_MB_above_start"] = double(benchsupport::peakResident() - before) / (1024.0 * 1024.0);
}

void BM_RawRead2GB(benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(largeFolder().file);
    benchsupport::resetPeakResident();
    const qint64 before = benchsupport::peakResident();
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    std::vector<char> in(1 << 20), out(1 << 21);
    for (auto _ : state) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        ssize_t n;
        while ((n = ::read(fd, in.data(), in.size())) > 0) {
            char *ip = in.data(), *op = out.data();
            size_t il = size_t(n), ol = out.size();
            iconv(cd, &ip, &il, &op, &ol);
            benchmark::DoNotOptimize(op);
        }
        ::close(fd);
    }
    iconv_close(cd);
    reportPeak(state, before);
}

void BM_Search2GBFile(benchmark::State &state)
{
    const QString path = largeFolder().dir.path();
    std::atomic<bool> stop = false;
    benchsupport::resetPeakResident();
    const qint64 before = benchsupport::peakResident();
    for (auto _ : state) {
        int hits = 0;
        quilmo::searchFolder(quilmo::DataFolder(path), {QStringLiteral("台風")}, {}, stop,
                             [&](const quilmo::SearchHit &) { ++hits; });
        benchmark::DoNotOptimize(hits);
    }
    reportPeak(state, before);
}

BENCHMARK(BM_RawRead2GB)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Search2GBFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RawReadAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Typhoon_Loose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Typhoon_Exact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_FullWidthDigits_Loose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_TimeToFirstHit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

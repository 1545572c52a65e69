// Searching a ten-year folder (3,653 journal files of about 2 KB and 3,653
// health files) against a raw loop that only opens, reads and decodes the
// same files with iconv; and the time from the start of a search to its first
// hit (the newest day that matches).
#include "store/DateKey.h"
#include "store/Search.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "BenchSupport.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace {

struct TenYears {
    QTemporaryDir dir;
    QStringList files;
    TenYears()
    {
        // 今日は公園まで歩いた。 / 夕方から雨が降った。 / 体重を量った。 as CP932.
        const QByteArray sentences[3] = {
            "\x8D\xA1\x93\xFA\x82\xCD\x8C\xF6\x89\x80\x82\xDC\x82\xC5\x95\xE0\x82\xA2\x82\xBD\x81\x42",
            "\x97\x5B\x95\xFB\x82\xA9\x82\xE7\x89\x4A\x82\xAA\x8D\x7E\x82\xC1\x82\xBD\x81\x42",
            "\x91\xCC\x8F\x64\x82\xF0\x97\xCA\x82\xC1\x82\xBD\x81\x42",
        };
        const QByteArray typhoon = "\x91\xE4\x95\x97"; // 台風
        int n = 0;
        for (int year = 2015; year <= 2024; ++year) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= quilmo::daysInMonth(year, month); ++day, ++n) {
                    const QString stem = quilmo::fileStem(year, month, day);
                    QByteArray journal = "Day " + QByteArray::number(n) + "\r\n";
                    while (journal.size() < 2000)
                        journal += sentences[journal.size() % 3] + "\r\n";
                    if (n % 100 == 0)
                        journal += typhoon + "\r\n";
                    write(stem + ".dia", journal);
                    write(stem + ".hlt", "170\r\n62.5\r\n7\r\n36.4\r\n118\r\n76\r\n64\r\n" + sentences[n % 3] + "\r\n");
                }
            }
        }
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        files << f.fileName();
    }
};

TenYears &folder()
{
    static TenYears t;
    return t;
}

void BM_RawReadAndDecode(benchmark::State &state)
{
    benchsupport::rawReadAndDecode(state, folder().files);
}

void search(benchmark::State &state, const QString &word, bool loose)
{
    const QString path = folder().dir.path();
    std::atomic<bool> stop = false;
    quilmo::SearchOptions options;
    options.loose = loose;
    for (auto _ : state) {
        int hits = 0;
        quilmo::searchFolder(path, {word}, options, stop, [&](const quilmo::SearchHit &) { ++hits; });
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
        quilmo::searchFolder(path, {QStringLiteral("台風")}, {}, stop, [&](const quilmo::SearchHit &) { stop = true; });
    }
}

BENCHMARK(BM_RawReadAndDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Typhoon_Loose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_Typhoon_Exact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_FullWidthDigits_Loose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_TimeToFirstHit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

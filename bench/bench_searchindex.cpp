// SPDX-License-Identifier: GPL-3.0-or-later
// The search index over fifty years (18,263 journals of about 2 KB and as
// many health records), each figure beside a raw loop that opens, reads and
// decodes every file with iconv in the same run: building the index from
// nothing, the first search after a start with the index on disk (nothing
// changed, beside a raw loop that lists the folder and looks up every file's
// identity on one thread, and one that looks up every file on as many
// threads as the index does; and a hundred files changed), and searches with
// a warm index for a word of a few days ("Day 1234"), a two-character one in
// every hundredth journal (台風) and its first character alone, and with a
// hundred files changed while the program runs. Peak memory above what was
// resident before is reported as a counter.
#include "store/search/InPieces.h"
#include "store/search/SearchIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "BenchSupport.h"

#include <atomic>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// The index of a diary: beside its folder, not in the user's cache.
QString indexPathOf(const benchsupport::TenYears &diary)
{
    return diary.dir.path() + QStringLiteral(".index/index.sqlite");
}

void removeIndexOf(const benchsupport::TenYears &diary)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(indexPathOf(diary) + QLatin1String(suffix));
}

// Every benchmark runs over both diaries: the one of repeated sentences
// (varied:0, few pairs of characters, an index's best case) and the varied
// one (varied:1, nearly every pair new, its worst case).
bool variedDiary = false;

benchsupport::TenYears &fifty()
{
    // Older than the two seconds within which the index does not trust a
    // file's times, as a diary's files are.
    struct Aged {
        benchsupport::TenYears years;
        explicit Aged(bool varied) : years(1975, 2024, varied) { QThread::sleep(3); }
        // The index beside the folder goes with it.
        ~Aged()
        {
            removeIndexOf(years);
            QDir().rmdir(QFileInfo(indexPathOf(years)).absolutePath());
        }
    };
    if (variedDiary) {
        static Aged varied(true);
        return varied.years;
    }
    static Aged repeated(false);
    return repeated.years;
}

// Chooses the diary of a benchmark and makes it, when it is not there yet,
// before anything is timed.
void useDiaryOf(const benchmark::State &state)
{
    variedDiary = state.range(0) != 0;
    fifty();
}

QString indexPath() { return indexPathOf(fifty()); }

int search(const QString &word)
{
    const std::atomic<bool> stop{false};
    int hits = 0;
    quilmo::searchFolderIndexed(quilmo::DataFolder(fifty().dir.path()), indexPath(), {word}, quilmo::SearchOptions{},
                                stop, [&hits](const quilmo::SearchHit &) { ++hits; });
    return hits;
}

void removeIndex() { removeIndexOf(fifty()); }

void BM_Fifty_RawReadAndDecode(benchmark::State &state)
{
    useDiaryOf(state);
    benchsupport::rawReadAndDecode(state, fifty().files);
}

void BM_Fifty_PlainSearch(benchmark::State &state)
{
    useDiaryOf(state);
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        int hits = 0;
        quilmo::searchFolder(quilmo::DataFolder(fifty().dir.path()), {QStringLiteral("台風")}, {}, stop,
                             [&hits](const quilmo::SearchHit &) { ++hits; });
        benchmark::DoNotOptimize(hits);
    }
}

void BM_Fifty_BuildIndex(benchmark::State &state)
{
    useDiaryOf(state);
    const qint64 before = benchsupport::peakResident();
    for (auto _ : state) {
        state.PauseTiming();
        removeIndex();
        state.ResumeTiming();
        quilmo::SearchIndex index;
        const std::atomic<bool> stop{false};
        if (!index.open(indexPath()) || !index.update(quilmo::DataFolder(fifty().dir.path()), stop))
            state.SkipWithError("the index could not be built");
    }
    state.counters["peak_MB"] = double(benchsupport::peakResident() - before) / (1024 * 1024);
}

// The raw loop below any first search: list the folder and look up every
// name's identity, on one thread. Whatever an index holds, a file another
// program changed while this one was not running is found only this way.
void BM_Fifty_RawListAndStat(benchmark::State &state)
{
    useDiaryOf(state);
    const QByteArray folder = QFile::encodeName(fifty().dir.path());
    for (auto _ : state) {
        DIR *dir = opendir(folder.constData());
        if (!dir) {
            state.SkipWithError("folder not listed");
            return;
        }
        qint64 bytes = 0;
        while (const struct dirent *entry = readdir(dir)) {
            struct stat st {};
            if (entry->d_name[0] != '.' && fstatat(dirfd(dir), entry->d_name, &st, 0) == 0)
                bytes += st.st_size;
        }
        closedir(dir);
        benchmark::DoNotOptimize(bytes);
    }
}

// The floor below a first search that lists nothing: look up the identity of
// every file by the name it had, on as many threads as the search index uses
// (every processor, up to four).
void BM_Fifty_RawStatInParallel(benchmark::State &state)
{
    useDiaryOf(state);
    std::vector<QByteArray> names;
    for (const QString &file : std::as_const(fifty().files))
        names.push_back(QFile::encodeName(QFileInfo(file).fileName()));
    const int dir = open(QFile::encodeName(fifty().dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const size_t threads = size_t(quilmo::threadsForPieces(qsizetype(names.size())));
    for (auto _ : state) {
        std::atomic<qint64> bytes{0};
        const auto part = [&](size_t from, size_t to) {
            qint64 sum = 0;
            for (size_t i = from; i < to; ++i) {
                struct stat st {};
                if (fstatat(dir, names[i].constData(), &st, 0) == 0)
                    sum += st.st_size;
            }
            bytes += sum;
        };
        std::vector<std::thread> others;
        for (size_t t = 1; t < threads; ++t)
            others.emplace_back(part, names.size() * t / threads, names.size() * (t + 1) / threads);
        part(0, names.size() / threads);
        for (std::thread &other : others)
            other.join();
        benchmark::DoNotOptimize(bytes.load());
    }
    close(dir);
}

// The first search after a start: the index on disk, opened afresh (closing
// the one of the last round is not timed: a start has none to close).
void BM_Fifty_FirstSearch_NothingChanged(benchmark::State &state)
{
    useDiaryOf(state);
    search(QStringLiteral("台風")); // the index is on disk
    for (auto _ : state) {
        state.PauseTiming();
        quilmo::closeSearchIndexes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(search(QStringLiteral("Day 1234")));
    }
}

// A hundred journals, each with a line added.
void changeHundredFiles(int round)
{
    for (int i = 0; i < 200; i += 2) {
        QFile f(fifty().files.at(i));
        f.open(QIODevice::Append);
        f.write(QByteArray::number(round) + "\r\n");
    }
}

// A search after a hundred files were rewritten, with the index opened afresh
// as after a start (restarted) or kept open while the program runs (then the
// system tells which files changed).
void searchAfterHundredChanged(benchmark::State &state, bool restarted)
{
    useDiaryOf(state);
    search(QStringLiteral("台風"));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        changeHundredFiles(round++);
        if (restarted)
            quilmo::closeSearchIndexes();
        state.ResumeTiming();
        benchmark::DoNotOptimize(search(QStringLiteral("Day 1234")));
    }
}

// The raw loop of those files is BM_Fifty_RawReadAndDecode_HundredFiles.
void BM_Fifty_FirstSearch_HundredChanged(benchmark::State &state) { searchAfterHundredChanged(state, true); }

void BM_Fifty_WarmQuery_HundredChanged(benchmark::State &state) { searchAfterHundredChanged(state, false); }

void BM_Fifty_RawReadAndDecode_HundredFiles(benchmark::State &state)
{
    useDiaryOf(state);
    QStringList changed;
    for (int i = 0; i < 200; i += 2)
        changed << fifty().files.at(i);
    benchsupport::rawReadAndDecode(state, changed);
}

void BM_Fifty_WarmQuery_RareWord(benchmark::State &state)
{
    useDiaryOf(state);
    search(QStringLiteral("台風"));
    const qint64 before = benchsupport::peakResident();
    for (auto _ : state)
        benchmark::DoNotOptimize(search(QStringLiteral("Day 1234")));
    state.counters["peak_MB"] = double(benchsupport::peakResident() - before) / (1024 * 1024);
}

void BM_Fifty_WarmQuery_TwoCharacters(benchmark::State &state)
{
    useDiaryOf(state);
    search(QStringLiteral("台風"));
    for (auto _ : state)
        benchmark::DoNotOptimize(search(QStringLiteral("台風")));
}

void BM_Fifty_WarmQuery_OneCharacter(benchmark::State &state)
{
    useDiaryOf(state);
    search(QStringLiteral("台風"));
    for (auto _ : state)
        benchmark::DoNotOptimize(search(QStringLiteral("台")));
}

} // namespace

// Milliseconds, over both diaries.
void inMsOverBothDiaries(benchmark::internal::Benchmark *b) { b->Unit(benchmark::kMillisecond)->ArgName("varied"); }

void bothDiaries(benchmark::internal::Benchmark *b)
{
    inMsOverBothDiaries(b);
    b->Arg(0)->Arg(1);
}

BENCHMARK(BM_Fifty_RawReadAndDecode)->Apply(bothDiaries)->Iterations(3);
BENCHMARK(BM_Fifty_PlainSearch)->Apply(bothDiaries)->Iterations(3);
// Building the varied diary's index takes seconds: once is enough.
BENCHMARK(BM_Fifty_BuildIndex)->Apply(inMsOverBothDiaries)->Arg(0)->Iterations(3);
BENCHMARK(BM_Fifty_BuildIndex)->Apply(inMsOverBothDiaries)->Arg(1)->Iterations(1);
BENCHMARK(BM_Fifty_RawListAndStat)->Apply(bothDiaries);
BENCHMARK(BM_Fifty_RawStatInParallel)->Apply(bothDiaries);
BENCHMARK(BM_Fifty_FirstSearch_NothingChanged)->Apply(bothDiaries);
BENCHMARK(BM_Fifty_RawReadAndDecode_HundredFiles)->Apply(bothDiaries);
BENCHMARK(BM_Fifty_FirstSearch_HundredChanged)->Apply(bothDiaries)->Iterations(5);
BENCHMARK(BM_Fifty_WarmQuery_HundredChanged)->Apply(bothDiaries)->Iterations(5);
BENCHMARK(BM_Fifty_WarmQuery_RareWord)->Apply(bothDiaries);
BENCHMARK(BM_Fifty_WarmQuery_TwoCharacters)->Apply(bothDiaries);
BENCHMARK(BM_Fifty_WarmQuery_OneCharacter)->Apply(bothDiaries);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quilmo::closeSearchIndexes();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// A day of 200 pictures of 12 megapixels (4000 × 3000 JPEGs): all 200
// thumbnails made with none cached, beside a raw loop of 200 scaled decodes
// (QImageReader::setScaledSize) on as many threads; the picture window's
// first row with the thumbnails cached; and the window's memory beside the
// thumbnails it shows (the growth of the process, which counts the
// listing, the items and Qt's caches too).
#include "windows/PictureWindow.h"

#include "store/pictures/Pictures.h"
#include "store/pictures/Thumbnails.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QListWidget>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

constexpr int kPictures = 200;
const quilmo::Day kDay{2024, 6, 5};

// A 12-megapixel photograph-like picture: gradients, shapes and fine
// noise, so that the JPEG has the detail a camera's has.
QByteArray twelveMegapixelJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        quint32 seed = quint32(y) * 2654435761u;
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 31);
            line[x] = qRgb((x / 16 + noise) & 255, (y / 12 + noise) & 255, ((x + y) / 28) & 255);
        }
    }
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i)
        painter.fillRect(i * 97 % 3600, i * 61 % 2700, 400, 300, QColor::fromHsv(i * 9 % 360, 160, 200));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

struct DayOfPictures {
    QTemporaryDir diary;
    QTemporaryDir cache;
    QStringList paths;
    DayOfPictures()
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        const QByteArray jpeg = twelveMegapixelJpeg();
        const quilmo::DataFolder folder(diary.path());
        for (int i = 0; i < kPictures; ++i) {
            const quilmo::Result added =
                quilmo::addPictureData(folder, kDay, QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QChar(u'0')), jpeg);
            paths << added.path;
        }
    }
    void dropCache() { QDir(cache.path() + QStringLiteral("/thumbnails")).removeRecursively(); }
};

DayOfPictures &day()
{
    static DayOfPictures d;
    return d;
}

qint64 residentBytes()
{
    std::ifstream status("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    status >> pages >> resident;
    return qint64(resident) * sysconf(_SC_PAGESIZE);
}

// The raw loop: each picture decoded scaled to fit 128 × 128, on the global
// thread pool, nothing else.
void BM_RawScaledDecodes(benchmark::State &state)
{
    const QStringList &paths = day().paths;
    for (auto _ : state) {
        const QList<QImage> images = QtConcurrent::blockingMapped(paths, [](const QString &path) {
            QImageReader reader(path);
            reader.setScaledSize(reader.size().scaled(128, 128, Qt::KeepAspectRatio));
            return reader.read();
        });
        benchmark::DoNotOptimize(images.size());
    }
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
    state.counters["pictures"] = double(paths.size());
}

// The program's thumbnails with none cached: the checks, the scaled decode
// upright, and the thumbnail written as the file manager keeps it.
void BM_ThumbnailsNoneCached(benchmark::State &state)
{
    const QStringList &paths = day().paths;
    for (auto _ : state) {
        state.PauseTiming();
        day().dropCache();
        state.ResumeTiming();
        const QList<quilmo::Thumbnail> made = QtConcurrent::blockingMapped(
            paths, [](const QString &path) { return quilmo::thumbnailOf(path, quilmo::ThumbnailSize::Normal); });
        if (!made.first().why.isEmpty())
            state.SkipWithError(made.first().why.toStdString().c_str());
    }
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
}

// The picture window opened on the day with every thumbnail cached, until
// its first row (the first eight pictures) shows thumbnails; and, once all
// are shown, how much the process grew beside the bytes of the thumbnails.
void BM_WindowFirstRowCached(benchmark::State &state)
{
    const QStringList &paths = day().paths;
    QtConcurrent::blockingMap(paths,
                              [](const QString &path) { quilmo::thumbnailOf(path, quilmo::ThumbnailSize::Normal); });
    const quilmo::DataFolder folder(day().diary.path());
    qint64 grown = 0;
    qint64 thumbnailBytes = 0;
    for (auto _ : state) {
        const qint64 before = residentBytes();
        QElapsedTimer timer;
        timer.start();
        auto *window = new quilmo::PictureWindow(folder, kDay);
        window->resize(1000, 700);
        window->show();
        auto *grid = window->findChild<QListWidget *>(QStringLiteral("Pictures"));
        const auto rowShown = [grid, window] {
            for (int i = 0; i < 8 && i < grid->count(); ++i)
                if (!window->thumbnailShown(i))
                    return false;
            return grid->count() > 0;
        };
        while (!rowShown())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        while (!window->thumbnailsDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        grown = residentBytes() - before;
        // The thumbnails it shows: those of the rows in sight and a screen
        // above and below, as the window holds them (128 × 128, 32 bits).
        thumbnailBytes = 0;
        for (int i = 0; i < grid->count(); ++i)
            if (window->thumbnailShown(i))
                thumbnailBytes += qint64(128) * 128 * 4;
        delete window;
        QCoreApplication::processEvents();
    }
    state.counters["window_MB"] = double(grown) / 1e6;
    state.counters["shown_MB"] = double(thumbnailBytes) / 1e6;
    state.counters["ratio"] = thumbnailBytes > 0 ? double(grown) / double(thumbnailBytes) : 0;
}

} // namespace

BENCHMARK(BM_RawScaledDecodes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThumbnailsNoneCached)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowFirstRowCached)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The machine is shared: both loops run on the same six threads (the
    // QUILMO_BENCH_THREADS environment variable gives another number).
    const int threads = qEnvironmentVariableIntValue("QUILMO_BENCH_THREADS");
    QThreadPool::globalInstance()->setMaxThreadCount(threads > 0 ? threads : 6);
    day(); // the pictures are made before any timing
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

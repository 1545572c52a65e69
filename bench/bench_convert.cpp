// SPDX-License-Identifier: GPL-3.0-or-later
// Converting a folder of 10,000 version 6 journal files of about 2 KB, against
// a plain loop with the same durability: read each file, write it back through
// a temporary file with fsync and rename, and copy it into a backup folder.
#include "convert/engine/Converter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// fill() derives a name from each index: 0 gives 1000d1.dia and 9999 gives 1357d4.dia, so no file
// overwrites another.
constexpr int kFiles = 10000;

// For i = 0 the first line is 9 bytes with its opening quote, 80 lines of 25 bytes bring it to
// 2009, and the closing quote with CR LF makes 2012. The text must hold no other quote, as the raw
// loop cuts at the first one after the start.
QByteArray entry(int i)
{
    QByteArray body = "\"\x93\xFA\x8B\x4C " + QByteArray::number(i) + "\r\n";
    while (body.size() < 2000)
        body += "\x8D\xA1\x93\xFA\x82\xCD\x90\xB0\x82\xEA\x82\xC5\x82\xB5\x82\xBD\x81\x42 line\r\n";
    return body + "\"\r\n";
}

void fill(const QString &dir)
{
    for (int i = 0; i < kFiles; ++i) {
        QFile f(dir + QStringLiteral("/%1d%2.dia").arg(1000 + i / 28).arg(i % 28 + 1));
        f.open(QIODevice::WriteOnly);
        f.write(entry(i));
    }
}

void BM_ConvertFolder(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass gets a new folder, filled off the clock, since converting rewrites the files
        // in it.
        QTemporaryDir dir;
        fill(dir.path());
        state.ResumeTiming();
        quilmo::ConversionRun run(dir.path());
        for (const QString &name : run.journalFiles())
            run.convertJournal(name);
        benchmark::DoNotOptimize(run.unconverted().size());
    }
}
BENCHMARK(BM_ConvertFolder)->Unit(benchmark::kSecond)->Iterations(1);

bool writeSynced(const QByteArray &path, const QByteArray &data)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as failure, and fsync is reached only when all bytes were written.
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size() && fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void BM_RawLoopSameDurability(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        fill(dir.path());
        state.ResumeTiming();
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray backup = folder + "/backup";
        QDir().mkdir(QString::fromLocal8Bit(backup));
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
        const int backupFd = ::open(backup.constData(), O_RDONLY | O_DIRECTORY);
        for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.dia")}, QDir::Files)) {
            const QByteArray path = folder + '/' + QFile::encodeName(name);
            QFile in(QString::fromLocal8Bit(path));
            in.open(QIODevice::ReadOnly);
            const QByteArray bytes = in.readAll();
            in.close();
            writeSynced(backup + '/' + QFile::encodeName(name), bytes);
            // The copy and its name are flushed before the original is replaced.
            fsync(backupFd);
            const qsizetype end = bytes.indexOf('"', 1);
            const QByteArray temp = folder + "/.tmp-" + QFile::encodeName(name);
            // Keeps the text between the quotes: with the closing one at 2009, mid(1, 2008) plus
            // CR LF gives 2010 bytes.
            writeSynced(temp, bytes.mid(1, end - 1) + "\r\n");
            ::rename(temp.constData(), path.constData());
            // Flushes the rename itself, as fsync on the file need not cover its name in the
            // folder.
            fsync(dirFd);
        }
        ::close(dirFd);
        ::close(backupFd);
    }
}
BENCHMARK(BM_RawLoopSameDurability)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

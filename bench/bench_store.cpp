// SPDX-License-Identifier: GPL-3.0-or-later
// Storage speed against the plain system calls it stands on:
// - the titles of a month of 31 journal files (what a day-list rebuild reads)
//   through TitleLoad, against reading the same 31 first lines with POSIX read;
// - decoding a 10 MB CP932 file, against one plain iconv call over the same bytes.
#include "store/diary/Cp932.h"
#include "store/calendar/DateKey.h"
#include "store/diary/Journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace {

// A folder holding a month of journal files: a Japanese title line and a body
// of about 2 KB each.
struct MonthFolder {
    QTemporaryDir dir;
    MonthFolder()
    {
        QDir::setCurrent(dir.path());
        for (int d = 1; d <= 31; ++d) {
            QFile f(quilmo::journalFileName(quilmo::fileStem(2026, 12, d)));
            f.open(QIODevice::WriteOnly);
            f.write("\x93\xFA\x8B\x4C\x82\xCC\x83\x5E\x83\x43\x83\x67\x83\x8B " + QByteArray::number(d) + "\r\n");
            for (int i = 0; i < 40; ++i)
                f.write("\x8D\xA1\x93\xFA\x82\xCD\x90\xB0\x82\xEA\x82\xC5\x82\xB5\x82\xBD\x81\x42 body line\r\n");
        }
    }
};

MonthFolder &month()
{
    static MonthFolder folder;
    return folder;
}

void BM_DayListTitles_Store(benchmark::State &state)
{
    const quilmo::DataFolder folder(month().dir.path());
    for (auto _ : state) {
        for (int d = 1; d <= 31; ++d)
            benchmark::DoNotOptimize(quilmo::TitleLoad(folder, {2026, 12, d}, 2 * 1000 + 2));
    }
}
BENCHMARK(BM_DayListTitles_Store);

void BM_DayListTitles_RawPosix(benchmark::State &state)
{
    month();
    char buffer[4096];
    for (auto _ : state) {
        for (int d = 1; d <= 31; ++d) {
            const QByteArray name = QFile::encodeName(quilmo::journalFileName(quilmo::fileStem(2026, 12, d)));
            const int fd = ::open(name.constData(), O_RDONLY);
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            const void *cr = memchr(buffer, '\r', size_t(n > 0 ? n : 0));
            benchmark::DoNotOptimize(cr);
        }
    }
}
BENCHMARK(BM_DayListTitles_RawPosix);

QByteArray tenMegabytes()
{
    static const QByteArray bytes = [] {
        const QByteArray line(
            "\x8D\xA1\x93\xFA\x82\xCD\x90\xB0\x82\xEA\x82\xC5\x82\xB5\x82\xBD\x81\x42 abc \xB1\xB2\r\n");
        QByteArray b;
        while (b.size() < 10 * 1024 * 1024)
            b += line;
        return b;
    }();
    return bytes;
}

void BM_Decode10MB_Store(benchmark::State &state)
{
    const QByteArray bytes = tenMegabytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::decodeCp932(bytes));
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Decode10MB_Store)->Unit(benchmark::kMillisecond);

void BM_Decode10MB_RawIconv(benchmark::State &state)
{
    const QByteArray bytes = tenMegabytes();
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    std::string out(size_t(bytes.size()) * 2, '\0');
    for (auto _ : state) {
        char *in = const_cast<char *>(bytes.constData());
        size_t inLeft = size_t(bytes.size());
        char *o = out.data();
        size_t outLeft = out.size();
        iconv(cd, &in, &inLeft, &o, &outLeft);
        benchmark::DoNotOptimize(o);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_Decode10MB_RawIconv)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

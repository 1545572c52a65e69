// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the benchmarks: the raw loop that speed goals are measured
// against.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QStringList>

#include <benchmark/benchmark.h>

#include "store/calendar/DateKey.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#include <vector>

namespace benchsupport {

// Ten years of diary: 3,653 journal files of about 2 KB (every hundredth
// holding 台風) and 3,653 health records. The journals repeat three
// sentences; varied ones also end each line with twelve kanji drawn at
// random from the 2,965 of JIS level 1, so that nearly every pair of
// characters in them is new (more varied than anybody's writing).
struct TenYears {
    QTemporaryDir dir;
    QStringList files;
    // Ten years by default; the index benchmarks take fifty.
    explicit TenYears(int firstYear = 2015, int lastYear = 2024, bool varied = false)
    {
        // 今日は公園まで歩いた。 / 夕方から雨が降った。 / 体重を量った。 as CP932.
        const QByteArray sentences[3] = {
            "\x8D\xA1\x93\xFA\x82\xCD\x8C\xF6\x89\x80\x82\xDC\x82\xC5\x95\xE0\x82\xA2\x82\xBD\x81\x42",
            "\x97\x5B\x95\xFB\x82\xA9\x82\xE7\x89\x4A\x82\xAA\x8D\x7E\x82\xC1\x82\xBD\x81\x42",
            "\x91\xCC\x8F\x64\x82\xF0\x97\xCA\x82\xC1\x82\xBD\x81\x42",
        };
        const QByteArray typhoon = "\x91\xE4\x95\x97"; // 台風
        int n = 0;
        for (int year = firstYear; year <= lastYear; ++year) {
            for (int month = 1; month <= 12; ++month) {
                for (int day = 1; day <= quilmo::daysInMonth(year, month); ++day, ++n) {
                    const QString stem = quilmo::fileStem(year, month, day);
                    QByteArray journal = "Day " + QByteArray::number(n) + "\r\n";
                    quint32 seed = quint32(n) * 2654435761u + 1;
                    while (journal.size() < 2000) {
                        journal += sentences[journal.size() % 3];
                        for (int k = 0; varied && k < 12; ++k) {
                            seed = seed * 1103515245u + 12345u;
                            journal += levelOneKanji((seed >> 8) % 2965);
                        }
                        journal += "\r\n";
                    }
                    if (n % 100 == 0)
                        journal += typhoon + "\r\n";
                    write(stem + ".dia", journal);
                    write(stem + ".hlt", "170\r\n62.5\r\n7\r\n36.4\r\n118\r\n76\r\n64\r\n" + sentences[n % 3] + "\r\n");
                }
            }
        }
    }
    // The CP932 bytes of the i-th kanji of JIS level 1 (0x889F to 0x9872, 188
    // to a lead byte, trail bytes 0x40 to 0x7E and 0x80 to 0xFC).
    static QByteArray levelOneKanji(quint32 i)
    {
        const quint32 at = i + 94; // 0x8840 to 0x889E hold none
        const quint32 trail = at % 188;
        const char bytes[2] = {char(0x88 + at / 188), char(trail < 63 ? 0x40 + trail : 0x80 + (trail - 63))};
        return QByteArray(bytes, 2);
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        files << f.fileName();
    }
};

// Opens, reads and decodes each file with iconv, and nothing else: what any
// reader of these files must do at least.
inline void rawReadAndDecode(benchmark::State &state, const QStringList &files)
{
    std::vector<QByteArray> names;
    for (const QString &f : files)
        names.push_back(QFile::encodeName(f));
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    std::vector<char> in(1 << 16), out(1 << 17);
    for (auto _ : state) {
        for (const QByteArray &name : names) {
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = ::read(fd, in.data(), in.size());
            ::close(fd);
            char *ip = in.data(), *op = out.data();
            size_t il = size_t(n), ol = out.size();
            iconv(cd, &ip, &il, &op, &ol);
            benchmark::DoNotOptimize(op);
        }
    }
    iconv_close(cd);
}

// The peak resident memory of the process in bytes (VmHWM), and a reset of
// that peak to what is resident now, so that one benchmark's peak is its own.
inline qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}
inline void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A sparse file of size bytes that begins with head: it takes no disk.
inline void writeSparse(const QString &path, const QByteArray &head, qint64 size)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(head);
    f.resize(size);
}

} // namespace benchsupport

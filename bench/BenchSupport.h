#pragma once
// Shared by the benchmarks: the raw loop that speed goals are measured
// against.
#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#include <vector>

namespace benchsupport {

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

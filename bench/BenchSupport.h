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

} // namespace benchsupport

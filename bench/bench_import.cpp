// SPDX-License-Identifier: GPL-3.0-or-later
// Importing fifty years of jrnl's JSON export (18,262 entries, one a day,
// about 600 bytes of Japanese text each) into an empty folder, beside a raw
// loop in the same run that parses the same JSON with QJsonDocument and
// writes the same CP932 journal files (title CR LF, text with CR LF, CR LF)
// through iconv, each as a save must write it: a temporary file flushed to
// disk and renamed over the name, then the folder flushed.
#include "store/calendar/DateKey.h"
#include "store/import/Import.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace {

// The export: {"tags":{},"entries":[{"date","time","title","body","tags","starred"}...]}.
struct FiftyYears {
    QTemporaryDir dir;
    // Built from dir, so dir must stay declared above it.
    QString path = dir.filePath("jrnl.json");
    // Numbers the titles while the export is built, and is then the count of days the import must
    // write.
    int entries = 0;
    FiftyYears()
    {
        // 今日は公園まで歩いた。 夕方から雨が降った。 in UTF-8.
        const QByteArray sentence = "\xe4\xbb\x8a\xe6\x97\xa5\xe3\x81\xaf\xe5\x85\xac\xe5\x9c\x92\xe3\x81\xbe\xe3\x81"
                                    "\xa7\xe6\xad\xa9\xe3\x81\x84\xe3\x81\x9f\xe3\x80\x82\xe5\xa4\x95\xe6\x96\xb9\xe3"
                                    "\x81\x8b\xe3\x82\x89\xe9\x9b\xa8\xe3\x81\x8c\xe9\x99\x8d\xe3\x81\xa3\xe3\x81\x9f"
                                    "\xe3\x80\x82";
        QByteArray json = R"({"tags":{},"entries":[)";
        // Both ends are included: 50 years of 365 days and 12 leap days give 18,262 entries.
        for (QDate day(1977, 1, 1); day <= QDate(2026, 12, 31); day = day.addDays(1)) {
            QByteArray body;
            // Five lines of 126 bytes make 630 bytes of text. They are joined by a backslash and
            // an n, as JSON allows no bare line feed inside a string.
            for (int line = 0; line < 5; ++line)
                body += sentence + sentence + (line < 4 ? "\\n" : "");
            // The comma goes before each entry but the first, so none trails the last. The
            // sentence takes 3 bytes a character, so left(15) is five whole characters; a length
            // that is no multiple of 3 would cut one.
            json += (entries ? ",\n" : "\n") + QByteArray(R"({"date":")") + day.toString(Qt::ISODate).toLatin1()
                + R"(","time":"21:00","title":")" + sentence.left(15) + QByteArray::number(entries) + R"(","body":")"
                + body + R"(","tags":[],"starred":false})";
            ++entries;
        }
        json += "\n]}\n";
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }
};

FiftyYears &source()
{
    // Built on the first call and then kept, so both benchmarks read the same file.
    static FiftyYears s;
    return s;
}

QByteArray toCp932(iconv_t cd, const QByteArray &utf8)
{
    // Room enough, as CP932 takes at most two bytes a character and UTF-8 at least one. iconv
    // lowers outLeft by what it writes, which gives the length kept.
    QByteArray out(utf8.size() * 2 + 16, Qt::Uninitialized);
    char *in = const_cast<char *>(utf8.constData());
    char *to = out.data();
    size_t inLeft = size_t(utf8.size()), outLeft = size_t(out.size());
    iconv(cd, &in, &inLeft, &to, &outLeft);
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

void BM_RawParseAndWrite(benchmark::State &state)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        const int folder = ::open(QFile::encodeName(target.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        state.ResumeTiming();
        QFile file(source().path);
        file.open(QIODevice::ReadOnly);
        const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value("entries").toArray();
        for (const auto &value : entries) {
            const QJsonObject entry = value.toObject();
            const QDate date = QDate::fromString(entry.value("date").toString(), Qt::ISODate);
            QString text = entry.value("title").toString() + "\r\n" + entry.value("body").toString() + "\r\n";
            // The first replace also turns a CR LF already there into CR CR LF, and the second
            // mends that: a CR LF b LF c becomes a CR CR LF b CR LF c, then a CR LF b CR LF c. The
            // order matters.
            text.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
            const QByteArray bytes = toCp932(cd, text.toUtf8());
            const QByteArray name = QFile::encodeName(quilmo::fileStem(date.year(), date.month(), date.day())) + ".dia";
            const QByteArray temp = ".quilmo-save-" + name + ".0000000000000";
            // O_EXCL refuses an existing name; a fixed suffix will do because each day has its own
            // name. The bytes are flushed before the rename, which puts them under the final name
            // in one step.
            const int fd = ::openat(folder, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
            ::fsync(fd);
            ::close(fd);
            ::renameat(folder, temp.constData(), folder, name.constData());
            ::fsync(folder);
        }
        ::close(folder);
        state.counters["entries"] = double(entries.size());
    }
    iconv_close(cd);
}

void BM_ImportJrnlJson(benchmark::State &state)
{
    const std::atomic<bool> stop{false};
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        const quilmo::DataFolder folder(target.path());
        state.ResumeTiming();
        const quilmo::ImportOptions options;
        // Reading and parsing the export is timed here too, as in the raw loop.
        const quilmo::ImportPlan plan = quilmo::planImport(
            folder, quilmo::readImportSource(quilmo::ImportFormat::Jrnl, source().path), source().path, options);
        const quilmo::ImportSummary summary = quilmo::runImport(folder, plan, options, stop);
        // The folder starts empty and each entry has its own day, so all 18,262 must be written
        // for the time to compare with the raw loop.
        if (summary.written != source().entries)
            state.SkipWithError("the import did not write every day");
        state.counters["entries"] = double(summary.written);
    }
}

BENCHMARK(BM_RawParseAndWrite)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ImportJrnlJson)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

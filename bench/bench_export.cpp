// SPDX-License-Identifier: GPL-3.0-or-later
// Exporting and backing up ten years of diary (3,653 journals of about 2 KB
// and 3,653 health records), each beside a raw loop doing the same work in
// the same run:
// - Markdown against reading, converting (iconv CP932 to UTF-8) and writing
//   the same bytes;
// - PDF against the same text laid out by QTextDocument and printed through
//   QPdfWriter, a month to a document as the export does;
// - a verified backup against zipping the same files through libzip without
//   the check, plus reading every member of that archive and every file back;
// - the time a backup takes to end once its stop flag is set, while it
//   writes and while it reads back a journal of the largest size it holds
//   (128 MB of bytes that do not compress), and the daily backup's end once
//   it is destroyed as the program closes, beside a raw read of the same
//   bytes.
#include "store/exchange/Backup.h"
#include "store/diary/Cp932.h"
#include "store/calendar/DateKey.h"
#include "store/exchange/Export.h"
#include "windows/BackupWindow.h"
#include "store/exchange/ExportPdf.h"

#include "platform/Fonts.h"

#include "BenchSupport.h"
#include "BenchWidgets.h"

#include <QAbstractTextDocumentLayout>
#include <QFontInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QTextDocument>
#include <QThreadPool>

#include <chrono>
#include <fcntl.h>
#include <iconv.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace {

// Built on the first call and shared by the benchmarks, so the 7,306 files are written once per
// process.
benchsupport::TenYears &folder()
{
    static benchsupport::TenYears t;
    return t;
}

// Kept apart from the diary folder, so that results never lie among the files being exported or
// zipped.
QTemporaryDir &output()
{
    static QTemporaryDir dir;
    return dir;
}

void exportAs(benchmark::State &state, quilmo::ExportFormat format)
{
    quilmo::ExportOptions options;
    options.format = format;
    const std::atomic<bool> stop{false};
    const QString path = output().filePath("export");
    for (auto _ : state) {
        const quilmo::ExportSummary summary =
            quilmo::exportDiary(quilmo::DataFolder(folder().dir.path()), options, path, stop);
        if (!summary.result.ok() || summary.days != 3653)
            state.SkipWithError("the export failed");
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_RawReadConvertWrite(benchmark::State &state)
{
    std::vector<QByteArray> names;
    for (const QString &f : folder().files)
        names.push_back(QFile::encodeName(f));
    iconv_t cd = iconv_open("UTF-8", "CP932");
    // One read takes a whole 2 KB file. The output is four times the input, enough even for a
    // half-width katakana, which grows from one byte to three.
    std::vector<char> in(1 << 16), out(1 << 18);
    const QByteArray path = QFile::encodeName(output().filePath("raw"));
    for (auto _ : state) {
        const int to = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (const QByteArray &name : names) {
            const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
            const ssize_t n = ::read(fd, in.data(), in.size());
            ::close(fd);
            // iconv advances these pointers and lowers the counts, so they are set afresh for each
            // file; afterwards op marks the end of the UTF-8 text.
            char *ip = in.data(), *op = out.data();
            size_t il = size_t(n), ol = out.size();
            iconv(cd, &ip, &il, &op, &ol);
            benchmark::DoNotOptimize(::write(to, out.data(), size_t(op - out.data())));
        }
        ::fsync(to);
        ::close(to);
    }
    iconv_close(cd);
}

void BM_ExportMarkdown(benchmark::State &state) { exportAs(state, quilmo::ExportFormat::Markdown); }

void BM_PlainTextPdf(benchmark::State &state)
{
    const QString path = output().filePath("plain.pdf");
    const QString base = folder().dir.path() + '/';
    for (auto _ : state) {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter);
        writer.setResolution(300);
        QPainter painter(&writer);
        // Taken after page size, margins and resolution, since all three decide it: 170 by 261 mm
        // at 300 dpi is roughly 2,000 by 3,100 pixels.
        const QSizeF body = writer.pageLayout().paintRectPixels(writer.resolution()).size();
        // QFontInfo gives the family that the system really matched to the request.
        QFont font(QFontInfo(quilmo::japaneseGothicFont(10.5)).family());
        font.setPointSizeF(10.5);
        // The writer starts with a page open, so newPage comes before every page but the very
        // first. The flag outlives the months, and each month therefore begins on a new page.
        bool first = true;
        for (int year = 2015; year <= 2024; ++year) {
            for (int month = 1; month <= 12; ++month) {
                QString text;
                for (int day = 1; day <= quilmo::daysInMonth(year, month); ++day) {
                    const QString stem = base + quilmo::fileStem(year, month, day);
                    for (const char *suffix : {".dia", ".hlt"}) {
                        QFile file(stem + suffix);
                        file.open(QIODevice::ReadOnly);
                        text += quilmo::decodeCp932(file.readAll());
                    }
                }
                QTextDocument document;
                document.setDefaultFont(font);
                // Makes the layout measure text at the writer's 300 dpi; with screen metrics the
                // text would come out far too small on the page.
                document.documentLayout()->setPaintDevice(&writer);
                document.setPlainText(text);
                // A page height is what makes the document break into pages and gives pageCount
                // its meaning.
                document.setPageSize(body);
                for (int p = 0; p < document.pageCount(); ++p) {
                    if (!first)
                        writer.newPage();
                    first = false;
                    painter.save();
                    // The pages lie below one another in the document. With a height of 3,000,
                    // page 2 covers 6,000 to 9,000; moving up by 6,000 brings it to the top of the
                    // sheet, and the clip, in document coordinates, keeps its neighbours out. The
                    // restore below stops the shifts from adding up.
                    painter.translate(0, -p * body.height());
                    QAbstractTextDocumentLayout::PaintContext context;
                    context.clip = QRectF(QPointF(0, p * body.height()), body);
                    document.documentLayout()->draw(&painter, context);
                    painter.restore();
                }
            }
        }
    }
    state.counters["MB"] = double(QFileInfo(path).size()) / 1e6;
}

void BM_ExportPdf(benchmark::State &state) { exportAs(state, quilmo::ExportFormat::Pdf); }

// Zipping the files through libzip as the backup does, without the check.
void zipFiles(const QString &archive)
{
    // ZIP_TRUNCATE drops the archive of the pass before, so each pass starts empty.
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    for (const QString &file : folder().files) {
        // Only names the file, from offset 0 to its end (-1); its contents are read in zip_close.
        // Once added, the source belongs to the archive and is not freed here.
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(file).constData(), 0, -1);
        zip_file_add(zip, QFile::encodeName(QFileInfo(file).fileName()).constData(), source, ZIP_FL_ENC_UTF_8);
    }
    // The reading, compressing and writing happen here. libzip closes its own file, so the archive
    // is opened again below just to sync it.
    zip_close(zip);
    const int fd = ::open(QFile::encodeName(archive).constData(), O_RDONLY | O_CLOEXEC);
    ::fsync(fd);
    ::close(fd);
}

void BM_ZipWithoutCheck(benchmark::State &state)
{
    const QString archive = output().filePath("raw.zip");
    for (auto _ : state)
        zipFiles(archive);
}

void BM_ZipReadBack(benchmark::State &state)
{
    // What the check must read at least: every member and every file.
    const QString archive = output().filePath("raw.zip");
    // Makes the archive before the timed loop, so this benchmark also works when a filter leaves
    // out the one above.
    zipFiles(archive);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, nullptr);
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_file_t *member = zip_fopen_index(zip, zip_uint64_t(i), 0);
            // Nothing is kept; the loop ends at 0 for the end of the member, or at a negative
            // value for an error.
            while (zip_fread(member, buffer.data(), buffer.size()) > 0) {
            }
            zip_fclose(member);
        }
        // Closes the archive without writing, as nothing in it was changed.
        zip_discard(zip);
        for (const QString &file : folder().files) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
            benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
            ::close(fd);
        }
    }
}

void BM_BackupVerified(benchmark::State &state)
{
    const std::atomic<bool> stop{false};
    QTemporaryDir destination;
    for (auto _ : state) {
        const quilmo::BackupSummary summary =
            quilmo::makeBackup(quilmo::DataFolder(folder().dir.path()), destination.path(), 1, stop);
        if (!summary.result.ok())
            state.SkipWithError("the backup failed");
    }
}

// A diary holding one journal of the largest size a backup holds, of bytes
// that do not compress: what keeps a backup longest between two looks at its
// stop flag.
struct LargeJournal {
    QTemporaryDir dir;
    QString file = dir.filePath("20245d1.dia");
    LargeJournal()
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        QByteArray piece(1 << 20, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (qint64 written = 0; written < quilmo::kMaxBackupMemberBytes; written += piece.size()) {
            for (char &c : piece) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = char(x);
            }
            f.write(piece);
        }
    }
};

LargeJournal &large()
{
    static LargeJournal l;
    return l;
}

void BM_RawReadLargeJournal(benchmark::State &state)
{
    std::vector<char> buffer(1 << 20);
    const QByteArray path = QFile::encodeName(large().file);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    }
}

// From the stop flag set, once the backup has done share of its work, to the
// backup's end, with its half removed.
void BM_BackupStopAt(benchmark::State &state, double share)
{
    for (auto _ : state) {
        QTemporaryDir destination;
        std::atomic<bool> stop{false};
        std::atomic<bool> reached{false};
        std::thread work([&] {
            const quilmo::BackupSummary summary =
                quilmo::makeBackup(quilmo::DataFolder(large().dir.path()), destination.path(), 10, stop,
                                   [&](double done) { reached = reached || done >= share; });
            if (!summary.stopped
                || !QDir(destination.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                state.SkipWithError("the backup was not stopped, or left a file");
        });
        while (!reached)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto set = std::chrono::steady_clock::now();
        stop = true;
        work.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - set).count());
    }
}

void BM_BackupStopWhileWriting(benchmark::State &state) { BM_BackupStopAt(state, 0.3); }
void BM_BackupStopWhileReadingBack(benchmark::State &state) { BM_BackupStopAt(state, 0.85); }

// The daily backup destroyed with the main window, as the program closes:
// from then to its thread's end, which the program waits for.
void BM_DailyBackupEndOnClose(benchmark::State &state)
{
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    const quilmo::DataFolder folder(large().dir.path());
    for (auto _ : state) {
        QTemporaryDir destination;
        quilmo::BackupSettings settings = quilmo::loadBackupSettings(folder);
        settings.destination = destination.path();
        settings.daily = true;
        settings.lastDaily = {};
        quilmo::saveBackupSettings(folder, settings);
        auto *daily = new quilmo::DailyBackup(folder);
        daily->startIfDue();
        // Well into the writing of the large journal.
        while (QDir(destination.path()).entryList(QDir::Files | QDir::Hidden).size() < 2)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto closed = std::chrono::steady_clock::now();
        delete daily;
        QThreadPool::globalInstance()->waitForDone();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count());
        if (!QDir(destination.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            state.SkipWithError("the daily backup left a file");
    }
}

} // namespace

BENCHMARK(BM_RawReadConvertWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMarkdown)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ExportPdf)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ZipWithoutCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZipReadBack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupVerified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadLargeJournal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackupStopWhileWriting)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_BackupStopWhileReadingBack)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DailyBackupEndOnClose)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// Fonts and text layout need a running QApplication, which BENCHMARK_MAIN would not create.
int main(int argc, char **argv) { return benchsupport::runWithWidgets(argc, argv); }

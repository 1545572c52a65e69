// SPDX-License-Identifier: GPL-3.0-or-later
// Drafts: typing into a 10 MB journal with drafts off and on in the same run
// (key events per second, and the slowest key event), in a text box set up
// as the journal window sets up its own and in the journal window itself;
// and writing the draft of a 100 MB text beside a raw write and fsync of the
// same bytes.
#include "store/diary/DataFolder.h"
#include "store/diary/Drafts.h"
#include "windows/DraftKeeper.h"
#include "windows/FDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "BenchWidgets.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// The drafts and the diary of the run, in a folder of their own.
struct Place {
    QTemporaryDir dir;
    QString diary;
    Place() : diary(dir.filePath(QStringLiteral("diary")))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        QDir().mkpath(diary);
    }
};

Place &place()
{
    static Place p;
    return p;
}

// lines of a line of about 100 bytes of UTF-8, kanji, kana and ASCII.
QString journalText(int lines)
{
    const QString line = QStringLiteral("今日は晴れ。 ") + QString(85, u'x');
    QString text;
    text.reserve(qsizetype(lines) * (line.size() + 1));
    for (int i = 0; i < lines; ++i) {
        if (i > 0)
            text += u'\n';
        text += line;
    }
    return text;
}

// A text box as the journal window sets up its own, on a 10 MB text.
struct TextBox {
    QString loaded = journalText(100000);
    QPlainTextEdit box;
    TextBox()
    {
        box.setLineWrapMode(QPlainTextEdit::NoWrap);
        box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box.resize(404, 288);
        box.setPlainText(loaded);
        box.show();
        QTextCursor middle(box.document());
        middle.setPosition(box.document()->characterCount() / 2);
        box.setTextCursor(middle);
        QApplication::processEvents();
    }
};

// Key events into the box, each painted and each followed by the events
// that wait (the drafts' timer, their outcomes): what a user's typing runs.
void typeInto(benchmark::State &state, QWidget *box, QWidget *painted)
{
    qint64 slowest = 0;
    for (auto _ : state) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(box, Qt::Key_A);
        painted->repaint();
        QApplication::processEvents();
        slowest = qMax(slowest, key.nsecsElapsed());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["slowest_ms"] = double(slowest) / 1e6;
}

void BM_Type10MB_DraftsOff(benchmark::State &state)
{
    TextBox text;
    typeInto(state, &text.box, text.box.viewport());
}

void BM_Type10MB_DraftsOn(benchmark::State &state)
{
    TextBox text;
    const quilmo::DataFolder folder(place().diary);
    quilmo::DraftKeeper keeper(folder, quilmo::DraftKind::Journal, {1998, 6, 5}, QStringLiteral("日記"));
    keeper.addPart(&text.box, text.loaded);
    keeper.start(quilmo::FileIdentity{});
    int written = 0;
    QObject::connect(quilmo::DraftStore::of(folder).get(), &quilmo::DraftStore::done, &keeper,
                     [&written](const quilmo::DraftName &, quint64, const quilmo::DraftOutcome &outcome) {
                         written += outcome.kind == quilmo::DraftOutcome::Kind::Written;
                     });
    typeInto(state, &text.box, text.box.viewport());
    quilmo::DraftStore::of(folder)->waitUntilDone();
    QApplication::processEvents();
    state.counters["drafts_written"] = written;
}

// The journal window itself, drafts on, on a 10 MB entry of its day.
void BM_Type10MB_JournalWindow(benchmark::State &state)
{
    // A title and 100,000 lines of 100 bytes of CP932: 10 MB.
    QFile file(place().diary + QStringLiteral("/19986d6.dia"));
    file.open(QIODevice::WriteOnly);
    file.write("\x93\xFA\x8B\x4C\r\n");
    const QByteArray line =
        QByteArray("\x8D\xA1\x93\xFA\x82\xCD\x90\xB0\x82\xEA\x81\x42 ") + QByteArray(85, 'x') + "\r\n";
    for (int i = 0; i < 100000; ++i)
        file.write(line);
    file.close();
    quilmo::fDocument journal(quilmo::DataFolder(place().diary), {1998, 6, 6}, QStringLiteral("日記"));
    journal.show();
    auto *box = benchsupport::control<QPlainTextEdit>(&journal, "Document");
    QTextCursor middle(box->document());
    middle.setPosition(box->document()->characterCount() / 2);
    box->setTextCursor(middle);
    QApplication::processEvents();
    typeInto(state, box, box->viewport());
    journal.keepDraftNow();
}

// The bytes of the 100 MB draft, as written.
const QString &largeText()
{
    static const QString text = journalText(1000000);
    return text;
}

void BM_WriteDraft100MB(benchmark::State &state)
{
    const QString path = place().dir.filePath(QStringLiteral("drafts100"));
    quilmo::DraftStore store(path, QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    quilmo::Draft draft;
    draft.name = {quilmo::DraftKind::Journal, {1998, 6, 5}, QStringLiteral("bench00000001")};
    draft.title = QStringLiteral("日記");
    draft.parts.emplace_back(largeText());
    for (auto _ : state) {
        store.keep(draft, {}, 1);
        store.waitUntilDone();
    }
    QFile written(store.pathOf(draft.name));
    state.SetBytesProcessed(state.iterations() * written.size());
    state.counters["MB"] = double(written.size()) / 1e6;
}

void BM_RawWriteFsync100MB(benchmark::State &state)
{
    // The same bytes, written by one write and flushed by one fsync.
    const QString draftPath = place().dir.filePath(QStringLiteral("drafts100/1998-06-05.journal.bench00000001.draft"));
    QFile draft(draftPath);
    if (!draft.open(QIODevice::ReadOnly)) {
        state.SkipWithError("run BM_WriteDraft100MB first");
        return;
    }
    const QByteArray bytes = draft.readAll();
    const QByteArray path = QFile::encodeName(place().dir.filePath(QStringLiteral("raw.bin")));
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const char *data = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, size_t(left));
            if (n <= 0)
                break;
            data += n;
            left -= n;
        }
        ::fsync(fd);
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_ListDayAmong500Drafts(benchmark::State &state)
{
    // The drafts a window looks for as it opens, among 500 drafts of other
    // days of 100 KB each: only the day's own are read.
    static QTemporaryDir dir;
    static quilmo::DraftStore store(dir.path(), QStringLiteral("0123456789abcdef0123456789abcdef01234567"));
    static const bool made = [] {
        for (int i = 0; i < 500; ++i) {
            quilmo::Draft draft;
            draft.name = {quilmo::DraftKind::Journal,
                          {2000 + i / 12, 1 + i % 12, 1},
                          QStringLiteral("aaaaaaaa%1").arg(i, 5, 10, QLatin1Char('0'))};
            draft.parts.emplace_back(journalText(1000));
            store.keep(draft, {}, 1);
        }
        store.waitUntilDone();
        return true;
    }();
    (void)made;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.listDay(quilmo::DraftKind::Journal, {1998, 6, 5}));
}

BENCHMARK(BM_Type10MB_DraftsOff)->Unit(benchmark::kMicrosecond)->MinTime(6.0);
BENCHMARK(BM_Type10MB_DraftsOn)->Unit(benchmark::kMicrosecond)->MinTime(6.0);
BENCHMARK(BM_Type10MB_JournalWindow)->Unit(benchmark::kMicrosecond)->MinTime(6.0);
BENCHMARK(BM_WriteDraft100MB)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();
BENCHMARK(BM_ListDayAmong500Drafts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteFsync100MB)->Unit(benchmark::kMillisecond)->Iterations(8)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    place();
    return benchsupport::runWithWidgets(argc, argv);
}

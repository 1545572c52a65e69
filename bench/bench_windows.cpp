// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a journal window on a 10 MB entry of 100,000 lines, from the
// button press to the window shown, and its parts: reading and decoding the
// file, the editor's line breaks, filling the editor. Also: typing at the end
// of such an entry, and painting its printout, whose cost must grow in
// proportion to the text (a line of a million characters without a space).
#include "app/CalendarPanel.h"
#include "app/DayListWidget.h"
#include "app/FormMain.h"
#include "store/diary/Journal.h"
#include "store/diary/LineBreaks.h"
#include "windows/DayData.h"
#include "windows/DocPrint.h"
#include "windows/FDocument.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "BenchWidgets.h"

namespace {

// The entry the journal benchmarks share. Its size adds up as 4 bytes of title and CR LF, then
// 100,000 lines of 13 bytes of text, 85 times x and CR LF, which is 100 bytes a line and
// 10,000,006 in all.
struct Folder {
    QTemporaryDir dir;
    Folder()
    {
        // The file below has a relative name, so the current folder must be the temporary one
        // before it is opened.
        QDir::setCurrent(dir.path());
        // A title and 100,000 lines of 100 bytes: 10 MB.
        QByteArray bytes("\x93\xFA\x8B\x4C\r\n");
        const QByteArray line =
            QByteArray("\x8D\xA1\x93\xFA\x82\xCD\x90\xB0\x82\xEA\x81\x42 ") + QByteArray(85, 'x') + "\r\n";
        for (int i = 0; i < 100000; ++i)
            bytes += line;
        // The name goes with the date 1998/6/5 that the benchmarks load. f closes at the end of
        // this constructor, so its buffered bytes are written out before folder() returns.
        QFile f(QStringLiteral("19986d5.dia"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

Folder &folder()
{
    // Made on the first call and kept until the program ends, so the benchmarks that call it read
    // the same file.
    static Folder f;
    return f;
}

quilmo::DataFolder diaryFolder() { return quilmo::DataFolder(folder().dir.path()); }

void BM_ReadAndDecode10MB(benchmark::State &state)
{
    // Called for its effect: without it, diaryFolder() would write the file inside the first timed
    // pass.
    folder();
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::loadJournal(diaryFolder(), {1998, 6, 5}));
}

void BM_EditorLineBreaks10MB(benchmark::State &state)
{
    folder();
    const QString text = quilmo::loadJournal(diaryFolder(), {1998, 6, 5}).text;
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::crLfToEditor(text));
}

void BM_SetPlainText10MB(benchmark::State &state)
{
    folder();
    // The text already has the editor's line ends here. Each pass makes a fresh editor, so its
    // construction and destruction are in the time too.
    const QString text = quilmo::crLfToEditor(quilmo::loadJournal(diaryFolder(), {1998, 6, 5}).text);
    for (auto _ : state) {
        QPlainTextEdit edit;
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.setPlainText(text);
        benchmark::DoNotOptimize(edit.blockCount());
    }
}

// From the press of "日記の表示" to the journal window shown and painted.
void BM_OpenJournalWindow10MB(benchmark::State &state)
{
    folder();
    quilmo::formMain window(diaryFolder());
    quilmo::Main(window);
    QApplication::processEvents();
    benchsupport::control<quilmo::CalendarPanel>(&window, "Picture1")->setYearCaption(QStringLiteral("1998"));
    for (auto _ : state) {
        // The year set above and the month and day chosen here must lead to 1998/6/5, the only day
        // with a file; another day would have no 10 MB to load. These choices and the opening of
        // the day window fall within the timed part.
        benchsupport::control<QComboBox>(&window, "MonthList")->setCurrentIndex(6);
        benchsupport::control<quilmo::CalendarPanel>(&window, "Picture1")->DayListLoad(1998, 6);
        benchsupport::control<QListWidget>(&window, "DayList")->setCurrentRow(5);
        window.openSelectedDay();
        benchsupport::control<QPushButton>(window.dayWindow(), "bMenu(0)")->click();
        // The cast relies on the click having opened the journal as the active subwindow before it
        // returns.
        auto *journal = qobject_cast<quilmo::fDocument *>(
            benchsupport::control<QMdiArea>(&window, "childArea")->activeSubWindow()->widget());
        // repaint() paints at once, where update() would only queue the painting.
        benchsupport::control<QPlainTextEdit>(journal, "Document")->viewport()->repaint();
        QApplication::processEvents();
        // Closing is not timed, and it keeps the windows of one pass from piling up in the next.
        state.PauseTiming();
        benchsupport::control<QMdiArea>(&window, "childArea")->closeAllSubWindows();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_TypeAtEndOf10MB(benchmark::State &state)
{
    folder();
    quilmo::fDocument journal(diaryFolder(), {1998, 6, 5}, QStringLiteral("日記"));
    journal.show();
    // Keys go in at the cursor, so it has to be at the end before the loop. The document then
    // grows by one letter a pass.
    benchsupport::control<QPlainTextEdit>(&journal, "Document")->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    for (auto _ : state) {
        QTest::keyClick(benchsupport::control<QPlainTextEdit>(&journal, "Document"), Qt::Key_A);
        benchsupport::control<QPlainTextEdit>(&journal, "Document")->viewport()->repaint();
    }
}

// A line of n characters without a space, painted into a PDF.
void BM_PrintLongLine(benchmark::State &state)
{
    const QStringList lines{QStringLiteral("Date:1998/6/5"), QStringLiteral("Title:T"), QString(30, u'='),
                            QString(qsizetype(state.range(0)), u'x')};
    QTemporaryDir dir;
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::writePdf(dir.filePath(QStringLiteral("out.pdf")), lines, QStringLiteral("t")));
    // Hands n to the fit that Complexity() makes below over the sizes 16384, 65536, 262144 and
    // 1048576, so growth faster than the text shows up there.
    state.SetComplexityN(state.range(0));
}

// 100,000 short lines.
void BM_PrintManyLines(benchmark::State &state)
{
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines << QStringLiteral("line %1 of the journal").arg(i);
    QTemporaryDir dir;
    for (auto _ : state)
        benchmark::DoNotOptimize(quilmo::writePdf(dir.filePath(QStringLiteral("out.pdf")), lines, QStringLiteral("t")));
}

BENCHMARK(BM_ReadAndDecode10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorLineBreaks10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPlainText10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJournalWindow10MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypeAtEndOf10MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintLongLine)->RangeMultiplier(4)->Range(16384, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PrintManyLines)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return benchsupport::runWithWidgets(argc, argv); }

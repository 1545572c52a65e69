// SPDX-License-Identifier: GPL-3.0-or-later
// The journal printout: its lines, its pages (read back from the PDF that the
// page painting writes), a real job through the default destination of a
// private CUPS scheduler, and the failure message when there is no printer.
#include "UiSupport.h"
#include "windows/DocPrint.h"
#include "windows/FDocument.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cups/cups.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

// The first tests need no printer: they check the lines and then the PDF made from them. The last
// two go through CUPS, one with a scheduler and one without.
class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void lines_data();
    void lines();
    void pdfContent();
    void realJobOnDefaultDestination();
    void noPrinterShowsFailure();

private:
    static QString run(const QString &program, const QStringList &args);
    static int pageCount(const QString &pdf);
};

// Gives the program's standard output as text, or an empty string if it does not start or takes
// longer than 60 seconds. Callers then fail on the missing text.
QString TestPrint::run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int TestPrint::pageCount(const QString &pdf)
{
    // pdfinfo prints a line such as "Pages:   3". Without one the result is -1, which no expected
    // page count equals.
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(run("pdfinfo", {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void TestPrint::lines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("lines");
    const QString rule(30, u'=');
    // Only the first dash parts date from title: 1998/6/5-A-B-C gives the date 1998/6/5 and the
    // title A-B-C.
    QTest::newRow("title with dashes") << "x"
                                       << "1998/6/5-A-B-C" << QStringList{"Date:1998/6/5", "Title:A-B-C", rule, "x"};
    // An empty text gives no body line at all, not one empty line after the rule.
    QTest::newRow("empty text") << ""
                                << "1998/6/5-T" << QStringList{"Date:1998/6/5", "Title:T", rule};
    QTest::newRow("three lines") << "a\r\nb\r\nc"
                                 << "1998/6/5-T" << QStringList{"Date:1998/6/5", "Title:T", rule, "a", "b", "c"};
    // Indents and blank lines stay, and the closing line break yields a last empty line. A caption
    // ending in its dash gives an empty title.
    QTest::newRow("lines kept unchanged")
        << "  indented\r\n\r\nend\r\n"
        << "2026/12/13-" << QStringList{"Date:2026/12/13", "Title:", rule, "  indented", "", "end", ""};
}

void TestPrint::lines()
{
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(QStringList, lines);
    QCOMPARE(printedLines(text, caption), lines);
}

void TestPrint::pdfContent()
{
    TestFolder wd;
    // 400 letters are too wide for one printed line; END marks that its tail got onto the page as
    // well.
    const QString longLine = QString(400, u'L') + QStringLiteral("END");
    const QString text = QStringLiteral("晴れて散歩した。\r\n") + longLine + QStringLiteral("\r\nlast line");
    const Result written = writePdf(inFolder("out.pdf"), printedLines(text, QStringLiteral("1998/6/5-散歩-A")), "t");
    QVERIFY2(written.ok(), qPrintable(written.systemText));
    const QString read = run("pdftotext", {"-layout", inFolder(inFolder("out.pdf")), "-"});
    const QStringList expected = {"Date:1998/6/5",
                                  QStringLiteral("Title:散歩-A"),
                                  QString(30, u'='),
                                  QStringLiteral("晴れて散歩した。"),
                                  "LLLL",
                                  "END",
                                  "last line"};
    // Each search starts behind the previous match, so the parts must be found in this order, not
    // merely somewhere on the page.
    qsizetype at = 0;
    for (const QString &part : expected) {
        const qsizetype found = read.indexOf(part, at);
        QVERIFY2(found >= 0, qPrintable(part + " not found in order in:\n" + read));
        at = found + part.size();
    }
    // The long line is wrapped, not cut: every L is on the page.
    QCOMPARE(read.count(u'L'), 400);
    QCOMPARE(pageCount(inFolder("out.pdf")), 1);

    // A line longer than the pieces it is laid out in: every character once,
    // in order, words kept whole across the pieces.
    QString words;
    // Numbers of four digits, w0000 to w1999, so that no word is found inside another.
    for (int i = 0; i < 2000; ++i)
        words += QStringLiteral("w%1 ").arg(i, 4, 10, QLatin1Char('0'));
    const QString huge = QString(9000, u'M') + u' ' + words;
    QVERIFY(writePdf(inFolder("long.pdf"), printedLines(huge, QStringLiteral("1998/6/5-T")), "t").ok());
    const QString longRead = run("pdftotext", {inFolder(inFolder("long.pdf")), "-"});
    QCOMPARE(longRead.count(u'M'), 9000);
    qsizetype last = -1;
    // Samples every 97th word, 0 to 1940. A word broken across pieces is not found, and its -1
    // fails even on the first pass, as last starts at -1.
    for (int i = 0; i < 2000; i += 97) {
        const qsizetype at = longRead.indexOf(QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0')));
        QVERIFY2(at > last, qPrintable(QString::number(i)));
        last = at;
    }
}

void TestPrint::realJobOnDefaultDestination()
{
    // Without the suite's own scheduler the job could go to the user's real printer, so the test
    // is skipped.
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        QSKIP("runs under the private print scheduler of the test suite");
    TestFolder wd;
    QStringList body;
    // 160 lines and the three heading lines make 163, which take three pages; the printed document
    // is held to the same count.
    for (int i = 1; i <= 160; ++i)
        body << QStringLiteral("行 %1 の日記").arg(i);
    const QString text = body.join(QStringLiteral("\r\n"));
    const QString caption = QStringLiteral("2026/12/13-printtest%1").arg(QCoreApplication::applicationPid());
    QVERIFY(writePdf(inFolder("expected.pdf"), printedLines(text, caption), "t").ok());
    QCOMPARE(pageCount(inFolder("expected.pdf")), 3);

    const Result outcome = printJournal(text, caption);
    QVERIFY2(outcome.ok(), qPrintable(outcome.systemText));
    QVERIFY(outcome.id > 0);

    // Wait until the scheduler reports the job completed.
    bool completed = false;
    // Up to 600 tries 100 ms apart, about a minute.
    for (int tries = 0; tries < 600 && !completed; ++tries) {
        cups_job_t *jobs = nullptr;
        // The 1 asks for this user's jobs only. CUPS lists cancelled and aborted jobs as completed
        // too, hence the check of the state. On an error the count is negative, the loop does
        // nothing and the next try asks again.
        const int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 1, CUPS_WHICHJOBS_COMPLETED);
        for (int i = 0; i < n; ++i)
            completed = completed || (jobs[i].id == outcome.id && jobs[i].state == IPP_JSTATE_COMPLETED);
        cupsFreeJobs(n, jobs);
        if (!completed)
            QTest::qWait(100);
    }
    QVERIFY2(completed, "the job did not complete");

    // The fixture's printer keeps the document it was sent.
    const QString printed =
        qEnvironmentVariable("QUILMO_PRINT_DIR") + QStringLiteral("/out/job-%1.pdf").arg(outcome.id);
    // The file may turn up after the job is reported completed, so it gets about ten more seconds.
    for (int tries = 0; tries < 100 && !QFile::exists(inFolder(printed)); ++tries)
        QTest::qWait(100);
    QVERIFY2(QFile::exists(inFolder(printed)), qPrintable(printed));
    QCOMPARE(pageCount(printed), 3);
    const QString read = run("pdftotext", {printed, "-"});
    // The first and the last body line: together with the page count they show that neither end
    // was lost.
    QVERIFY2(read.contains(QStringLiteral("行 1 の日記")) && read.contains(QStringLiteral("行 160 の日記")),
             qPrintable(read));
}

void TestPrint::noPrinterShowsFailure()
{
    MainFixture m;
    writeBytes("19986d5.dia", "T\r\nbody\r\n");
    auto *journal = m.window.openJournal({1998, 6, 5}, "T");
    // Leaves the editor different from the file, so that the checks at the end can tell whether a
    // failed print saves or drops the edit.
    control<QPlainTextEdit>(journal, "Document")->setPlainText("edited");
    // libcups reads CUPS_SERVER once; point it at a socket that does not exist.
    cupsSetServer("/nonexistent/quilmo-test.sock");
    MessageBoxWatcher watcher;
    control<QAction>(journal, "mDPrint")->trigger();
    // Back to the default server before any check, because a failing QCOMPARE returns at once and
    // would leave the dead socket set.
    cupsSetServer(nullptr);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].text, QStringLiteral("印刷に失敗しました。"));
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("失敗"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Warning);
    QCOMPARE(watcher.boxes[0].buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QCOMPARE(control<QPlainTextEdit>(journal, "Document")->toPlainText(), QStringLiteral("edited"));
    QCOMPARE(journal->windowTitle(), QStringLiteral("1998/6/5-T"));
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("T\r\nbody\r\n"));
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"

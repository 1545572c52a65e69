// SPDX-License-Identifier: GPL-3.0-or-later
// The import window as a user works it: the menu opens it, a preview shows
// each day, character and problem before anything is written, the choices
// change what is written, 取り込む writes the previewed days and the day
// list shows them; and the program's --import, run as a process.
#include "ProgramRun.h"
#include "UiSupport.h"

#include "app/FormMain.h"
#include "windows/ImportWindow.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace quilmo;
using namespace testsupport;

namespace {

// A jrnl JSON export of two entries on one day (an emoji in the second), an
// entry on a day the diary has already, and one whose date does not parse.
const QByteArray kJrnl = R"({"tags":{},"entries":[
{"date":"2024-01-05","time":"21:00","title":"Night","body":"\ud83d\ude00","tags":[],"starred":false},
{"date":"2024-01-05","time":"07:00","title":"Morning","body":"run","tags":[],"starred":false},
{"date":"2024-01-06","time":"08:00","title":"Own","body":"mine","tags":[],"starred":false},
{"date":"2024-02-31","time":"08:00","title":"Lost","body":"","tags":[],"starred":false}]})";

ImportWindow *openImport(MainFixture &m)
{
    QAction *action = m.window.findChild<QAction *>("mImport");
    if (!action)
        return nullptr;
    action->trigger();
    return m.window.importWindow();
}

bool previewed(ImportWindow *window)
{
    QSignalSpy done(window, &ImportWindow::previewed);
    control<QPushButton>(window, "Preview")->click();
    return done.wait(30000);
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT
private slots:
    void previewThenImport();
    void choicesChangeWhatIsWritten();
    void longTitleCutOnlyInItsCell();
    // The same import without a window: --import and its exit codes.
    void commandLine_data();
    void commandLine();
};

void TestImportWindow::previewThenImport()
{
    MainFixture m;
    writeBytes("20241d6.dia", "Own\r\nalready\r\n");
    const QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("jrnl.json");
    writeBytes(source, kJrnl);
    ImportWindow *window = openImport(m);
    QVERIFY(window);
    QCOMPARE(m.window.findChild<QAction *>("mImport")->text(), QStringLiteral("日記の取り込み(&I)"));
    QVERIFY(!control<QPushButton>(window, "Write")->isEnabled()); // nothing to write before a preview
    window->setSource(ImportFormat::Jrnl, source);
    QVERIFY(previewed(window));

    // Two days, the character, the problem: each a row, before anything is written.
    const QTableWidget *table = control<QTableWidget>(window, "PreviewTable");
    QCOMPARE(table->rowCount(), 4);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("2024-01-05"));
    QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Morning"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("日記の後ろに足す"));
    QVERIFY(table->item(2, 2)->text().contains("U+1F600 GRINNING FACE"));
    QCOMPARE(table->item(3, 0)->text(), QStringLiteral("問題"));
    QVERIFY(!existsInFolder("20241d5.dia"));
    QVERIFY(control<QPlainTextEdit>(window, "Report")->toPlainText().contains("何も書いていません"));

    QPushButton *write = control<QPushButton>(window, "Write");
    QVERIFY(write->isEnabled());
    MessageBoxWatcher ok;
    QSignalSpy finished(window, &ImportWindow::finished);
    write->click();
    QVERIFY(finished.wait(30000));
    QCOMPARE(readBytes("20241d5.dia"), QByteArray("Morning\r\n07:00\r\nrun\r\n21:00\r\nNight\r\n[U+1F600]\r\n"));
    QVERIFY(readBytes("20241d6.dia").startsWith("Own\r\nalready\r\n"));
    // The date that did not parse was left out: the report names it, and a box says so.
    QVERIFY(control<QPlainTextEdit>(window, "Report")->toPlainText().contains("2024-02-31"));
    QCOMPARE(ok.boxes.size(), 1);
    QVERIFY(!write->isEnabled()); // a second import wants a fresh preview
}

void TestImportWindow::choicesChangeWhatIsWritten()
{
    MainFixture m;
    writeBytes("20241d6.dia", "Own\r\nalready\r\n");
    const QTemporaryDir elsewhere;
    writeBytes(elsewhere.filePath("jrnl.json"), kJrnl);
    ImportWindow *window = openImport(m);
    QVERIFY(window);
    window->setSource(ImportFormat::Jrnl, elsewhere.filePath("jrnl.json"));
    QVERIFY(previewed(window));
    // A choice made after the preview asks for another.
    control<QRadioButton>(window, "UnmappableGeta")->click();
    control<QRadioButton>(window, "ExistingSkip")->click();
    QVERIFY(!window->plan());
    QVERIFY(!control<QPushButton>(window, "Write")->isEnabled());
    QVERIFY(previewed(window));
    QCOMPARE(control<QTableWidget>(window, "PreviewTable")->item(1, 3)->text(), QStringLiteral("日記があるため飛ばす"));
    MessageBoxWatcher ok;
    QSignalSpy finished(window, &ImportWindow::finished);
    control<QPushButton>(window, "Write")->click();
    QVERIFY(finished.wait(30000));
    QCOMPARE(readBytes("20241d5.dia"), QByteArray("Morning\r\n07:00\r\nrun\r\n21:00\r\nNight\r\n\x81\xac\r\n"));
    QCOMPARE(readBytes("20241d6.dia"), QByteArray("Own\r\nalready\r\n"));
}

// A title of 100,000 characters: its cell and tip show its beginning (laid
// out whole, it held the window at each paint); the journal gets all of it.
void TestImportWindow::longTitleCutOnlyInItsCell()
{
    MainFixture m;
    const QByteArray title(100000, 't');
    const QTemporaryDir elsewhere;
    const QString source = elsewhere.filePath("jrnl.json");
    writeBytes(source,
               R"({"tags":{},"entries":[{"date":"2024-01-05","time":"07:00","title":")" + title
                   + R"(","body":"run","tags":[],"starred":false}]})");
    ImportWindow *window = openImport(m);
    QVERIFY(window);
    window->setSource(ImportFormat::Jrnl, source);
    QVERIFY(previewed(window));
    const QTableWidgetItem *cell = control<QTableWidget>(window, "PreviewTable")->item(0, 2);
    QCOMPARE(cell->text(), QString(200, u't') + u'…');
    QCOMPARE(cell->toolTip(), QString(2000, u't') + u'…');
    MessageBoxWatcher ok;
    QSignalSpy finished(window, &ImportWindow::finished);
    control<QPushButton>(window, "Write")->click();
    QVERIFY(finished.wait(30000));
    QCOMPARE(readBytes("20241d5.dia"), title + "\r\nrun\r\n");
}

void TestImportWindow::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("written"); // the day's journal afterwards
    QTest::addColumn<QString>("told"); // in the report (standard output) or the fault (standard error)
    const QStringList source{"--import", "jrnl", "--input", "../j.json"};
    QTest::newRow("whole") << source << 0 << QByteArray("t\r\na[U+1F600]\r\n") << "U+1F600 GRINNING FACE";
    QTest::newRow("geta") << source + QStringList{"--unmappable", "geta"} << 0 << QByteArray("t\r\na\x81\xac\r\n")
                          << "「〓」";
    QTest::newRow("dry run") << source + QStringList{"--dry-run"} << 0 << QByteArray("<missing>")
                             << "何も書いていません";
    QTest::newRow("left out") << QStringList{"--import", "jrnl", "--input", "../bad.json"} << 1
                              << QByteArray("<missing>") << "JSON として読めません";
    QTest::newRow("unknown format") << QStringList{"--import", "diaro", "--input", "../j.json"} << 2
                                    << QByteArray("<missing>") << "diaro";
    QTest::newRow("bad choice") << source + QStringList{"--existing", "replace"} << 2 << QByteArray("<missing>")
                                << "--existing";
    QTest::newRow("no input") << QStringList{"--import", "jrnl"} << 2 << QByteArray("<missing>") << "--input";
    QTest::newRow("input alone") << QStringList{"--input", "../j.json"} << 2 << QByteArray("<missing>")
                                 << "--import と一緒に";
    QTest::newRow("with export") << source + QStringList{"--export", "json"} << 2 << QByteArray("<missing>")
                                 << "別々に";
}

void TestImportWindow::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, written);
    QFETCH(QString, told);
    TestFolder folder;
    QVERIFY(makeFolder("diary"));
    writeBytes("j.json", R"({"entries":[{"date":"2024-01-05","time":"07:00","title":"t","body":"a\ud83d\ude00"}]})");
    writeBytes("bad.json", "{\"entries\": [");
    ProgramRun program(QUILMO_PROGRAM, bytes(arguments), inFolder("diary"));
    QVERIFY(program.start());
    QVERIFY(program.wait());
    QCOMPARE(program.exitCode(), exitCode);
    QCOMPARE(readBytes("diary/20241d5.dia"), written);
    QVERIFY2(QString::fromUtf8(program.out + program.err).contains(told), program.out + program.err);
}

QTEST_MAIN(TestImportWindow)
#include "tst_importwindow.moc"

// The converter window: its initial state, the confirmation, the log of a
// run and what it says about files left alone, and closing during a run.
#include "UiSupport.h"
#include "convert/ConvertWindow.h"
#include "convert/Converter.h"
#include "convert/FolderList.h"

#include "store/TextFile.h"

#include <QSignalSpy>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

using namespace quilmo;
using namespace testsupport;

// Drives the real window from its menu action and finds the controls by object name, so a renamed
// control breaks these tests. What the files contain afterwards is checked along with the texts.
class TestConvertWindow : public QObject {
    Q_OBJECT
private slots:
    void windowInitialState();
    void answerNo();
    void runLogAndCount();
    void logSaysWhatWasLeft();
    void closingDuringRun();

private:
    static QString logOf(const QStringList &names, bool user, int count, const QString &backup = {});
};

// Builds the log a run is expected to show. The closing line has no line end of its own; the
// backup line brings the CR LF before it, and without a backup the log ends at the count. The
// count is for journals, so the user file adds a line but not a number.
QString TestConvertWindow::logOf(const QStringList &names, bool user, int count, const QString &backup)
{
    QString log;
    for (const QString &n : names)
        log += n + QStringLiteral("を変換中..\r\n");
    if (user)
        log += QStringLiteral("ユーザーファイルを変換..\r\n");
    log += QStringLiteral("変換が完了しました。%1個のファイルを変換しました。").arg(count);
    if (!backup.isEmpty())
        log += QStringLiteral("\r\n元のファイルは「%1」に残してあります。").arg(backup);
    return log;
}

// The one backup folder in a folder, by its full path.

static QString backupIn(const QString &folder)
{
    // Returns an empty string unless there is exactly one match. logOf() then leaves out the
    // backup line, so the comparison fails if the window does name a folder.
    const QStringList found = QDir(folder).entryList({"ver6-backup-*"}, QDir::Dirs);
    return found.size() == 1 ? folder + '/' + found[0] : QString();
}

void TestConvertWindow::windowInitialState()
{
    MainFixture m;
    // Written before the window opens, so that Start being disabled below is due to the skipped
    // check and not to an empty folder.
    writeBytes("User.usr", "\"old\"\r\n"); // an older user file in the working directory
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    QVERIFY(c && c->isVisible());
    QCOMPARE(c->windowTitle(), QStringLiteral("ファイル変換"));
    QVERIFY(!control<QPushButton>(c, "Start")->isEnabled()); // no folder check at creation
    QCOMPARE(c->informationText(), Convert::explanation());
    QVERIFY(Convert::explanation().startsWith(QStringLiteral("これは、「QuilmoVer6」の日記データを\r\n")));
    QCOMPARE(control<QLabel>(c, "Progress")->text(), QString());
    // Compared with the canonical path, since the temporary folder may itself be reached through a
    // link.
    QCOMPARE(control<quilmo::FolderList>(c, "Dir1")->path(), QDir(m.dir.path()).canonicalPath());
    QVERIFY(control<quilmo::FolderList>(c, "Dir1")->path().startsWith(control<QComboBox>(c, "Drive1")->currentText()));
    QVERIFY(control<QPlainTextEdit>(c, "Information")->isReadOnly());

    // Picking the folder runs the folder check.
    makeFolder("sub");
    // The window already stands on the main folder, so the test goes to another one first to make
    // the return a real change. The new folder holds no older file and keeps Start disabled.
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/sub");
    QVERIFY(!control<QPushButton>(c, "Start")->isEnabled());
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path());
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());

    // Esc closes it; the next opening starts afresh.
    QTest::keyClick(control<quilmo::FolderList>(c, "Dir1"), Qt::Key_Escape);
    // The window goes away through the event loop, so the test waits until the main window no
    // longer has one.
    QTRY_VERIFY(!m.window.convertWindow());
    control<QAction>(&m.window, "mConvert")->trigger();
    QVERIFY(!control<QPushButton>(m.window.convertWindow(), "Start")->isEnabled());
}

void TestConvertWindow::answerNo()
{
    MainFixture m;
    writeBytes("19986d5.dia", "\"x\r\ny\"");
    writeBytes("User.usr", "\"old\"\r\n");
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    // Leaving the folder and coming back runs the folder check, which opening the window alone
    // does not; without it Start could not be clicked.
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/..");
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path());
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());
    // Has to exist before the click, so that it is there to answer No when the box opens.
    MessageBoxWatcher watcher(QMessageBox::No);
    control<QPushButton>(c, "Start")->click();
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("変換の前に"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Information);
    // Yes is the default button, so the No given here is a deliberate answer and not what Enter
    // would have chosen.
    QCOMPARE(watcher.boxes[0].defaultButton, QMessageBox::Yes);
    QCOMPARE(watcher.boxes[0].buttons.size(), 2);
    QVERIFY(watcher.boxes[0].text.endsWith(
        QStringLiteral("場合、文章は正常に変換されません\r\n変換を開始してよろしいですか？")));
    // After No the journal, the text in the window and the Start button are as before, and the
    // user can simply start again.
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("\"x\r\ny\""));
    QCOMPARE(c->informationText(), Convert::explanation());
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());
}

void TestConvertWindow::runLogAndCount()
{
    MainFixture m;
    makeFolder("v6");
    writeBytes("v6/19986d5.dia", "\"Rain\r\nwet\"");
    // An empty journal between two full ones: text kept from the file before it would show up
    // here.
    writeBytes("v6/19986d6.dia", "");
    writeBytes("v6/19986d7.dia", "\"Sun\"");
    writeBytes("v6/User.usr", "\"Taro\r\nTokyo\"\r\n");
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/v6");
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());
    // Taken before the run, while the files are untouched; the log must name them in this same
    // order.
    const QStringList names = ListDir(m.dir.path() + "/v6/*.dia");
    MessageBoxWatcher watcher(QMessageBox::Yes);
    // Connected before the click, so that the signal is not missed however early it comes.
    QSignalSpy finished(c, &Convert::finished);
    control<QPushButton>(c, "Start")->click();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(c->informationText(), logOf(names, true, 3, backupIn(m.dir.path() + "/v6")));
    // The label carries the closing sentence alone, without the backup line that the log has.
    QCOMPARE(control<QLabel>(c, "Progress")->text(),
             QStringLiteral("変換が完了しました。3個のファイルを変換しました。"));
    QVERIFY(!control<QPushButton>(c, "Start")->isEnabled());
    QCOMPARE(readBytes("v6/19986d5.dia"), QByteArray("Rain\r\nwet\r\n"));
    QCOMPARE(readBytes("v6/19986d6.dia"), QByteArray("\r\n")); // nothing of the previous file
    QCOMPARE(readBytes("v6/User.usr"), QByteArray("Diary UserData For Ver8\r\nTaro\r\n"));
    // Picked again, the converted folder keeps Start disabled.
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path());
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/v6");
    QVERIFY(!control<QPushButton>(c, "Start")->isEnabled());

    // A folder with only a user file: count 0.
    makeFolder("only");
    writeBytes("only/User.usr", "\"Hanako\"");
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/only");
    // The watcher from the first run is still in place and answers this confirmation too.
    control<QPushButton>(c, "Start")->click();
    // The spy keeps counting over both runs, so the second end makes 2.
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(c->informationText(), logOf({}, true, 0, backupIn(m.dir.path() + "/only")));
}

void TestConvertWindow::logSaysWhatWasLeft()
{
    MainFixture m;
    makeFolder("v6");
    writeBytes("v6/19986d5.dia", "\"read only\"");
    ::chmod(nativeInFolder("v6/19986d5.dia").constData(), 0444);
    // This file does convert, so the run has a backup folder to name although the journal was
    // left.
    writeBytes("v6/User.usr", "\"Taro\"\r\n");
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/v6");
    MessageBoxWatcher watcher(QMessageBox::Yes);
    QSignalSpy finished(c, &Convert::finished);
    control<QPushButton>(c, "Start")->click();
    QTRY_COMPARE(finished.count(), 1);
    // The file is counted and logged as the run always did, then why it was left.
    const QString expected =
        QStringLiteral("19986d5.diaを変換中..\r\n"
                       "　19986d5.dia は変換せず、そのままにしました: 書き込みが許されていないファイルです。\r\n"
                       "ユーザーファイルを変換..\r\n"
                       "変換が完了しました。1個のファイルを変換しました。\r\n"
                       "元のファイルは「%1」に残してあります。")
            .arg(backupIn(m.dir.path() + "/v6"));
    // The expected text could be put together only after the run, because the name of the backup
    // folder is looked up on disk.
    QCOMPARE(c->informationText(), expected);
    QCOMPARE(readBytes("v6/19986d5.dia"), QByteArray("\"read only\""));
    // The line is made by a static function, so the wording for a link can be checked without a
    // link or a run.
    QCOMPARE(Convert::unconvertedLine({"19986d6.dia", Unconverted::Why::Link, {}}),
             QStringLiteral(
                 "　19986d6.dia は変換せず、そのままにしました: "
                 "シンボリックリンクです。リンク先はこのフォルダーの外にあるかもしれないため、変換しません。\r\n"));
}

// Changes the folder and closes the window in the middle of a run. The run must still finish every
// file of the folder it began with, and the window must go away only afterwards.
void TestConvertWindow::closingDuringRun()
{
    MainFixture m;
    // Gives 20 different names: i from 1 to 12 covers the months 1 to 12, and 13 to 20 come back
    // to months 2 to 9, where the added ending keeps them from overwriting the first ones.
    for (int i = 1; i <= 20; ++i)
        writeBytes(QStringLiteral("2000%1d1.dia").arg(i % 12 + 1) + (i > 12 ? "x.dia" : ""), "\"t\r\nb\"");
    writeBytes("User.usr", "\"Taro\"");
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/..");
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path());
    // Becomes null when the window is deleted, which a plain pointer would not show.
    QPointer<Convert> watched(c);
    MessageBoxWatcher watcher(QMessageBox::Yes);
    // While the run goes on, the user changes the folder and closes the window.
    bool done = false;
    // Watches the log to find a moment when the run is surely under way. With c as the context,
    // the connection ends with the window.
    connect(control<QPlainTextEdit>(c, "Information")->document(), &QTextDocument::contentsChanged, c, [c, &m, &done] {
        // Later log lines change the document again; done makes the two actions happen once.
        if (done || !control<QPlainTextEdit>(c, "Information")->toPlainText().contains(QStringLiteral("を変換中")))
            return;
        done = true;
        // The zero timers put both actions off until the event loop runs, outside the change
        // signal of the document. They reach the window during the run because the run lets events
        // through between its steps.
        QTimer::singleShot(0, c, [c, &m] { control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/.."); });
        QTimer::singleShot(0, c, [c] { control<QPushButton>(c, "fClose")->click(); });
    });
    control<QPushButton>(c, "Start")->click();
    QTRY_VERIFY(done);
    // The window is expected to delete itself once the run is over, so the files can be checked
    // after this wait.
    QTRY_VERIFY(!watched);
    // The run finished on the folder it started with.
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nTaro\r\n"));
    // The listing is of the first folder, although the window had moved to its parent meanwhile.
    for (const QString &name : ListDir(m.dir.path() + "/*.dia"))
        QCOMPARE(readBytes(name), QByteArray("t\r\nb\r\n"));
}

// These tests need widgets, so they use the full application and not the guiless one.
QTEST_MAIN(TestConvertWindow)
#include "tst_convertwindow.moc"

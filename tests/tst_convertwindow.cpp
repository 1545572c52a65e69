// SPDX-License-Identifier: GPL-3.0-or-later
// The converter window: its initial state, the confirmation, the log of a
// run and what it says about files left alone, and closing during a run.
#include "UiSupport.h"
#include "convert/window/ConvertWindow.h"
#include "convert/engine/Converter.h"
#include "convert/window/FolderList.h"

#include "store/diary/TextFile.h"

#include <QSignalSpy>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

using namespace quilmo;
using namespace testsupport;

// Drives the converter window through its own controls: the mConvert action opens it, a path set
// in Dir1 decides whether Start is enabled, and a click on Start raises a confirmation box. The
// MessageBoxWatcher that answers the box has to exist before that click, and so does the spy on
// Convert::finished. A run may outlast the click, so the tests wait with the QTRY macros before
// they look at results. Those are checked in the log text, in the files of the folder and in the
// copies under its ver6-backup folder. Every test builds its own MainFixture and shares no files
// with the others.
class TestConvertWindow : public QObject {
    Q_OBJECT
private slots:
    void windowInitialState();
    void answerNo();
    void runLogAndCount();
    void logSaysWhatWasLeft();
    void versionSixFolder();
    void closingDuringRun();

private:
    static QString logOf(const QStringList &names, bool user, int count, const QString &backup = {});
};

// Builds the log expected of a run that left nothing alone: one line per journal in the order
// given, the user file's line, the closing count, then the backup line if a path is given. The
// count is a separate argument because it covers journals and not the user file: three names and a
// user file give 3, a lone user file gives 0. The last line carries no line break, so a backup
// line has to bring its own in front.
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
    const QStringList found = QDir(folder).entryList({"ver6-backup-*"}, QDir::Dirs);
    // With no backup folder, or with two, the result is an empty string. A run that wrongly made a
    // second folder thus shows up as a missing path in the caller's comparison.
    return found.size() == 1 ? folder + '/' + found[0] : QString();
}

void TestConvertWindow::windowInitialState()
{
    MainFixture m;
    // This makes the folder one that needs conversion, so a disabled Start just after opening
    // can't be put down to there being nothing to convert.
    writeBytes("User.usr", "\"old\"\r\n"); // an older user file in the working directory
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    QVERIFY(c && c->isVisible());
    QCOMPARE(c->windowTitle(), QStringLiteral("ファイル変換"));
    QVERIFY(!control<QPushButton>(c, "Start")->isEnabled()); // no folder check at creation
    QCOMPARE(c->informationText(), Convert::explanation());
    QVERIFY(Convert::explanation().startsWith(QStringLiteral("これは、「QuilmoVer6」の日記データを\r\n")));
    QCOMPARE(control<QLabel>(c, "Progress")->text(), QString());
    // The temporary folder may be reached through a symbolic link, so the expected path is the
    // canonical one.
    QCOMPARE(control<quilmo::FolderList>(c, "Dir1")->path(), QDir(m.dir.path()).canonicalPath());
    QVERIFY(control<quilmo::FolderList>(c, "Dir1")->path().startsWith(control<QComboBox>(c, "Drive1")->currentText()));
    QVERIFY(control<QPlainTextEdit>(c, "Information")->isReadOnly());

    // Picking the folder runs the folder check.
    makeFolder("sub");
    // The empty subfolder must leave Start disabled and the way back must enable it, which shows
    // that the check follows the path in both directions.
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/sub");
    QVERIFY(!control<QPushButton>(c, "Start")->isEnabled());
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path());
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());

    // Esc closes it; the next opening starts afresh.
    QTest::keyClick(control<quilmo::FolderList>(c, "Dir1"), Qt::Key_Escape);
    // Closing takes effect through the event loop, so the test waits until the main window no
    // longer holds a converter before it triggers the action again.
    QTRY_VERIFY(!m.window.convertWindow());
    control<QAction>(&m.window, "mConvert")->trigger();
    // The folder still holds the older user file and Start was enabled before Esc, so a disabled
    // Start here means that no state was carried over.
    QVERIFY(!control<QPushButton>(m.window.convertWindow(), "Start")->isEnabled());
}

void TestConvertWindow::answerNo()
{
    MainFixture m;
    writeBytes("19986d5.dia", "\"x\r\ny\"");
    writeBytes("User.usr", "\"old\"\r\n");
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    // The window already opens on this folder. Going to the parent and back makes the second call
    // a real change of path, which is what runs the folder check.
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/..");
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path());
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());
    MessageBoxWatcher watcher(QMessageBox::No);
    control<QPushButton>(c, "Start")->click();
    // The count is read straight after the click, without waiting: the box is opened and answered
    // before click() returns.
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes[0].title, QStringLiteral("変換の前に"));
    QCOMPARE(watcher.boxes[0].icon, QMessageBox::Information);
    QCOMPARE(watcher.boxes[0].defaultButton, QMessageBox::Yes);
    QCOMPARE(watcher.boxes[0].buttons.size(), 2);
    QVERIFY(watcher.boxes[0].text.endsWith(
        QStringLiteral("場合、文章は正常に変換されません\r\n変換を開始してよろしいですか？")));
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("\"x\r\ny\""));
    // After a No the explanation is still shown, so no log was begun, and Start stays enabled for
    // another try.
    QCOMPARE(c->informationText(), Convert::explanation());
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());
}

void TestConvertWindow::runLogAndCount()
{
    MainFixture m;
    makeFolder("v6");
    writeBytes("v6/19986d5.dia", "\"Rain\r\nwet\"");
    // The empty journal sits between two with text. Its expected result is a bare CR LF, so text
    // carried over from 19986d5.dia would show.
    writeBytes("v6/19986d6.dia", "");
    writeBytes("v6/19986d7.dia", "\"Sun\"");
    writeBytes("v6/User.usr", "\"Taro\r\nTokyo\"\r\n");
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/v6");
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());
    // Listed before the run, as the log is expected to name the files in this order and by the
    // names they had at the start.
    const QStringList names = ListDir(m.dir.path() + "/v6/*.dia");
    MessageBoxWatcher watcher(QMessageBox::Yes);
    QSignalSpy finished(c, &Convert::finished);
    control<QPushButton>(c, "Start")->click();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(c->informationText(), logOf(names, true, 3, backupIn(m.dir.path() + "/v6")));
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
    // The watcher from the first run is still alive and answers Yes here too. The spy also keeps
    // counting, hence the wait for 2 below.
    control<QPushButton>(c, "Start")->click();
    QTRY_COMPARE(finished.count(), 2);
    // The whole text is compared, so this also shows that the second run replaced the first run's
    // log instead of adding to it.
    QCOMPARE(c->informationText(), logOf({}, true, 0, backupIn(m.dir.path() + "/only")));
}

void TestConvertWindow::logSaysWhatWasLeft()
{
    MainFixture m;
    makeFolder("v6");
    writeBytes("v6/19986d5.dia", "\"read only\"");
    ::chmod(nativeInFolder("v6/19986d5.dia").constData(), 0444);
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
    // The count is 1 although the only journal was left alone: it tells how many journals the run
    // went through, not how many it rewrote. The backup line still appears because the user file
    // was converted.
    QCOMPARE(c->informationText(), expected);
    QCOMPARE(readBytes("v6/19986d5.dia"), QByteArray("\"read only\""));
    // The reason for a link is checked by calling unconvertedLine directly, with no link on disk
    // and no run.
    QCOMPARE(Convert::unconvertedLine({"19986d6.dia", Unconverted::Why::Link, {}}),
             QStringLiteral(
                 "　19986d6.dia は変換せず、そのままにしました: "
                 "シンボリックリンクです。リンク先はこのフォルダーの外にあるかもしれないため、変換しません。\r\n"));
}

void TestConvertWindow::versionSixFolder()
{
    // A folder as version 6 left it, converted through the window's run: each
    // journal a record of its text and the day's fields, the user file of the
    // older format, a name in upper case from a Windows copy.
    MainFixture m;
    makeFolder("v6");
    const QByteArray user =
        QByteArray::fromHex("22 91 BE 98 59 0D 0A 93 8C 8B 9E 22 2C 23 31 39 37 30 2D 30 31 2D 30 31 23 0D 0A");
    const QByteArray d5 =
        QByteArray::fromHex("22 89 4A 0D 0A 96 7B 95 B6 0D 0A 6C 69 6E 65 32 22 2C 31 39 39 38 2C 36 2C 35 0D 0A");
    const QByteArray d6 = "\"\x90\xB0\r\n\x93\xFA\x8B\x4C\",#1998-06-06#,#TRUE#,\"Tokyo\"\r\n";
    // Here the line ends are bare LF. The one inside the text is kept as it is, while the end of
    // the file becomes CR LF, as the check of 19986d7.dia below expects.
    const QByteArray d7 = "\"\x89\x4A\nline\",1998,6,7\n";
    // A journal of this version whose title begins with a quote: "引用"の話 / 本文
    const QByteArray d8 = QByteArray::fromHex("22 88 F8 97 70 22 82 CC 98 62 0D 0A 96 7B 95 B6 0D 0A");
    writeBytes("v6/User.usr", user);
    writeBytes("v6/19986d5.dia", d5);
    writeBytes("v6/19986d6.dia", d6);
    writeBytes("v6/19986D7.DIA", d7);
    writeBytes("v6/19986d8.dia", d8);
    writeBytes("v6/19986d9.dia", "");

    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/v6");
    QVERIFY(control<QPushButton>(c, "Start")->isEnabled());
    const QStringList names = ListDir(m.dir.path() + "/v6/*.dia");
    // Five includes 19986D7.DIA, so the pattern *.dia has to match without regard to case.
    QCOMPARE(names.size(), 5);
    MessageBoxWatcher watcher(QMessageBox::Yes);
    QSignalSpy finished(c, &Convert::finished);
    control<QPushButton>(c, "Start")->click();
    QTRY_COMPARE(finished.count(), 1);

    const QString backup = backupIn(m.dir.path() + "/v6");
    QVERIFY(!backup.isEmpty());
    QString log;
    for (const QString &n : names) {
        log += n + QStringLiteral("を変換中..\r\n");
        // The refused journal gets its usual line first and the reason right after it, and it
        // still counts towards the 5 in the closing line.
        if (n == "19986d8.dia")
            log += QStringLiteral(
                "　19986d8.dia は変換せず、そのままにしました: 以前の形式（ダブルクォーテーションで"
                "囲まれた文章と、同じ行に続く日付などの欄）とは認められないため、変更していません。\r\n");
    }
    log += QStringLiteral("ユーザーファイルを変換..\r\n変換が完了しました。5個のファイルを変換しました。\r\n"
                          "元のファイルは「%1」に残してあります。")
               .arg(backup);
    QCOMPARE(c->informationText(), log);

    // What remains is the bytes between the opening 22 and the closing 22, followed by 0D 0A;
    // everything from the 2C on is dropped.
    QCOMPARE(readBytes("v6/19986d5.dia"), QByteArray::fromHex("89 4A 0D 0A 96 7B 95 B6 0D 0A 6C 69 6E 65 32 0D 0A"));
    QCOMPARE(readBytes("v6/19986d6.dia"), QByteArray("\x90\xB0\r\n\x93\xFA\x8B\x4C\r\n"));
    QCOMPARE(readBytes("v6/19986d7.dia"), QByteArray("\x89\x4A\nline\r\n"));
    QVERIFY(!QFileInfo::exists(inFolder("v6/19986D7.DIA")));
    QCOMPARE(readBytes("v6/19986d8.dia"), d8);
    QCOMPARE(readBytes("v6/19986d9.dia"), QByteArray("\r\n"));
    // Just the first line of the quoted text survives, placed under the new heading line.
    QCOMPARE(readBytes("v6/User.usr"), QByteArray("Diary UserData For Ver8\r\n\x91\xBE\x98\x59\r\n"));

    // The backup folder holds every original it replaced, byte for byte, under its own name.
    const QDir kept(backup);
    // QDir::Name sorts by case, which puts 19986D7.DIA ahead of 19986d5.dia. The refused
    // 19986d8.dia is absent, since a file left alone is not copied.
    QCOMPARE(kept.entryList(QDir::Files, QDir::Name),
             (QStringList{"19986D7.DIA", "19986d5.dia", "19986d6.dia", "19986d9.dia", "User.usr"}));
    QCOMPARE(readBytes(kept.filePath("User.usr")), user);
    QCOMPARE(readBytes(kept.filePath("19986d5.dia")), d5);
    QCOMPARE(readBytes(kept.filePath("19986d6.dia")), d6);
    QCOMPARE(readBytes(kept.filePath("19986D7.DIA")), d7);
    QCOMPARE(readBytes(kept.filePath("19986d9.dia")), QByteArray());
}

void TestConvertWindow::closingDuringRun()
{
    MainFixture m;
    // Makes 20 different names: i from 1 to 12 gives the numbers 2 to 12 and then 1. From 13 on
    // the numbers repeat, so x.dia is added: i = 13 gives 20002d1.diax.dia beside the 20002d1.dia
    // of i = 1. Both forms end in .dia and are listed as journals.
    for (int i = 1; i <= 20; ++i)
        writeBytes(QStringLiteral("2000%1d1.dia").arg(i % 12 + 1) + (i > 12 ? "x.dia" : ""), "\"t\r\nb\"");
    writeBytes("User.usr", "\"Taro\"");
    control<QAction>(&m.window, "mConvert")->trigger();
    Convert *c = m.window.convertWindow();
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/..");
    control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path());
    // The QPointer turns null when the window is destroyed, so it can be tested after c itself has
    // become invalid.
    QPointer<Convert> watched(c);
    MessageBoxWatcher watcher(QMessageBox::Yes);
    // While the run goes on, the user changes the folder and closes the window.
    bool done = false;
    // The log's document changes many times in a run. The done flag lets the first journal line
    // through and ignores the rest, so the folder change and the close are queued once.
    connect(control<QPlainTextEdit>(c, "Information")->document(), &QTextDocument::contentsChanged, c, [c, &m, &done] {
        if (done || !control<QPlainTextEdit>(c, "Information")->toPlainText().contains(QStringLiteral("を変換中")))
            return;
        done = true;
        // The zero timers put both actions off until control is back in the event loop, instead of
        // running them inside the document's change signal. With c as their context they are
        // dropped if the window goes first.
        QTimer::singleShot(0, c, [c, &m] { control<quilmo::FolderList>(c, "Dir1")->setPath(m.dir.path() + "/.."); });
        QTimer::singleShot(0, c, [c] { control<QPushButton>(c, "fClose")->click(); });
    });
    control<QPushButton>(c, "Start")->click();
    QTRY_VERIFY(done);
    // The window must go away by itself once the run is over; the file checks below rely on this
    // wait, as before it the run might still be writing.
    QTRY_VERIFY(!watched);
    // The run finished on the folder it started with.
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\nTaro\r\n"));
    // All 20 journals must be converted, including those still waiting when the close was clicked:
    // closing does not cut the run short.
    for (const QString &name : ListDir(m.dir.path() + "/*.dia"))
        QCOMPARE(readBytes(name), QByteArray("t\r\nb\r\n"));
}

// The tests use widgets, so they need the full application object that this macro creates.
QTEST_MAIN(TestConvertWindow)
#include "tst_convertwindow.moc"

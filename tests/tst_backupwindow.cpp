// SPDX-License-Identifier: GPL-3.0-or-later
// The window 「バックアップ」 and the daily backup at start: what a backup left
// out and why, in the window and in the daily backup's news (told once, not
// at every start), and a daily backup stopped by 中止, by closing the window
// and by closing the program, leaving nothing in the destination.
#include "BackupSupport.h"
#include "UiSupport.h"

#include "windows/BackupWindow.h"
#include "windows/LongWork.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;
namespace bs = backupsupport;

namespace {

void writeDiary()
{
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nbody\r\n");
    writeBytes("20246d5.hlt", "170\r\n62.5\r\n");
}

// A diary that takes a few seconds to back up: three journals of the largest
// size a backup holds, all holes.
void writeLargeDiary()
{
    writeDiary();
    for (const char *name : {"20241d1.dia", "20241d2.dia", "20241d3.dia"}) {
        writeBytes(name, "");
        QVERIFY(QFile::resize(inFolder(name), kMaxBackupMemberBytes));
    }
}

void chooseDailyBackup(const DataFolder &folder, const QString &destination)
{
    BackupSettings settings = loadBackupSettings(folder);
    settings.destination = destination;
    settings.daily = true;
    settings.lastDaily = {};
    saveBackupSettings(folder, settings);
}

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void leftOutInTheSummary();
    void dailyBackupTellsLeftOutOnce();
    void dailyBackupStops_data();
    void dailyBackupStops();
    void backUpStoppedOrFailed_data();
    void backUpStoppedOrFailed();
};

void TestBackupWindow::initTestCase()
{
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void TestBackupWindow::leftOutInTheSummary()
{
    MainFixture f;
    writeDiary();
    QCOMPARE(::mkfifo(nativeInFolder("20241d1.dia").constData(), 0600), 0);
    QTemporaryDir destination, outside;
    writeBytes(outside.filePath("id_rsa"), "PRIVATE KEY");
    QVERIFY(QFile::link(outside.filePath("id_rsa"), inFolder("20246d6.dia")));
    f.window.showBackup();
    BackupWindow *window = f.window.backupWindow();
    QTest::keyClicks(control<QLineEdit>(window, "Destination"), destination.path());
    control<QPushButton>(window, "BackUp")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBackingUp(), 30000);
    const QString told = control<QLabel>(window, "LastBackup")->text();
    QVERIFY2(told.contains(u"2 個のファイルをバックアップし"_qs)
                 && told.contains(u"2 個はバックアップしませんでした。"_qs)
                 && told.contains(u"ファイルではないためバックアップしなかったもの: 20241d1.dia（名前付きパイプ）"_qs)
                 && told.contains(u"日記のフォルダーの外を指すリンクのためバックアップしなかったもの: 20246d6.dia"_qs),
             qPrintable(told));
    // The next look at the window still says so.
    window->reload();
    QVERIFY2(control<QLabel>(window, "LastBackup")
                 ->text()
                 .contains(u"2 個のファイル（2 個はバックアップしませんでした）"_qs),
             qPrintable(control<QLabel>(window, "LastBackup")->text()));
}

void TestBackupWindow::dailyBackupTellsLeftOutOnce()
{
    MainFixture f;
    writeDiary();
    QCOMPARE(::mkfifo(nativeInFolder("20241d1.dia").constData(), 0600), 0);
    QTest::qWait(1200); // the main window's own look at the daily backup, at start, is done
    QTemporaryDir destination;
    chooseDailyBackup(f.window.dataFolder(), destination.path());
    // At start: 「バックアップ」 opens and says what was left out, no box.
    MessageBoxWatcher boxes;
    f.window.startDailyBackup();
    QTRY_VERIFY_WITH_TIMEOUT(f.window.backupWindow() != nullptr && !f.window.backupWindow()->isBackingUp(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(control<QLabel>(f.window.backupWindow(), "LastBackup")->text().contains("20241d1.dia"),
                             30000);
    QVERIFY(boxes.boxes.isEmpty());
    f.window.backupWindow()->parentWidget()->close();
    QTRY_VERIFY(f.window.backupWindow() == nullptr);

    // The next days, the same file left out: made, and not told again.
    DailyBackup daily(f.window.dataFolder());
    QSignalSpy succeeded(&daily, &DailyBackup::succeeded);
    QSignalSpy told(&daily, &DailyBackup::leftOutFiles);
    QVERIFY(daily.startIfDue(QDate::currentDate().addDays(1)));
    QVERIFY(succeeded.wait(30000));
    QCOMPARE(told.size(), 0);
    // Another file left out is news.
    QCOMPARE(::mkfifo(nativeInFolder("20241d2.dia").constData(), 0600), 0);
    QVERIFY(daily.startIfDue(QDate::currentDate().addDays(2)));
    QVERIFY(succeeded.wait(30000));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.at(0).at(0).toString().contains(u"20241d2.dia（名前付きパイプ）"_qs),
             qPrintable(told.at(0).at(0).toString()));
    // Nothing left out; then the first one again: told again.
    QVERIFY(QFile::remove(inFolder("20241d1.dia")) && QFile::remove(inFolder("20241d2.dia")));
    QVERIFY(daily.startIfDue(QDate::currentDate().addDays(3)));
    QVERIFY(succeeded.wait(30000));
    QCOMPARE(::mkfifo(nativeInFolder("20241d1.dia").constData(), 0600), 0);
    QVERIFY(daily.startIfDue(QDate::currentDate().addDays(4)));
    QVERIFY(succeeded.wait(30000));
    QCOMPARE(told.size(), 2);
}

void TestBackupWindow::dailyBackupStops_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("中止") << "stop";
    QTest::newRow("closing the window") << "close";
    QTest::newRow("closing the program") << "quit";
}

void TestBackupWindow::dailyBackupStops()
{
    QFETCH(QString, how);
    TestFolder dir;
    writeLargeDiary();
    QTemporaryDir destination;
    chooseDailyBackup(dir.folder(), destination.path());
    auto window = std::make_unique<formMain>(dir.folder());
    Main(*window); // the daily backup starts a moment after the window shows
    window->showBackup();
    BackupWindow *backup = window->backupWindow();
    // Shown in the window while it runs; 中止 stops it.
    QTRY_VERIFY_WITH_TIMEOUT(backup->isBackingUp(), 10000);
    QCOMPARE(control<QLabel>(backup, "LastBackup")->text(), u"起動時の毎日のバックアップ中…"_qs);
    QVERIFY(control<QPushButton>(backup, "Stop")->isEnabled());
    QVERIFY(!control<QPushButton>(backup, "BackUp")->isEnabled());
    // Once its half is being written.
    QTRY_VERIFY_WITH_TIMEOUT(bs::namesIn(destination.path()).size() == 2, 10000);
    // The backup holds none of the global pool's threads: Qt paints large
    // areas with their help and waits for them.
    QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    if (how == "stop") {
        control<QPushButton>(backup, "Stop")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!backup->isBackingUp(), 30000);
        QCOMPARE(control<QLabel>(backup, "LastBackup")->text(),
                 u"起動時の毎日のバックアップは中止しました。バックアップのファイルは残していません。"_qs);
    } else if (how == "close") {
        backup->parentWidget()->close();
        QTRY_VERIFY(window->backupWindow() == nullptr);
    } else {
        window.reset();
    }
    // Ended (the program waits for it as it ends), nothing left behind.
    QVERIFY(longWorkPool()->waitForDone(30000));
    QCOMPARE(bs::namesIn(destination.path()), QStringList{});
    QVERIFY(!loadBackupSettings(dir.folder()).lastWhen.isValid()); // no backup recorded as made
}

void TestBackupWindow::backUpStoppedOrFailed_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("told"); // the summary's first line
    QTest::addColumn<QString>("box"); // the title of the message box, if any
    QTest::newRow("中止") << "stop" << u"中止しました。バックアップのファイルは残していません。"_qs << QString();
    QTest::newRow("a file in the way") << "fail" << u"バックアップできませんでした。"_qs << u"バックアップの失敗"_qs;
}

void TestBackupWindow::backUpStoppedOrFailed()
{
    QFETCH(QString, how);
    QFETCH(QString, told);
    QFETCH(QString, box);
    MainFixture f;
    writeLargeDiary();
    QTemporaryDir destination;
    // A file where the destination's folder should be: the backup fails.
    writeBytes(destination.filePath("file"), "x");
    const QString to = how == "fail" ? destination.filePath("file/backups") : destination.path();
    f.window.showBackup();
    BackupWindow *window = f.window.backupWindow();
    MessageBoxWatcher boxes;
    QTest::keyClicks(control<QLineEdit>(window, "Destination"), to);
    control<QPushButton>(window, "BackUp")->click();
    if (how == "stop") {
        QVERIFY(window->isBackingUp());
        QCOMPARE(control<QLabel>(window, "LastBackup")->text(), u"バックアップ中…"_qs);
        QVERIFY(!control<QPushButton>(window, "BackUp")->isEnabled());
        // Once its half is being written.
        QTRY_VERIFY_WITH_TIMEOUT(bs::namesIn(destination.path()).size() == 3, 10000);
        control<QPushButton>(window, "Stop")->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBackingUp(), 30000);
    QCOMPARE(control<QLabel>(window, "LastBackup")->text(), told + u"\nまだバックアップしていません。"_qs);
    QCOMPARE(control<QProgressBar>(window, "Progress")->value(), 0);
    QVERIFY(control<QPushButton>(window, "BackUp")->isEnabled());
    QVERIFY(!control<QPushButton>(window, "Stop")->isEnabled());
    QTRY_COMPARE(boxes.boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty())
        QCOMPARE(boxes.boxes.first().title, box);
    QCOMPARE(bs::namesIn(destination.path()), QStringList{"file"});
    QVERIFY(!loadBackupSettings(f.window.dataFolder()).lastWhen.isValid());
}

QTEST_MAIN(TestBackupWindow)
#include "tst_backupwindow.moc"

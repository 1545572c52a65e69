// SPDX-License-Identifier: GPL-3.0-or-later
// The lock in the window 「バックアップ」 without a keyring (the password
// typed twice for each backup, its strength told, never kept in the
// settings), the daily backup without a keyring (no archive, never a plain
// one, told once), and the window 「バックアップから戻す」 from the menu: the
// archives listed, a wrong password said so and typed again, the question
// for a file that differs answered for all, the copies written beside.
#include "BackupSupport.h"
#include "UiSupport.h"

#include "windows/BackupWindow.h"
#include "windows/RestoreWindow.h"

#include "store/diary/UserSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using namespace quilmo;
using namespace testsupport;
namespace bs = backupsupport;

namespace {

const QString kPassword = QStringLiteral("tsuki-to-kasa-1987");

void writeDiary()
{
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nbody\r\n");
    writeBytes("20246d5.hlt", "170\r\n62.5\r\n");
    writeBytes("20247d1.dia", "July\r\n");
}

QStringList archivesIn(const QString &folder) { return QDir(folder).entryList({"*.zip"}, QDir::Files); }

// Answers the restore's questions as they come: the button of that name,
// for all the rest when forAll; what each asked is kept.
class RestoreAnswerer : public QObject {
public:
    RestoreAnswerer(const char *button, bool forAll) : m_button(button), m_forAll(forAll)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->objectName() != "restoreQuestion")
                return;
            asked << box->text();
            if (m_forAll && box->checkBox())
                box->checkBox()->setChecked(true);
            box->findChild<QPushButton *>(m_button)->click();
        });
        m_timer.start();
    }
    QStringList asked;

private:
    QTimer m_timer;
    const char *m_button;
    bool m_forAll;
};

} // namespace

class TestRestoreWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void strength_data();
    void strength();
    void lockWithoutKeyring();
    void dailyBackupWithoutKeyring();
    void restoreFromTheMenu();
};

void TestRestoreWindow::initTestCase()
{
    static QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
}

void TestRestoreWindow::strength_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("hint");
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("short") << "abc1" << QStringLiteral("強さ: 弱い（12 文字以上にして、文字の種類を混ぜてください）");
    QTest::newRow("long, one character") << "aaaaaaaaaaaaaaaaaaaa"
                                         << QStringLiteral(
                                                "強さ: 弱い（12 文字以上にして、文字の種類を混ぜてください）");
    QTest::newRow("eight, two kinds") << "abcd1234" << QStringLiteral("強さ: ふつう（長くするほど強くなります）");
    QTest::newRow("long, mixed") << "Tsuki-to-kasa-1987" << QStringLiteral("強さ: 強い");
    QTest::newRow("Japanese and digits") << QStringLiteral("\u6708\u3068\u5098\u3068\u96e8\u306e\u65e5-1987")
                                         << QStringLiteral("強さ: 強い");
    QTest::newRow("Japanese, short") << QStringLiteral("\u6708\u3068\u5098")
                                     << QStringLiteral("強さ: 弱い（12 文字以上にして、文字の種類を混ぜてください）");
}

void TestRestoreWindow::strength()
{
    QFETCH(QString, password);
    QFETCH(QString, hint);
    QCOMPARE(passwordStrengthText(password), hint);
}

// Without a keyring: the window says so, a locked backup needs the password
// typed twice each time, and it is kept neither in the settings nor after
// the window closes.
void TestRestoreWindow::lockWithoutKeyring()
{
    MainFixture f;
    writeDiary();
    QTemporaryDir destination;
    f.window.showBackup();
    BackupWindow *window = f.window.backupWindow();
    window->setDestination(destination.path());
    auto *encrypt = control<QCheckBox>(window, "Encrypt");
    QCOMPARE(encrypt->text(), QStringLiteral("暗号化する(&L)"));
    encrypt->click();
    QTRY_COMPARE(window->keptPassword(), BackupWindow::Kept::NoKeyring);
    QVERIFY(control<QLabel>(window, "PasswordKept")->text().startsWith(QStringLiteral("キーリングを使えません")));
    auto *backUp = control<QPushButton>(window, "BackUp");
    QVERIFY(!backUp->isEnabled());
    QTest::keyClicks(control<QLineEdit>(window, "Password"), kPassword);
    QTest::keyClicks(control<QLineEdit>(window, "PasswordAgain"), kPassword + "x");
    QCOMPARE(control<QLabel>(window, "PasswordStrength")->text(), QStringLiteral("2 つのパスワードが一致しません。"));
    QVERIFY(!backUp->isEnabled());
    QTest::keyClick(control<QLineEdit>(window, "PasswordAgain"), Qt::Key_Backspace);
    QCOMPARE(control<QLabel>(window, "PasswordStrength")->text(), QStringLiteral("強さ: 強い"));
    QVERIFY(backUp->isEnabled());
    backUp->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isBackingUp(), 20000);
    const QStringList made = archivesIn(destination.path());
    QCOMPARE(made.size(), 1);
    const ArchiveInfo info = readArchiveInfo(QFile::encodeName(destination.filePath(made.first())), {});
    QVERIFY(info.locked);
    QVERIFY(control<QLabel>(window, "LastBackup")->text().contains(QStringLiteral("パスワードで暗号化して")));
    // Kept in the window while it is open; not in the settings.
    QVERIFY(loadBackupSettings(f.window.dataFolder()).encrypt);
    QSettings settings = userSettings();
    settings.sync();
    QVERIFY(!bs::readRaw(QFile::encodeName(settings.fileName())).contains(kPassword.toUtf8()));
    // Opened again: typed again.
    window->parentWidget()->close();
    QTRY_VERIFY(!f.window.backupWindow());
    f.window.showBackup();
    window = f.window.backupWindow();
    QVERIFY(control<QCheckBox>(window, "Encrypt")->isChecked());
    QTRY_COMPARE(window->keptPassword(), BackupWindow::Kept::NoKeyring);
    QVERIFY(control<QLineEdit>(window, "Password")->text().isEmpty());
    QVERIFY(!control<QPushButton>(window, "BackUp")->isEnabled());
}

// Locked, and no keyring: the daily backup makes no archive (never a plain
// one), says so once, and not again at the next start.
void TestRestoreWindow::dailyBackupWithoutKeyring()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir destination;
    BackupSettings settings = loadBackupSettings(diary());
    settings.destination = destination.path();
    settings.daily = true;
    settings.encrypt = true;
    saveBackupSettings(diary(), settings);
    for (const QDate &day : {QDate(2026, 12, 15), QDate(2026, 12, 16)}) {
        DailyBackup daily(diary());
        QSignalSpy failed(&daily, &DailyBackup::failed);
        QSignalSpy ended(&daily, &DailyBackup::ended);
        QVERIFY(daily.startIfDue(day));
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!daily.isRunning());
        QVERIFY(ended.first().at(0).toString().contains(
            QStringLiteral("暗号化しないバックアップを代わりに作ることはしません")));
        QCOMPARE(ended.first().at(1).toBool(), false);
        QCOMPARE(failed.size(), day.day() == 15 ? 1 : 0); // told once
        QCOMPARE(bs::namesIn(destination.path()), QStringList{});
        QCOMPARE(loadBackupSettings(diary()).lastDaily, day);
    }
}

// From ﾌｧｲﾙ → バックアップから戻す: a wrong password said so, then the
// right one; the files that differ asked about and both kept, for all.
void TestRestoreWindow::restoreFromTheMenu()
{
    MainFixture f;
    writeDiary();
    QTemporaryDir destination;
    const BackupSummary made = makeBackup(f.window.dataFolder(), destination.path(), 10, std::atomic<bool>(false), {},
                                          QDateTime(QDate(2026, 12, 15), QTime(10, 30)), kPassword.toUtf8());
    QVERIFY(made.result.ok());
    BackupSettings settings = loadBackupSettings(f.window.dataFolder());
    settings.destination = destination.path();
    saveBackupSettings(f.window.dataFolder(), settings);
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nedited\r\n");
    writeBytes("20247d1.dia", "July, edited\r\n");
    QVERIFY(QFile::remove(inFolder("20246d5.hlt")));

    QAction *menu = f.window.findChild<QAction *>("mRestore");
    QCOMPARE(menu->text(), QStringLiteral("バックアップから戻す(&R)"));
    menu->trigger();
    RestoreWindow *window = f.window.restoreWindow();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("バックアップから戻す"));
    auto *list = control<QTreeWidget>(window, "Archives");
    QTRY_COMPARE(list->topLevelItemCount(), 1);
    QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("暗号化"));
    QVERIFY(control<QLabel>(window, "ArchivePeriod")
                ->text()
                .startsWith(
                    QStringLiteral("期間: 2024年6月5日〜2024年7月1日、2 日分、3 個のファイル。暗号化されています")));
    QCOMPARE(control<QTreeWidget>(window, "Contents")->topLevelItemCount(), 2);

    QTest::keyClicks(control<QLineEdit>(window, "Password"), "not it");
    control<QPushButton>(window, "Restore")->click();
    QTRY_VERIFY(!window->isRestoring());
    QCOMPARE(control<QLabel>(window, "PasswordState")->text(),
             QStringLiteral("パスワードが違います。もう一度入力して「戻す」を押してください。"));
    QCOMPARE(readBytes("20246d5.dia"), QByteArray("\x93\xfa\x8b\x4c\r\nedited\r\n"));

    control<QLineEdit>(window, "Password")->clear();
    QTest::keyClicks(control<QLineEdit>(window, "Password"), kPassword);
    RestoreAnswerer answerer("KeepBoth", true);
    QSignalSpy finished(window, &RestoreWindow::finished);
    control<QPushButton>(window, "Restore")->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(answerer.asked.size(), 1); // once, for both
    QVERIFY(answerer.asked.first().startsWith(QStringLiteral("「20246d5.dia」（2024年6月5日）は")));
    const QByteArray mark("\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97");
    QCOMPARE(readBytes(QFile::decodeName("20246d5 (" + mark + " 2026-12-15 103000).dia")),
             QByteArray("\x93\xfa\x8b\x4c\r\nbody\r\n"));
    QCOMPARE(readBytes(QFile::decodeName("20247d1 (" + mark + " 2026-12-15 103000).dia")), QByteArray("July\r\n"));
    QCOMPARE(readBytes("20246d5.dia"), QByteArray("\x93\xfa\x8b\x4c\r\nedited\r\n"));
    QCOMPARE(readBytes("20246d5.hlt"), QByteArray("170\r\n62.5\r\n"));
    QVERIFY(control<QLabel>(window, "RestoreSummary")
                ->text()
                .startsWith(QStringLiteral(
                    "書いたファイル 3 個、同じだったファイル 0 個、残したファイル 0 個、壊れていたファイル 0 個。")));
}

QTEST_MAIN(TestRestoreWindow)
#include "tst_restorewindow.moc"

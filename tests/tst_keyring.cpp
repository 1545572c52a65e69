// SPDX-License-Identifier: GPL-3.0-or-later
// The password of locked backups in a real keyring: GNOME Keyring on a
// private session bus (tests/keyring/keyring-test.sh starts it; run alone,
// this test skips and says so). The password set in the backup window is
// found in the keyring and nowhere on disk (the settings, the archive, the
// keyring's own files hold it only encrypted) nor in the program's arguments
// or output; the command line backs up and restores with it; the daily
// backup locks with it.
#include "BackupSupport.h"
#include "TestSupport.h"

#include "platform/Keyring.h"
#include "windows/BackupWindow.h"

#include "store/diary/UserSettings.h"
#include "store/exchange/Backup.h"
#include "store/exchange/Restore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace quilmo;
using namespace testsupport;

namespace {

const std::atomic<bool> kGoOn{false};
// A password typed in Japanese: "秘密の合言葉" and digits, in UTF-8.
const QByteArray kPassword("\xE7\xA7\x98\xE5\xAF\x86\xE3\x81\xAE\xE5\x90\x88\xE8\xA8\x80\xE8\x91\x89-4711");

// Every file under the folders whose bytes hold the text.
QStringList filesHolding(const QStringList &folders, const QByteArray &text)
{
    QStringList found;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!it.fileInfo().isFile())
                continue; // a socket
            if (backupsupport::readRaw(QFile::encodeName(path)).contains(text))
                found << path;
        }
    }
    return found;
}

QString onlyArchiveIn(const QString &folder)
{
    const QStringList archives = QDir(folder).entryList({"quilmo-backup-*.zip"}, QDir::Files);
    return archives.size() == 1 ? QDir(folder).filePath(archives.first()) : QString();
}

} // namespace

class TestKeyring : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void storeReadRemove();
    void windowKeepsPasswordInKeyringOnly();
    void commandLineUsesKeyring();
    void dailyBackupLocksWithKeyring();
};

void TestKeyring::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("QUILMO_PRIVATE_KEYRING"))
        QSKIP("needs the private GNOME Keyring that tests/keyring/keyring-test.sh starts (ctest -R keyring)");
}

void TestKeyring::storeReadRemove()
{
    const QString key = QStringLiteral("test-") + QString::number(QCoreApplication::applicationPid());
    QCOMPARE(readKeyringSecretNow(key).status, KeyringAnswer::Status::NotFound);
    QCOMPARE(storeKeyringSecretNow(key, kPassword).status, KeyringAnswer::Status::Done);
    const KeyringAnswer read = readKeyringSecretNow(key);
    QCOMPARE(read.status, KeyringAnswer::Status::Done);
    QCOMPARE(read.secret, kPassword);
    QCOMPARE(readKeyringSecretNow(key + "-other").status, KeyringAnswer::Status::NotFound);
    bool removed = false;
    QObject context;
    removeKeyringSecret(key, &context,
                        [&](const KeyringAnswer &answer) { removed = answer.status == KeyringAnswer::Status::Done; });
    QTRY_VERIFY(removed);
    QCOMPARE(readKeyringSecretNow(key).status, KeyringAnswer::Status::NotFound);
}

// Set once in the window, typed twice: kept in the keyring, and nowhere on
// disk in the clear.
void TestKeyring::windowKeepsPasswordInKeyringOnly()
{
    TestFolder dir;
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nbody\r\n");
    QTemporaryDir destination;
    {
        BackupWindow window(diary());
        window.show();
        window.setDestination(destination.path());
        control<QCheckBox>(&window, "Encrypt")->click();
        QTRY_COMPARE(window.keptPassword(), BackupWindow::Kept::NotKept);
        auto *backUp = control<QPushButton>(&window, "BackUp");
        QVERIFY(!backUp->isEnabled()); // no password yet: never a plain archive
        // Typed through an input method: the text arrives whole.
        control<QLineEdit>(&window, "Password")->insert(QString::fromUtf8(kPassword));
        QVERIFY(!backUp->isEnabled()); // typed once
        control<QLineEdit>(&window, "PasswordAgain")->insert(QString::fromUtf8(kPassword));
        QVERIFY(backUp->isEnabled());
        backUp->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isBackingUp(), 20000);
        QTRY_COMPARE(window.keptPassword(), BackupWindow::Kept::Kept);
        QVERIFY(control<QLineEdit>(&window, "Password")->text().isEmpty());
    }
    const KeyringAnswer kept = readKeyringSecretNow(folderKey(diary()));
    QCOMPARE(kept.status, KeyringAnswer::Status::Done);
    QCOMPARE(kept.secret, kPassword);
    const QString archive = onlyArchiveIn(destination.path());
    QVERIFY(!archive.isEmpty());
    QCOMPARE(planRestore(diary(), QFile::encodeName(archive), {}, kPassword, kGoOn).password, PasswordFit::Fits);
    // Nowhere on disk: the settings, the archive, the diary, the keyring's
    // own files (which hold it encrypted), the home and runtime folders.
    const QString root = qEnvironmentVariable("QUILMO_PRIVATE_KEYRING");
    QVERIFY(QFile::exists(root + "/config/quilmo/quilmo.conf"));
    QVERIFY(loadBackupSettings(diary()).encrypt);
    QCOMPARE(filesHolding({root, dir.path(), destination.path()}, kPassword), QStringList{});
    QCOMPARE(filesHolding({root, dir.path(), destination.path()}, "-4711"), QStringList{});
}

// --encrypt without --password-stdin takes the keyring's password; it is in
// neither the arguments nor the output. --restore takes it as well.
void TestKeyring::commandLineUsesKeyring()
{
    TestFolder dir;
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nbody\r\n");
    writeBytes("20246d6.dia", "second\r\n");
    QCOMPARE(storeKeyringSecretNow(folderKey(diary()), kPassword).status, KeyringAnswer::Status::Done);
    QTemporaryDir destination;
    QProcess backUp;
    backUp.setWorkingDirectory(dir.path());
    const QStringList arguments{"--backup", destination.path(), "--encrypt"};
    backUp.start(qEnvironmentVariable("QUILMO_PROGRAM"), arguments);
    QVERIFY(backUp.waitForFinished(30000));
    const QByteArray told = backUp.readAllStandardOutput() + backUp.readAllStandardError();
    QVERIFY2(backUp.exitCode() == 0, told.constData());
    QVERIFY(!told.contains(kPassword));
    QVERIFY(!arguments.join(' ').toUtf8().contains(kPassword));
    const QString archive = onlyArchiveIn(destination.path());
    QVERIFY(readArchiveInfo(QFile::encodeName(archive), {}).locked);

    QVERIFY(QFile::remove(inFolder("20246d6.dia")));
    QProcess restore;
    restore.setWorkingDirectory(dir.path());
    restore.start(qEnvironmentVariable("QUILMO_PROGRAM"), {"--restore", archive});
    QVERIFY(restore.waitForFinished(30000));
    const QByteArray restored = restore.readAllStandardOutput();
    QVERIFY2(restore.exitCode() == 0, restored + restore.readAllStandardError());
    QVERIFY(restored.startsWith(QStringLiteral("書いたファイル 1 個、同じだったファイル 1 個").toUtf8()));
    QCOMPARE(readBytes("20246d6.dia"), QByteArray("second\r\n"));
}

// The daily backup finds the password in the keyring and locks the archive.
void TestKeyring::dailyBackupLocksWithKeyring()
{
    TestFolder dir;
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nbody\r\n");
    QCOMPARE(storeKeyringSecretNow(folderKey(diary()), kPassword).status, KeyringAnswer::Status::Done);
    QTemporaryDir destination;
    BackupSettings settings = loadBackupSettings(diary());
    settings.destination = destination.path();
    settings.daily = true;
    settings.encrypt = true;
    saveBackupSettings(diary(), settings);
    DailyBackup daily(diary());
    QSignalSpy succeeded(&daily, &DailyBackup::succeeded);
    QVERIFY(daily.startIfDue(QDate(2026, 12, 15)));
    QTRY_VERIFY_WITH_TIMEOUT(!daily.isRunning(), 20000);
    QCOMPARE(succeeded.size(), 1);
    const QString archive = onlyArchiveIn(destination.path());
    QVERIFY(readArchiveInfo(QFile::encodeName(archive), {}).locked);
    QCOMPARE(planRestore(diary(), QFile::encodeName(archive), {}, kPassword, kGoOn).password, PasswordFit::Fits);
}

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"

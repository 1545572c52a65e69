// SPDX-License-Identifier: GPL-3.0-or-later
// Locked backups and bringing a backup back: every member locked with
// AES-256 and read back with the password (a wrong or missing one said so),
// the archive's names, sizes and comment readable without it and the
// password nowhere in it; 7-Zip opening a locked archive to the same bytes;
// a restore of each kind of difference with each answer, byte for byte, the
// copy kept beside a day's file, a damaged member named and skipped while the
// rest is restored, a period and chosen days, names no backup gives refused,
// nothing written through a link out of the folder or removed that is not in
// the archive, and a full disk leaving the old file whole and no half.
#include "BackupSupport.h"
#include "FaultSupport.h"
#include "TestSupport.h"

#include "store/diary/DayFiles.h"
#include "store/diary/OtherVersions.h"
#include "store/diary/UserSettings.h"
#include "store/exchange/Backup.h"
#include "store/exchange/RestoreText.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

namespace {

const std::atomic<bool> kGoOn{false};
// "日記のかぎ" in UTF-8, as a password typed in Japanese.
const QByteArray kPassword("\xE6\x97\xA5\xE8\xA8\x98\xE3\x81\xAE\xE3\x81\x8B\xE3\x81\x8E-2026");
// "バックアップ" in UTF-8, the mark of a restore's copy.
const QByteArray kMark("\xE3\x83\x90\xE3\x83\x83\xE3\x82\xAF\xE3\x82\xA2\xE3\x83\x83\xE3\x83\x97");

// A small diary: two days of June 2024 and one of July, the user file, a
// conflict copy and a converter's backup.
void writeDiary()
{
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\nbody\r\n");
    writeBytes("20246d5.hlt", "170\r\n62.5\r\n");
    writeBytes("20246d20.dia", "June 20\r\n");
    writeBytes("20247d1.dia", "July\r\n");
    writeBytes("User.usr", "Diary UserData For Ver8\r\n\"name\"\r\n");
    writeBytes("20246d5 (conflicted copy 2024-06-05 101500).dia", "other\r\n");
    QVERIFY(makeFolder("ver6-backup-20240605-101500"));
    writeBytes("ver6-backup-20240605-101500/19991d1.dia", "\"v6\"\r\n");
}

const QStringList kMembers = {
    "20246d20.dia", "20246d5 (conflicted copy 2024-06-05 101500).dia", "20246d5.dia", "20246d5.hlt", "20247d1.dia",
    "User.usr",     "ver6-backup-20240605-101500/19991d1.dia"};

// A backup of the test folder into destination at 10:30 on 15 December 2026.
QString backUp(const QString &destination, const QByteArray &password = kPassword)
{
    const BackupSummary summary =
        makeBackup(diary(), destination, 10, kGoOn, {}, QDateTime(QDate(2026, 12, 15), QTime(10, 30)), password);
    if (!summary.result.ok())
        qWarning("%s", qPrintable(summary.result.systemText));
    return summary.archive;
}

RestorePlan plan(const QString &archive, const RestoreChoice &choice = {}, const QByteArray &password = kPassword)
{
    return planRestore(diary(), QFile::encodeName(archive), choice, password, kGoOn);
}

QStringList namesOf(const QList<RestoredFile> &files)
{
    QStringList names;
    for (const RestoredFile &file : files)
        names << QFile::decodeName(file.name);
    return names;
}

QStringList plannedNames(const RestorePlan &plan)
{
    QStringList names;
    for (const PlannedFile &file : plan.files)
        names << QFile::decodeName(file.member.name);
    return names;
}

} // namespace

Q_DECLARE_METATYPE(RestoreAnswer)

class TestRestore : public QObject {
    Q_OBJECT
private slots:
    void lockedArchive();
    void lockedRoundTrip();
    void wrongPassword();
    void sevenZipOpensLockedArchive();
    void answers_data();
    void answers();
    void keepBothAgain();
    void damagedMemberSkipped();
    void periodAndDays();
    void foreignNamesRefused();
    void linkOutOfFolderNotWritten();
    void changedSinceCompared();
    void diskFullLeavesOldFile();
    void archivesListed();
    void picturesRestored_data();
    void picturesRestored();
};

// Every member is locked with AES-256; the names, sizes and comment stay
// readable without the password, which is nowhere in the archive.
void TestRestore::lockedArchive()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir destination;
    const QString archive = backUp(destination.path());
    QVERIFY(!archive.isEmpty());
    const QByteArray bytes = backupsupport::readRaw(QFile::encodeName(archive));
    QByteArray comment;
    const QList<backupsupport::ZipEntry> entries = backupsupport::zipEntries(bytes, &comment);
    QCOMPARE(entries.size(), kMembers.size());
    for (const backupsupport::ZipEntry &entry : entries) {
        QVERIFY2(entry.encrypted, entry.name.constData());
        // WinZip's AES extra field (0x9901) with AES-256 (strength 3).
        const QByteArray header = bytes.mid(entry.localAt, backupsupport::memberDataAt(bytes, entry) - entry.localAt);
        const qsizetype aes = header.indexOf(QByteArray("\x01\x99\x07\x00", 4));
        QVERIFY(aes > 0);
        QCOMPARE(header.mid(aes + 6, 3), QByteArray("AE\x03"));
    }
    QVERIFY(comment.startsWith("quilmo-backup folder=" + folderKey(diary()).toLatin1()));
    QVERIFY(!bytes.contains(kPassword));
    QVERIFY(!bytes.contains("body")); // the contents are not readable
    const ArchiveInfo info = readArchiveInfo(QFile::encodeName(archive), folderKey(diary()));
    QVERIFY(info.result.ok());
    QVERIFY(info.locked);
    QVERIFY(info.ofThisFolder);
    QCOMPARE(info.days, 3);
    QCOMPARE(info.first, QDate(2024, 6, 5));
    QCOMPARE(info.last, QDate(2024, 7, 1));
    QCOMPARE(info.when, QDateTime(QDate(2026, 12, 15), QTime(10, 30)));

    // The read-back check reads with the password, and knows a plain read
    // or another password from it.
    const QList<BackupMember> members = backupMembers(diary());
    QTemporaryDir other;
    const QString single = other.filePath("single.zip");
    QVERIFY(writeArchive(single, diary(), members, kGoOn, {}, kPassword).ok());
    QVERIFY(verifyArchive(single, diary(), members, kGoOn, {}, kPassword).ok());
    QVERIFY(!verifyArchive(single, diary(), members, kGoOn, {}, "another").ok());
    QVERIFY(verifyArchive(single, diary(), members, kGoOn).systemText.contains(QStringLiteral("暗号化されています")));
}

// A locked archive restored into an empty folder: every file as it was.
void TestRestore::lockedRoundTrip()
{
    QTemporaryDir destination;
    QString archive;
    QMap<QString, QByteArray> before;
    {
        TestFolder dir;
        writeDiary();
        archive = backUp(destination.path());
        for (const QString &name : kMembers)
            before[name] = readBytes(name);
    }
    TestFolder empty;
    RestorePlan restore = plan(archive);
    QCOMPARE(restore.password, PasswordFit::Fits);
    QCOMPARE(plannedNames(restore), kMembers);
    QCOMPARE(restore.count(RestoreState::Missing), kMembers.size());
    const RestoreSummary summary = applyRestore(diary(), restore, kPassword, kGoOn);
    QVERIFY2(summary.complete(), qPrintable(restoreSummaryText(summary)));
    QCOMPARE(namesOf(summary.written), kMembers);
    for (const QString &name : kMembers)
        QCOMPARE(readBytes(name), before[name]);
    QVERIFY(restoreSummaryText(summary).startsWith(QStringLiteral("書いたファイル 7 個、同じだったファイル 0 個")));
    // Restored again: every file the same, nothing written.
    const RestoreSummary again = applyRestore(diary(), plan(archive), kPassword, kGoOn);
    QCOMPARE(again.same.size(), kMembers.size());
    QVERIFY(again.written.isEmpty());
}

void TestRestore::wrongPassword()
{
    QTemporaryDir destination;
    QString archive;
    {
        TestFolder dir;
        writeDiary();
        archive = backUp(destination.path());
    }
    TestFolder empty;
    QCOMPARE(plan(archive, {}, "wrong password").password, PasswordFit::Wrong);
    QCOMPARE(plan(archive, {}, {}).password, PasswordFit::Needed);
    RestorePlan wrong = plan(archive, {}, "wrong password");
    const RestoreSummary summary = applyRestore(diary(), wrong, "wrong password", kGoOn);
    QVERIFY(!summary.result.ok());
    QVERIFY(summary.result.systemText.contains(QStringLiteral("パスワードが違います")));
    QCOMPARE(empty.entries(), QStringList{});
    // Then the right one.
    QCOMPARE(plan(archive).password, PasswordFit::Fits);
    // A plain archive needs none, and ignores one given.
    QTemporaryDir plainDestination;
    QString plain;
    {
        TestFolder dir;
        writeDiary();
        plain = backUp(plainDestination.path(), {});
    }
    QCOMPARE(plan(plain, {}, {}).password, PasswordFit::NotNeeded);
    QCOMPARE(plan(plain, {}, "anything").password, PasswordFit::NotNeeded);
}

// Without the program: 7-Zip opens a locked archive with the password.
void TestRestore::sevenZipOpensLockedArchive()
{
    const QString sevenZip = QStandardPaths::findExecutable("7z");
    if (sevenZip.isEmpty())
        QSKIP("7-Zip is not installed (p7zip-full; the test command installs it)");
    TestFolder dir;
    writeDiary();
    QTemporaryDir destination;
    const QString archive = backUp(destination.path());
    QTemporaryDir out;
    QProcess wrong;
    wrong.start(sevenZip, {"x", "-y", "-pnot-the-password", "-o" + out.filePath("wrong"), archive});
    QVERIFY(wrong.waitForFinished(60000));
    QVERIFY(wrong.exitCode() != 0);
    QProcess right;
    right.start(sevenZip, {"x", "-y", "-p" + QString::fromUtf8(kPassword), "-o" + out.filePath("right"), archive});
    QVERIFY(right.waitForFinished(60000));
    QVERIFY2(right.exitCode() == 0, right.readAllStandardOutput() + right.readAllStandardError());
    for (const QString &name : kMembers)
        QCOMPARE(readBytes(out.filePath("right/" + name)), readBytes(name));
}

void TestRestore::answers_data()
{
    QTest::addColumn<QByteArray>("now"); // the file in the folder before; "" for none
    QTest::addColumn<RestoreAnswer>("answer");
    QTest::addColumn<QByteArray>("after"); // the file afterwards
    QTest::addColumn<bool>("copied"); // the archive's version beside it
    QTest::addColumn<int>("state");
    const QByteArray archived("\x93\xfa\x8b\x4c\r\nbody\r\n");
    const QByteArray edited("\x93\xfa\x8b\x4c\r\nedited since\r\n");
    using A = RestoreAnswer;
    using S = RestoreState;
    QTest::newRow("same") << archived << A::Replace << archived << false << int(S::Same);
    QTest::newRow("missing") << QByteArray() << A::Ask << archived << false << int(S::Missing);
    QTest::newRow("different, replaced") << edited << A::Replace << archived << false << int(S::Different);
    QTest::newRow("different, kept") << edited << A::Keep << edited << false << int(S::Different);
    QTest::newRow("different, both kept") << edited << A::KeepBoth << edited << true << int(S::Different);
    QTest::newRow("different, not answered") << edited << A::Ask << edited << false << int(S::Different);
    QTest::newRow("longer now") << archived + "more\r\n" << A::Replace << archived << false << int(S::Different);
    QTest::newRow("shorter now") << archived.left(4) << A::KeepBoth << archived.left(4) << true << int(S::Different);
}

void TestRestore::answers()
{
    QFETCH(QByteArray, now);
    QFETCH(RestoreAnswer, answer);
    QFETCH(QByteArray, after);
    QFETCH(bool, copied);
    QFETCH(int, state);
    TestFolder dir;
    writeDiary();
    QTemporaryDir destination;
    const QString archive = backUp(destination.path());
    const QByteArray archived = readBytes("20246d5.dia");
    if (now.isEmpty())
        QVERIFY(QFile::remove(inFolder("20246d5.dia")));
    else
        writeBytes("20246d5.dia", now);
    writeBytes("notes.txt", "not in the archive");
    RestoreChoice choice;
    choice.scope = RestoreChoice::Scope::Days;
    choice.days = {QDate(2024, 6, 5)};
    RestorePlan restore = plan(archive, choice);
    QCOMPARE(plannedNames(restore),
             (QStringList{"20246d5 (conflicted copy 2024-06-05 101500).dia", "20246d5.dia", "20246d5.hlt"}));
    QCOMPARE(int(restore.files.at(1).state), state);
    restore.answerAll(answer);
    const RestoreSummary summary = applyRestore(diary(), restore, kPassword, kGoOn);
    QVERIFY(summary.result.ok());
    QCOMPARE(readBytes("20246d5.dia"), after);
    const QString copy = QFile::decodeName("20246d5 (" + kMark + " 2026-12-15 103000).dia");
    QCOMPARE(existsInFolder(copy), copied);
    if (copied) {
        QCOMPARE(readBytes(copy), archived);
        QCOMPARE(namesOf(summary.copies), QStringList{"20246d5.dia"});
        QCOMPARE(summary.copies.first().copy, QFile::encodeName(copy));
        // The copy is another version of the day, and the next backup takes it.
        QCOMPARE(conflictCopies(diary()).value("20246d5.dia").size(), 2);
        QVERIFY(backupMembers(diary()).size() == 8);
    }
    const bool left = state == int(RestoreState::Different) && answer != RestoreAnswer::Replace && !copied;
    QCOMPARE(namesOf(summary.left), left ? QStringList{"20246d5.dia"} : QStringList{});
    QCOMPARE(summary.complete(), !left);
    // Nothing else was touched; nothing that is not in the archive removed.
    QCOMPARE(readBytes("notes.txt"), QByteArray("not in the archive"));
    QCOMPARE(readBytes("20246d20.dia"), QByteArray("June 20\r\n"));
    for (const QString &name : dir.entries())
        QVERIFY2(!name.startsWith(".quilmo-save-"), qPrintable(name));
}

// Both kept twice: the copy already there is the same version, so nothing is
// written; a copy of another version there takes the next number.
void TestRestore::keepBothAgain()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir destination;
    const QString archive = backUp(destination.path());
    writeBytes("20246d5.dia", "edited\r\n");
    RestorePlan first = plan(archive);
    first.answerAll(RestoreAnswer::KeepBoth);
    QCOMPARE(applyRestore(diary(), first, kPassword, kGoOn).copies.size(), 1);
    RestorePlan second = plan(archive);
    second.answerAll(RestoreAnswer::KeepBoth);
    const RestoreSummary again = applyRestore(diary(), second, kPassword, kGoOn);
    QVERIFY(again.copies.isEmpty());
    QVERIFY(namesOf(again.same).contains("20246d5.dia"));
    const QString copy = QFile::decodeName("20246d5 (" + kMark + " 2026-12-15 103000).dia");
    writeBytes(copy, "something else\r\n");
    RestorePlan third = plan(archive);
    third.answerAll(RestoreAnswer::KeepBoth);
    const RestoreSummary numbered = applyRestore(diary(), third, kPassword, kGoOn);
    QCOMPARE(numbered.copies.size(), 1);
    QCOMPARE(numbered.copies.first().copy, "20246d5 (" + kMark + " 2026-12-15 103000 (2)).dia");
    QCOMPARE(readBytes(QFile::decodeName(numbered.copies.first().copy)), QByteArray("\x93\xfa\x8b\x4c\r\nbody\r\n"));
    QCOMPARE(readBytes(copy), QByteArray("something else\r\n"));
    // The user file has no copy the recogniser knows: it stays, and says why.
    writeBytes("User.usr", "Diary UserData For Ver8\r\n\"other\"\r\n");
    RestorePlan user = plan(archive);
    user.answerAll(RestoreAnswer::KeepBoth);
    const RestoreSummary userSummary = applyRestore(diary(), user, kPassword, kGoOn);
    QVERIFY(namesOf(userSummary.left).contains("User.usr"));
    QCOMPARE(readBytes("User.usr"), QByteArray("Diary UserData For Ver8\r\n\"other\"\r\n"));
}

// A member whose bytes were damaged is named and skipped; the rest is
// restored. Locked, the damage fails the member's authentication code;
// plain, its CRC or its unpacking.
void TestRestore::damagedMemberSkipped()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir destination;
    const QString locked = backUp(destination.path());
    const QString plain = makeBackup(diary(), destination.path(), 10, kGoOn).archive;
    for (const QByteArray &password : {kPassword, QByteArray()}) {
        QByteArray bytes = backupsupport::readRaw(QFile::encodeName(password.isEmpty() ? plain : locked));
        for (const backupsupport::ZipEntry &entry : backupsupport::zipEntries(bytes))
            if (entry.name == "20246d5.hlt") {
                // Past the salt and the password's check of a locked member.
                const qsizetype at = backupsupport::memberDataAt(bytes, entry) + (password.isEmpty() ? 2 : 18);
                bytes[at] = char(bytes[at] ^ 0x55);
            }
        const QString damaged = destination.filePath("damaged.zip");
        QVERIFY(backupsupport::writeRaw(QFile::encodeName(damaged), bytes));
        writeBytes("20246d5.hlt", "changed\r\n");
        QVERIFY(QFile::remove(inFolder("20246d5.dia")));
        RestorePlan restore = planRestore(diary(), QFile::encodeName(damaged), {}, password, kGoOn);
        QVERIFY(restore.result.ok());
        QCOMPARE(restore.password, password.isEmpty() ? PasswordFit::NotNeeded : PasswordFit::Fits);
        QCOMPARE(restore.count(RestoreState::Damaged), 1);
        restore.answerAll(RestoreAnswer::Replace);
        const RestoreSummary summary = applyRestore(diary(), restore, password, kGoOn);
        QCOMPARE(namesOf(summary.damaged), QStringList{"20246d5.hlt"});
        QVERIFY(restoreProblemLines(summary).join('\n').contains(
            QStringLiteral("壊れていたため戻さなかったファイル: 20246d5.hlt")));
        QCOMPARE(readBytes("20246d5.hlt"), QByteArray("changed\r\n")); // untouched
        QCOMPARE(readBytes("20246d5.dia"), QByteArray("\x93\xfa\x8b\x4c\r\nbody\r\n")); // the rest restored
        QVERIFY(!summary.complete());
        writeBytes("20246d5.hlt", "170\r\n62.5\r\n");
    }
}

void TestRestore::periodAndDays()
{
    QTemporaryDir destination;
    QString archive;
    {
        TestFolder dir;
        writeDiary();
        archive = backUp(destination.path());
    }
    TestFolder empty;
    RestoreChoice june;
    june.scope = RestoreChoice::Scope::Period;
    june.from = QDate(2024, 6, 1);
    june.to = QDate(2024, 6, 30);
    QCOMPARE(
        plannedNames(plan(archive, june)),
        (QStringList{"20246d20.dia", "20246d5 (conflicted copy 2024-06-05 101500).dia", "20246d5.dia", "20246d5.hlt"}));
    RestoreChoice days;
    days.scope = RestoreChoice::Scope::Days;
    days.days = {QDate(2024, 7, 1), QDate(2024, 6, 20)};
    RestorePlan restore = plan(archive, days);
    QCOMPARE(plannedNames(restore), (QStringList{"20246d20.dia", "20247d1.dia"}));
    QVERIFY(applyRestore(diary(), restore, kPassword, kGoOn).complete());
    QCOMPARE(empty.entries(), (QStringList{"20246d20.dia", "20247d1.dia"}));
    // The months the archive holds, for the window.
    const QList<ArchiveMonth> months = archiveMonths(readArchiveInfo(QFile::encodeName(archive), {}));
    QCOMPARE(months.size(), 2);
    QCOMPARE(months.at(0).month, 6);
    QCOMPARE(months.at(0).days, 2);
    QCOMPARE(months.at(0).files, 4);
    QCOMPARE(months.at(1).month, 7);
    QCOMPARE(months.at(1).days, 1);
}

// Names no backup gives are listed and never written: nothing lands outside
// the folder or in a hidden or deeper place.
void TestRestore::foreignNamesRefused()
{
    QTemporaryDir outside;
    TestFolder dir;
    const QString archive = outside.filePath("hostile.zip");
    QVERIFY(backupsupport::writeRaw(QFile::encodeName(archive),
                                    backupsupport::storedZip({{"../escaped.dia", "x"},
                                                              {"/tmp/absolute.dia", "x"},
                                                              {".hidden.dia", "x"},
                                                              {"photos/a.dia", "x"},
                                                              {"ver6-backup-1/../../up.dia", "x"},
                                                              {"ver6-backup-1/deeper/x.dia", "x"},
                                                              {"notes.txt", "x"},
                                                              {"20246d5.dia", "ok\r\n"},
                                                              {"ver6-backup-1/19991d1.dia", "v6\r\n"}})));
    RestorePlan restore = plan(archive, {}, {});
    QVERIFY(restore.result.ok());
    QCOMPARE(restore.count(RestoreState::Blocked), 7);
    const RestoreSummary summary = applyRestore(diary(), restore, {}, kGoOn);
    QCOMPARE(namesOf(summary.written), (QStringList{"20246d5.dia", "ver6-backup-1/19991d1.dia"}));
    QCOMPARE(summary.left.size(), 7);
    QCOMPARE(dir.entries(), (QStringList{"20246d5.dia", "ver6-backup-1"}));
    QCOMPARE(QDir(inFolder("ver6-backup-1")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"19991d1.dia"});
    QVERIFY(!QFile::exists(outside.filePath("escaped.dia")));
    QVERIFY(!QFile::exists(QDir(dir.path()).filePath("../escaped.dia")));
    QVERIFY(!QFile::exists("/tmp/absolute.dia"));
}

// A day's file that is a link out of the folder is never written through,
// nor a converter's folder that is a link.
void TestRestore::linkOutOfFolderNotWritten()
{
    QTemporaryDir destination;
    QString archive;
    {
        TestFolder dir;
        writeDiary();
        archive = backUp(destination.path());
    }
    QTemporaryDir outside;
    backupsupport::writeRaw(QFile::encodeName(outside.filePath("secret")), "mine");
    QVERIFY(QDir().mkdir(outside.filePath("v6")));
    TestFolder dir;
    QCOMPARE(::symlink(QFile::encodeName(outside.filePath("secret")).constData(), nativeInFolder("20246d5.dia")), 0);
    QCOMPARE(
        ::symlink(QFile::encodeName(outside.filePath("v6")).constData(), nativeInFolder("ver6-backup-20240605-101500")),
        0);
    RestorePlan restore = plan(archive);
    restore.answerAll(RestoreAnswer::Replace);
    const RestoreSummary summary = applyRestore(diary(), restore, kPassword, kGoOn);
    QVERIFY(namesOf(summary.left).contains("20246d5.dia"));
    QVERIFY(namesOf(summary.left).contains("ver6-backup-20240605-101500/19991d1.dia"));
    QCOMPARE(backupsupport::readRaw(QFile::encodeName(outside.filePath("secret"))), QByteArray("mine"));
    QCOMPARE(QDir(outside.filePath("v6")).entryList(QDir::Files), QStringList{});
    QCOMPARE(readBytes("20246d20.dia"), QByteArray("June 20\r\n"));
}

// A file changed between the comparison and the writing stays as it is.
void TestRestore::changedSinceCompared()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir destination;
    const QString archive = backUp(destination.path());
    writeBytes("20246d5.dia", "edited\r\n");
    QVERIFY(QFile::remove(inFolder("20247d1.dia")));
    RestorePlan restore = plan(archive);
    restore.answerAll(RestoreAnswer::Replace);
    writeBytes("20246d5.dia", "edited again, longer\r\n");
    writeBytes("20247d1.dia", "written meanwhile\r\n");
    const RestoreSummary summary = applyRestore(diary(), restore, kPassword, kGoOn);
    QCOMPARE(namesOf(summary.left), (QStringList{"20246d5.dia", "20247d1.dia"}));
    QCOMPARE(readBytes("20246d5.dia"), QByteArray("edited again, longer\r\n"));
    QCOMPARE(readBytes("20247d1.dia"), QByteArray("written meanwhile\r\n"));
}

// A full disk: the file that could not be written is whole as it was, no
// half is left, and the summary names it.
void TestRestore::diskFullLeavesOldFile()
{
    QByteArray noise(200 * 1024, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char &c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    QTemporaryDir destination;
    QString archive;
    {
        TestFolder dir;
        writeBytes("20246d5.dia", noise);
        writeBytes("20246d6.dia", "small\r\n");
        archive = backUp(destination.path());
    }
    QTemporaryDir parent;
    TinyFileSystem tiny(parent.path(), "128k");
    if (!tiny.isMounted())
        QSKIP(::geteuid() == 0 ? "a tmpfs cannot be mounted here" : "mounting a tmpfs needs root");
    TestFolder dir(tiny.path());
    writeBytes("20246d5.dia", "the old version\r\n");
    RestorePlan restore = plan(archive);
    restore.answerAll(RestoreAnswer::Replace);
    const RestoreSummary summary = applyRestore(diary(), restore, kPassword, kGoOn);
    QCOMPARE(namesOf(summary.failed), QStringList{"20246d5.dia"});
    QCOMPARE(summary.failed.first().why, QString::fromLocal8Bit(strerror(ENOSPC)));
    QCOMPARE(namesOf(summary.written), QStringList{"20246d6.dia"});
    QCOMPARE(readBytes("20246d5.dia"), QByteArray("the old version\r\n"));
    QCOMPARE(dir.entries(), (QStringList{"20246d5.dia", "20246d6.dia"}));
    QVERIFY(!summary.complete());
}

// The backup folder's archives, newest first, as the restore window lists them.
void TestRestore::archivesListed()
{
    TestFolder dir;
    writeDiary();
    QTemporaryDir destination;
    QVERIFY(!backUp(destination.path()).isEmpty());
    QVERIFY(makeBackup(diary(), destination.path(), 10, kGoOn, {}, QDateTime(QDate(2026, 12, 16), QTime(9, 0)))
                .result.ok());
    backupsupport::writeRaw(QFile::encodeName(destination.filePath("quilmo-backup-20261201-090000.zip")), "no zip");
    backupsupport::writeRaw(QFile::encodeName(destination.filePath("other.zip")), "not listed");
    const QList<ArchiveInfo> archives =
        listBackupArchives(QFile::encodeName(destination.path()), folderKey(diary()), kGoOn);
    QCOMPARE(archives.size(), 3);
    QCOMPARE(archives.at(0).when, QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    QVERIFY(!archives.at(0).locked);
    QCOMPARE(archives.at(0).days, 3);
    QVERIFY(archives.at(1).locked);
    QVERIFY(archives.at(1).ofThisFolder);
    QVERIFY(archives.at(1).size > 0);
    QVERIFY(!archives.at(2).result.ok()); // listed, and said why it cannot be read
}

void TestRestore::picturesRestored_data()
{
    QTest::addColumn<QByteArray>("now"); // the picture in the folder before; "" for none
    QTest::addColumn<RestoreAnswer>("answer");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<bool>("copied");
    using A = RestoreAnswer;
    QTest::newRow("missing") << QByteArray() << A::Ask << true << false;
    QTest::newRow("different, replaced") << QByteArray("\xFF\xD8\xFF edited") << A::Replace << true << false;
    QTest::newRow("different, kept") << QByteArray("\xFF\xD8\xFF edited") << A::Keep << false << false;
    QTest::newRow("different, both kept") << QByteArray("\xFF\xD8\xFF edited") << A::KeepBoth << false << true;
}

// A day's pictures come back with the day, with the same answers as its files.
void TestRestore::picturesRestored()
{
    QFETCH(QByteArray, now);
    QFETCH(RestoreAnswer, answer);
    QFETCH(bool, replaced);
    QFETCH(bool, copied);
    TestFolder dir;
    writeDiary();
    const QString picture = QString::fromUtf8("\xE5\x86\x99\xE7\x9C\x9F/20246d5/a.jpg");
    const QByteArray archived("\xFF\xD8\xFF\xE0 the picture \xFF\xD9", 19);
    QVERIFY(makeFolder(QString::fromUtf8("\xE5\x86\x99\xE7\x9C\x9F")));
    QVERIFY(makeFolder(QString::fromUtf8("\xE5\x86\x99\xE7\x9C\x9F/20246d5")));
    writeBytes(picture, archived);
    QTemporaryDir destination;
    const QString archive = backUp(destination.path());
    if (now.isEmpty())
        QVERIFY(QDir(inFolder(QString::fromUtf8("\xE5\x86\x99\xE7\x9C\x9F"))).removeRecursively());
    else
        writeBytes(picture, now);
    RestoreChoice choice;
    choice.scope = RestoreChoice::Scope::Days;
    choice.days = {QDate(2024, 6, 5)};
    RestorePlan restore = plan(archive, choice);
    QVERIFY2(plannedNames(restore).contains(picture), qPrintable(plannedNames(restore).join(u'|')));
    restore.answerAll(answer);
    const RestoreSummary summary = applyRestore(diary(), restore, kPassword, kGoOn);
    QVERIFY(summary.result.ok());
    QCOMPARE(readBytes(picture), replaced ? archived : now);
    const QString copy = QString::fromUtf8("\xE5\x86\x99\xE7\x9C\x9F/20246d5/a (") + QString::fromUtf8(kMark)
        + QStringLiteral(" 2026-12-15 103000).jpg");
    QCOMPARE(existsInFolder(copy), copied);
    if (copied)
        QCOMPARE(readBytes(copy), archived);
}

QTEST_MAIN(TestRestore)
#include "tst_restore.moc"

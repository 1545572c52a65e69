// SPDX-License-Identifier: GPL-3.0-or-later
// Backups: what an archive holds and what it names as left out (links out
// of the folder, a file swapped for a link while the backup runs, a FIFO, a
// 40 GB journal), the round trip through unzip byte for byte and name for
// name (names that are not UTF-8 as their bytes), the read-back check
// catching a damaged member, a stop at any point leaving nothing, the half
// private while it is written, the rotation that removes only this folder's
// older archives, a full disk, and the settings kept per data folder.
#include "BackupSupport.h"
#include "FaultSupport.h"
#include "TestSupport.h"

#include "store/exchange/Backup.h"
#include "store/pictures/Pictures.h"
#include "store/diary/UserSettings.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

namespace {

// A scratch diary folder that holds six files a backup must contain, next to a few it must leave
// out. The constructor fills it, and members() lists the expected six with their paths relative to
// the folder, which makes it the reference both for the member list and for the unpacked archive.
// The folder lasts as long as the object, so the object must outlive each comparison against its
// files.
class Diary {
public:
    Diary()
    {
        // These bytes are not valid UTF-8 and mix CRLF with a bare LF, so any text conversion on
        // the way into the archive would show up in the byte comparison.
        writeBytes(file("20246d5.dia"), "\x93\xfa\x8b\x4c\r\nbad\xa0 lone\nLF\r\n");
        writeBytes(file("20246d5.hlt"), "170\r\n62.5\r\n");
        writeBytes(file("User.usr"), "\"name\"\r\n");
        // This name differs from the first file's only in case. Both must survive as separate
        // members, which needs a case-sensitive file system.
        writeBytes(file("20246D5.DIA"), "another case\r\n");
        writeBytes(file("20246d5 (conflicted copy 2024-06-05 101500).dia"), "other\r\n");
        QDir(m_dir.path()).mkdir("ver6-backup-20240605-101500");
        writeBytes(file("ver6-backup-20240605-101500/19991d1.dia"), "\"v6\"\r\n");
        // Not ours to back up: a save's temporary file, other files, folders.
        writeBytes(file(".quilmo-save-20246d5.dia.0000000000001"), "half");
        writeBytes(file("notes.txt"), "x");
        QDir(m_dir.path()).mkdir("photos");
        writeBytes(file("photos/a.dia"), "x");
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }
    static QStringList members()
    {
        // The order is by character code: "D" sorts before "d", and the space in the conflicted
        // copy's name before the dot in "20246d5.dia". QStringList::sort() gives the same order,
        // so filesUnder() can be compared directly.
        return {"20246D5.DIA", "20246d5 (conflicted copy 2024-06-05 101500).dia", "20246d5.dia", "20246d5.hlt",
                "User.usr",    "ver6-backup-20240605-101500/19991d1.dia"};
    }

private:
    QTemporaryDir m_dir;
};

QStringList names(const QList<BackupMember> &members)
{
    QStringList list;
    for (const BackupMember &member : members)
        list << QString::fromUtf8(member.name);
    return list;
}

// Walks subfolders and returns sorted relative paths, since QDirIterator promises no order.
// Folders are not listed themselves, so only files count in a comparison.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

const std::atomic<bool> kGoOn{false};

// A backup of the folder into destination at 10:15 on 5 June 2024.
BackupSummary backUp(const QString &folder, const QString &destination, int keep = 10,
                     const BackupProgress &progress = {})
{
    return makeBackup(quilmo::DataFolder(folder), destination, keep, kGoOn, progress,
                      QDateTime(QDate(2024, 6, 5), QTime(10, 15)));
}

// The member of the archive as unzip gives it.
QByteArray unzipped(const QString &archive, const QString &member)
{
    QProcess unzip;
    unzip.start(backupsupport::unzipProgram(), {"-p", archive, member});
    unzip.waitForFinished(60000);
    return unzip.readAllStandardOutput();
}

// A file of the size, all holes: nothing is written.
bool sparseFile(const QString &path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool made = fd >= 0 && ::ftruncate(fd, size) == 0;
    if (fd >= 0)
        ::close(fd);
    return made;
}

// How many files the process has open now.
int openFiles() { return int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size()); }

QList<LeftOutReason> reasonsOf(const QList<LeftOutFile> &leftOut)
{
    QList<LeftOutReason> reasons;
    for (const LeftOutFile &file : leftOut)
        reasons << file.reason;
    return reasons;
}

QList<QByteArray> namesOf(const QList<LeftOutFile> &leftOut)
{
    QList<QByteArray> names;
    for (const LeftOutFile &file : leftOut)
        names << file.name;
    return names;
}

} // namespace

Q_DECLARE_METATYPE(LeftOutReason)

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void membersAreTheDataFiles();
    void roundTripThroughUnzip();
    void verificationCatchesDamage_data();
    void verificationCatchesDamage();
    void failuresLeaveNoArchive();
    void diskFull();
    void rotationRemovesOnlyOurOlderArchives();
    void archiveNames_data();
    void archiveNames();
    void comments_data();
    void comments();
    void settingsPerFolder();
    void links_data();
    void links();
    void fileSwappedForALinkWhileWritten();
    void membersOpenOneAtATime();
    void namesAsBytes_data();
    void namesAsBytes();
    void sizesAndKindsNamed();
    void stopAtAnyPoint_data();
    void stopAtAnyPoint();
    void halfIsPrivateWhileWritten();
    void unreadableFilesLeftOut();
    void emptyDiary();
    void picturesHeldWithinTheirBound();
};

void TestBackup::membersAreTheDataFiles()
{
    Diary diary;
    bool readable = false;
    QCOMPARE(names(backupMembers(quilmo::DataFolder(diary.path()), &readable)), Diary::members());
    QVERIFY(readable);
    backupMembers(quilmo::DataFolder(diary.path() + "/gone"), &readable);
    QVERIFY(!readable);
}

void TestBackup::roundTripThroughUnzip()
{
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty())
        QSKIP("unzip is not installed (the test command installs it)");
    Diary diary;
    QTemporaryDir destination;
    const std::atomic<bool> stop{false};
    const QDateTime when(QDate(2024, 6, 5), QTime(10, 15, 0));
    const BackupSummary summary = makeBackup(quilmo::DataFolder(diary.path()), destination.path(), 10, stop, {}, when);
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    QCOMPARE(summary.archive, destination.filePath("quilmo-backup-20240605-101500.zip"));
    QCOMPARE(summary.files, 6);
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{"quilmo-backup-20240605-101500.zip"});
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(summary.archive).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600)); // the diary is the owner's alone

    QTemporaryDir restored;
    QCOMPARE(QProcess::execute(unzip, {"-q", summary.archive, "-d", restored.path()}), 0);
    QCOMPARE(filesUnder(restored.path()), Diary::members());
    for (const QString &name : Diary::members())
        QCOMPARE(readBytes(restored.filePath(name)), readBytes(diary.file(name)));

    // A second backup in the same second gets a name of its own.
    const BackupSummary again = makeBackup(quilmo::DataFolder(diary.path()), destination.path(), 10, stop, {}, when);
    QVERIFY(again.result.ok());
    QCOMPARE(again.archive, destination.filePath("quilmo-backup-20240605-101500-2.zip"));
}

void TestBackup::verificationCatchesDamage_data()
{
    QTest::addColumn<bool>("damageArchive");
    QTest::newRow("a byte of a member changed in the archive") << true;
    QTest::newRow("the file changed after it was written") << false;
}

void TestBackup::verificationCatchesDamage()
{
    QFETCH(bool, damageArchive);
    Diary diary;
    QTemporaryDir destination;
    const QString archive = destination.filePath("a.zip");
    const QList<BackupMember> members = backupMembers(quilmo::DataFolder(diary.path()));
    const std::atomic<bool> stop{false};
    QVERIFY(writeArchive(archive, quilmo::DataFolder(diary.path()), members, stop).ok());
    QVERIFY(verifyArchive(archive, quilmo::DataFolder(diary.path()), members, stop).ok());
    if (damageArchive) {
        // The first member's data begin after its local header (30 bytes,
        // the name and the extra field).
        QByteArray bytes = readBytes(archive);
        const int nameLength = uchar(bytes.at(26)) | uchar(bytes.at(27)) << 8;
        const int extraLength = uchar(bytes.at(28)) | uchar(bytes.at(29)) << 8;
        bytes[30 + nameLength + extraLength] = char(bytes.at(30 + nameLength + extraLength) ^ 0x55);
        writeBytes(archive, bytes);
    } else {
        writeBytes(diary.file("20246d5.hlt"), "171\r\n62.5\r\n");
    }
    const Result result = verifyArchive(archive, quilmo::DataFolder(diary.path()), members, stop);
    QCOMPARE(result.status, Result::Status::Failed);
    QVERIFY2(result.systemText.contains(damageArchive ? members.first().name : "20246d5.hlt"),
             qPrintable(result.systemText));
}

void TestBackup::failuresLeaveNoArchive()
{
    Diary diary;
    QTemporaryDir destination;
    const std::atomic<bool> stop{false};
    // A destination that does not exist is not made.
    BackupSummary summary = makeBackup(quilmo::DataFolder(diary.path()), destination.filePath("unplugged"), 10, stop);
    QCOMPARE(summary.result.status, Result::Status::SystemError);
    QCOMPARE(summary.result.errorNumber, ENOENT);
    QVERIFY(!QFile::exists(destination.filePath("unplugged")));
    // A stop.
    const std::atomic<bool> stopped{true};
    summary = makeBackup(quilmo::DataFolder(diary.path()), destination.path(), 10, stopped);
    QVERIFY(summary.stopped);
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
    // A diary folder that is gone.
    summary = makeBackup(quilmo::DataFolder(diary.path() + "/gone"), destination.path(), 10, stop);
    QVERIFY(!summary.result.ok());
    QCOMPARE(QDir(destination.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestBackup::diskFull()
{
    Diary diary;
    // Bytes that do not compress: more than the file system holds.
    QByteArray noise(256 * 1024, Qt::Uninitialized);
    quint32 x = 2463534242u;
    for (char &c : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    writeBytes(diary.file("20245d1.dia"), noise);
    QTemporaryDir destination;
    TinyFileSystem tiny(destination.path(), "128k");
    if (!tiny.isMounted())
        QSKIP(::geteuid() == 0 ? "a tmpfs cannot be mounted here" : "mounting a tmpfs needs root");
    const std::atomic<bool> stop{false};
    const BackupSummary summary = makeBackup(quilmo::DataFolder(diary.path()), tiny.path(), 10, stop);
    QCOMPARE(summary.result.status, Result::Status::SystemError);
    QCOMPARE(summary.result.errorNumber, ENOSPC);
    QCOMPARE(QDir(tiny.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void TestBackup::rotationRemovesOnlyOurOlderArchives()
{
    Diary diary;
    QTemporaryDir destination;
    // Archives of this diary (their comment names its folder), oldest first.
    const QString key = folderKey(quilmo::DataFolder(diary.path()));
    QStringList ours;
    for (int day = 1; day <= 12; ++day)
        ours << QStringLiteral("quilmo-backup-202401%1-090000.zip").arg(day, 2, 10, QChar('0'));
    for (int i = 0; i < ours.size(); ++i)
        writeBytes(destination.filePath(ours.at(i)),
                   backupsupport::emptyArchive(backupsupport::stampFor(
                       key, QStringLiteral("2024-01-%1T09:00:00+09:00").arg(i + 1, 2, 10, QChar('0')))));
    // Not ours to remove: other names, an archive of another folder, one of
    // an older version of the program (no comment) and one of its own name
    // that is a link.
    const QStringList others = {"quilmo-backup-notes.zip",
                                "other.zip",
                                "quilmo-backup-20240101-000000.zip.bak",
                                "Quilmo-Backup-20240101-000000.zip",
                                "quilmo-backup-20231201-090000.zip",
                                "quilmo-backup-20231202-090000.zip",
                                "quilmo-backup-20231203-090000.zip"};
    for (const QString &name : others.mid(0, 4))
        writeBytes(destination.filePath(name), "theirs");
    writeBytes(destination.filePath(others.at(4)),
               backupsupport::emptyArchive(backupsupport::stampFor(QString(40, u'a'), "2023-12-01T09:00:00+09:00")));
    writeBytes(destination.filePath(others.at(5)), "PK\x05\x06 from before");
    QVERIFY(QFile::link(destination.filePath(ours.at(0)), destination.filePath(others.at(6))));
    const BackupSummary summary = backUp(diary.path(), destination.path(), 3);
    QVERIFY(summary.result.ok());
    QCOMPARE(summary.removed, ours.mid(0, 10));
    QStringList left = others + ours.mid(10) + QStringList{"quilmo-backup-20240605-101500.zip"};
    left.sort();
    QCOMPARE(backupsupport::namesIn(destination.path()), left);
}

void TestBackup::archiveNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    QTest::newRow("ours") << "quilmo-backup-20240605-101500.zip" << true;
    QTest::newRow("ours, second in a second") << "quilmo-backup-20240605-101500-2.zip" << true;
    QTest::newRow("temporary") << ".quilmo-backup-20240605-101500.zip.part" << false;
    QTest::newRow("other suffix") << "quilmo-backup-20240605-101500.zip.bak" << false;
    QTest::newRow("other case") << "Quilmo-backup-20240605-101500.zip" << false;
    QTest::newRow("short time") << "quilmo-backup-20240605-1015.zip" << false;
    QTest::newRow("ours, tenth in a second") << "quilmo-backup-20240605-101500-10.zip" << true;
    QTest::newRow("ours, the last counter") << "quilmo-backup-20240605-101500-9999.zip" << true;
    QTest::newRow("counter 1 is never written") << "quilmo-backup-20240605-101500-1.zip" << false;
    QTest::newRow("counter with a leading zero") << "quilmo-backup-20240605-101500-02.zip" << false;
    QTest::newRow("counter too large") << "quilmo-backup-20240605-101500-10000.zip" << false;
    QTest::newRow("no such day") << "quilmo-backup-20241340-101500.zip" << false;
    QTest::newRow("no such time") << "quilmo-backup-20240605-256000.zip" << false;
}

void TestBackup::archiveNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QCOMPARE(isBackupArchiveName(name), ours);
    const std::optional<ArchiveTime> time = parseBackupArchiveName(name);
    QCOMPARE(time.has_value(), ours);
    if (ours)
        QCOMPARE(backupArchiveName(QDateTime(QDate(2024, 6, 5), QTime(10, 15)), time->counter), name);
}

void TestBackup::comments_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<bool>("parses");
    const QByteArray key(40, 'c');
    QTest::newRow("ours") << "quilmo-backup folder=" + key + " time=2024-06-05T10:15:00+09:00 counter=2" << true;
    QTest::newRow("west of Greenwich") << "quilmo-backup folder=" + key + " time=2024-06-05T10:15:00-05:00 counter=1"
                                       << true;
    QTest::newRow("no comment") << QByteArray() << false;
    QTest::newRow("short key") << "quilmo-backup folder=" + key.left(39) + " time=2024-06-05T10:15:00+09:00 counter=1"
                               << false;
    QTest::newRow("upper-case key") << "quilmo-backup folder=" + QByteArray(40, 'C')
            + " time=2024-06-05T10:15:00+09:00 counter=1"
                                    << false;
    QTest::newRow("no counter") << "quilmo-backup folder=" + key + " time=2024-06-05T10:15:00+09:00" << false;
    QTest::newRow("more after it") << "quilmo-backup folder=" + key + " time=2024-06-05T10:15:00+09:00 counter=1 x"
                                   << false;
}

void TestBackup::comments()
{
    QFETCH(QByteArray, comment);
    QFETCH(bool, parses);
    const std::optional<BackupStamp> stamp = parseBackupComment(comment);
    QCOMPARE(stamp.has_value(), parses);
    if (parses) // and written back as it was
        QCOMPARE(backupComment(*stamp), comment);
}

void TestBackup::settingsPerFolder()
{
    QTemporaryDir config;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
    QTemporaryDir a, b;
    BackupSettings settings = loadBackupSettings(quilmo::DataFolder(a.path()));
    QCOMPARE(settings.keep, 10);
    QVERIFY(!settings.daily);
    settings.destination = u"/media/usb/日記"_qs;
    settings.keep = 3;
    settings.daily = true;
    saveBackupSettings(quilmo::DataFolder(a.path()), settings);
    const BackupSettings back = loadBackupSettings(quilmo::DataFolder(a.path()));
    QCOMPARE(back.destination, settings.destination);
    QCOMPARE(back.keep, 3);
    QVERIFY(back.daily);
    QVERIFY(!loadBackupSettings(quilmo::DataFolder(b.path())).daily); // another diary has its own

    const QDate today(2024, 6, 5);
    QVERIFY(dailyBackupDue(back, today));
    BackupSettings tried = back;
    tried.lastDaily = today;
    QVERIFY(!dailyBackupDue(tried, today));
    QVERIFY(dailyBackupDue(tried, today.addDays(1)));
    tried.destination.clear();
    QVERIFY(!dailyBackupDue(tried, today.addDays(1)));
}

void TestBackup::links_data()
{
    // A link in the diary (its name, where it leads: "OUT/…" outside the
    // folder), and what the archive makes of it: a member holding the bytes
    // of the file it names, or the reason it is left out.
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("storedFrom");
    QTest::addColumn<LeftOutReason>("reason");
    const auto out = LeftOutReason::LinkOutOfFolder;
    const auto none = LeftOutReason::Unreadable; // unused when stored
    QTest::newRow("day file to a key outside") << "20246d6.dia"
                                               << "OUT/id_rsa"
                                               << "" << out;
    QTest::newRow("day file out by a relative path") << "20246d6.dia"
                                                     << "../outside/id_rsa"
                                                     << "" << out;
    QTest::newRow("conflict copy to a file outside") << "20246d5 (conflicted copy 2024-06-05 101500).hlt"
                                                     << "OUT/shadow"
                                                     << "" << out;
    QTest::newRow("converter folder that is a link out") << "ver6-backup-20240101-000000"
                                                         << "OUT/folder"
                                                         << "" << LeftOutReason::LinkedFolder;
    QTest::newRow("converter folder that is a link in") << "ver6-backup-20240101-000000"
                                                        << "photos"
                                                        << "" << LeftOutReason::LinkedFolder;
    QTest::newRow("file of a converter folder to a file outside") << "ver6-backup-20240605-101500/19992d2.dia"
                                                                  << "OUT/id_rsa"
                                                                  << "" << out;
    QTest::newRow("day file to a day file") << "20246d6.dia"
                                            << "20246d5.dia"
                                            << "20246d5.dia" << none;
    QTest::newRow("day file to a file in a folder inside") << "20246d6.dia"
                                                           << "photos/kept.dia"
                                                           << "photos/kept.dia" << none;
    QTest::newRow("file of a converter folder to a day file") << "ver6-backup-20240605-101500/19992d2.dia"
                                                              << "../20246d5.hlt"
                                                              << "20246d5.hlt" << none;
    QTest::newRow("link to nothing") << "20246d6.dia"
                                     << "nothing.dia"
                                     << "" << LeftOutReason::BrokenLink;
    QTest::newRow("link to a FIFO inside") << "20246d6.dia"
                                           << "photos/pipe"
                                           << "" << LeftOutReason::NotAFile;
}

void TestBackup::links()
{
    QFETCH(QString, link);
    QFETCH(QString, target);
    QFETCH(QString, storedFrom);
    QFETCH(LeftOutReason, reason);
    QTemporaryDir top;
    const QString diaryPath = top.filePath("diary");
    const QString outside = top.filePath("outside");
    QVERIFY(QDir().mkpath(outside + "/folder") && QDir().mkpath(diaryPath + "/photos"));
    writeBytes(outside + "/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    writeBytes(outside + "/shadow", "root:$6$secret:19000::::::\n");
    writeBytes(outside + "/folder/19991d1.dia", "SECRET\r\n");
    writeBytes(diaryPath + "/photos/19991d1.dia", "in photos\r\n");
    writeBytes(diaryPath + "/photos/kept.dia", "kept\r\n");
    QCOMPARE(::mkfifo(QFile::encodeName(diaryPath + "/photos/pipe").constData(), 0600), 0);
    writeBytes(diaryPath + "/20246d5.dia", "\x93\xfa\x8b\x4c\r\n");
    writeBytes(diaryPath + "/20246d5.hlt", "170\r\n");
    QVERIFY(QDir(diaryPath).mkdir("ver6-backup-20240605-101500"));
    writeBytes(diaryPath + "/ver6-backup-20240605-101500/19991d1.dia", "\"v6\"\r\n");
    const QString to = target.startsWith("OUT/") ? outside + target.mid(3) : target;
    QCOMPARE(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(diaryPath + u'/' + link).constData()), 0);

    QTemporaryDir destination;
    const BackupSummary summary = backUp(diaryPath, destination.path());
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    const QList<QByteArray> names = backupsupport::zipNames(readBytes(summary.archive));
    QList<QByteArray> expected = {"20246d5.dia", "20246d5.hlt", "ver6-backup-20240605-101500/19991d1.dia"};
    if (!storedFrom.isEmpty()) {
        // Held as the file it names, under the link's name.
        expected << link.toUtf8();
        std::sort(expected.begin(), expected.end());
        QCOMPARE(names, expected);
        QVERIFY(summary.leftOut.isEmpty());
        QVERIFY(summary.complete());
        if (!backupsupport::unzipProgram().isEmpty())
            QCOMPARE(unzipped(summary.archive, link), readBytes(diaryPath + u'/' + storedFrom));
        return;
    }
    QCOMPARE(names, expected); // nothing through the link, nothing under a linked folder
    QCOMPARE(namesOf(summary.leftOut), QList<QByteArray>{link.toUtf8()});
    QCOMPARE(reasonsOf(summary.leftOut), QList<LeftOutReason>{reason});
    QVERIFY(!summary.complete());
    const QString told = backupSummaryText(summary);
    QVERIFY2(told.contains(link) && told.contains(u"1 個はバックアップしませんでした。"_qs), qPrintable(told));
}

void TestBackup::fileSwappedForALinkWhileWritten()
{
    // Listed as a file; by the time it is read, a link to a key outside.
    QTemporaryDir top;
    const QString diaryPath = top.filePath("diary");
    QVERIFY(QDir().mkpath(diaryPath));
    writeBytes(top.filePath("id_rsa"), "PRIVATE KEY\n");
    QVERIFY(sparseFile(diaryPath + "/20246d5.dia", 8LL * 1024 * 1024)); // written first, over several steps
    writeBytes(diaryPath + "/User.usr", "\"name\"\r\n");
    bool swapped = false;
    QTemporaryDir destination;
    const BackupSummary summary = backUp(diaryPath, destination.path(), 10, [&](double) {
        if (swapped)
            return;
        swapped = true;
        QVERIFY(QFile::remove(diaryPath + "/User.usr"));
        QVERIFY(QFile::link(top.filePath("id_rsa"), diaryPath + "/User.usr"));
    });
    QVERIFY(swapped);
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    QCOMPARE(backupsupport::zipNames(readBytes(summary.archive)), QList<QByteArray>{"20246d5.dia"});
    QCOMPARE(namesOf(summary.leftOut), QList<QByteArray>{"User.usr"});
    QCOMPARE(reasonsOf(summary.leftOut), QList<LeftOutReason>{LeftOutReason::ChangedToLink});
}

void TestBackup::membersOpenOneAtATime()
{
    // A diary of many files: each is open only while it is read.
    TestFolder dir;
    for (int day = 1; day <= 28; ++day)
        for (int month = 1; month <= 12; ++month)
            writeBytes(QStringLiteral("2024%1d%2.dia").arg(month).arg(day), "text\r\n");
    QTemporaryDir destination;
    const int before = openFiles();
    int most = 0;
    const BackupSummary summary =
        backUp(dir.path(), destination.path(), 10, [&](double) { most = std::max(most, openFiles()); });
    QVERIFY(summary.result.ok());
    QCOMPARE(summary.files, 12 * 28);
    QVERIFY2(most > before && most <= before + 5, qPrintable(QStringLiteral("%1 → %2").arg(before).arg(most)));
}

void TestBackup::namesAsBytes_data()
{
    // A name as the folder has it, whether the archive marks it as UTF-8,
    // and the name unzip gives back.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<QByteArray>("restored");
    const QByteArray v6("ver6-backup-20240605-101500/");
    QTest::newRow("CP932 name in a converter folder") << v6 + "\x93\xfa\x8b\x4c.dia" << false << QByteArray();
    QTest::newRow("CP932 with a 5C trail byte") << v6 + "\x95\x5c\x83\x5c.dia" << false << QByteArray();
    QTest::newRow("conflict copy with FE 83 65")
        << QByteArray("20246d5 (\xfe\x83\x65's conflicted copy 2024-06-05).dia") << false << QByteArray();
    QTest::newRow("UTF-8 name in a converter folder") << v6 + "\xe6\x97\xa5\xe8\xa8\x98.dia" << true << QByteArray();
    QTest::newRow("UTF-8 conflict copy") << QByteArray(
        "20246d5 (\xe5\xa4\xaa\xe9\x83\x8e's conflicted copy 2024-06-05).dia")
                                         << true << QByteArray();
    QTest::newRow("overlong form is not UTF-8") << v6 + "\xc0\xaf.dia" << false << QByteArray();
    // unzip drops the byte FF from the names it writes: the file is held,
    // and the summary says its name comes back changed.
    QTest::newRow("conflict copy with FF FE 83 65")
        << QByteArray("20246d5 (\xff\xfe\x83\x65's conflicted copy 2024-06-05).dia") << false
        << QByteArray("20246d5 (\xfe\x83\x65's conflicted copy 2024-06-05).dia");
}

void TestBackup::namesAsBytes()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, utf8);
    QFETCH(QByteArray, restored);
    TestFolder dir;
    QTemporaryDir destination, into;
    const backupsupport::EmptiedAtEnd emptied({dir.path(), into.path()});
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\n");
    QVERIFY(makeFolder("ver6-backup-20240605-101500"));
    const QByteArray bytes = "bytes of " + name.toHex() + "\r\n";
    QVERIFY(backupsupport::writeRaw(QFile::encodeName(dir.path()) + '/' + name, bytes));
    const BackupSummary summary = backUp(dir.path(), destination.path());
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    QVERIFY(summary.leftOut.isEmpty());
    QCOMPARE(summary.unzipRenames, restored.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{name});
    bool found = false;
    for (const backupsupport::ZipEntry &entry : backupsupport::zipEntries(readBytes(summary.archive))) {
        if (entry.name != name)
            continue;
        found = true;
        QCOMPARE(entry.utf8, utf8);
        QCOMPARE(entry.mode, quint32(0100644));
    }
    QVERIFY(found);
    if (!restored.isEmpty())
        QVERIFY2(backupSummaryText(summary).contains(u"unzip で戻すと名前が変わるファイル"_qs),
                 qPrintable(backupSummaryText(summary)));

    if (backupsupport::unzipProgram().isEmpty())
        QSKIP("unzip is not installed (the test command installs it)");
    QCOMPARE(QProcess::execute(backupsupport::unzipProgram(), {"-q", summary.archive, "-d", into.path()}), 0);
    const QByteArray back = restored.isEmpty() ? name : restored;
    QList<QByteArray> expected = {"20246d5.dia", back};
    std::sort(expected.begin(), expected.end());
    QCOMPARE(backupsupport::filesUnder(into.path()), expected);
    QCOMPARE(backupsupport::readRaw(QFile::encodeName(into.path()) + '/' + back), bytes);
}

void TestBackup::sizesAndKindsNamed()
{
    TestFolder dir;
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\n");
    writeBytes("20246d5.hlt", "170\r\n");
    // Larger than any journal the program reads: never read, never held.
    if (!sparseFile(dir.file("20241d3.dia"), 40LL * 1024 * 1024 * 1024))
        QSKIP("this file system holds no sparse file of 40 GB");
    // Exactly the bound is held.
    QVERIFY(sparseFile(dir.file("20242d3.dia"), kMaxBackupMemberBytes));
    QVERIFY(sparseFile(dir.file("20242d4.dia"), kMaxBackupMemberBytes + 1));
    QCOMPARE(::mkfifo(nativeInFolder("20241d1.dia").constData(), 0600), 0);
    QVERIFY(makeFolder("20241d4.dia"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = nativeInFolder("20241d2.hlt");
    QVERIFY(size_t(socketPath.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(::bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(sock);

    QTemporaryDir destination;
    const BackupSummary summary = backUp(dir.path(), destination.path());
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    QCOMPARE(backupsupport::zipNames(readBytes(summary.archive)),
             (QList<QByteArray>{"20242d3.dia", "20246d5.dia", "20246d5.hlt"}));
    QVERIFY(!summary.complete());
    QCOMPARE(backupProblemLines(summary),
             (QStringList{u"ファイルではないためバックアップしなかったもの: 20241d1.dia（名前付きパイプ）"_qs,
                          u"ファイルではないためバックアップしなかったもの: 20241d2.hlt（ソケット）"_qs,
                          u"大きすぎるためバックアップしなかったファイル: 20241d3.dia（40 GB）"_qs,
                          u"ファイルではないためバックアップしなかったもの: 20241d4.dia（フォルダー）"_qs,
                          u"大きすぎるためバックアップしなかったファイル: 20242d4.dia（128 MB）"_qs}));
    QVERIFY(backupSummaryText(summary).contains(u"5 個はバックアップしませんでした。"_qs));
    // The window shows the first few and how many more.
    QCOMPARE(backupProblemLines(summary, 2).size(), 3);
    QCOMPARE(backupProblemLines(summary, 2).last(), u"ほかに 3 個をバックアップしませんでした。"_qs);
}

void TestBackup::stopAtAnyPoint_data()
{
    // The share of the work at which the flag is set: writing takes the
    // first 70 per cent, reading back the rest; at the end, the rotation.
    QTest::addColumn<double>("at");
    QTest::newRow("writing a large member") << 0.2;
    QTest::newRow("reading it back") << 0.85;
    QTest::newRow("rotating") << 1.0;
}

void TestBackup::stopAtAnyPoint()
{
    QFETCH(double, at);
    TestFolder dir;
    QVERIFY(sparseFile(dir.file("20246d5.dia"), 100LL * 1024 * 1024));
    writeBytes("20246d6.dia", "\x93\xfa\x8b\x4c\r\n");
    QTemporaryDir destination;
    // Two older archives of this folder, which keep 1 would remove.
    const QString key = folderKey(dir.folder());
    const QStringList older = {"quilmo-backup-20240101-090000.zip", "quilmo-backup-20240102-090000.zip"};
    for (const QString &name : older)
        writeBytes(destination.filePath(name),
                   backupsupport::emptyArchive(backupsupport::stampFor(key, "2024-01-01T09:00:00+09:00")));
    std::atomic<bool> stop{false};
    double after = 0; // how far the work went once the flag was set
    const BackupSummary summary = makeBackup(dir.folder(), destination.path(), 1, stop, [&](double share) {
        if (stop)
            after = std::max(after, share);
        else if (share >= at)
            stop = true;
    });
    QVERIFY(stop);
    QCOMPARE(summary.removed, QStringList());
    if (at < 1.0) {
        QVERIFY(summary.stopped);
        QCOMPARE(summary.result.errorNumber, ECANCELED);
        QVERIFY2(after < (at < 0.7 ? 0.7 : 1.0), qPrintable(QString::number(after))); // it went no further
        QCOMPARE(backupsupport::namesIn(destination.path()), older); // no half, no placeholder
    } else {
        // The archive is made and verified; only the rotation is cut short.
        QVERIFY(summary.result.ok());
        QVERIFY(summary.rotationStopped);
        QVERIFY(!summary.complete());
        QCOMPARE(backupsupport::namesIn(destination.path()),
                 older + QStringList{QFileInfo(summary.archive).fileName()});
    }
}

void TestBackup::halfIsPrivateWhileWritten()
{
    Diary diary;
    QVERIFY(sparseFile(diary.file("20245d1.dia"), 4LL * 1024 * 1024));
    QTemporaryDir destination;
    const mode_t umaskBefore = ::umask(0); // 0600 whatever the umask lets through
    const QString key = folderKey(quilmo::DataFolder(diary.path()));
    const QString half = ".quilmo-backup-20240605-101500.zip." + key + ".part";
    int looked = 0;
    const BackupSummary summary = backUp(diary.path(), destination.path(), 10, [&](double share) {
        if (share > 0.7 || looked++ > 0)
            return;
        QCOMPARE(backupsupport::namesIn(destination.path()), (QStringList{half, "quilmo-backup-20240605-101500.zip"}));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(destination.filePath(half)).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(::stat(QFile::encodeName(destination.filePath("quilmo-backup-20240605-101500.zip")).constData(), &st),
                 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(st.st_size, off_t(0)); // the placeholder that holds the name
        // Locked: a backup that removes left halves leaves it.
        const int fd = ::open(QFile::encodeName(destination.filePath(half)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
        QCOMPARE(errno, EWOULDBLOCK);
        ::close(fd);
    });
    ::umask(umaskBefore);
    QVERIFY(looked > 0);
    QVERIFY(summary.result.ok());
    QCOMPARE(backupsupport::namesIn(destination.path()), QStringList{"quilmo-backup-20240605-101500.zip"});
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(summary.archive).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0600));
}

void TestBackup::unreadableFilesLeftOut()
{
    // A disk error part-way through every file: each is named as left out,
    // and the archive is written again without it.
    Diary diary;
    QTemporaryDir destination;
    BackupSummary summary;
    {
        const FailingReads failing;
        summary = backUp(diary.path(), destination.path());
    }
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    QCOMPARE(summary.files, 0);
    QCOMPARE(reasonsOf(summary.leftOut), QList<LeftOutReason>(Diary::members().size(), LeftOutReason::Unreadable));
    QCOMPARE(backupProblemLines(summary).first(),
             QStringLiteral("読めなかったためバックアップしなかったファイル: %1（%2）")
                 .arg(Diary::members().first(), QString::fromLocal8Bit(strerror(EIO))));
    QCOMPARE(backupsupport::zipNames(readBytes(summary.archive)), QList<QByteArray>{});
}

void TestBackup::emptyDiary()
{
    // A diary without a file yet: an archive without members, with its comment.
    TestFolder dir;
    writeBytes("notes.txt", "not the diary's");
    QTemporaryDir destination;
    const BackupSummary summary = backUp(dir.path(), destination.path());
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    QVERIFY(summary.complete());
    QCOMPARE(summary.files, 0);
    QByteArray comment;
    QCOMPARE(backupsupport::zipEntries(readBytes(summary.archive), &comment).size(), 0);
    const int offset = QDateTime(QDate(2024, 6, 5), QTime(10, 15)).offsetFromUtc();
    const QString zone =
        QString::asprintf("%c%02d:%02d", offset < 0 ? '-' : '+', qAbs(offset) / 3600, qAbs(offset) % 3600 / 60);
    QCOMPARE(comment, backupsupport::stampFor(folderKey(dir.folder()), "2024-06-05T10:15:00" + zone));
}

// The pictures of the days are held with the rest, each within a bound of its
// own, verified byte for byte; a picture still being copied in, a day's
// folder that is a link and a picture over the bound are not.
void TestBackup::picturesHeldWithinTheirBound()
{
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty())
        QSKIP("unzip is not installed (the test command installs it)");
    TestFolder dir;
    QTemporaryDir outside;
    const QByteArray pictures("\xE5\x86\x99\xE7\x9C\x9F"); // "写真"
    const QString root = QString::fromUtf8(pictures);
    writeBytes("20246d5.dia", "\x93\xfa\x8b\x4c\r\n");
    QVERIFY(QDir().mkpath(dir.file(root + "/20246d5")));
    QVERIFY(QDir().mkpath(dir.file(root + "/not a day")));
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 a picture's bytes \x00\x01\xFF\xD9", 28);
    writeBytes(root + "/20246d5/a.jpg", jpeg);
    writeBytes(root + "/not a day/b.png", "\x89PNG\r\n\x1A\n");
    writeBytes(root + "/20246d5/.quilmo-picture-abcdef", "half");
    QVERIFY(sparseFile(dir.file(root + "/20246d5/huge.jpg"), kMaxPictureBytes + 1));
    QCOMPARE(::symlink(QFile::encodeName(outside.path()).constData(), nativeInFolder(root + "/20246d6").constData()),
             0);

    QTemporaryDir destination;
    const BackupSummary summary = backUp(dir.path(), destination.path());
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    QCOMPARE(backupsupport::zipNames(readBytes(summary.archive)),
             (QList<QByteArray>{"20246d5.dia", pictures + "/20246d5/a.jpg", pictures + "/not a day/b.png"}));
    QCOMPARE(backupProblemLines(summary),
             (QStringList{u"大きすぎるためバックアップしなかったファイル: 写真/20246d5/huge.jpg（256 MB）"_qs,
                          u"リンクのフォルダーのため中をバックアップしなかったもの: 写真/20246d6"_qs}));
    QCOMPARE(unzipped(summary.archive, root + "/20246d5/a.jpg"), jpeg);

    // A picture changed after it was written fails the verification.
    const QList<BackupMember> members = backupMembers(quilmo::DataFolder(dir.path()));
    const std::atomic<bool> stop{false};
    const QString archive = destination.filePath("b.zip");
    QVERIFY(writeArchive(archive, quilmo::DataFolder(dir.path()), members, stop).ok());
    writeBytes(root + "/20246d5/a.jpg", jpeg.left(20) + "changed!");
    const Result result = verifyArchive(archive, quilmo::DataFolder(dir.path()), members, stop);
    QCOMPARE(result.status, Result::Status::Failed);
    QVERIFY2(result.systemText.contains(u"a.jpg"_qs), qPrintable(result.systemText));
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"

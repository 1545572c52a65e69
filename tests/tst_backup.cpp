// Backups: what an archive holds, the round trip through unzip byte for byte
// and name for name, the read-back check catching a damaged member, the
// rotation that removes only our own older archives, a full disk, and the
// settings kept per data folder.
#include "FaultSupport.h"
#include "TestSupport.h"

#include "store/Backup.h"

#include <QDirIterator>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

namespace {

class Diary {
public:
    Diary()
    {
        writeBytes(file("20246d5.dia"), "\x93\xfa\x8b\x4c\r\nbad\xa0 lone\nLF\r\n");
        writeBytes(file("20246d5.hlt"), "170\r\n62.5\r\n");
        writeBytes(file("User.usr"), "\"name\"\r\n");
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

QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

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
    void settingsPerFolder();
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
    QStringList ours;
    for (int day = 1; day <= 12; ++day)
        ours << QStringLiteral("quilmo-backup-202401%1-090000.zip").arg(day, 2, 10, QChar('0'));
    for (const QString &name : ours)
        writeBytes(destination.filePath(name), "old");
    const QStringList others = {"quilmo-backup-notes.zip", "other.zip", "quilmo-backup-20240101-000000.zip.bak",
                                "Quilmo-Backup-20240101-000000.zip"};
    for (const QString &name : others)
        writeBytes(destination.filePath(name), "theirs");
    const std::atomic<bool> stop{false};
    const BackupSummary summary = makeBackup(quilmo::DataFolder(diary.path()), destination.path(), 3, stop, {},
                                             QDateTime(QDate(2024, 6, 5), QTime(10, 15)));
    QVERIFY(summary.result.ok());
    QCOMPARE(summary.removed, ours.mid(0, 10));
    QStringList left = others + ours.mid(10) + QStringList{"quilmo-backup-20240605-101500.zip"};
    left.sort();
    QStringList found = QDir(destination.path()).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    QCOMPARE(found, left);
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
}

void TestBackup::archiveNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QCOMPARE(isBackupArchiveName(name), ours);
    if (ours && !name.contains("-2."))
        QCOMPARE(backupArchiveName(QDateTime(QDate(2024, 6, 5), QTime(10, 15))), name);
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

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"

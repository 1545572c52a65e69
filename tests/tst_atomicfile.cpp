// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file atomically: the old file stays whole on every failure, the
// temporary file never outlives the save, and modes and links are kept.
#include "store/diary/AtomicFile.h"
#include "FaultSupport.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

using namespace quilmo;
using namespace testsupport;

// Runs replaceFile, removeStaleTemporaries and isTemporaryName against a real file system. The
// tests that touch files each build their own TestFolder, so they share no state and can run in
// any order. Failures are provoked for real, by a directory in the way, an immutable flag, a
// locked folder or a full tmpfs, and then judged by the returned status, the bytes still on disk
// and what the folder lists. Cases that depend on privileges run a part as the nobody user, take a
// narrower branch or skip.
class TestAtomicFile : public QObject {
    Q_OBJECT
private slots:
    void replacesAndCreates();
    void keepsModeAndLink();
    void readOnlyStaysAlsoForRoot();
    void systemFailuresKeepOldFile();
    void folderWithoutWritePermission();
    void diskFull();
    void staleTemporariesRemoved();
    void temporaryNames_data();
    void temporaryNames();
    void fileTheUserMayNotWrite();

private:
    static void verifyNoTemporary(const TestFolder &wd);
};

// A failed QVERIFY2 returns from this helper only; the calling test is marked as failed but goes
// on.
void TestAtomicFile::verifyNoTemporary(const TestFolder &wd)
{
    for (const QString &name : wd.entries())
        QVERIFY2(!name.startsWith(kTemporaryPrefix), qPrintable(name));
}

void TestAtomicFile::replacesAndCreates()
{
    TestFolder wd;
    QVERIFY(replaceFile(inFolder("a.dia"), "new\r\n").ok());
    QCOMPARE(readBytes("a.dia"), QByteArray("new\r\n"));
    // The second save is shorter than the first, so bytes left over from the five of "new\r\n"
    // would show.
    QVERIFY(replaceFile(inFolder("a.dia"), "x").ok());
    QCOMPARE(readBytes("a.dia"), QByteArray("x"));
    QCOMPARE(wd.entries(), QStringList{"a.dia"});
}

void TestAtomicFile::keepsModeAndLink()
{
    TestFolder wd;
    makeFolder("real");
    writeBytes("real/t.dia", "old");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a mode that was
    // not carried over is noticed.
    QCOMPARE(::chmod(nativeInFolder("real/t.dia").constData(), 0640), 0);
    QVERIFY(QFile::link("real/t.dia", inFolder("link.dia")));
    QVERIFY(replaceFile(inFolder("link.dia"), "new").ok());
    // A rename onto the link itself would turn it into a plain file and leave "old" in real/t.dia;
    // this check and the next rule that out.
    QVERIFY(QFileInfo(inFolder("link.dia")).isSymLink());
    QCOMPARE(readBytes("real/t.dia"), QByteArray("new"));
    struct stat st;
    QCOMPARE(::stat(nativeInFolder("real/t.dia").constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void TestAtomicFile::readOnlyStaysAlsoForRoot()
{
    TestFolder wd;
    writeBytes("r.dia", "old");
    // Root passes the kernel's permission checks on a 0444 file, so under root ReadOnly has to
    // come from the mode bits and not from a refused write.
    QCOMPARE(::chmod(nativeInFolder("r.dia").constData(), 0444), 0);
    const Result r = replaceFile(inFolder("r.dia"), "new");
    QCOMPARE(r.status, Result::Status::ReadOnly);
    QCOMPARE(readBytes("r.dia"), QByteArray("old"));
    verifyNoTemporary(wd);
}

void TestAtomicFile::systemFailuresKeepOldFile()
{
    TestFolder wd;
    // A folder standing where the file must go.
    makeFolder("d.dia");
    Result r = replaceFile(inFolder("d.dia"), "new");
    QCOMPARE(r.status, Result::Status::SystemError);
    QCOMPARE(r.errorNumber, EISDIR);
    QVERIFY(!r.systemText.isEmpty());
    QVERIFY(QFileInfo(inFolder("d.dia")).isDir());

    // An immutable file can be neither written nor renamed over.
    writeBytes("i.dia", "old");
    if (!setImmutable(wd.file("i.dia"), true))
        QSKIP(immutableSkipReason());
    r = replaceFile(inFolder("i.dia"), "new");
    // Cleared before the comparisons, because a failing QCOMPARE leaves the function and an
    // immutable file could not be deleted with its folder.
    setImmutable(wd.file("i.dia"), false);
    QCOMPARE(r.status, Result::Status::SystemError);
    QCOMPARE(r.errorNumber, EPERM);
    QCOMPARE(readBytes("i.dia"), QByteArray("old"));
    verifyNoTemporary(wd);
}

void TestAtomicFile::folderWithoutWritePermission()
{
    TestFolder wd;
    makeFolder("locked");
    writeBytes("locked/l.dia", "old");
    // Nobody needs search permission here to reach locked/ at all; without it EACCES would come
    // from the outer folder and prove nothing.
    QCOMPARE(::chmod(wd.path().toLocal8Bit().constData(), 0755), 0);
    // The file is writable for everyone, so only the 0555 folder, where no entry can be created,
    // can cause the refusal.
    QCOMPARE(::chmod(nativeInFolder("locked/l.dia").constData(), 0666), 0);
    QCOMPARE(::chmod(nativeInFolder("locked").constData(), 0555), 0);
    const QString path = wd.file("locked/l.dia");
    const int code = runAsNobody([path] {
        const Result r = replaceFile(inFolder(path), "new");
        return r.status == Result::Status::SystemError && r.errorNumber == EACCES ? 0 : 1;
    });
    // Write permission comes back before any check can return early, since the folder's contents
    // cannot be removed by an ordinary user without it.
    QCOMPARE(::chmod(nativeInFolder("locked").constData(), 0755), 0);
    QCOMPARE(code, 0);
    QCOMPARE(readBytes("locked/l.dia"), QByteArray("old"));
    // QDir::Hidden is needed because entryList otherwise leaves out names that begin with a dot.
    QCOMPARE(QDir(inFolder("locked")).entryList(QDir::Files | QDir::Hidden), QStringList{"l.dia"});
}

void TestAtomicFile::diskFull()
{
    TestFolder wd;
    TinyFileSystem tiny(wd.path(), "64k");
    if (!tiny.isMounted())
        QSKIP(::geteuid() == 0 ? "a tmpfs cannot be mounted here" : "mounting a tmpfs needs root");
    const QString path = tiny.path() + "/big.dia";
    writeBytes(path, QByteArray(20000, 'o'));
    // 64k is 65536 bytes: the old 20000 fit, but the new 100000 would not fit even in an empty
    // file system, so the write must fail midway.
    const Result r = replaceFile(inFolder(path), QByteArray(100000, 'n'));
    QCOMPARE(r.status, Result::Status::SystemError);
    QCOMPARE(r.errorNumber, ENOSPC);
    QCOMPARE(readBytes(path), QByteArray(20000, 'o'));
    QCOMPARE(QDir(tiny.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.dia"});
}

void TestAtomicFile::staleTemporariesRemoved()
{
    // Only regular files named exactly as a save names its temporary file are
    // removed, and only old ones; a user's file that merely looks alike stays.
    TestFolder wd;
    const QByteArray prefix(kTemporaryPrefix);
    const QByteArray old = prefix + "19986d5.dia.0k3j5h2g9a8bc", fresh = prefix + "19986d5.dia.00000000000zz";
    const QList<QByteArray> kept = {fresh,
                                    ".QUILMO-SAVE-notes.txt",
                                    prefix + "notes.txt",
                                    prefix + "19986d5.dia.0K3J5H2G9A8BC",
                                    prefix + "19986d6.dia.0000000000001",
                                    prefix + "19986d7.dia.0000000000002",
                                    prefix + "19986d8.dia.0000000000003",
                                    prefix + "notes.2024dec01note"};
    writeBytes(old, "x");
    // Indexes 0 to 3 and 7 are regular files; 4, 5 and 6 carry valid temporary names but become a
    // fifo, a link and a folder below, so only their type protects them.
    for (const QByteArray &name : kept.mid(0, 4) + kept.mid(7))
        writeBytes(name, "y");
    QCOMPARE(::mkfifo(nativeInFolder(kept[4]).constData(), 0644), 0);
    writeBytes("target", "t");
    QVERIFY(QFile::link("target", inFolder(kept[5])));
    QVERIFY(makeFolder(kept[6]));
    // Both names are valid, so age alone separates the file removed from the one kept.
    QVERIFY(isTemporaryName(old) && isTemporaryName(fresh));
    const timespec twoHoursAgo[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    // mid(1) leaves fresh with its new time. AT_SYMLINK_NOFOLLOW ages the link itself; otherwise
    // it would stay new and be kept for its age instead of its type.
    for (const QByteArray &name : QList<QByteArray>{old} + kept.mid(1))
        QCOMPARE(::utimensat(AT_FDCWD, nativeInFolder(name).constData(), twoHoursAgo, AT_SYMLINK_NOFOLLOW), 0);
    QCOMPARE(removeStaleTemporaries(quilmo::DataFolder(wd.path())), 1);
    QVERIFY(!QFileInfo::exists(old));
    for (const QByteArray &name : kept)
        QVERIFY2(QFileInfo(inFolder(name)).exists() || QFileInfo(inFolder(name)).isSymLink(), name.constData());
    QCOMPARE(readBytes("target"), QByteArray("t"));
}

void TestAtomicFile::temporaryNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("ours");
    const QByteArray p(kTemporaryPrefix);
    QTest::newRow("journal") << p + "19986d5.dia.0k3j5h2g9a8bc" << true;
    QTest::newRow("health, two-digit month and day") << p + "199811d25.hlt.00000000000zz" << true;
    QTest::newRow("user file") << p + "User.usr.0000000000000" << true;
    QTest::newRow("Windows copy in upper case") << p + "19986D5.DIA.0000000000000" << true;
    // "2024dec01note" has thirteen lower-case letters and digits like a real ending, so only
    // "notes", which is no data file's name, rejects it.
    QTest::newRow("a note of the user's") << p + "notes.2024dec01note" << false;
    QTest::newRow("not a data file") << p + "notes.txt.0000000000000" << false;
    QTest::newRow("chart image") << p + "chart.png.0000000000000" << false;
    QTest::newRow("upper-case digits") << p + "19986d5.dia.0K3J5H2G9A8BC" << false;
    QTest::newRow("twelve digits") << p + "19986d5.dia.000000000000" << false;
    QTest::newRow("day of three digits") << p + "19986d555.dia.0000000000000" << false;
    QTest::newRow("no year") << p + "d5.dia.0000000000000" << false;
    QTest::newRow("other prefix case") << QByteArray(".QUILMO-SAVE-19986d5.dia.0000000000000") << false;
    QTest::newRow("no name between") << p + ".0000000000000" << false;
}

void TestAtomicFile::temporaryNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, ours);
    QCOMPARE(isTemporaryName(name), ours);
}

void TestAtomicFile::fileTheUserMayNotWrite()
{
    // Renaming over a file needs only the folder's permission; a save must
    // also be allowed to write the file itself.
    TestFolder wd;
    QCOMPARE(::chmod(wd.path().toLocal8Bit().constData(), 0777), 0);
    // Returns 0 for a refusal and 1 otherwise, so results can be added up as a count of files
    // wrongly accepted.
    auto check = [](const QString &path) {
        const Result r = replaceFile(inFolder(path), "new");
        return r.status == Result::Status::ReadOnly ? 0 : 1;
    };
    writeBytes("own.dia", "old");
    // The group may write, but the kernel judges an owner by the owner bits alone; testing for
    // just any write bit would let this save through.
    QCOMPARE(::chmod(nativeInFolder("own.dia").constData(), 0464), 0); // owner without write permission
    if (::geteuid() != 0) {
        QCOMPARE(check(wd.file("own.dia")), 0);
    } else {
        // Someone else's file, and the user's own without owner write bit.
        writeBytes("theirs.dia", "old");
        QCOMPARE(::chmod(nativeInFolder("theirs.dia").constData(), 0644), 0);
        // Nobody becomes the owner, so the owner bits of 0464 apply to the check below.
        QCOMPARE(::chown(nativeInFolder("own.dia").constData(), 65534, 65534), 0);
        QCOMPARE(runAsNobody([&] { return check(wd.file("theirs.dia")) + check(wd.file("own.dia")); }), 0);
        QCOMPARE(readBytes("theirs.dia"), QByteArray("old"));
        QFileInfo theirs(inFolder("theirs.dia"));
        // A file put in place by nobody would belong to nobody, so owner 0 shows the original is
        // still there.
        QCOMPARE(theirs.ownerId(), 0u);
    }
    QCOMPARE(readBytes("own.dia"), QByteArray("old"));
    // Root also made theirs.dia, hence two files; a leftover temporary would raise the count.
    QCOMPARE(QDir(wd.path()).entryList(QDir::Files | QDir::Hidden).size(), ::geteuid() == 0 ? 2 : 1);
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"

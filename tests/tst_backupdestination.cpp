// SPDX-License-Identifier: GPL-3.0-or-later
// The folder backups go to, shared as a USB stick is shared: the rotation
// by the names' times of this diary's archives alone (same-second counters,
// a later-dated foreign name, another diary's archives, archives of an older
// version), two diaries and two backups at once, halves a crash left, a
// backup killed mid-way, and the exit codes and output of quilmo --backup.
#include "BackupSupport.h"
#include "TestSupport.h"

#include "store/exchange/Backup.h"
#include "store/diary/UserSettings.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;
namespace bs = backupsupport;

namespace {

// The flag handed to each backup made inside this process. It is const, so no test can flip it,
// and the four threads of backupsStartedTogether can share it because they only read it.
const std::atomic<bool> kGoOn{false};
// Fixed so that archive names can be spelled out in advance: 10:15:00 on 5 June 2024 gives
// quilmo-backup-20240605-101500.zip. The expected names in rotation_data and
// backupsStartedTogether are written from this time and must change with it.
const QDateTime kNow(QDate(2024, 6, 5), QTime(10, 15));

// Makes a backup in this process at a time the caller picks. Two calls with the same time and
// destination want the same name, which is how the tests reach the -2 and -3 counters.
BackupSummary backUp(const QString &folder, const QString &destination, int keep, const QDateTime &when = kNow)
{
    return makeBackup(quilmo::DataFolder(folder), destination, keep, kGoOn, {}, when);
}

// A diary of a few files whose names say whose they are.
void writeDiary(const QString &folder, const QByteArray &whose)
{
    writeBytes(folder + "/20246d5.dia", whose + " journal\r\n");
    writeBytes(folder + "/20246d5.hlt", whose + " health\r\n");
    // The third file is there to be left out: backupsStartedTogether expects exactly the .dia and
    // the .hlt in each archive, so this one must not turn up.
    writeBytes(folder + "/" + QString::fromLatin1(whose) + ".usr", "not a member\r\n");
}

// What the program names the folder it is started in by: its path as the
// system resolves it.
QString programKey(const QString &folder)
{
    // A started program learns its folder from its working directory, with links resolved. If the
    // temporary path runs through a link, the key of the unresolved path would differ from the
    // program's. The folder must exist, since canonicalFilePath() returns an empty string
    // otherwise.
    return folderKey(quilmo::DataFolder(QFileInfo(folder).canonicalFilePath()));
}

// Runs the program in the folder; its exit code, standard output and error.
struct Run {
    // Stays -1 when the program does not start, runs past the time limit or ends by a signal, so
    // it matches none of the exit codes 0, 1 and 2 the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};
Run runProgram(const QString &folder, const QStringList &arguments)
{
    QProcess program;
    // The diary is not among the arguments: the program takes the folder it is started in.
    program.setWorkingDirectory(folder);
    program.start(QUILMO_PROGRAM, arguments);
    Run run;
    if (!program.waitForFinished(120000))
        return run;
    // QProcess::exitCode() means something only after a normal exit, so an end by a signal is
    // mapped to -1 first.
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

// The archives and halves of the destination that were not there before.
QStringList archivesIn(const QString &folder)
{
    // Matches anywhere in the name, not just at its start, so that a half, whose name begins with
    // a dot, is listed beside the finished archives.
    QStringList names;
    for (const QString &name : bs::namesIn(folder))
        if (name.contains("quilmo-backup"))
            names << name;
    return names;
}

} // namespace

// Tests of what a backup leaves in its destination, each with temporary folders of its own.
// Rotation, shared destinations and left halves call makeBackup directly, with a chosen time and
// exact names. Kills, signals, exit codes and output need the real program as a child process,
// whose names follow the clock, so those tests match patterns or use the path it prints. Most
// checks compare the complete listing of the destination, so a stray half or placeholder fails
// them as surely as a missing archive.
class TestBackupDestination : public QObject {
    Q_OBJECT
private slots:
    void rotation_data();
    void rotation();
    void twoDiariesShareADestination();
    void backupsStartedTogether();
    void twoProgramsStartedTogether();
    void leftHalves_data();
    void leftHalves();
    void killedBackupIsRemovedByTheNext();
    void signalledBackupLeavesNothing_data();
    void signalledBackupLeavesNothing();
    void commandLine_data();
    void commandLine();
};

void TestBackupDestination::rotation_data()
{
    // What the destination holds ("name kind": ours or another diary's
    // archive with the time of its comment, none: an archive without a
    // comment as older versions made them, text: not an archive at all),
    // the count kept, and which of them the backup of 10:15:00 on
    // 5 June 2024 removes, oldest first.
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("made");
    QTest::addColumn<QStringList>("removed");
    // The name kNow produces, without its ending, so that counters can be appended.
    const QString at = "quilmo-backup-20240605-101500";
    // The plain name is taken, so the new archive becomes -2. It counts towards the one kept, and
    // the older archive of the same second goes.
    QTest::newRow("keep 1, the second in a second")
        << QStringList{at + ".zip ours"} << 1 << at + "-2.zip" << QStringList{at + ".zip"};
    // The new archive takes the first free number, 3, not 11. In number order the four are plain,
    // 2, 3, 10, so keeping 2 removes the plain one and -2. In text order -10 would come before -2
    // and the wrong ones would go.
    QTest::newRow("same-second counters as numbers")
        << QStringList{at + ".zip ours", at + "-10.zip ours", at + "-2.zip ours"} << 2 << at + "-3.zip"
        << QStringList{at + ".zip", at + "-2.zip"};
    // The file of 2099 carries no key of this diary, so it neither uses up the one place nor is
    // removed. The diary's own archive of January goes.
    QTest::newRow("a later-dated foreign name")
        << QStringList{"quilmo-backup-20991231-235959.zip text", "quilmo-backup-20240101-090000.zip ours"} << 1
        << at + ".zip" << QStringList{"quilmo-backup-20240101-090000.zip"};
    // By time alone the archive of 2099 would be the newest and the one just made would go. The
    // new archive holds its place whatever the other names say, so with one place the later-dated
    // one is removed.
    QTest::newRow("a later-dated archive of this diary, keep 1")
        << QStringList{"quilmo-backup-20991231-235959.zip ours"} << 1 << at + ".zip"
        << QStringList{"quilmo-backup-20991231-235959.zip"};
    // With two places, the new archive takes one and the latest of the rest, 2099, the other, so
    // January goes.
    QTest::newRow("a later-dated archive of this diary, keep 2")
        << QStringList{"quilmo-backup-20991231-235959.zip ours", "quilmo-backup-20240101-090000.zip ours"} << 2
        << at + ".zip" << QStringList{"quilmo-backup-20240101-090000.zip"};
    QTest::newRow("another diary's archives")
        << QStringList{"quilmo-backup-20230101-090000.zip other", "quilmo-backup-20230102-090000.zip other",
                       "quilmo-backup-20240101-090000.zip ours", "quilmo-backup-20240102-090000.zip ours"}
        << 1 << at + ".zip" << QStringList{"quilmo-backup-20240101-090000.zip", "quilmo-backup-20240102-090000.zip"};
    // Without a key in the comment nothing shows whose an archive is, so all three stay although
    // only one is to be kept.
    QTest::newRow("archives made before folder keys")
        << QStringList{"quilmo-backup-20230101-090000.zip none", "quilmo-backup-20230102-090000.zip none",
                       "quilmo-backup-20230103-090000.zip text"}
        << 1 << at + ".zip" << QStringList{};
    // Each of these carries this diary's key, so the name alone keeps it out of the rotation: a
    // month 13 and day 40, a counter of 1, a counter with a leading zero, a further ending, and a
    // capital letter.
    QTest::newRow("names that do not parse")
        << QStringList{"quilmo-backup-20241340-090000.zip ours", "quilmo-backup-20240101-090000-1.zip ours",
                       "quilmo-backup-20240101-090000-02.zip ours", "quilmo-backup-20240101-090000.zip.bak ours",
                       "Quilmo-backup-20240101-090000.zip ours"}
        << 1 << at + ".zip" << QStringList{};
    // Six archives with the new one, three kept: June, then the second and the first of 1 March.
    // The other three go, listed oldest first and not in the order they were written.
    QTest::newRow("newest by time, not by name order")
        << QStringList{"quilmo-backup-20240101-090000.zip ours", "quilmo-backup-20240301-090000.zip ours",
                       "quilmo-backup-20240201-090000.zip ours", "quilmo-backup-20231231-235959.zip ours",
                       "quilmo-backup-20240301-090000-2.zip ours"}
        << 3 << at + ".zip"
        << QStringList{"quilmo-backup-20231231-235959.zip", "quilmo-backup-20240101-090000.zip",
                       "quilmo-backup-20240201-090000.zip"};
}

void TestBackupDestination::rotation()
{
    QFETCH(QStringList, holds);
    QFETCH(int, keep);
    QFETCH(QString, made);
    QFETCH(QStringList, removed);
    TestFolder dir;
    writeDiary(dir.path(), "mine");
    QTemporaryDir destination;
    const QString key = folderKey(dir.folder());
    QStringList names;
    for (const QString &held : holds) {
        const QString name = held.section(u' ', 0, 0);
        const QString kind = held.section(u' ', 1);
        names << name;
        if (kind == "text") {
            writeBytes(destination.filePath(name), "someone else's file");
            continue;
        }
        // The same time goes into every stamp, whatever the name says, so the expected order can
        // come only from the names.
        const QString isoTime = "2024-01-01T09:00:00+09:00";
        const QByteArray comment = kind == "ours" ? bs::stampFor(key, isoTime)
            : kind == "other"                     ? bs::stampFor(QString(40, u'e'), isoTime)
                                                  : QByteArray();
        writeBytes(destination.filePath(name), bs::emptyArchive(comment));
    }
    const BackupSummary summary = backUp(dir.path(), destination.path(), keep);
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    QCOMPARE(summary.archive, destination.filePath(made));
    // Compares the order as well: the removed names must be reported oldest first.
    QCOMPARE(summary.removed, removed);
    QStringList left = names;
    for (const QString &name : removed)
        left.removeOne(name);
    left << made;
    left.sort();
    // The full listing, so that a file removed without being reported, or a half left over, fails
    // too.
    QCOMPARE(bs::namesIn(destination.path()), left);
    QVERIFY(backupSummaryText(summary).contains(removed.isEmpty() ? made : removed.first()));
}

void TestBackupDestination::twoDiariesShareADestination()
{
    // One USB stick for two diaries, each backed up with --keep 1 in turn.
    QTemporaryDir a, b, destination;
    writeDiary(a.path(), "a");
    writeDiary(b.path(), "b");
    QString lastA, lastB;
    for (int i = 0; i < 3; ++i) {
        // The first diary gets seconds 0, 2 and 4, the second 1, 3 and 5, so no names collide and
        // the archives interleave. A rotation that ignored the keys would delete the other diary's
        // archive at each turn with a keep of 1.
        const BackupSummary ofA = backUp(a.path(), destination.path(), 1, kNow.addSecs(2LL * i));
        const BackupSummary ofB = backUp(b.path(), destination.path(), 1, kNow.addSecs(2LL * i + 1));
        QVERIFY(ofA.result.ok() && ofB.result.ok());
        lastA = QFileInfo(ofA.archive).fileName();
        lastB = QFileInfo(ofB.archive).fileName();
    }
    QStringList expected{lastA, lastB};
    expected.sort();
    QCOMPARE(bs::namesIn(destination.path()), expected);
    QCOMPARE(readBytes(a.filePath("20246d5.dia")), QByteArray("a journal\r\n"));
    // Without unzip the test ends here and passes on the names alone; the contents are then not
    // compared.
    if (bs::unzipProgram().isEmpty())
        return;
    QProcess unzip;
    for (const auto &[archive, whose] : {std::pair{lastA, QByteArray("a")}, std::pair{lastB, QByteArray("b")}}) {
        // -p writes the bare bytes of the member to standard output, so the comparison covers the
        // line ending as well.
        unzip.start(bs::unzipProgram(), {"-p", destination.filePath(archive), "20246d5.dia"});
        QVERIFY(unzip.waitForFinished(60000));
        QCOMPARE(unzip.readAllStandardOutput(), whose + " journal\r\n");
    }
}

void TestBackupDestination::backupsStartedTogether()
{
    // Four backups of two diaries in the same second, at the same moment:
    // four archives, each verified against its own diary's files.
    QTemporaryDir a, b, destination;
    writeDiary(a.path(), "a");
    writeDiary(b.path(), "b");
    // Sized before the threads start, so that none has to append and each writes just its own
    // element.
    QList<BackupSummary> summaries(4);
    std::vector<std::thread> threads;
    threads.reserve(4);
    std::atomic<int> ready{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            // Spins until all four threads have arrived, so that they enter makeBackup as close
            // together as possible and compete for the same name.
            while (ready < 4) {
            }
            // Even numbers back up the first diary, odd ones the second. A keep of 10 is more than
            // the four archives, so rotation removes none of them.
            summaries[i] = backUp(i % 2 ? b.path() : a.path(), destination.path(), 10);
        });
    }
    // Joined before any check: a failing QVERIFY returns from the function, and destroying a
    // thread not yet joined would end the whole test program.
    for (std::thread &thread : threads)
        thread.join();
    QStringList archives;
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(summaries.at(i).result.ok(), qPrintable(summaries.at(i).result.systemText));
        archives << QFileInfo(summaries.at(i).archive).fileName();
        const QByteArray bytes = readBytes(summaries.at(i).archive);
        QCOMPARE(bs::zipNames(bytes), (QList<QByteArray>{"20246d5.dia", "20246d5.hlt"}));
        QByteArray comment;
        bs::zipEntries(bytes, &comment);
        // Which thread gets which counter is a matter of chance, so the key in the comment is what
        // ties an archive to its diary.
        QVERIFY(comment.contains(folderKey(quilmo::DataFolder(i % 2 ? b.path() : a.path())).toLatin1()));
    }
    archives.sort();
    // The plain name comes last because '-' sorts before '.'.
    QCOMPARE(archives,
             (QStringList{"quilmo-backup-20240605-101500-2.zip", "quilmo-backup-20240605-101500-3.zip",
                          "quilmo-backup-20240605-101500-4.zip", "quilmo-backup-20240605-101500.zip"}));
    QCOMPARE(bs::namesIn(destination.path()), archives); // no half, no placeholder left
}

void TestBackupDestination::twoProgramsStartedTogether()
{
    QTemporaryDir a, b, destination;
    writeDiary(a.path(), "a");
    writeDiary(b.path(), "b");
    QProcess first, second;
    first.setWorkingDirectory(a.path());
    second.setWorkingDirectory(b.path());
    // Separate processes share no memory, so they can agree on names only through the destination
    // itself. Whether both fall in the same second depends on the clock, so the test asks only for
    // two different paths and not for particular names.
    first.start(QUILMO_PROGRAM, {"--backup", destination.path()});
    second.start(QUILMO_PROGRAM, {"--backup", destination.path()});
    QVERIFY(first.waitForFinished(60000) && second.waitForFinished(60000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    const QString ofA = QString::fromUtf8(first.readAllStandardOutput()).trimmed();
    const QString ofB = QString::fromUtf8(second.readAllStandardOutput()).trimmed();
    QVERIFY2(ofA != ofB, qPrintable(ofA));
    QCOMPARE(bs::namesIn(destination.path()).size(), 2);
    if (bs::unzipProgram().isEmpty())
        return;
    QProcess unzip;
    for (const auto &[archive, whose] : {std::pair{ofA, QByteArray("a")}, std::pair{ofB, QByteArray("b")}}) {
        unzip.start(bs::unzipProgram(), {"-p", archive, "20246d5.hlt"});
        QVERIFY(unzip.waitForFinished(60000));
        QCOMPARE(unzip.readAllStandardOutput(), whose + " health\r\n");
    }
}

void TestBackupDestination::leftHalves_data()
{
    // A half in the destination (its name: KEY stands for this diary's key),
    // how it is there (left: a crash left it; held: a backup writes it now;
    // link: a link of that name), whether its placeholder is the empty file
    // it was made as, and whether the next backup removes them.
    QTest::addColumn<QString>("half");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("removed");
    const QString ours = ".quilmo-backup-20240605-090000.zip.KEY.part";
    const QString named = "quilmo-backup-20240605-090000.zip";
    QTest::newRow("left by a crash") << ours << "left" << named << true;
    // The counter belongs to both names: the half of -2 goes with the placeholder -2. chopped(4)
    // takes off ".zip" so that the counter can be put in before it.
    QTest::newRow("left by a crash, the second in a second") << ".quilmo-backup-20240605-090000-2.zip.KEY.part"
                                                             << "left" << named.chopped(4) + "-2.zip" << true;
    QTest::newRow("held by a running backup") << ours << "held" << named << false;
    QTest::newRow("another diary's") << ".quilmo-backup-20240605-090000.zip." + QString(40, u'd') + ".part"
                                     << "left" << named << false;
    QTest::newRow("an older version's") << ".quilmo-backup-20240605-090000.zip.part.Ab12Cd"
                                        << "left" << named << false;
    // The time has four digits instead of six. The key is this diary's, so the pattern of the name
    // alone protects the file.
    QTest::newRow("not exactly the pattern") << ".quilmo-backup-20240605-0900.zip.KEY.part"
                                             << "left"
                                             << "quilmo-backup-20240605-0900.zip" << false;
    QTest::newRow("a link of that name") << ours << "link" << named << false;
}

void TestBackupDestination::leftHalves()
{
    QFETCH(QString, half);
    QFETCH(QString, how);
    QFETCH(QString, placeholder);
    QFETCH(bool, removed);
    TestFolder dir;
    writeDiary(dir.path(), "mine");
    QTemporaryDir destination, elsewhere;
    half.replace("KEY", folderKey(dir.folder()));
    const QString halfPath = destination.filePath(half);
    if (how == "link") {
        writeBytes(elsewhere.filePath("kept"), "kept");
        QVERIFY(QFile::link(elsewhere.filePath("kept"), halfPath));
    } else {
        writeBytes(halfPath, "PK\x03\x04 half of a diary");
    }
    writeBytes(destination.filePath(placeholder), "");
    // Opened in every case but locked only for "held", so the other rows show that a file merely
    // being open does not protect it.
    const int held = ::open(QFile::encodeName(halfPath).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0);
    // A flock lock belongs to the open file and not to the process, so the backup conflicts with
    // it even though it runs in this same process when it opens the half anew. The lock ends with
    // the close after the backup.
    if (how == "held")
        QCOMPARE(::flock(held, LOCK_EX), 0);
    const BackupSummary summary = backUp(dir.path(), destination.path(), 10, kNow);
    ::close(held);
    QVERIFY2(summary.result.ok(), qPrintable(summary.result.systemText));
    // Counts halves and not files: it is 1 even though the placeholder goes as well.
    QCOMPARE(summary.halvesRemoved, removed ? 1 : 0);
    QStringList expected = {QFileInfo(summary.archive).fileName()};
    if (!removed)
        expected << half << placeholder;
    expected.sort();
    QCOMPARE(bs::namesIn(destination.path()), expected);
    if (how == "link")
        QCOMPARE(readBytes(elsewhere.filePath("kept")), QByteArray("kept"));

    // A placeholder that is an archive by now is no placeholder: it stays.
    if (how == "left" && removed) {
        writeBytes(halfPath, "half");
        writeBytes(destination.filePath(placeholder), "an archive by now");
        // A minute later, so the new archive has a name of its own. The half is removed again, but
        // the file under the placeholder's name now has content and must survive.
        QCOMPARE(backUp(dir.path(), destination.path(), 10, kNow.addSecs(60)).halvesRemoved, 1);
        QVERIFY(QFile::exists(destination.filePath(placeholder)));
        QVERIFY(!QFile::exists(halfPath));
    }
}

void TestBackupDestination::killedBackupIsRemovedByTheNext()
{
    // A backup killed while it writes (a crash, a power loss): its half and
    // the placeholder of its name stay, private; the next backup of the same
    // diary into that folder removes both.
    TestFolder dir;
    writeDiary(dir.path(), "mine");
    // A file of the largest size a member may have, made of holes: it takes next to no disk space,
    // yet keeps the backup busy long enough to be caught while writing.
    const int fd = ::open(QFile::encodeName(dir.file("20245d1.dia")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0 && ::ftruncate(fd, kMaxBackupMemberBytes) == 0);
    ::close(fd);
    QTemporaryDir destination;
    const QString key = programKey(dir.path());
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.start(QUILMO_PROGRAM, {"--backup", destination.path()});
    QVERIFY(program.waitForStarted());
    const QRegularExpression half("^\\.quilmo-backup-\\d{8}-\\d{6}\\.zip\\." + key + "\\.part$");
    QStringList names;
    // Polls for at least ten seconds in steps of half a millisecond. The dot at its start sorts
    // the half before the placeholder, so first() is the half and last() the placeholder.
    for (int i = 0; i < 20000 && program.state() == QProcess::Running; ++i) {
        names = bs::namesIn(destination.path());
        if (names.size() == 2 && half.match(names.first()).hasMatch())
            break;
        QThread::usleep(500);
    }
    QVERIFY2(program.state() == QProcess::Running, "the backup ended before it could be killed");
    // SIGKILL cannot be caught, so the program has no chance to clean up, unlike in
    // signalledBackupLeavesNothing.
    QCOMPARE(::kill(pid_t(program.processId()), SIGKILL), 0);
    QVERIFY(program.waitForFinished(10000));
    // Still the two names seen before the kill. Had the backup finished in between, the half would
    // be gone and this would fail.
    QCOMPARE(bs::namesIn(destination.path()), names);
    QVERIFY2(half.match(names.first()).hasMatch(), qPrintable(names.join(u' ')));
    for (const QString &name : names) {
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(destination.filePath(name)).constData(), &st), 0);
        // Both files, the empty placeholder too, are readable by their owner alone.
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
    }
    QCOMPARE(QFileInfo(destination.filePath(names.last())).size(), 0); // the placeholder

    // Shrunk to ten bytes so that the second backup is quick. The diary's folder, and with it the
    // key, stays the same.
    QVERIFY(QFile::resize(dir.file("20245d1.dia"), 10));
    const Run next = runProgram(dir.path(), {"--backup", destination.path()});
    QCOMPARE(next.exitCode, 0);
    QCOMPARE(bs::namesIn(destination.path()), QStringList{QFileInfo(next.out.trimmed()).fileName()});
}

void TestBackupDestination::signalledBackupLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (logging out)") << int(SIGTERM);
    QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
}

void TestBackupDestination::signalledBackupLeavesNothing()
{
    // Stopped from outside while it writes: the half and the placeholder go,
    // and the program ends by the signal, as a shell expects.
    QFETCH(int, signal);
    TestFolder dir;
    writeDiary(dir.path(), "mine");
    const int fd = ::open(QFile::encodeName(dir.file("20245d1.dia")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0 && ::ftruncate(fd, kMaxBackupMemberBytes) == 0);
    ::close(fd);
    QTemporaryDir destination;
    QProcess program;
    program.setWorkingDirectory(dir.path());
    program.start(QUILMO_PROGRAM, {"--backup", destination.path()});
    QVERIFY(program.waitForStarted());
    for (int i = 0; i < 20000 && program.state() == QProcess::Running; ++i) {
        if (bs::namesIn(destination.path()).size() == 2)
            break;
        QThread::usleep(500);
    }
    QVERIFY2(program.state() == QProcess::Running, "the backup ended before it could be stopped");
    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(10000));
    // Qt reports CrashExit for a process ended by a signal. A program that cleaned up and then
    // returned an exit code of its own would show as NormalExit.
    QCOMPARE(program.exitStatus(), QProcess::CrashExit); // ended by the signal
    QCOMPARE(bs::namesIn(destination.path()), QStringList());
}

void TestBackupDestination::commandLine_data()
{
    // How the diary is set up, the arguments after --backup DEST, the exit
    // code, and what standard output and error hold (DEST: the destination).
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("every file written and verified") << "" << QStringList{} << 0 << ""
                                                     << "";
    QTest::newRow("rotation removes an older archive")
        << "older" << QStringList{"--keep", "1"} << 0
        << u"古いバックアップを削除しました: DEST/quilmo-backup-20240101-090000.zip"_qs << "";
    // Passing something over gives exit code 1 although an archive is made and kept; code 2 is for
    // arguments that cannot be used.
    QTest::newRow("a FIFO passed over")
        << "fifo" << QStringList{} << 1 << ""
        << u"ファイルではないためバックアップしなかったもの: 20241d1.dia（名前付きパイプ）"_qs;
    QTest::newRow("a 40 GB journal passed over")
        << "huge" << QStringList{} << 1 << ""
        << u"大きすぎるためバックアップしなかったファイル: 20241d3.dia（40 GB）"_qs;
    QTest::newRow("a link out of the folder")
        << "link" << QStringList{} << 1 << ""
        << u"日記のフォルダーの外を指すリンクのためバックアップしなかったもの: 20246d6.dia"_qs;
    QTest::newRow("no such destination") << "unplugged" << QStringList{} << 1 << ""
                                         << u"バックアップができませんでした。"_qs;
    QTest::newRow("keep is no number") << "" << QStringList{"--keep", "ten"} << 2 << ""
                                       << "--keep";
}

void TestBackupDestination::commandLine()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    TestFolder dir;
    writeDiary(dir.path(), "mine");
    QTemporaryDir outside, destinationDir;
    QString destination = destinationDir.path();
    if (setup == "older")
        writeBytes(destination + "/quilmo-backup-20240101-090000.zip",
                   bs::emptyArchive(bs::stampFor(programKey(dir.path()), "2024-01-01T09:00:00+09:00")));
    else if (setup == "fifo")
        QCOMPARE(::mkfifo(nativeInFolder("20241d1.dia").constData(), 0600), 0);
    else if (setup == "huge") {
        writeBytes(dir.file("20241d3.dia"), "");
        // Only the size is set, so the 40 GB are not written. A file system that refuses such a
        // size skips the row instead of failing it.
        if (!QFile::resize(dir.file("20241d3.dia"), 40LL * 1024 * 1024 * 1024))
            QSKIP("this file system holds no sparse file of 40 GB");
    } else if (setup == "link") {
        writeBytes(outside.filePath("id_rsa"), "PRIVATE KEY");
        // The link's name is that of an ordinary journal, so only its target outside the folder
        // can be the reason it is passed over.
        QVERIFY(QFile::link(outside.filePath("id_rsa"), dir.file("20246d6.dia")));
    } else if (setup == "unplugged")
        destination += "/unplugged";
    const Run run = runProgram(dir.path(), QStringList{"--backup", destination} + arguments);
    QCOMPARE(run.exitCode, exitCode);
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    if (exitCode == 2 || setup == "unplugged") {
        QVERIFY2(run.out.isEmpty(), qPrintable(run.out));
        // Looks in the existing parent folder, since for "unplugged" the destination itself does
        // not exist: no archive may land there instead.
        QCOMPARE(archivesIn(destinationDir.path()), QStringList{});
    } else {
        // The archive first, alone on its line; it is kept even when
        // something was passed over, since it verified.
        QVERIFY(!lines.isEmpty());
        QVERIFY2(QFileInfo(lines.first()).fileName().startsWith("quilmo-backup-2"), qPrintable(run.out));
        QVERIFY(QFile::exists(lines.first()));
        // Exactly one archive, the printed one. In the "older" row this also shows that the
        // earlier archive is really gone and not just reported.
        QCOMPARE(archivesIn(destination), QStringList{QFileInfo(lines.first()).fileName()});
        // The lines after the first must match completely, so any extra output fails. DEST is
        // filled in here because the temporary path is not known when the rows are built.
        QCOMPARE(lines.mid(1), out.isEmpty() ? QStringList{} : QStringList{QString(out).replace("DEST", destination)});
    }
    // Needed beside the next check: every text contains the empty string, so contains() alone
    // would let unexpected errors through in rows that expect none.
    QCOMPARE(run.err.isEmpty(), err.isEmpty());
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

QTEST_MAIN(TestBackupDestination)
#include "tst_backupdestination.moc"

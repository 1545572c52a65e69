// SPDX-License-Identifier: GPL-3.0-or-later
// Saving over the bytes a file was read from: an untouched entry keeps every
// byte, an edit changes only the lines that were edited, and a file that could
// not be read to its end is never replaced.
#include "FaultSupport.h"
#include "store/diary/Health.h"
#include "store/diary/Journal.h"
#include "store/diary/LineBreaks.h"
#include "TestSupport.h"
#include "store/diary/UserFile.h"

#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

// Loads diary files from raw bytes, saves them again through the program's own loaders and savers,
// and compares the bytes and the reported status. The load fills a StoredFile with what it found
// (bytes, size, read error, link state), and the save takes that same object to decide what to
// keep, rewrite or refuse. A successful save also brings the object up to date, so tests can save
// twice in a row with it. In most tests a row's "kind" picks journal, health record or user file,
// and the file name follows from it.
class TestStoredFile : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the _data function first and then the test of the same name once for each row,
    // so the two names must stay paired.
    void untouchedKeepsBytes_data();
    void untouchedKeepsBytes();
    void editChangesOnlyEditedLines_data();
    void editChangesOnlyEditedLines();
    void newFileIsWrittenWhole();
    void readErrorIsReported();
    void readErrorRefusesSave_data();
    void readErrorRefusesSave();
    void tooLargeIsNeverReadWhole_data();
    void tooLargeIsNeverReadWhole();
    void changedOnDiskIsNotReplaced_data();
    void changedOnDiskIsNotReplaced();
    void linksAreFollowedOnlyInside_data();
    void linksAreFollowedOnlyInside();
};

// What a window holds of a multi-line value and gives back: the editor's text.
static QString throughEditor(const QString &stored) { return editorToCrLf(crLfToEditor(stored)); }

// Loads the file as its window does, saves the window's texts unchanged, and
// returns the result of the save.
static Result loadAndSave(const QString &kind)
{
    // Used by the health and user branches, where load and save must share one object. A journal
    // brings its own in entry.stored, so this one stays as constructed there.
    StoredFile stored;
    if (kind == "journal") {
        // The title goes back as loaded, without the editor's conversion; a title such as "T\nU"
        // must therefore survive load and save by itself.
        JournalEntry entry = loadJournal(diary(), Day{1998, 6, 5});
        return DocSave(throughEditor(entry.text), entry.title, diary(), Day{1998, 6, 5}, &entry.stored);
    }
    if (kind == "health") {
        HealthRecord record = healthLoad(diary(), Day{1998, 6, 5}, &stored);
        // Index 7 is the last of the eight values and the one with several lines, so it alone
        // takes the trip through the editor. In the row "1\n70 ... 65, note\nmore, end" indexes 0
        // to 6 are single fields and the rest of the file is index 7.
        record[7] = throughEditor(record[7]);
        return HSave(record, diary(), Day{1998, 6, 5}, &stored);
    }
    UserFileContent content = readUserFile(diary(), &stored);
    // The header line is not among the fields: after it, "name" is index 0, five empty lines are 1
    // to 5, and the notes start at index 6.
    content.fields[6] = throughEditor(content.fields[6]);
    return writeUserFile(content.fields, diary(), &stored);
}

void TestStoredFile::untouchedKeepsBytes_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("bytes");
    // Characters with two codes: FA 5B and 81 E6 are both U+2235, ED 40 and
    // FA 5C U+7E8A, EE EF and FA 40 U+2170, 87 90 and 81 E0 U+2252.
    const QByteArray twoCodes = "\xFA\x5B \xED\x40 \xEE\xEF \x87\x90";
    QTest::newRow("journal: lone LF in the text") << "journal" << QByteArray("T\r\na\nb\r\nc\r\n");
    QTest::newRow("journal: lone LF in the title") << "journal" << QByteArray("T\nU\r\nbody\r\n");
    // The text's last break is a bare LF; the save must neither turn it into CR LF nor add one
    // after it.
    QTest::newRow("journal: LF at the very end") << "journal" << QByteArray("T\r\nbody\n");
    QTest::newRow("journal: codes of the other table") << "journal"
                                                       << "T" + twoCodes + "\r\n" + twoCodes + "\r\n";
    QTest::newRow("journal: lone CR between lines") << "journal" << QByteArray("T\rline 1\rline 2\r\n");
    QTest::newRow("journal: no CR LF at the end") << "journal" << QByteArray("T\r\nlast");
    // This row and the next differ just in empty lines: a title with no text at all, against a
    // title followed by two empty lines. The save has to tell them apart.
    QTest::newRow("journal: title only") << "journal" << QByteArray("T\r\n");
    QTest::newRow("journal: empty lines") << "journal" << QByteArray("T\r\n\r\n\r\n");
    // Zero bytes must stay zero bytes; writing an empty title with its CR LF would already change
    // the file.
    QTest::newRow("journal: empty file") << "journal" << QByteArray();
    QTest::newRow("journal: invalid byte kept") << "journal" << QByteArray("T\r\nbad \x80 byte\r\n");
    QTest::newRow("health: lone LF in notes and a field")
        << "health" << QByteArray("1\n70\r\n60\r\n7\r\n36.5\r\n120\r\n80\r\n65\r\nnote\nmore\r\nend\r\n");
    // The codes stand both in a single-line field (index 1) and in the notes (index 7), since the
    // notes alone pass through the editor's text.
    QTest::newRow("health: codes of the other table")
        << "health"
        << "x\r\n" + twoCodes + "\r\n\r\n\r\n\r\n\r\n\r\n" + twoCodes + "\r\n";
    // Three of eight values are present. The five missing ones load as empty and must not be
    // appended as empty lines, unlike in a new file, where all eight are written.
    QTest::newRow("health: three lines only") << "health" << QByteArray("170\r\n60\r\n7\r\n");
    QTest::newRow("user: lone LF in notes")
        << "user" << QByteArray("Diary UserData For Ver8\r\nname\r\n\r\n\r\n\r\n\r\n\r\na\nb\r\nc\r\n");
    QTest::newRow("user: codes of the other table") << "user"
                                                    << "Diary UserData For Ver8\r\n" + twoCodes + "\r\n";
}

void TestStoredFile::untouchedKeepsBytes()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    testsupport::TestFolder wd;
    const QString file = kind == "journal" ? "19986d5.dia" : kind == "health" ? "19986d5.hlt" : "User.usr";
    writeBytes(file, bytes);
    const Result saved = loadAndSave(kind);
    // Checked before the bytes: a save that was refused would leave the file untouched and pass
    // the comparison below.
    QVERIFY2(saved.ok(), qPrintable(saved.systemText));
    QCOMPARE(readBytes(file), bytes);
}

void TestStoredFile::editChangesOnlyEditedLines_data()
{
    // Both columns hold editor text, with LF between lines. Several replacements are separated by
    // "|", and the two columns need the same number of parts.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QByteArray>("expected");
    // The file: a title with a code of the other table, lines with a lone LF,
    // the NEC and IBM codes, and no CR LF at its end.
    QTest::newRow("one line in the middle")
        << "line3"
        << "LINE3" << QByteArray("\xFA\x5B\r\n\xED\x40 1\r\nx\ny\r\nLINE3\r\n\x87\x90\r\nlast");
    // The edited line is encoded afresh, so U+7E8A changes from ED 40 to FA 5C, while the
    // untouched title keeps FA 5B. The last line had no CR LF and gains one because it was edited.
    QTest::newRow("first and last line") << "\u7E8A 1|last"
                                         << "\u7E8A 2|end"
                                         << QByteArray(
                                                "\xFA\x5B\r\n\xFA\x5C 2\r\nx\ny\r\nline3\r\n\x87\x90\r\nend\r\n");
    // "last" itself was not changed, but it needs a CR LF now that a line follows it.
    QTest::newRow("a line added at the end")
        << "last"
        << "last\nmore" << QByteArray("\xFA\x5B\r\n\xED\x40 1\r\nx\ny\r\nline3\r\n\x87\x90\r\nlast\r\nmore\r\n");
    // The LF belongs to the removed text, otherwise an empty line would remain. The final "last"
    // is untouched and still ends without CR LF.
    QTest::newRow("a line removed") << "line3\n"
                                    << "" << QByteArray("\xFA\x5B\r\n\xED\x40 1\r\nx\ny\r\n\x87\x90\r\nlast");
}

void TestStoredFile::editChangesOnlyEditedLines()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QByteArray, expected);
    testsupport::TestFolder wd;
    writeBytes("19986d5.dia", "\xFA\x5B\r\n\xED\x40 1\r\nx\ny\r\nline3\r\n\x87\x90\r\nlast");
    JournalEntry entry = loadJournal(diary(), Day{1998, 6, 5});
    QString editor = crLfToEditor(entry.text);
    // An empty "to" splits into one empty part, not into none, so the row that removes a line
    // still has a tos[0].
    const QStringList froms = from.split(u'|'), tos = to.split(u'|');
    for (qsizetype i = 0; i < froms.size(); ++i) {
        // Without this check a text that does not occur would make the replacement do nothing. The
        // replacement takes every occurrence, so each "from" should occur once in the file.
        QVERIFY(editor.contains(froms[i]));
        editor.replace(froms[i], tos[i]);
    }
    QVERIFY(DocSave(editorToCrLf(editor), entry.title, diary(), Day{1998, 6, 5}, &entry.stored).ok());
    QCOMPARE(readBytes("19986d5.dia"), expected);
    // The next save starts from what is now in the file.
    QVERIFY(DocSave(editorToCrLf(editor), entry.title, diary(), Day{1998, 6, 5}, &entry.stored).ok());
    QCOMPARE(readBytes("19986d5.dia"), expected);
}

void TestStoredFile::newFileIsWrittenWhole()
{
    // Nothing read: every value is written with CR LF after it.
    testsupport::TestFolder wd;
    StoredFile stored;
    healthLoad(diary(), Day{1998, 6, 5}, &stored);
    // A missing file counts as completely read; otherwise the first save of a new day would be
    // refused.
    QVERIFY(!stored.exists && stored.complete());
    QVERIFY(HSave(HealthRecord{}, diary(), Day{1998, 6, 5}, &stored).ok());
    // Eight empty values, each with its CR LF: 16 bytes.
    QCOMPARE(readBytes("19986d5.hlt"), QByteArray("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"));
}

void TestStoredFile::readErrorIsReported()
{
    testsupport::TestFolder wd;
    writeBytes("19986d5.dia", "title\r\nbody\r\n");
    // From here on reads fail after the first bytes, so the file is written before this object
    // exists.
    testsupport::FailingReads failing;
    TextReader reader(inFolder(QStringLiteral("19986d5.dia")));
    QByteArray line;
    // The call succeeds with the cut-off piece "titl" of "title", and AtEnd is true as at a real
    // end of file. Just error() tells the two apart, so a caller must ask it before relying on the
    // text.
    QVERIFY(reader.readLineBytes(line));
    QCOMPARE(line, QByteArray("titl"));
    QVERIFY(reader.AtEnd());
    QCOMPARE(reader.error(), EIO);
    const StoredFile stored = readStoredFile(inFolder("19986d5.dia"), kJournalBound);
    QCOMPARE(stored.bytes, QByteArray("titl"));
    QCOMPARE(stored.readError, EIO);
}

void TestStoredFile::readErrorRefusesSave_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("journal") << "journal";
    QTest::newRow("health") << "health";
    QTest::newRow("user") << "user";
}

void TestStoredFile::readErrorRefusesSave()
{
    QFETCH(QString, kind);
    testsupport::TestFolder wd;
    const QString file = kind == "journal" ? "19986d5.dia" : kind == "health" ? "19986d5.hlt" : "User.usr";
    // One content serves all three kinds: it starts with the user file's header, and the other two
    // take that as an ordinary first line.
    const QByteArray bytes = "Diary UserData For Ver8\r\nname\r\nline\r\n";
    writeBytes(file, bytes);
    Result saved;
    {
        // The block covers both the load and the save, and ends the fault before readBytes below
        // needs the real content.
        testsupport::FailingReads failing;
        saved = loadAndSave(kind);
    }
    QCOMPARE(saved.status, Result::Status::NotReadWhole);
    QCOMPARE(saved.errorNumber, EIO);
    QCOMPARE(saved.path, file);
    QCOMPARE(readBytes(file), bytes);
    // The refused save must leave no temporary file behind either.
    QCOMPARE(wd.entries(), QStringList{file});
}

void TestStoredFile::tooLargeIsNeverReadWhole_data()
{
    // Sparse files just over each bound, and of 40 GB: only the beginning is
    // read, the save is refused, and the file stays as it is.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("size");
    // One byte over the bound is the smallest size that must be refused.
    QTest::newRow("journal over its bound") << "journal" << kJournalBound.maxBytes + 1;
    // The LL suffix makes the whole product 64 bits wide; 42949672960 does not fit in an int.
    QTest::newRow("journal of 40 GB") << "journal" << 40LL * 1024 * 1024 * 1024;
    QTest::newRow("health record over its bound") << "health" << kRecordBound.maxBytes + 1;
    QTest::newRow("health record of 40 GB") << "health" << 40LL * 1024 * 1024 * 1024;
    QTest::newRow("user file of 40 GB") << "user" << 40LL * 1024 * 1024 * 1024;
}

void TestStoredFile::tooLargeIsNeverReadWhole()
{
    QFETCH(QString, kind);
    QFETCH(qint64, size);
    testsupport::TestFolder wd;
    const QString file = kind == "journal" ? "19986d5.dia" : kind == "health" ? "19986d5.hlt" : "User.usr";
    {
        // The block closes the file before it is read. Resizing after the write extends it with a
        // hole that reads as zeros, so 40 GB take next to no disk space.
        QFile f(inFolder(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Diary UserData For Ver8\r\nname\r\n");
        QVERIFY(f.resize(size));
    }
    // The user file shares the health record's bound; the limit reported by the save below
    // confirms that the loaders use the same ones.
    const FileBound bound = kind == "journal" ? kJournalBound : kRecordBound;
    const StoredFile stored = readStoredFile(inFolder(file), bound);
    QVERIFY(stored.tooLarge);
    QVERIFY(!stored.complete());
    QCOMPARE(stored.size, size);
    QCOMPARE(stored.bytes.size(), bound.previewBytes);
    QVERIFY(stored.bytes.startsWith("Diary UserData For Ver8\r\nname\r\n"));

    const Result saved = loadAndSave(kind);
    QCOMPARE(saved.status, Result::Status::TooLarge);
    QCOMPARE(saved.size, size);
    QCOMPARE(saved.limit, bound.maxBytes);
    QCOMPARE(QFileInfo(inFolder(file)).size(), size);
    QCOMPARE(wd.entries(), QStringList{file});

    // The readers of many files refuse it without reading past the bound.
    const int dir = ::open(QFile::encodeName(wd.path()).constData(), O_RDONLY | O_DIRECTORY);
    // errno is cleared after this so that a value left by the earlier calls cannot pass for the
    // EFBIG expected from readFileAt. One byte past the bound is enough to know that a file is too
    // large, hence maxBytes + 1 as the most it may have read.
    QByteArray bytes;
    errno = 0;
    QVERIFY(!readFileAt(dir, QFile::encodeName(file), bytes, bound.maxBytes));
    QCOMPARE(errno, EFBIG);
    QVERIFY(bytes.size() <= bound.maxBytes + 1);
    ::close(dir);
}

void TestStoredFile::changedOnDiskIsNotReplaced_data()
{
    // What happens to the file between the window's read and its save, as a
    // sync tool or another program does it; "" for a missing file.
    QTest::addColumn<QByteArray>("read"); // the file when it was read
    QTest::addColumn<QByteArray>("then"); // what stands there at the save
    QTest::addColumn<bool>("sameFile"); // rewritten in place, not renamed over
    QTest::addColumn<bool>("asks");
    QTest::newRow("new version renamed over it")
        << QByteArray("T\r\nold\r\n") << QByteArray("T\r\nnewer\r\n") << false << true;
    // Both versions are 8 bytes long, so the size cannot show the change.
    QTest::newRow("same size, written in place")
        << QByteArray("T\r\nold\r\n") << QByteArray("T\r\nnew\r\n") << true << true;
    // Another file with the same content: nothing of the user's would be lost, so no question is
    // asked.
    QTest::newRow("same bytes renamed over it")
        << QByteArray("T\r\nold\r\n") << QByteArray("T\r\nold\r\n") << false << false;
    QTest::newRow("touched only") << QByteArray("T\r\nold\r\n") << QByteArray("T\r\nold\r\n") << true << false;
    QTest::newRow("created since") << QByteArray() << QByteArray("T\r\nother\r\n") << false << true;
    // Nothing stands there to be overwritten, so the save simply writes the file again.
    QTest::newRow("removed since") << QByteArray("T\r\nold\r\n") << QByteArray() << false << false;
}

void TestStoredFile::changedOnDiskIsNotReplaced()
{
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, then);
    QFETCH(bool, sameFile);
    QFETCH(bool, asks);
    testsupport::TestFolder wd;
    if (!read.isEmpty())
        writeBytes("19986d5.dia", read);
    JournalEntry entry = loadJournal(diary(), Day{1998, 6, 5});
    // Comes first because a missing file has no content to write, whatever sameFile says.
    if (then.isEmpty()) {
        QFile::remove(inFolder("19986d5.dia"));
    } else if (sameFile) {
        QTest::qWait(20); // another modification time
        QFile f(inFolder("19986d5.dia"));
        // ReadWrite does not truncate, so the file keeps its identity and is overwritten from its
        // start. That gives exactly "then" because the rows written in place have old and new
        // bytes of equal length.
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.write(then);
    } else {
        writeBytes("sync-tmp", then);
        // The system's rename replaces an existing file in one step, as sync tools do;
        // QFile::rename would refuse when the target exists.
        QCOMPARE(::rename(nativeInFolder("sync-tmp").constData(), nativeInFolder("19986d5.dia").constData()), 0);
    }
    const Result saved = DocSave("mine", "T", diary(), Day{1998, 6, 5}, &entry.stored);
    if (asks) {
        QCOMPARE(saved.status, Result::Status::ChangedOnDisk);
        QCOMPARE(saved.path, QStringLiteral("19986d5.dia"));
        // The refusal must come before anything is written: the other program's version is still
        // whole when the question is asked.
        QCOMPARE(readBytes("19986d5.dia"), then);
        // The user's answer 上書き.
        QVERIFY(DocSave("mine", "T", diary(), Day{1998, 6, 5}, &entry.stored, true).ok());
    } else {
        QVERIFY2(saved.ok(), qPrintable(saved.systemText));
    }
    // Both ways end with the same content, whether the save went through at once or after the
    // answer.
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("T\r\nmine\r\n"));
    // The window's next save is of its own version: no question.
    QVERIFY(DocSave("mine 2", "T", diary(), Day{1998, 6, 5}, &entry.stored).ok());
    // Neither sync-tmp nor a temporary file of the three possible saves may remain.
    QCOMPARE(wd.entries(), QStringList{"19986d5.dia"});
}

void TestStoredFile::linksAreFollowedOnlyInside_data()
{
    // Where the day's journal 19986d5.dia leads, relative to the folder; and
    // whether the diary reads it and saves through it.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("inside");
    QTest::newRow("a file of the folder") << QByteArray("real.dia") << true;
    QTest::newRow("a file in a folder of the folder") << QByteArray("sub/real.dia") << true;
    // The path text leaves the folder but its end lies inside, so looking for ".." in the target
    // would give the wrong answer.
    QTest::newRow("out and back into the folder") << QByteArray("../diary/real.dia") << true;
    QTest::newRow("a file beside the folder") << QByteArray("../secret.txt") << false;
    // "@" stands for the temporary parent folder, whose path is known only when the test runs.
    QTest::newRow("an absolute path outside") << QByteArray("@/secret.txt") << false;
    // The first link's target is a name inside the folder; just following the second link shows
    // that it leads out.
    QTest::newRow("a link in the folder that leads out") << QByteArray("hop.dia") << false;
    // Here the last name is a plain file and the folder on the way to it is the link, so checking
    // the final name alone would miss it.
    QTest::newRow("a folder of the folder that is a link out") << QByteArray("away/secret.txt") << false;
}

void TestStoredFile::linksAreFollowedOnlyInside()
{
    QFETCH(QByteArray, target);
    QFETCH(bool, inside);
    // Declared before wd, so it is destroyed after it: the diary folder lies inside this one.
    QTemporaryDir parent;
    const QByteArray top = QFile::encodeName(parent.path());
    const QByteArray secret("Secret\r\nSECRET TEXT\r\n");
    const QByteArray real("Title\r\nbody\r\n");
    QVERIFY(QDir().mkpath(parent.filePath("diary/sub")));
    testsupport::TestFolder wd(parent.filePath("diary"));
    writeBytes(parent.filePath("secret.txt"), secret);
    writeBytes("real.dia", real);
    writeBytes("sub/real.dia", real);
    QCOMPARE(::symlink((top + "/secret.txt").constData(), nativeInFolder("hop.dia").constData()), 0);
    QCOMPARE(::symlink(top.constData(), nativeInFolder("away").constData()), 0);
    if (target.startsWith('@'))
        target = top + target.mid(1);
    // A relative target is resolved from the folder that holds the link, so "../secret.txt" means
    // the file beside the diary folder, wherever the test was started.
    QCOMPARE(::symlink(target.constData(), nativeInFolder("19986d5.dia").constData()), 0);

    JournalEntry entry = loadJournal(diary(), Day{1998, 6, 5});
    QCOMPARE(entry.stored.outsideLink, !inside);
    // Outside the folder the title must be empty, not "Secret", although the file could be read.
    // TitleLoad is a separate way to the same title and has to agree.
    QCOMPARE(entry.title, inside ? QStringLiteral("Title") : QString());
    QCOMPARE(TitleLoad(diary(), Day{1998, 6, 5}).text, entry.title);
    const Result saved = DocSave(QStringLiteral("new"), QStringLiteral("T"), diary(), Day{1998, 6, 5}, &entry.stored);
    QCOMPARE(saved.ok(), inside);
    if (!inside) {
        QCOMPARE(saved.status, Result::Status::OutsideLink);
        QCOMPARE(saved.path, QStringLiteral("19986d5.dia"));
        // Saved without a file read first: still never through the link.
        QCOMPARE(DocSave(QStringLiteral("new"), QStringLiteral("T"), diary(), Day{1998, 6, 5}).status,
                 Result::Status::OutsideLink);
    }
    QCOMPARE(readBytes(parent.filePath("secret.txt")), secret);
    // Replacing the name by a newly written file would turn the link into a plain file and cut it
    // off from its target; this holds for refused and successful saves alike.
    QVERIFY(QFileInfo(inFolder("19986d5.dia")).isSymLink()); // the link stays a link
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStoredFile)
#include "tst_storedfile.moc"

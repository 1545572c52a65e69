// SPDX-License-Identifier: GPL-3.0-or-later
// Drafts in storage: texts as shared lines, the draft file's format byte for
// byte, texts that come back as they were written, the folder and file
// modes, damaged drafts named and left, drafts of another data folder never
// listed, a draft folder that is unwritable, full or a file, writes that
// coalesce, and a writer killed mid-way that leaves the old draft or the new.
#include "FaultSupport.h"
#include "TestSupport.h"

#include "store/diary/DraftFile.h"
#include "store/diary/Drafts.h"
#include "store/diary/SharedLines.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

using namespace quilmo;
using namespace testsupport;

namespace {

// These forty characters are spelled out again in the folder line that frame() builds, so a change
// here has to be made there too.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// The default owner and day give the name 1998-06-05.journal.abcdefghij012.draft, which several
// tests spell out by hand, and they match the header of frame(). Two drafts with the same kind,
// day and owner share one file, so a test that needs two files passes another owner or day.
Draft journalDraft(const QString &text, const QString &owner = QStringLiteral("abcdefghij012"), Day day = {1998, 6, 5})
{
    Draft draft;
    draft.name = {DraftKind::Journal, day, owner};
    draft.title = QStringLiteral("Rain");
    draft.parts.emplace_back(text);
    return draft;
}

// A file that cannot be opened gives the marker text rather than empty bytes, so a comparison can
// tell a lost file from an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// QVERIFY and QCOMPARE leave only this helper when they fail: the test is marked failed, but its
// caller runs on. The bytes are on disk at return, because the QFile is closed when it goes out of
// scope.
void putBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The mask 07777 keeps set-user-ID, set-group-ID and sticky bits beside the permissions, so a
// stray one fails the comparison as well. No real mode equals -1, the answer for a path that
// cannot be read.
int modeOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// The bytes a journal draft of 1998/6/5 by owner abcdefghij012 holds,
// written at 2024-06-05 10:15:00.123 +09:00 over a file that was missing.
QByteArray frame(const QByteArray &title, const QByteArray &text)
{
    // Both lengths count UTF-8 bytes, not characters, padded with zeros to 20 digits. The title
    // "Rain" gives 00000000000000000004, and the text 晴れ LF 散歩 gives 13: four characters of three
    // bytes and one line break.
    return "quilmo-draft 1\n"
           "folder 0123456789abcdef0123456789abcdef01234567\n"
           "kind journal\n"
           "day 1998/6/5\n"
           "owner abcdefghij012\n"
           "written 2024-06-05T10:15:00.123+09:00\n"
           "base none\n"
           "title "
        + QByteArray::number(title.size()).rightJustified(20, '0') + "\n" + title + "\npart "
        + QByteArray::number(text.size()).rightJustified(20, '0') + "\n" + text + "\nend\n";
}

// Hidden entries are included so that a half-written file, whose name starts with a dot, shows up
// where a test expects only finished drafts. Sorting by name lets the result be compared with a
// fixed list.
QStringList entriesOf(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that touch the disk make their own temporary folder, so no draft
// passes from one to the next.
class TestDrafts : public QObject {
    Q_OBJECT
private slots:
    void sharedLinesFollowEdits_data();
    void sharedLinesFollowEdits();
    void sharedLinesCompare();
    void frameBytes();
    void textComesBack_data();
    void textComesBack();
    void healthFields();
    void foldersAndModes();
    void existingFolderUnchanged();
    void damagedDraftsNamedAndLeft_data();
    void damagedDraftsNamedAndLeft();
    void otherFoldersDraftsNotListed();
    void listedNewestFirstByDay();
    void draftAsSavedIsRemoved();
    void replacesAndDiscard();
    void writesCoalesce();
    void folderUnusable_data();
    void folderUnusable();
    void halvesSwept();
    void killedWriterLeavesOldOrNew();
};

void TestDrafts::sharedLinesFollowEdits_data()
{
    // A fixed seed for each row makes a failing run repeat with the same edits.
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("startLines");
    QTest::newRow("empty text") << 1u << 0;
    QTest::newRow("a few lines") << 2u << 5;
    QTest::newRow("several pieces") << 3u << 3000;
    QTest::newRow("many pieces") << 4u << 20000;
}

// Random edits go both to a plain list of strings, the model, and to the SharedLines, and the two
// must agree after each step. The model is slow but simple enough to be believed.
void TestDrafts::sharedLinesFollowEdits()
{
    QFETCH(quint32, seed);
    QFETCH(int, startLines);
    QRandomGenerator random(seed);
    QStringList model;
    for (int i = 0; i < startLines; ++i)
        model << QStringLiteral("line %1 日記").arg(i);
    // An empty text still has one line, so the model starts with one empty string; with none, the
    // line counts would differ by one from the start.
    if (model.isEmpty())
        model << QString();
    SharedLines lines(model.join(u'\n'));
    const SharedLines original = lines;
    const QString originalText = model.join(u'\n');
    SharedLines midway;
    QString midwayText;
    for (int step = 0; step < 400; ++step) {
        // A copy taken between edits (as for a draft) keeps its text while
        // the edits go on, also those made in place.
        if (step == 200) {
            midway = lines;
            midwayText = model.join(u'\n');
        }
        // The first line may equal the line count, which means adding at the end. With five lines
        // it is 0 to 5, and at 5 the count below can only be 0, a pure insertion.
        const qsizetype first = random.bounded(int(model.size()) + 1);
        const qsizetype count = random.bounded(int(qMin<qsizetype>(model.size() - first, 1100)) + 1);
        QList<QString> replacement;
        // About one step in three adds up to 1499 lines, the others at most two. Big replacements
        // and single-line edits therefore mix, and a step that removes and adds nothing can occur
        // too.
        const int added = random.bounded(3) == 0 ? random.bounded(1500) : random.bounded(3);
        for (int i = 0; i < added; ++i)
            replacement << (random.bounded(4) == 0 ? QString() : QStringLiteral("new %1.%2").arg(step).arg(i));
        // A document always keeps one line.
        if (count == model.size() && replacement.isEmpty())
            replacement << QString();
        // Removing first and then inserting at first + i keeps the new lines in their order, which
        // is what replace() has to do in one call.
        model.remove(first, count);
        for (qsizetype i = 0; i < replacement.size(); ++i)
            model.insert(first + i, replacement[i]);
        lines.replace(first, count, replacement);
        QCOMPARE(lines.lineCount(), model.size());
        // The size includes the line breaks between lines: "ab" and "c" make 4, not 3.
        QCOMPARE(lines.size(), model.join(u'\n').size());
        // Joining and comparing a long text is costly, so the whole content is compared at each
        // 40th step, or at each step while the text has fewer than 50 lines. Counts and sizes are
        // checked at each step.
        if (step % 40 == 0 || model.size() < 50) {
            QCOMPARE(lines.text(), model.join(u'\n'));
            QCOMPARE(lines.beginning(30), model.join(u'\n').left(30));
            const qsizetype at = random.bounded(int(model.size()));
            QCOMPARE(lines.line(at), model.at(at));
        }
    }
    QCOMPARE(lines.text(), model.join(u'\n'));
    // The right side is built fresh from the final text, while the left went through 400 edits.
    // Equality must depend on the text alone, not on how the lines came to be divided inside.
    QVERIFY(lines == SharedLines(model.join(u'\n')));
    // The copies taken before and between the edits are the texts as they were.
    QCOMPARE(original.text(), originalText);
    QCOMPARE(midway.text(), midwayText);
}

void TestDrafts::sharedLinesCompare()
{
    const SharedLines a(QStringLiteral("one\ntwo\nthree"));
    SharedLines b(QStringLiteral("one\ntwo\nthree"));
    QVERIFY(a == b);
    // Changing a line and changing it back leaves b with another history than a, yet the two must
    // compare equal again.
    b.replace(1, 1, {QStringLiteral("TWO")});
    QVERIFY(!(a == b));
    b.replace(1, 1, {QStringLiteral("two")});
    QVERIFY(a == b);
    // A line break moved is another text of the same size.
    QVERIFY(!(SharedLines(QStringLiteral("ab\nc")) == SharedLines(QStringLiteral("a\nbc"))));
    // A default object, one made from a null string and an empty text are the same thing: one
    // line, and that line empty.
    QVERIFY(SharedLines() == SharedLines(QString()));
    QCOMPARE(SharedLines().lineCount(), 1);
    QVERIFY(SharedLines().isEmpty());
    // Lines taken from a text outlive it.
    SharedLines kept;
    {
        // The source string is overwritten in place before it goes out of scope. Lines that only
        // pointed into its buffer would show x characters here, or read freed memory after the
        // block.
        QString text = QStringLiteral("kept\ntext");
        kept = SharedLines(text);
        text.fill(u'x');
    }
    QCOMPARE(kept.text(), QStringLiteral("kept\ntext"));
}

void TestDrafts::frameBytes()
{
    QTemporaryDir dir;
    Draft draft = journalDraft(QStringLiteral("晴れ\n散歩"));
    // writeDraftTo() is called without a store here, so the test fills in the key, the time and
    // the base itself. A fixed time is what makes a comparison byte for byte possible.
    draft.folderKey = kKey;
    draft.written = QDateTime::fromString(QStringLiteral("2024-06-05T10:15:00.123+09:00"), Qt::ISODateWithMs);
    // A size of -1 stands for a file that was missing when the draft began, and is written as
    // "base none".
    draft.base.size = -1;
    const QString path = dir.filePath(draft.name.fileName());
    QCOMPARE(draft.name.fileName(), QStringLiteral("1998-06-05.journal.abcdefghij012.draft"));
    // O_EXCL makes the open fail if the file is there already, so the bytes read back can only
    // come from this write.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(writeDraftTo(fd, draft), 0);
    ::close(fd);
    // 晴れ LF 散歩 in UTF-8, written by hand.
    QCOMPARE(fileBytes(path), frame("Rain", "\xe6\x99\xb4\xe3\x82\x8c\n\xe6\x95\xa3\xe6\xad\xa9"));

    // A base is written as the file's identity.
    draft.base = {2049, 1234, 56, 1717550100123456789LL, 1717550100987654321LL};
    // O_TRUNC empties the file from the first half of the test, so no tail of the old frame can
    // follow the new one. Without O_CREAT the file has to exist.
    const int again = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    QCOMPARE(writeDraftTo(again, draft), 0);
    ::close(again);
    // The line breaks at both ends of the pattern pin the whole line: the five numbers in the
    // order of the struct, with nothing before or after them.
    QVERIFY(fileBytes(path).contains("\nbase 2049 1234 56 1717550100123456789 1717550100987654321\n"));
}

void TestDrafts::textComesBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::newRow("ASCII") << QStringLiteral("Today it rained.\nA walk in the park.") << QStringLiteral("Rain");
    QTest::newRow("kana and kanji") << QStringLiteral("きょうは雨。\nカタカナと漢字の日記。")
                                    << QStringLiteral("雨の日");
    QTest::newRow("characters CP932 cannot hold")
        << QStringLiteral("絵文字 \U0001F600 と 𠮷野家、café €") << QStringLiteral("𠮷");
    QTest::newRow("empty text") << QString() << QString();
    // The text holds lines that look like the frame's own "end" and "part". They come back only if
    // the reader goes by the stated lengths and does not search for those words.
    QTest::newRow("lines like the frame")
        << QStringLiteral("end\npart 00000000000000000003\nabc\nquilmo-draft 1\n") << QStringLiteral("title 5\nend");
    // Characters that text handling likes to drop or convert: a leading byte-order mark, a lone CR
    // and line breaks at the very end.
    QTest::newRow("CR, TAB, a leading byte-order mark") << QStringLiteral("\uFEFFa\rb\tc\n\n\n") << QStringLiteral("-");
    QString paste;
    while (paste.size() < 100000)
        paste += QStringLiteral("貼り付けた長い文章の一行 %1\n").arg(paste.size());
    // The text is cut at exactly 100,000 UTF-16 units, most likely in the middle of a line. It has
    // no surrogate pairs, so the cut cannot split a character.
    paste.truncate(100000);
    QTest::newRow("a 100,000-character paste") << paste << QStringLiteral("長文");
}

void TestDrafts::textComesBack()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QTemporaryDir dir;
    DraftStore store(dir.filePath("drafts"), kKey);
    Draft draft = journalDraft(text);
    draft.title = title;
    // keep() hands the draft to a writer and does not wait for the file, so the test waits before
    // it looks in the folder. The empty list means there is no saved text to compare with, and the
    // 1 is the number that comes back in done().
    store.keep(draft, {}, 1);
    store.waitUntilDone();
    const QList<DraftSummary> listed = store.list();
    QCOMPARE(listed.size(), 1);
    QVERIFY(!listed.first().damaged());
    QCOMPARE(listed.first().title, title);
    // A summary carries one beginning for each part, cut to kPreviewChars. An empty text still
    // gives a list with one empty string, not an empty list.
    QCOMPARE(listed.first().beginnings, QStringList{text.left(kPreviewChars)});
    // The test sets no time on the draft, so this is the one the store put in. A minute of
    // tolerance leaves room for a slow machine.
    QVERIFY(qAbs(listed.first().written.secsTo(QDateTime::currentDateTime())) < 60);
    const std::optional<Draft> back = store.read(draft.name);
    QVERIFY(back);
    QCOMPARE(back->title, title);
    QCOMPARE(back->parts.size(), size_t(1));
    QCOMPARE(back->parts[0].text(), text);
    QCOMPARE(back->base.size, qint64(-1));
}

void TestDrafts::healthFields()
{
    QTemporaryDir dir;
    DraftStore store(dir.filePath("drafts"), kKey);
    Draft draft;
    draft.name = {DraftKind::Health, {2024, 6, 5}, QStringLiteral("zz00000000001")};
    const QStringList fields = {"170.2", "62.5", "",   "36.4",
                                "118",   "76",   "64", QStringLiteral("体調は良い。\n少し眠い。")};
    // Each field becomes a part of its own, the empty third one included. Leaving it out would
    // move the later values one field forward when they are put back.
    for (const QString &field : fields)
        draft.parts.emplace_back(field);
    store.keep(draft, {}, 1);
    store.waitUntilDone();
    const QList<DraftSummary> listed = store.listDay(DraftKind::Health, {2024, 6, 5});
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().beginnings, fields);
    // The kind belongs to the choice as much as the day: a health draft is not listed for the
    // journal of the same date.
    QVERIFY(store.listDay(DraftKind::Journal, {2024, 6, 5}).isEmpty());
    const std::optional<Draft> back = store.read(draft.name);
    QVERIFY(back);
    QStringList texts;
    for (const SharedLines &part : back->parts)
        texts << part.text();
    QCOMPARE(texts, fields);
}

void TestDrafts::foldersAndModes()
{
    QTemporaryDir dir;
    // Every folder the store makes is 0700, every draft 0600, whatever the umask.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        const QString root = dir.filePath(QStringLiteral("umask%1").arg(mask, 0, 8));
        const mode_t before = ::umask(mask);
        {
            // The folder lies four levels deep and none of them exists, so the store makes them
            // all. Its block ends before the umask is put back, because the umask belongs to the
            // whole process, threads included.
            DraftStore store(root + "/quilmo/drafts/" + kKey, kKey);
            store.keep(journalDraft("text"), {}, 1);
            store.waitUntilDone();
        }
        ::umask(before);
        for (const QString &made : {root, root + "/quilmo", root + "/quilmo/drafts", root + "/quilmo/drafts/" + kKey})
            QCOMPARE(modeOf(made), 0700);
        QCOMPARE(modeOf(root + "/quilmo/drafts/" + kKey + "/1998-06-05.journal.abcdefghij012.draft"), 0600);
    }
}

void TestDrafts::existingFolderUnchanged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("drafts");
    QVERIFY(QDir().mkdir(path));
    // mkdir obeys the umask, so chmod fixes the starting mode whatever the umask of the run.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    putBytes(dir.filePath("drafts/notes.txt"), "mine");
    DraftStore store(path, kKey);
    store.keep(journalDraft("text"), {}, 1);
    store.waitUntilDone();
    QCOMPARE(modeOf(path), 0755);
    QCOMPARE(fileBytes(dir.filePath("drafts/notes.txt")), QByteArray("mine"));
    // The list includes hidden entries, so it also shows that no half-written file stayed behind.
    QCOMPARE(entriesOf(path), QStringList({"1998-06-05.journal.abcdefghij012.draft", "notes.txt"}));
}

void TestDrafts::damagedDraftsNamedAndLeft_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("damage");
    const QByteArray whole = frame("Rain", "text of the day");
    // The last 12 bytes are the five of LF, "end", LF and seven of the text, so 8 bytes are left
    // where the frame promises 15.
    QTest::newRow("cut in its text") << whole.left(whole.size() - 12) << int(DraftDamage::Cut);
    QTest::newRow("cut in its frame") << whole.left(60) << int(DraftDamage::BadFrame);
    QTest::newRow("more after its end") << whole + "more" << int(DraftDamage::Cut);
    QTest::newRow("empty") << QByteArray() << int(DraftDamage::NotADraft);
    QTest::newRow("another program's text") << QByteArray("Dear diary,\n") << int(DraftDamage::NotADraft);
    QByteArray newer = whole;
    newer.replace("quilmo-draft 1", "quilmo-draft 2");
    QTest::newRow("a later version") << newer << int(DraftDamage::NewerVersion);
    QByteArray length = whole;
    // The text still has 15 bytes, but the frame now claims 99, more than the file holds. That
    // counts as the same damage as a file really cut short.
    length.replace("part 00000000000000000015", "part 00000000000000000099");
    QTest::newRow("a length past its end") << length << int(DraftDamage::Cut);
    // The length is right, four bytes, so the frame is whole and only the decoding fails: 0x93
    // cannot begin a UTF-8 character.
    QTest::newRow("not UTF-8") << frame("Rain", "\x93\xfa\x8b\x4c") << int(DraftDamage::NotUtf8);
    QByteArray day = whole;
    // The name and the header must tell the same day. The name picks a day's drafts before any is
    // read, so a draft that disagrees with its name is reported, not trusted.
    day.replace("day 1998/6/5", "day 1998/6/6");
    QTest::newRow("another day than its name") << day << int(DraftDamage::OtherName);
    QByteArray base = whole;
    // A base is either "none" or five numbers; two numbers are neither.
    base.replace("base none", "base 1 2");
    QTest::newRow("a broken base") << base << int(DraftDamage::BadFrame);
}

void TestDrafts::damagedDraftsNamedAndLeft()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, damage);
    QTemporaryDir dir;
    DraftStore store(dir.path(), kKey);
    const QString path = dir.filePath("1998-06-05.journal.abcdefghij012.draft");
    putBytes(path, bytes);
    const QList<DraftSummary> listed = store.listDay(DraftKind::Journal, {1998, 6, 5});
    QCOMPARE(listed.size(), 1);
    QCOMPARE(int(listed.first().damage), damage);
    QCOMPARE(listed.first().path, path);
    DraftDamage readDamage = DraftDamage::None;
    // read() refuses the draft and gives the same reason as the listing, so both ways to a draft
    // judge the bytes alike.
    QVERIFY(!store.read(listed.first().name, &readDamage));
    QCOMPARE(int(readDamage), damage);
    // Another window's draft of the day is written beside it; the damaged
    // file stays as it was.
    store.keep(journalDraft("other", QStringLiteral("other00000001")), {}, 1);
    store.waitUntilDone();
    QCOMPARE(fileBytes(path), bytes);
    // The damaged draft is still counted beside the new one: damage is shown with the draft and
    // does not hide it.
    QCOMPARE(store.listDay(DraftKind::Journal, {1998, 6, 5}).size(), 2);
}

void TestDrafts::otherFoldersDraftsNotListed()
{
    QTemporaryDir dir;
    DraftStore store(dir.path(), kKey);
    QByteArray other = frame("Rain", "another diary's text");
    // The replacement has the same 40 characters in length, so the frame stays well formed and
    // only the owner folder differs. Such a draft is not even listed as damaged.
    other.replace(kKey.toLatin1(), QByteArray(40, 'f'));
    putBytes(dir.filePath("1998-06-05.journal.abcdefghij012.draft"), other);
    QVERIFY(store.list().isEmpty());
    QVERIFY(!store.read(DraftName{DraftKind::Journal, {1998, 6, 5}, QStringLiteral("abcdefghij012")}));
    // Names that only look alike are no drafts.
    putBytes(dir.filePath("1998-6-5.journal.abcdefghij012.draft"), frame("Rain", "x"));
    putBytes(dir.filePath("01998-06-05.journal.abcdefghij012.draft"), frame("Rain", "x"));
    putBytes(dir.filePath("1998-02-30.journal.abcdefghij012.draft"), frame("Rain", "x"));
    QVERIFY(store.list().isEmpty());
}

void TestDrafts::listedNewestFirstByDay()
{
    QTemporaryDir dir;
    DraftStore store(dir.path(), kKey);
    store.keep(journalDraft("first", QStringLiteral("aaaaaaaaaaaa1")), {}, 1);
    store.waitUntilDone();
    // Times are kept in milliseconds, and two drafts of the same millisecond would have no certain
    // order.
    QTest::qWait(20);
    store.keep(journalDraft("second", QStringLiteral("aaaaaaaaaaaa2")), {}, 1);
    store.keep(journalDraft("another day", QStringLiteral("aaaaaaaaaaaa3"), {1998, 6, 6}), {}, 1);
    store.waitUntilDone();
    // A damaged draft of another day: listed with all, never with the day
    // (a day's drafts are chosen by their names before any is read).
    putBytes(dir.filePath("1998-06-07.journal.aaaaaaaaaaaa4.draft"), "not a draft");
    const QList<DraftSummary> day = store.listDay(DraftKind::Journal, {1998, 6, 5});
    QCOMPARE(day.size(), 2);
    QCOMPARE(day[0].beginnings.first(), QStringLiteral("second"));
    QCOMPARE(day[1].beginnings.first(), QStringLiteral("first"));
    // Three good drafts and the damaged one: list() goes over all days and leaves none of them
    // out.
    QCOMPARE(store.list().size(), 4);
    QCOMPARE(store.listDay(DraftKind::Journal, {1998, 6, 7}).size(), 1);
    QVERIFY(store.listDay(DraftKind::Journal, {1998, 6, 7}).first().damaged());
}

void TestDrafts::draftAsSavedIsRemoved()
{
    QTemporaryDir dir;
    DraftStore store(dir.path(), kKey);
    QSignalSpy done(&store, &DraftStore::done);
    const Draft draft = journalDraft("typed");
    // The second argument holds the texts as they were last saved, one for each part. It differs
    // from the typed text here, so a draft is written.
    store.keep(draft, {SharedLines(QStringLiteral("as saved"))}, 1);
    store.waitUntilDone();
    QCOMPARE(store.list().size(), 1);
    // Typed back to the text as saved: the draft goes.
    store.keep(journalDraft("as saved"), {SharedLines(QStringLiteral("as saved"))}, 2);
    store.waitUntilDone();
    QVERIFY(store.list().isEmpty());
    QTRY_COMPARE(done.size(), 2);
    // The arguments of done() are the draft's name, the number given to keep() and the outcome.
    const auto outcome = done.last().at(2).value<DraftOutcome>();
    QCOMPARE(int(outcome.kind), int(DraftOutcome::Kind::Removed));
    QVERIFY(outcome.asSaved);
    QCOMPARE(done.last().at(1).toULongLong(), quint64(2));
}

void TestDrafts::replacesAndDiscard()
{
    QTemporaryDir dir;
    DraftStore store(dir.path(), kKey);
    const Draft old = journalDraft("left by a crash", QStringLiteral("0ld0000000000"));
    store.keep(old, {}, 1);
    store.waitUntilDone();
    // A window that took that draft over keeps it under its own name.
    const Draft taken = journalDraft("left by a crash, and more", QStringLiteral("new0000000000"));
    // The last argument names drafts that this one replaces. Once the new draft is kept, the old
    // file goes, so one file is left.
    store.keep(taken, {}, 1, {old.name});
    store.waitUntilDone();
    QCOMPARE(entriesOf(dir.path()), QStringList{"1998-06-05.journal.new0000000000.draft"});
    store.discard(taken.name);
    store.waitUntilDone();
    QCOMPARE(entriesOf(dir.path()), QStringList());
    // Discarding what is not there is no failure.
    QSignalSpy done(&store, &DraftStore::done);
    store.discard(taken.name);
    store.waitUntilDone();
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(int(done.first().at(2).value<DraftOutcome>().kind), int(DraftOutcome::Kind::Removed));
}

void TestDrafts::writesCoalesce()
{
    QTemporaryDir dir;
    DraftStore store(dir.path(), kKey);
    QSignalSpy done(&store, &DraftStore::done);
    // The writer is held after its first draft, as if that were still being
    // written, until a hundred more texts are given: only the newest of those
    // waits, and is written once the first is done.
    QSemaphore firstWritten;
    QSemaphore goOn;
    const auto letGo = qScopeGuard([&] { goOn.release(); }); // also when a check fails
    bool held = false;
    connect(
        &store, &DraftStore::done, this,
        [&] {
            // Only the first done() blocks. Later ones return at once, so a single release is
            // enough for the writer to finish.
            if (std::exchange(held, true))
                return;
            firstWritten.release();
            goOn.acquire();
        },
        Qt::DirectConnection);
    // A direct connection runs this slot in the thread that emits the signal, so the acquire stops
    // the writer. A queued one would run in the test's own thread and stop the test instead.
    QString large;
    const QString line = QStringLiteral("長い日記の一行です。%1\n");
    for (int i = 0; i < 20000; ++i)
        large += line.arg(i);
    store.keep(journalDraft(large), {}, 0);
    QVERIFY(firstWritten.tryAcquire(1, 30000));
    // All hundred drafts have the same name, and each takes the place of the one still waiting.
    for (int i = 1; i <= 100; ++i)
        store.keep(journalDraft(QStringLiteral("version %1").arg(i)), {}, quint64(i));
    goOn.release();
    store.waitUntilDone();
    // Two outcomes for 101 calls: number 0, and number 100 for the newest text. The numbers
    // between are never reported, so a caller must not wait for each number it gave.
    QCOMPARE(done.size(), 2);
    QCOMPARE(done.first().at(1).toULongLong(), quint64(0));
    QCOMPARE(done.last().at(1).toULongLong(), quint64(100));
    // The text does not matter here; the helper is called only for the draft's name.
    QCOMPARE(store.read(journalDraft("").name)->parts[0].text(), QStringLiteral("version 100"));
}

void TestDrafts::folderUnusable_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a file where the folder goes") << "file";
    QTest::newRow("a file where a folder above goes") << "file above";
    QTest::newRow("immutable folder (chattr +i)") << "immutable";
    QTest::newRow("full file system (tmpfs)") << "full";
    QTest::newRow("a folder of another user (as nobody)") << "nobody";
}

void TestDrafts::folderUnusable()
{
    QFETCH(QString, how);
    QTemporaryDir dir;
    QString path = dir.filePath("drafts");
    std::optional<TinyFileSystem> tiny;
    const Draft old = journalDraft("the old draft");
    if (how == "file") {
        putBytes(path, "a file");
    } else if (how == "file above") {
        putBytes(dir.filePath("quilmo"), "a file");
        path = dir.filePath("quilmo/drafts/" + kKey);
    } else if (how == "immutable") {
        QVERIFY(QDir().mkdir(path));
        if (!setImmutable(path, true))
            QSKIP(immutableSkipReason());
    } else if (how == "full") {
        tiny.emplace(dir.path(), "64k");
        if (!tiny->isMounted())
            QSKIP("mounting a tmpfs needs root");
        path = tiny->path() + "/drafts";
        // A first draft small enough for the 64 KB is written while there is room. It is the old
        // draft that the failed write further down must leave whole.
        DraftStore first(path, kKey);
        first.keep(old, {}, 1);
        first.waitUntilDone();
    } else if (how == "nobody") {
        QVERIFY(QDir().mkdir(path));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0700) == 0);
        // As nobody, in a child: the folder is root's (or, for another user,
        // one that user may not write after chmod 0500).
        if (::geteuid() != 0)
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0500) == 0);
        // The exit code of the child carries the result: 1 for a failure with EACCES, 2 for
        // another outcome and 0 if done() never came.
        const int code = runAsNobody([&] {
            DraftStore store(path, kKey);
            int failed = 0;
            QObject::connect(&store, &DraftStore::done, [&failed](const DraftName &, quint64, const DraftOutcome &o) {
                failed = o.kind == DraftOutcome::Kind::Failed && o.result.errorNumber == EACCES ? 1 : 2;
            });
            store.keep(journalDraft("typed"), {}, 1);
            store.waitUntilDone();
            return failed;
        });
        QCOMPARE(code, 1);
        QCOMPARE(entriesOf(path), QStringList());
        return;
    }
    // Only the full file system has an old draft here. In the other cases this is the marker for a
    // missing file, and it is not used.
    const QByteArray before = fileBytes(path + "/" + old.name.fileName());
    {
        DraftStore store(path, kKey);
        QSignalSpy done(&store, &DraftStore::done);
        QString large;
        // 200,000 ASCII characters take as many bytes, about three times what the file system
        // holds, so the write runs out of space.
        if (how == "full") {
            while (large.size() < 200000)
                large += QStringLiteral("full disk ");
        }
        store.keep(journalDraft(large + "new text"), {}, 7);
        store.waitUntilDone();
        QTRY_COMPARE(done.size(), 1);
        const auto outcome = done.first().at(2).value<DraftOutcome>();
        QCOMPARE(int(outcome.kind), int(DraftOutcome::Kind::Failed));
        QVERIFY(outcome.result.errorNumber != 0);
        QVERIFY2(!outcome.result.systemText.isEmpty(), qPrintable(how));
        if (how == "full")
            QCOMPARE(outcome.result.errorNumber, ENOSPC);
        // Reading an unusable folder lists nothing and fails nothing.
        if (how != "full")
            QVERIFY(store.list().isEmpty());
    }
    // An immutable folder cannot be deleted, so the flag is taken off before the temporary folder
    // cleans up.
    if (how == "immutable")
        setImmutable(path, false);
    if (how == "full") {
        // The old draft is whole and no half is left.
        QCOMPARE(fileBytes(path + "/" + old.name.fileName()), before);
        QCOMPARE(entriesOf(path), QStringList{old.name.fileName()});
    }
    if (how == "file")
        QCOMPARE(fileBytes(path), QByteArray("a file"));
}

void TestDrafts::halvesSwept()
{
    QTemporaryDir dir;
    const QString half = dir.filePath(".1998-06-05.journal.abcdefghij012.draft.0000000000001.part");
    const QString fresh = dir.filePath(".1998-06-05.journal.abcdefghij012.draft.0000000000002.part");
    const QString alike = dir.filePath(".notes.txt.0000000000003.part");
    for (const QString &path : {half, fresh, alike})
        putBytes(path, "half");
    // Two hours back. The half and the lookalike both get this time, while the fresh one keeps the
    // present, so each surviving file has just one thing that saves it: its age or its name.
    const qint64 old = QDateTime::currentSecsSinceEpoch() - 7200;
    for (const QString &path : {half, alike}) {
        struct utimbuf times {
            old, old
        };
        QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
    }
    DraftStore store(dir.path(), kKey);
    QVERIFY(store.list().isEmpty()); // halves are never listed
    // Listing does not clean up; by the time a draft has been written, the old half is gone.
    store.keep(journalDraft("text"), {}, 1);
    store.waitUntilDone();
    QVERIFY(!QFile::exists(half));
    QVERIFY(QFile::exists(fresh)); // perhaps still being written
    QVERIFY(QFile::exists(alike)); // not a name the store gives
}

void TestDrafts::killedWriterLeavesOldOrNew()
{
    QTemporaryDir dir;
    // Two texts of different sizes, written in turn by a child that is killed
    // at random moments: the draft is always one of them, whole.
    QString a;
    QString b;
    // Six characters of 16 UTF-8 bytes a round, so a takes 8,000,000 bytes in the file, while b
    // takes about 300,000. The long write makes a kill in the middle likely.
    while (a.size() < 3000000)
        a += QStringLiteral("ａａａ日記 ");
    while (b.size() < 300000)
        b += QStringLiteral("bbb text ");
    {
        // The first draft is written in full, so there is an old one from the first round on. The
        // store is gone before the fork, which copies only the calling thread: a writer thread of
        // the parent would not exist in the child.
        DraftStore store(dir.path(), kKey);
        store.keep(journalDraft(a), {}, 1);
        store.waitUntilDone();
    }
    QRandomGenerator random(38);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = fork();
        // The child makes its own store and never leaves the loop, so it cannot run on into the
        // rest of the test. Only the kill ends it.
        if (child == 0) {
            DraftStore store(dir.path(), kKey);
            for (int i = 0;; ++i) {
                // Even numbers write b and odd ones a, so successive writes replace a text of one
                // size by one of the other and a mixture would show.
                store.keep(journalDraft(i % 2 ? a : b), {}, quint64(i));
                store.waitUntilDone();
            }
        }
        ::usleep(useconds_t(random.bounded(2000, 60000)));
        ::kill(child, SIGKILL);
        // The child is waited for before the folder is read, so that nothing is still being
        // written while it is checked.
        int status = 0;
        ::waitpid(child, &status, 0);
        const QList<DraftSummary> listed = DraftStore(dir.path(), kKey).list();
        QCOMPARE(listed.size(), 1);
        QVERIFY(!listed.first().damaged());
        const std::optional<Draft> back = DraftStore(dir.path(), kKey).read(listed.first().name);
        QVERIFY(back);
        const QString text = back->parts[0].text();
        // The message gives only the size, since the texts run to millions of characters. A size
        // unlike either text points to a cut or mixed draft.
        QVERIFY2(text == a || text == b, qPrintable(QString::number(text.size())));
    }
}

// No widget is used here, so the tests run with a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestDrafts)
#include "tst_drafts.moc"

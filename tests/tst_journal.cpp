// Date keys, file stems and the journal entry file.
#include "store/DateKey.h"
#include "store/Journal.h"
#include "store/LineBreaks.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

#include <cerrno>

using namespace quilmo;
using namespace testsupport;

// The calendar and name tests work on values alone, while the load and save tests put exact bytes
// into a temporary folder and go through TitleLoad, DocLoad and DocSave. A journal file is a title
// line followed by the text, each closed by CR LF and encoded in CP932. Loading is checked against
// bytes written by hand and saving against the bytes left on disk, so an error shared by both
// directions still shows. Each test that touches files makes its TestFolder before the first
// write.
class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void calendar_data();
    void calendar();
    void stems_data();
    void stems();
    void titleLoad_data();
    void titleLoad();
    void titleBound_data();
    void titleBound();
    void folderNames();
    void docLoad_data();
    void docLoad();
    void saveThenLoad_data();
    void saveThenLoad();
    void saveFailureKeepsFile();
    void lineBreakConversion();
    void titleOfHugeFileReadsOnlyFirstLine();
};

void TestJournal::calendar_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("firstWeekday");
    QTest::newRow("1998-02") << 1998 << 2 << 28 << QStringLiteral("日");
    QTest::newRow("2000-02") << 2000 << 2 << 29 << QStringLiteral("火");
    // 1900 divides by 100 but not by 400 and is a common year. 2000 divides by 400 and has its 29
    // February.
    QTest::newRow("1900-02") << 1900 << 2 << 28 << QStringLiteral("木");
    QTest::newRow("1998-06") << 1998 << 6 << 30 << QStringLiteral("月");
    QTest::newRow("year 1 january") << 1 << 1 << 31 << QStringLiteral("月");
    // The null weekday tells calendar() to leave out the weekday check for this row.
    QTest::newRow("32767-12") << 32767 << 12 << 31 << QString();
    // A year or month out of range has 0 days, so a caller can test the count instead of handling
    // an error.
    QTest::newRow("year 0") << 0 << 12 << 0 << QString();
    QTest::newRow("month 13") << 1998 << 13 << 0 << QString();
}

void TestJournal::calendar()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, days);
    QFETCH(QString, firstWeekday);
    QCOMPARE(daysInMonth(year, month), days);
    if (!firstWeekday.isEmpty())
        QCOMPARE(WeekName(year, month, 1).value_or(QString()), firstWeekday);
    // The first day past the end has no weekday: 29 February in 1998. Where days is 0 this asks
    // for day 1, so a bad year or month is refused as well.
    QVERIFY(!WeekName(year, month, days + 1));
}

// A stem is the year, the month, the letter d and the day, without padding: 1998/11/25 gives
// 199811d25. Existing files are found by this name, so a change in the form would hide them.
void TestJournal::stems_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stem");
    QTest::newRow("june") << "1998/6/5"
                          << "19986d5";
    QTest::newRow("november") << "1998/11/25"
                              << "199811d25";
    // A padded key must lead to the same file as the plain one, or one day could have two
    // journals.
    QTest::newRow("leading zeros read as numbers") << "1998/06/05"
                                                   << "19986d5";
    QTest::newRow("not a date") << "1998/2/30" << QString();
    QTest::newRow("text") << "x/1/1" << QString();
    // A window caption has this form, a date and then a dash and the title. It must be cut at the
    // dash before it can serve as a key.
    QTest::newRow("dash") << "1998/6/5-A" << QString();
    QTest::newRow("year 0") << "0/1/1" << QString();
}

void TestJournal::stems()
{
    QFETCH(QString, key);
    QFETCH(QString, stem);
    QCOMPARE(fileStem(key).value_or(QString()), stem);
    // The day the key names makes the same stem, and its key reads back to it.
    const auto day = parseDateKey(key);
    // parseDateKey and fileStem must accept the same keys. If they differed, a key could be read
    // as a day and yet have no file name, or the reverse.
    QCOMPARE(day.has_value(), !stem.isEmpty());
    if (day) {
        QCOMPARE(fileStem(day->year, day->month, day->day), stem);
        QCOMPARE(fileStem(dateKey(day->year, day->month, day->day)).value_or(QString()), stem);
    }
}

void TestJournal::titleLoad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::newRow("title and body") << QByteArray("Rain\r\nbody\r\n") << "Rain";
    QTest::newRow("empty first line") << QByteArray("\r\nbody\r\n") << "";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("colon kept") << QByteArray("a:b\r\n") << "a:b";
    // 0x81 opens a two-byte character in CP932, and here nothing follows it. It turns into the
    // replacement character instead of being dropped.
    QTest::newRow("lone lead byte at end") << QByteArray("T\x81") << QStringLiteral("T\uFFFD");
    // A space cannot be the second byte, so the lead byte alone is replaced and the space is read
    // again as itself. Otherwise a damaged byte would swallow the character after it.
    QTest::newRow("invalid trail") << QByteArray("\x81\x20T\r\n") << QStringLiteral("\uFFFD T");
}

void TestJournal::titleLoad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    testsupport::TestFolder wd;
    writeBytes("19986d5.dia", bytes);
    QCOMPARE(TitleLoad(diary(), Day{1998, 6, 5}).text, title);
    QCOMPARE(readBytes("19986d5.dia"), bytes); // reading never changes the file
    // A day without a file gives an empty title, the same as an empty file does.
    QCOMPARE(TitleLoad(diary(), Day{1998, 6, 6}).text, QString());
}

void TestJournal::titleBound_data()
{
    // The day list reads no more than it shows: 1000 characters, at most two
    // bytes each, and two bytes more.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("tooLong");
    QTest::newRow("short") << QByteArray("\x93\xFA\x8B\x4C") << 2 << false;
    // With 1000 characters shown, the limit is 2 * 1000 + 2 = 2002 bytes. These 1500 and their CR
    // LF fit, so the title comes back whole although it is longer than 1000 characters.
    QTest::newRow("1500 one-byte characters fit the bytes read") << QByteArray(1500, 'a') << 1500 << false;
    QTest::newRow("3000 one-byte characters") << QByteArray(3000, 'a') << 1000 << true;
    // 1100 characters take 2200 bytes, more than 2002, so the title is cut. The cut counts
    // characters, not bytes, and so cannot split a two-byte one.
    QTest::newRow("1100 two-byte characters") << QByteArray("\x82\xA0").repeated(1100) << 1000 << true;
}

void TestJournal::titleBound()
{
    QFETCH(QByteArray, line);
    QFETCH(int, shown);
    QFETCH(bool, tooLong);
    testsupport::TestFolder wd;
    writeBytes("19986d5.dia", line + "\r\nbody\r\n");
    // The third argument limits the bytes read. Without it, as in the last check here, the line is
    // read to its end.
    const DayTitle title = TitleLoad(diary(), Day{1998, 6, 5}, 2 * kShownTitleChars + 2);
    QCOMPARE(title.text.size(), shown);
    QCOMPARE(title.tooLong, tooLong);
    // Read whole, the same title is not too long.
    QCOMPARE(TitleLoad(diary(), Day{1998, 6, 5}).tooLong, false);
}

void TestJournal::folderNames()
{
    // The closing slash is dropped, so that joining a file name puts exactly one slash between
    // them. No such folder has to exist, since these checks handle just the names.
    const DataFolder folder(QStringLiteral("/home/taro/diary/"));
    QCOMPARE(folder.path(), QStringLiteral("/home/taro/diary"));
    QCOMPARE(folder.journalFile({1998, 6, 5}), QStringLiteral("/home/taro/diary/19986d5.dia"));
    QCOMPARE(folder.healthFile({2024, 12, 31}), QStringLiteral("/home/taro/diary/202412d31.hlt"));
    QCOMPARE(folder.userFile(), QStringLiteral("/home/taro/diary/User.usr"));
    // A failure about a file of the folder names the file; any other path stays whole.
    Result inside = systemFailure(folder.journalFile({1998, 6, 5}), ENOSPC);
    QCOMPARE(folder.named(inside).path, QStringLiteral("19986d5.dia"));
    // This path begins with the same characters as the folder's own. A plain prefix comparison
    // would take it for a file inside, so the match has to end at a slash.
    Result outside = systemFailure(QStringLiteral("/home/taro/diary2/19986d5.dia"), ENOSPC);
    QCOMPARE(folder.named(outside).path, outside.path);
    // A relative folder is the one under the working directory at the time.
    QCOMPARE(DataFolder(QStringLiteral("sub")).path(), QDir::current().absoluteFilePath(QStringLiteral("sub")));
}

void TestJournal::docLoad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("title only") << QByteArray("T\r\n") << "";
    // The marker is not file content: docLoad() sees it and writes no file at all.
    QTest::newRow("missing") << QByteArray("<none>") << "";
    QTest::newRow("two lines") << QByteArray("T\r\na\r\nb\r\n") << "a\r\nb";
    // Exactly one closing CR LF is taken off, as the end of the file. The second one belongs to
    // the text and stays.
    QTest::newRow("trailing break kept") << QByteArray("T\r\na\r\nb\r\n\r\n") << "a\r\nb\r\n";
    QTest::newRow("no final CR LF") << QByteArray("T\r\na\r\nb") << "a\r\nb";
    // A lone CR counts as a line break, so saving this text again would write CR LF in its place.
    QTest::newRow("lone CR comes back as CR LF") << QByteArray("T\r\na\rb\r\n") << "a\r\nb";
}

void TestJournal::docLoad()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    testsupport::TestFolder wd;
    if (bytes != "<none>")
        writeBytes("19986d5.dia", bytes);
    QCOMPARE(DocLoad(diary(), Day{1998, 6, 5}), text);
}

// The file is the title, CR LF, the text and one more CR LF. An empty text therefore leaves two
// breaks after the title. DocLoad takes off the one that DocSave adds, and so a text ending in a
// break survives the round trip.
void TestJournal::saveThenLoad_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty text") << ""
                                << "T" << QByteArray("T\r\n\r\n");
    QTest::newRow("two lines and a break") << "a\r\nb\r\n"
                                           << "T" << QByteArray("T\r\na\r\nb\r\n\r\n");
    QTest::newRow("title with dash") << "x"
                                     << "A-B" << QByteArray("A-B\r\nx\r\n");
    QTest::newRow("japanese") << QStringLiteral("晴れ") << QStringLiteral("日記")
                              << QByteArray("\x93\xFA\x8B\x4C\r\n\x90\xB0\x82\xEA\r\n");
}

void TestJournal::saveThenLoad()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QByteArray, bytes);
    testsupport::TestFolder wd;
    // The old content is longer than any new one in the table, so a save that wrote over it
    // without shortening the file would leave its tail behind.
    writeBytes("199811d25.dia", "a much longer old content that must vanish whole\r\n");
    // The text comes before the title here, the reverse of their order in the file. Both are
    // strings, so swapping them would compile.
    QVERIFY(DocSave(text, title, diary(), Day{1998, 11, 25}).ok());
    QCOMPARE(readBytes("199811d25.dia"), bytes);
    QCOMPARE(DocLoad(diary(), Day{1998, 11, 25}), text);
    QCOMPARE(TitleLoad(diary(), Day{1998, 11, 25}).text, title);
}

void TestJournal::saveFailureKeepsFile()
{
    testsupport::TestFolder wd;
    writeBytes("19986d5.dia", "old\r\nbody\r\n");
    // A character CP932 cannot hold, on line 2 of the text.
    Result r = DocSave(QStringLiteral("ok\r\nsmile \U0001F600"), "T", diary(), Day{1998, 6, 5});
    QCOMPARE(r.status, Result::Status::Unmappable);
    // The character takes two UTF-16 units in a QString but must be reported once, not once for
    // each half.
    QCOMPARE(r.badCharacters.size(), 1);
    // The value tells where the character stands: 1 for the text, 0 for the title. The line is
    // counted from 1 within the text, so the title line does not add to it.
    QCOMPARE(r.badCharacters[0].value, 1);
    QCOMPARE(r.badCharacters[0].line, 2);
    // ... and one in the title.
    r = DocSave("ok", QStringLiteral("caf\u00E9"), diary(), Day{1998, 6, 5});
    QCOMPARE(r.badCharacters.value(0).value, 0);
    // Both failures must come before the file is touched, so the old title and body are still
    // there byte for byte.
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("old\r\nbody\r\n"));
    // A key that names no day is said to be one, not taken for a file name.
    r = DocSave("x", "T", diary(), Day{1998, 2, 30});
    QCOMPARE(r.status, Result::Status::InvalidDay);
    // There is no file to name, so the path holds the key instead, for the message.
    QCOMPARE(r.path, QStringLiteral("1998/2/30"));
    // Three failed saves leave neither a temporary file nor one for the impossible day.
    QCOMPARE(wd.entries(), QStringList{"19986d5.dia"});
}

void TestJournal::lineBreakConversion()
{
    QCOMPARE(editorToCrLf("a\nb\n"), QStringLiteral("a\r\nb\r\n"));
    // Breaks that are already CR LF are not doubled, so converting a text twice does no harm.
    QCOMPARE(editorToCrLf("a\r\nb"), QStringLiteral("a\r\nb"));
    QCOMPARE(crLfToEditor("a\r\nb\r\n"), QStringLiteral("a\nb\n"));
}

void TestJournal::titleOfHugeFileReadsOnlyFirstLine()
{
    // A 10 MB first line is read whole; the rest of a large file is not needed.
    testsupport::TestFolder wd;
    // One-byte characters make the title's length equal to its size in bytes, 10,485,760. The body
    // is twice as long, and a line end missed after the title would show in the length.
    QByteArray bytes(10 * 1024 * 1024, 'a');
    bytes += "\r\n";
    bytes += QByteArray(20 * 1024 * 1024, 'b');
    writeBytes("20261d1.dia", bytes);
    QCOMPARE(TitleLoad(diary(), Day{2026, 1, 1}).text.size(), 10 * 1024 * 1024);
}

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Date keys, file stems and the journal entry file.
#include "store/calendar/DateKey.h"
#include "store/diary/Health.h"
#include "store/diary/Journal.h"
#include "store/search/SameDay.h"
#include "store/search/Search.h"
#include "store/diary/LineBreaks.h"
#include "TestSupport.h"

#include <QDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace quilmo;
using namespace testsupport;

// Follows a diary day to its file name and on to the CP932 bytes on disk, and back. Slots that
// need files first make a temporary folder, write raw bytes into it, then call the load and save
// functions with a day. Saves are compared as bytes as well as read back, so a fault in saving
// cannot hide behind a matching fault in loading. The later slots cover a file name that two days
// share, a folder whose name is not UTF-8, and a folder moved while it is in use; a refused save
// must leave the disk as it was.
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
    void sharedStems_data();
    void sharedStems();
    void sharedStemBelongsToItsOwner();
    void folderNamedInCp932();
    void folderMovedIsNotWritten_data();
    void folderMovedIsNotWritten();
};

// A month that does not exist has 0 days. An empty weekday tells calendar() to leave that
// comparison out.
void TestJournal::calendar_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("firstWeekday");
    QTest::newRow("1998-02") << 1998 << 2 << 28 << QStringLiteral("日");
    QTest::newRow("2000-02") << 2000 << 2 << 29 << QStringLiteral("火");
    // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
    QTest::newRow("1900-02") << 1900 << 2 << 28 << QStringLiteral("木");
    QTest::newRow("1998-06") << 1998 << 6 << 30 << QStringLiteral("月");
    QTest::newRow("year 1 january") << 1 << 1 << 31 << QStringLiteral("月");
    QTest::newRow("32767-12") << 32767 << 12 << 31 << QString();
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
    // One past the last day must have no weekday: 29 February in 1998, for instance. For a month
    // that does not exist days is 0, so this asks for its day 1.
    QVERIFY(!WeekName(year, month, days + 1));
}

// A stem is the year, the month, the letter d and the day, with no padding. An empty stem marks a
// key that must be refused.
void TestJournal::stems_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stem");
    QTest::newRow("june") << "1998/6/5"
                          << "19986d5";
    QTest::newRow("november") << "1998/11/25"
                              << "199811d25";
    QTest::newRow("leading zeros read as numbers") << "1998/06/05"
                                                   << "19986d5";
    QTest::newRow("not a date") << "1998/2/30" << QString();
    QTest::newRow("text") << "x/1/1" << QString();
    // Text after the day spoils the whole key; it is not cut off and ignored.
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
    // parseDateKey and fileStem must accept and refuse the same keys.
    QCOMPARE(day.has_value(), !stem.isEmpty());
    if (day) {
        QCOMPARE(fileStem(day->year, day->month, day->day), stem);
        // The stems are compared, not the keys, because 1998/06/05 and 1998/6/5 are two spellings
        // of one day and both give 19986d5.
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
    // 0x81 begins a two-byte character in CP932. With nothing after it, it becomes one replacement
    // character.
    QTest::newRow("lone lead byte at end") << QByteArray("T\x81") << QStringLiteral("T\uFFFD");
    // 0x20 cannot be a second byte, so only the 0x81 is replaced and the space is kept as a
    // character of its own.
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
    // A day without a file has an empty title.
    QCOMPARE(TitleLoad(diary(), Day{1998, 6, 6}).text, QString());
}

void TestJournal::titleBound_data()
{
    // The day list reads no more than it shows: 1000 characters, at most two
    // bytes each, and two bytes more.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("tooLong");
    // Four bytes, two characters: the count is of characters, not bytes.
    QTest::newRow("short") << QByteArray("\x93\xFA\x8B\x4C") << 2 << false;
    // The bound is 2 * 1000 + 2 = 2002 bytes. This line and its CR LF take 1502, so it is not cut,
    // although it is longer than 1000 characters.
    QTest::newRow("1500 one-byte characters fit the bytes read") << QByteArray(1500, 'a') << 1500 << false;
    QTest::newRow("3000 one-byte characters") << QByteArray(3000, 'a') << 1000 << true;
    // 1100 characters of two bytes are 2200 bytes, past the 2002 read, so the title is cut to 1000
    // characters.
    QTest::newRow("1100 two-byte characters") << QByteArray("\x82\xA0").repeated(1100) << 1000 << true;
}

void TestJournal::titleBound()
{
    QFETCH(QByteArray, line);
    QFETCH(int, shown);
    QFETCH(bool, tooLong);
    testsupport::TestFolder wd;
    writeBytes("19986d5.dia", line + "\r\nbody\r\n");
    // The last argument is the most bytes to read. Without it, as in the last comparison below,
    // the title is read whole.
    const DayTitle title = TitleLoad(diary(), Day{1998, 6, 5}, 2 * kShownTitleChars + 2);
    QCOMPARE(title.text.size(), shown);
    QCOMPARE(title.tooLong, tooLong);
    // Read whole, the same title is not too long.
    QCOMPARE(TitleLoad(diary(), Day{1998, 6, 5}).tooLong, false);
}

void TestJournal::folderNames()
{
    const DataFolder folder(QStringLiteral("/home/taro/diary/"));
    // The closing slash is dropped, so the file paths below have a single slash before the name.
    QCOMPARE(folder.path(), QStringLiteral("/home/taro/diary"));
    QCOMPARE(folder.journalFile({1998, 6, 5}), QStringLiteral("/home/taro/diary/19986d5.dia"));
    QCOMPARE(folder.healthFile({2024, 12, 31}), QStringLiteral("/home/taro/diary/202412d31.hlt"));
    QCOMPARE(folder.userFile(), QStringLiteral("/home/taro/diary/User.usr"));
    // A failure about a file of the folder names the file; any other path stays whole.
    Result inside = systemFailure(folder.journalFile({1998, 6, 5}), ENOSPC);
    QCOMPARE(folder.named(inside).path, QStringLiteral("19986d5.dia"));
    // This path begins with the same text as the folder's, yet lies in diary2. Comparing the
    // beginnings without the slash would wrongly shorten it.
    Result outside = systemFailure(QStringLiteral("/home/taro/diary2/19986d5.dia"), ENOSPC);
    QCOMPARE(folder.named(outside).path, outside.path);
    // A relative folder is the one under the working directory at the time.
    QCOMPARE(DataFolder(QStringLiteral("sub")).path(), QDir::current().absoluteFilePath(QStringLiteral("sub")));
}

// The first line is the title and never part of the text. One CR LF at the very end closes the
// last line and is not part of the text either.
void TestJournal::docLoad_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("title only") << QByteArray("T\r\n") << "";
    // A marker, not file content: docLoad() writes no file for it, and a missing file must read as
    // empty text.
    QTest::newRow("missing") << QByteArray("<none>") << "";
    QTest::newRow("two lines") << QByteArray("T\r\na\r\nb\r\n") << "a\r\nb";
    // Only one closing CR LF is taken off, so the break before it stays in the text.
    QTest::newRow("trailing break kept") << QByteArray("T\r\na\r\nb\r\n\r\n") << "a\r\nb\r\n";
    QTest::newRow("no final CR LF") << QByteArray("T\r\na\r\nb") << "a\r\nb";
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

// The bytes are the title, CR LF, the text, CR LF. The last CR LF is added even when the text is
// empty or already ends in one, and loading takes exactly that one off again.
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
    // The old content is longer than the new, so a save that wrote over it without shortening the
    // file would leave a tail for the byte comparison to find.
    writeBytes("199811d25.dia", "a much longer old content that must vanish whole\r\n");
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
    QCOMPARE(r.badCharacters.size(), 1);
    // 1 stands for the text and 0 for the title, as the second save shows.
    QCOMPARE(r.badCharacters[0].value, 1);
    QCOMPARE(r.badCharacters[0].line, 2);
    // ... and one in the title.
    r = DocSave("ok", QStringLiteral("caf\u00E9"), diary(), Day{1998, 6, 5});
    QCOMPARE(r.badCharacters.value(0).value, 0);
    // Both refused saves left the earlier journal byte for byte.
    QCOMPARE(readBytes("19986d5.dia"), QByteArray("old\r\nbody\r\n"));
    // A key that names no day is said to be one, not taken for a file name.
    r = DocSave("x", "T", diary(), Day{1998, 2, 30});
    QCOMPARE(r.status, Result::Status::InvalidDay);
    QCOMPARE(r.path, QStringLiteral("1998/2/30"));
    // The folder still holds one file: the refusals left no half-written file behind, and none was
    // made for 30 February.
    QCOMPARE(wd.entries(), QStringList{"19986d5.dia"});
}

void TestJournal::lineBreakConversion()
{
    QCOMPARE(editorToCrLf("a\nb\n"), QStringLiteral("a\r\nb\r\n"));
    // Breaks that are CR LF already are not given a second CR.
    QCOMPARE(editorToCrLf("a\r\nb"), QStringLiteral("a\r\nb"));
    QCOMPARE(crLfToEditor("a\r\nb\r\n"), QStringLiteral("a\nb\n"));
}

void TestJournal::titleOfHugeFileReadsOnlyFirstLine()
{
    // A 10 MB first line is read whole; the rest of a large file is not needed.
    testsupport::TestFolder wd;
    QByteArray bytes(10 * 1024 * 1024, 'a');
    bytes += "\r\n";
    bytes += QByteArray(20 * 1024 * 1024, 'b');
    writeBytes("20261d1.dia", bytes);
    // Each letter is one byte and one character, so the length equals the byte count; a title that
    // stopped early or ran on past the break would differ.
    QCOMPARE(TitleLoad(diary(), Day{2026, 1, 1}).text.size(), 10 * 1024 * 1024);
}

// Nothing separates year from month in a stem, so 20212d5 reads as 2021, 2 or as 202, 12. A
// four-digit year wins; failing that, the rows give the stem to the longer year.
void TestJournal::sharedStems_data()
{
    // A stem and the day that owns it; the other day whose stem it also is,
    // when there is one.
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QList<int>>("owner");
    QTest::addColumn<QList<int>>("other");
    QTest::newRow("a four-digit year over a three-digit one")
        << "20212d5" << QList<int>{2021, 2, 5} << QList<int>{202, 12, 5};
    QTest::newRow("a four-digit year, first of the month")
        << "20111d1" << QList<int>{2011, 1, 1} << QList<int>{201, 11, 1};
    // Here the four-digit year is the shorter of the two readings and still wins.
    QTest::newRow("a four-digit year over a five-digit one")
        << "202411d5" << QList<int>{2024, 11, 5} << QList<int>{20241, 1, 5};
    QTest::newRow("the longer year of two short ones") << "112d5" << QList<int>{11, 2, 5} << QList<int>{1, 12, 5};
    QTest::newRow("the longer of three and two digits") << "1012d3" << QList<int>{101, 2, 3} << QList<int>{10, 12, 3};
    // Splitting after four digits would give month 51, so only the five-digit year is left.
    QTest::newRow("a five-digit year alone") << "123451d5" << QList<int>{12345, 1, 5} << QList<int>();
    // Splitting after four digits would give month 01, which no stem contains because months are
    // written without padding.
    QTest::newRow("a month with a leading zero is none") << "100001d1" << QList<int>{10000, 1, 1} << QList<int>();
    QTest::newRow("a four-digit year alone") << "199811d25" << QList<int>{1998, 11, 25} << QList<int>();
    QTest::newRow("no month") << "19980d5" << QList<int>() << QList<int>();
    QTest::newRow("no such day") << "19982d30" << QList<int>() << QList<int>();
}

void TestJournal::sharedStems()
{
    QFETCH(QString, stem);
    QFETCH(QList<int>, owner);
    QFETCH(QList<int>, other);
    const std::optional<Day> read = dayOfStem(stem);
    QCOMPARE(read.has_value(), !owner.isEmpty());
    // Rows without an owner end here; the lists indexed below would be empty for them.
    if (!read)
        return;
    // The extra parentheses keep the commas inside the braces from being taken as further macro
    // arguments.
    QCOMPARE((QList<int>{read->year, read->month, read->day}), owner);
    const Day ownerDay{owner[0], owner[1], owner[2]};
    QCOMPARE(fileStem(ownerDay.year, ownerDay.month, ownerDay.day), stem);
    QVERIFY(ownsStem(ownerDay));
    if (other.isEmpty())
        return;
    const Day otherDay{other[0], other[1], other[2]};
    QCOMPARE(fileStem(otherDay.year, otherDay.month, otherDay.day), stem);
    QVERIFY(!ownsStem(otherDay));
    // Asked about the day that loses, stemOwner must name the winner: 202/12/5 leads to 2021/2/5.
    const Day ownerOfOther = stemOwner(otherDay);
    QCOMPARE((QList<int>{ownerOfOther.year, ownerOfOther.month, ownerOfOther.day}), owner);
}

void TestJournal::sharedStemBelongsToItsOwner()
{
    // 20212d5.dia is 2021/2/5's: 202/12/5 reads none of it and writes none.
    testsupport::TestFolder wd;
    const QByteArray journal("Owner's title\r\nOwner's text\r\n");
    const QByteArray health("170\r\n");
    writeBytes("20212d5.dia", journal);
    writeBytes("20212d5.hlt", health);
    const Day owner{2021, 2, 5};
    const Day other{202, 12, 5};
    QCOMPARE(TitleLoad(diary(), owner).text, QStringLiteral("Owner's title"));
    QCOMPARE(TitleLoad(diary(), other).text, QString());
    QCOMPARE(loadJournal(diary(), other).text, QString());
    // The health file has the same stem as the journal, so the same ownership applies: the 170 in
    // it must not show up under the year 202.
    QCOMPARE(healthLoad(diary(), other).at(0), QString());
    const Result saved = DocSave("new", "T", diary(), other);
    QCOMPARE(saved.status, Result::Status::OtherDaysName);
    QCOMPARE(saved.path, QStringLiteral("20212d5.dia"));
    // The result carries the owner's date and weekday as text, so a message can say whose file it
    // is.
    QCOMPARE(saved.owner, QStringLiteral("2021年2月5日(金)"));
    QCOMPARE(HSave(HealthRecord{}, diary(), other).status, Result::Status::OtherDaysName);
    QCOMPARE(readBytes("20212d5.dia"), journal);
    QCOMPARE(readBytes("20212d5.hlt"), health);
    QCOMPARE(readOnlyReason(diary(), other, journalFileName(other), StoredFile()).status,
             Result::Status::OtherDaysName);
    // The same question for the owner finds no reason to refuse, so the refusal rests on the day
    // and not on the file.
    QVERIFY(readOnlyReason(diary(), owner, journalFileName(owner), StoredFile()).ok());
    // Listed, searched and shown across the years under the owner only.
    const QList<DayFile> files = listDayFiles(diary(), SearchOptions{});
    // The journal and the health file are listed separately.
    QCOMPARE(files.size(), 2);
    QCOMPARE((QList<int>{files[0].year, files[0].month, files[0].day}), (QList<int>{2021, 2, 5}));
    // The span takes in the years 202 and 2021, so an entry under the wrong year would be found
    // here.
    QCOMPARE(sameDayEntries(diary(), 12, 5, YearSpan{1, 2030}).size(), 0);
    QCOMPARE(sameDayEntries(diary(), 2, 5, YearSpan{1, 2030}).size(), 1);
}

void TestJournal::folderNamedInCp932()
{
    // A folder copied from Windows, named 日記 in CP932 bytes: not UTF-8.
    QTemporaryDir parent;
    // The name is put together as bytes and used with mkdir and fopen, because these bytes are not
    // valid UTF-8 and could be lost on the way through a QString.
    const QByteArray folderBytes = QFile::encodeName(parent.path()) + "/\x93\xFA\x8B\x4C";
    QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
    FILE *file = std::fopen((folderBytes + "/19986d5.dia").constData(), "wb");
    QVERIFY(file);
    std::fputs("Rain\r\nbody\r\n", file);
    std::fclose(file);
    const DataFolder folder(folderBytes);
    // A descriptor of 0 or more means the folder was opened.
    QVERIFY(folder.fd() >= 0);
    QCOMPARE(TitleLoad(folder, Day{1998, 6, 5}).text, QStringLiteral("Rain"));
    QCOMPARE(listDayFiles(folder, SearchOptions{}).size(), 1);
    QVERIFY(DocSave("new body", "Snow", folder, Day{1998, 6, 6}).ok());
    QCOMPARE(TitleLoad(folder, Day{1998, 6, 6}).text, QStringLiteral("Snow"));
    struct stat st;
    // The saved file is looked up by the raw bytes of the path, which shows that the save landed
    // in this folder and not in one with a converted name. Its size must be 4 + 2 + 8 + 2 = 16
    // bytes.
    QCOMPARE(::stat((folderBytes + "/19986d6.dia").constData(), &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(strlen("Snow\r\nnew body\r\n")));
}

void TestJournal::folderMovedIsNotWritten_data()
{
    QTest::addColumn<bool>("putBack");
    // With nothing at the path, a save must not create the folder anew. With a new folder there,
    // the path exists but leads to a different directory, so checking that the path exists would
    // not be enough.
    QTest::newRow("moved away") << false;
    QTest::newRow("removed, another put in its place") << true;
}

void TestJournal::folderMovedIsNotWritten()
{
    QFETCH(bool, putBack);
    QTemporaryDir parent;
    const QString path = parent.filePath("diary");
    QVERIFY(QDir().mkdir(path));
    // Made before the rename, so it stands for the directory that is about to be moved.
    const DataFolder folder(path);
    QVERIFY(folder.checkStillThere().ok());
    QVERIFY(QDir().rename(path, parent.filePath("moved")));
    if (putBack)
        QVERIFY(QDir().mkdir(path));
    const Result saved = DocSave("text", "T", folder, Day{1998, 6, 5});
    QCOMPARE(saved.status, Result::Status::FolderMoved);
    QCOMPARE(saved.path, path);
    QCOMPARE(HSave(HealthRecord{}, folder, Day{1998, 6, 5}).status, Result::Status::FolderMoved);
    // Neither the moved folder nor the one at the path gained a file.
    QCOMPARE(QDir(parent.filePath("moved")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
    if (putBack)
        QCOMPARE(QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// Starts a QCoreApplication and no window system, so these tests run without a display.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The diary at a glance: the characters of a journal as its user sees them,
// the days written in a year and in all, runs across a year's end, the best
// month, the health line, and counts kept up to date from the files changed.
#include "TestSupport.h"
#include "store/calendar/DateKey.h"
#include "store/counts/DiaryCounts.h"
#include "store/diary/Journal.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace quilmo;
using testsupport::writeBytes;

class TestDiaryCounts : public QObject {
    Q_OBJECT
private slots:
    void characters_data();
    void characters();
    void journalReadInPieces();
    void beyondTheBoundAndNoFile();
    void yearNumbers_data();
    void yearNumbers();
    void daysOfTheYear();
    void followsChangedFiles();
};

namespace {

QString journal(int year, int month, int day) { return fileStem(year, month, day) + QStringLiteral(".dia"); }
QString health(int year, int month, int day) { return fileStem(year, month, day) + QStringLiteral(".hlt"); }

// A leap year with a run from the year before, empty journals, a journal
// with bytes that are no CP932, a conflict copy, and a year after.
void writeFixtureYears()
{
    writeBytes(journal(2023, 12, 30), "A\r\nbc\r\n"); // 3
    writeBytes(journal(2023, 12, 31), "\x93\xFA\x8B\x4C\r\n"); // 日記: 2
    writeBytes(journal(2024, 1, 1), "T\r\n"); // a title only: 1
    // あ, a lead byte before a space, z, a lone lead byte; then x: 6.
    writeBytes(journal(2024, 1, 2), "\x82\xA0\x81\x20z\x81\r\nx");
    writeBytes(journal(2024, 2, 28), "ab\r\n"); // 2
    writeBytes(journal(2024, 2, 29), "cd\r\ne\r\n"); // 3
    writeBytes(journal(2024, 3, 1), "f\r\n"); // 1
    writeBytes(journal(2024, 3, 10), ""); // empty: not written
    writeBytes(journal(2024, 3, 11), "\r\n\r\n"); // line ends only: not written
    writeBytes(journal(2024, 3, 13), "g\r\n"); // 1
    writeBytes(journal(2024, 3, 14), "h\ri\n"); // lone CR and LF are line ends: 2
    writeBytes(fileStem(2024, 3, 14) + QStringLiteral(".sync-conflict-20240314-101010-ABCDEFG.dia"),
               "a conflict copy is not counted\r\n");
    writeBytes(journal(2025, 6, 5), "h"); // 1
    writeBytes(health(2024, 2, 29), "170\r\n62.5\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    writeBytes(health(2024, 3, 12), "170\r\n61\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    writeBytes(health(2023, 5, 1), "170\r\n70\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

DiaryCounts countedFolder()
{
    DiaryCounts counts;
    const std::atomic<bool> stop{false};
    if (!counts.update(testsupport::diary(), stop))
        qFatal("the test folder could not be listed");
    return counts;
}

} // namespace

void TestDiaryCounts::characters_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("characters");
    QTest::addColumn<QString>("title");
    const QString r(QChar(0xFFFD));
    QTest::newRow("title and text, CR LF not counted") << QByteArray("ab\r\ncd\r\n") << qint64(4) << "ab";
    QTest::newRow("kanji are one character each")
        << QByteArray("\x93\xFA\x8B\x4C\r\n\x82\xA0") << qint64(3) << QStringLiteral("日記");
    QTest::newRow("a lone lead byte at the end") << QByteArray("A\x81") << qint64(2) << QStringLiteral("A") + r;
    QTest::newRow("a lead byte before a line end") << QByteArray("\x81\r\nb") << qint64(2) << r;
    QTest::newRow("an unassigned pair: its lead byte, then its second")
        << QByteArray("\x85\x40") << qint64(2) << r + QStringLiteral("@");
    QTest::newRow("half-width kana") << QByteArray("\xB1\xB2") << qint64(2) << QStringLiteral("ｱｲ");
    QTest::newRow("empty") << QByteArray() << qint64(0) << "";
    QTest::newRow("line ends only") << QByteArray("\r\n\n\r") << qint64(0) << "";
}

void TestDiaryCounts::characters()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, characters);
    QFETCH(QString, title);
    const testsupport::TestFolder wd;
    writeBytes(QStringLiteral("19986d5.dia"), bytes);
    QByteArray buffer;
    QString decoded;
    const JournalCount count = countJournalAt(testsupport::diary().fd(), "19986d5.dia", buffer, decoded);
    QVERIFY(!count.unreadable);
    QCOMPARE(count.characters, characters);
    QCOMPARE(count.title, title);
}

void TestDiaryCounts::journalReadInPieces()
{
    // A pair of bytes across the end of the first piece read, and a title
    // line past it: the pair is one character, the title its beginning.
    const testsupport::TestFolder wd;
    constexpr qsizetype kPiece = qsizetype(4) * 1024 * 1024;
    QByteArray bytes(kPiece - 1, 'a');
    bytes += "\x82\xA0\r\nb";
    writeBytes(QStringLiteral("19986d5.dia"), bytes);
    QByteArray buffer;
    QString decoded;
    const JournalCount count = countJournalAt(testsupport::diary().fd(), "19986d5.dia", buffer, decoded);
    QCOMPARE(count.characters, qint64(kPiece - 1 + 2));
    QCOMPARE(count.title, QString(kShownTitleChars, u'a'));
}

// A 40 GB journal (sparse) is counted as the beginning the program shows of
// it, not read to its end; a pipe named as a day is no journal to count.
void TestDiaryCounts::beyondTheBoundAndNoFile()
{
    const testsupport::TestFolder wd;
    {
        QFile big(wd.file(QStringLiteral("19986d5.dia")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.write("Big\r\n") == 5);
        QVERIFY(::ftruncate(big.handle(), 40LL * 1024 * 1024 * 1024) == 0);
    }
    QVERIFY(::mkfifo(QFile::encodeName(wd.file(QStringLiteral("19986d6.dia"))).constData(), 0600) == 0);
    QByteArray buffer;
    QString decoded;
    const JournalCount big = countJournalAt(testsupport::diary().fd(), "19986d5.dia", buffer, decoded);
    QVERIFY(big.beginningOnly);
    QVERIFY(!big.unreadable);
    QCOMPARE(big.title, QStringLiteral("Big"));
    // "Big" and the NUL bytes of the rest of the first megabyte.
    QCOMPARE(big.characters, kJournalBound.previewBytes - 2);
    const JournalCount pipe = countJournalAt(testsupport::diary().fd(), "19986d6.dia", buffer, decoded);
    QVERIFY(pipe.unreadable);
    QCOMPARE(pipe.characters, qint64(0));
}

void TestDiaryCounts::yearNumbers_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("daysWritten");
    QTest::addColumn<qint64>("characters");
    QTest::addColumn<QDate>("longestFirst");
    QTest::addColumn<int>("longestDays");
    QTest::addColumn<QDate>("currentLast");
    QTest::addColumn<int>("currentDays");
    QTest::addColumn<bool>("endsToday");
    QTest::addColumn<int>("bestMonth");
    QTest::addColumn<int>("bestMonthDays");
    QTest::addColumn<int>("healthDays");
    // The run from 30 December 2023 to 2 January 2024 is counted whole in
    // both years; the leap day joins 28 February to 1 March.
    QTest::newRow("leap year, the day after its last written day")
        << 2024 << QDate(2024, 3, 15) << 7 << qint64(16) << QDate(2023, 12, 30) << 4 << QDate(2024, 3, 14) << 2 << false
        << 3 << 3 << 2;
    QTest::newRow("today written") << 2024 << QDate(2024, 3, 14) << 7 << qint64(16) << QDate(2023, 12, 30) << 4
                                   << QDate(2024, 3, 14) << 2 << true << 3 << 3 << 2;
    QTest::newRow("today within a run: it ends today")
        << 2024 << QDate(2024, 2, 29) << 7 << qint64(16) << QDate(2023, 12, 30) << 4 << QDate(2024, 2, 29) << 2 << true
        << 3 << 3 << 2;
    QTest::newRow("the year before: its run goes on past its end")
        << 2023 << QDate(2025, 6, 5) << 2 << qint64(5) << QDate(2023, 12, 30) << 4 << QDate(2025, 6, 5) << 1 << true
        << 12 << 2 << 1;
    QTest::newRow("every written day after today: the last one's run")
        << 2025 << QDate(2000, 1, 1) << 1 << qint64(1) << QDate(2025, 6, 5) << 1 << QDate(2025, 6, 5) << 1 << false << 6
        << 1 << 0;
    QTest::newRow("a year without journals") << 1999 << QDate(2024, 3, 15) << 0 << qint64(0) << QDate() << 0
                                             << QDate(2024, 3, 14) << 2 << false << 0 << 0 << 0;
}

void TestDiaryCounts::yearNumbers()
{
    QFETCH(int, year);
    QFETCH(QDate, today);
    const testsupport::TestFolder wd;
    writeFixtureYears();
    const YearNumbers numbers = countedFolder().numbers(year, today);
    QTEST(numbers.daysWritten, "daysWritten");
    QTEST(numbers.characters, "characters");
    QCOMPARE(numbers.daysWrittenAll, 10);
    QCOMPARE(numbers.charactersAll, qint64(22));
    QTEST(numbers.longest.first, "longestFirst");
    QTEST(numbers.longest.days(), "longestDays");
    QTEST(numbers.current.last, "currentLast");
    QTEST(numbers.current.days(), "currentDays");
    QTEST(numbers.currentEndsToday, "endsToday");
    QTEST(numbers.bestMonth, "bestMonth");
    QTEST(numbers.bestMonthDays, "bestMonthDays");
    QTEST(numbers.healthDays, "healthDays");
}

void TestDiaryCounts::daysOfTheYear()
{
    const testsupport::TestFolder wd;
    writeFixtureYears();
    const DiaryCounts counts = countedFolder();
    const QList<CountedDay> days = counts.year(2024);
    QCOMPARE(days.size(), 366);
    QCOMPARE(days.first().date, QDate(2024, 1, 1));
    QCOMPARE(days.last().date, QDate(2024, 12, 31));
    const CountedDay leap = days.at(31 + 28);
    QCOMPARE(leap.date, QDate(2024, 2, 29));
    QCOMPARE(leap.characters, qint64(3));
    QCOMPARE(leap.title, QStringLiteral("cd"));
    QVERIFY(leap.health);
    const CountedDay invalid = counts.day(QDate(2024, 1, 2));
    QCOMPARE(invalid.title, QStringLiteral("\u3042\uFFFD z\uFFFD"));
    // An empty journal is a journal, not a written day; a health file alone
    // is no journal.
    const CountedDay empty = counts.day(QDate(2024, 3, 10));
    QVERIFY(empty.journal && !empty.written() && !empty.health);
    const CountedDay healthOnly = counts.day(QDate(2024, 3, 12));
    QVERIFY(!healthOnly.journal && healthOnly.health);
    QVERIFY(!counts.day(QDate(2024, 7, 7)).journal);

    const YearWeights weights = yearWeights(testsupport::diary(), 2024);
    QVERIFY(weights.first && weights.last);
    QCOMPARE(weights.first->date, QDate(2024, 2, 29));
    QCOMPARE(weights.first->value, 62.5);
    QCOMPARE(weights.last->date, QDate(2024, 3, 12));
    QCOMPARE(weights.last->value, 61.0);
    QVERIFY(!yearWeights(testsupport::diary(), 2025).first);
}

void TestDiaryCounts::followsChangedFiles()
{
    // A second update reads only the journals that changed: one written
    // anew, one created; one removed is forgotten.
    const testsupport::TestFolder wd;
    writeFixtureYears();
    DiaryCounts counts = countedFolder();
    QCOMPARE(counts.lastRead(), 12);
    const std::atomic<bool> stop{false};
    QVERIFY(counts.update(testsupport::diary(), stop));
    QCOMPARE(counts.lastRead(), 0);
    writeBytes(journal(2024, 3, 10), "now\r\nwritten\r\n");
    writeBytes(journal(2024, 4, 1), "new\r\n");
    QVERIFY(QFile::remove(wd.file(journal(2025, 6, 5))));
    QVERIFY(counts.update(testsupport::diary(), stop));
    QCOMPARE(counts.lastRead(), 2);
    QCOMPARE(counts.day(QDate(2024, 3, 10)).characters, qint64(10));
    QCOMPARE(counts.day(QDate(2024, 4, 1)).characters, qint64(3));
    QVERIFY(!counts.day(QDate(2025, 6, 5)).journal);
    const YearNumbers numbers = counts.numbers(2024, QDate(2024, 12, 31));
    QCOMPARE(numbers.daysWritten, 9);
    QCOMPARE(numbers.charactersAll, qint64(16 + 10 + 3 + 5));

    // A stopped update leaves the counts as they were.
    const std::atomic<bool> stopped{true};
    writeBytes(journal(2024, 4, 1), "longer now\r\n");
    QVERIFY(!counts.update(testsupport::diary(), stopped));
    QCOMPARE(counts.day(QDate(2024, 4, 1)).characters, qint64(3));
}

QTEST_GUILESS_MAIN(TestDiaryCounts)
#include "tst_diarycounts.moc"

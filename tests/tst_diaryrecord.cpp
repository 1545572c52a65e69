// SPDX-License-Identifier: GPL-3.0-or-later
// 「日記の記録」: the year's squares (columns of weeks, shades, what each
// square says, Sundays and holidays), the numbers as one text, the image,
// the folder followed, and a square's click and double click reaching the
// calendar and the journal.
#include "UiSupport.h"
#include "windows/DiaryRecord.h"
#include "windows/FDocument.h"

#include "store/calendar/DateKey.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace quilmo;
using namespace testsupport;

// Each test gets its own fixture, and for weeksOfAYear so does each data row, because Qt Test
// calls init() and cleanup() around each of them. Files one test writes, such as the July journal
// in followsTheFolder(), therefore can't change the numbers another expects.
class TestDiaryRecord : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Runs after a failed check too, so the fixture is released however the test ends.
    void cleanup() { delete m; }
    void weeksOfAYear_data();
    void weeksOfAYear();
    void squaresTellTheirDays();
    void numbersAndHealthLine();
    void followsTheFolder();
    void clickSelectsDoubleClickOpens();
    void arrowsChangeTheYear();
    void savesAnImage();

private:
    MainFixture *m = nullptr;
    DiaryRecord *openRecord(const QString &year);
};

namespace {

QString journal(int year, int month, int day) { return fileStem(year, month, day) + QStringLiteral(".dia"); }

} // namespace

// The expected texts, totals and shades below are worked out from these files; a change here means
// recounting them.
void TestDiaryRecord::init()
{
    // The fixture comes first, since the names passed to writeBytes() carry no folder.
    m = new MainFixture;
    writeBytes(journal(2023, 12, 31), "Eve\r\n");
    writeBytes(journal(2024, 1, 1), "New year\r\n");
    // Four Shift_JIS bytes make two characters; with "cd" the count is 4, so neither bytes nor
    // line breaks are counted.
    writeBytes(journal(2024, 2, 29), "\x93\xFA\x8B\x4C\r\ncd\r\n"); // 日記 / cd: 4
    writeBytes(journal(2024, 3, 10), ""); // empty
    // 4 + 1200 = 1204 characters, enough for the last shade.
    writeBytes(journal(2024, 6, 5), "Long\r\n" + QByteArray(1200, 'x') + "\r\n");
    writeBytes(fileStem(2024, 6, 6) + QStringLiteral(".hlt"), "170\r\n62.5\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

DiaryRecord *TestDiaryRecord::openRecord(const QString &year)
{
    // The record is given no year of its own: it opens on the one the main window shows, so this
    // must come before showDiaryRecord().
    m->goTo(year, 6);
    m->window.showDiaryRecord();
    DiaryRecord *record = m->window.diaryRecord();
    // Waits only while the count is still running; once it is done, there may be no further signal
    // to wait for.
    if (!record->counted()) {
        QSignalSpy shown(record, &DiaryRecord::countsShown);
        // QVERIFY can't be used here: it returns without a value on failure, and this function
        // returns a pointer.
        if (!shown.wait(30000))
            qFatal("the diary was not counted");
    }
    return record;
}

// Weeks are the empty squares before 1 January (Sunday = 0) plus the year's days, divided by 7 and
// rounded up. 2022: 6 + 365 = 371, exactly 53. 2000: 6 + 366 = 372, so one day spills into column
// 54.
void TestDiaryRecord::weeksOfAYear_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("weeks");
    QTest::newRow("2024: a leap year from a Monday") << 2024 << 53;
    QTest::newRow("2023: from a Sunday") << 2023 << 53;
    QTest::newRow("2022: from a Saturday") << 2022 << 53;
    QTest::newRow("2000: a leap year from a Saturday") << 2000 << 54;
    QTest::newRow("2028: a leap year from a Saturday") << 2028 << 54;
}

void TestDiaryRecord::weeksOfAYear()
{
    QFETCH(int, year);
    QFETCH(int, weeks);
    QCOMPARE(YearGrid::weeksOf(year), weeks);
    DiaryRecord *record = openRecord(QString::number(year));
    auto *days = control<QTableWidget>(record, "Days");
    QCOMPARE(days->rowCount(), 7);
    QCOMPARE(days->columnCount(), weeks);
    // 1 January in its weekday's row of the first column, 31 December in
    // the last column.
    const QDate first(year, 1, 1);
    // Qt numbers Monday 1 to Sunday 7, so the remainder by 7 puts Sunday in row 0 and Saturday in
    // row 6.
    QCOMPARE(record->square(first), days->item(first.dayOfWeek() % 7, 0));
    QCOMPARE(record->square(QDate(year, 12, 31)), days->item(QDate(year, 12, 31).dayOfWeek() % 7, weeks - 1));
    int enabled = 0;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < weeks; ++c)
            enabled += (days->item(r, c)->flags() & Qt::ItemIsEnabled) ? 1 : 0;
    // Squares outside the year must be disabled, leaving 365 or 366 enabled.
    QCOMPARE(enabled, int(first.daysTo(QDate(year, 12, 31))) + 1);
}

void TestDiaryRecord::squaresTellTheirDays()
{
    DiaryRecord *record = openRecord("2024");
    const auto said = [&](const QDate &date) { return record->square(date)->data(Qt::AccessibleTextRole).toString(); };
    QCOMPARE(said(QDate(2024, 2, 29)), QStringLiteral("2024年2月29日(木)　4字　「日記」"));
    QCOMPARE(said(QDate(2024, 3, 10)), QStringLiteral("2024年3月10日(日)　0字"));
    QCOMPARE(said(QDate(2024, 7, 7)), QStringLiteral("2024年7月7日(日)　日記なし"));
    QCOMPARE(said(QDate(2024, 1, 1)), QStringLiteral("2024年1月1日(月)　元日　8字　「New year」"));
    QCOMPARE(record->square(QDate(2024, 2, 29))->toolTip(), said(QDate(2024, 2, 29)));
    // The shades: none, the first step, the last.
    const QColor none = record->square(QDate(2024, 7, 7))->background().color();
    const QColor little = record->square(QDate(2024, 2, 29))->background().color();
    const QColor most = record->square(QDate(2024, 6, 5))->background().color();
    // An empty journal is shaded like a day without one; only the text tells them apart.
    QCOMPARE(record->square(QDate(2024, 3, 10))->background().color(), none);
    QVERIFY(none != little && little != most && most.lightness() < little.lightness());
    // Sundays and holidays in one colour, Saturdays in another, other days
    // in neither.
    const QColor sunday = record->square(QDate(2024, 3, 3))->foreground().color();
    QCOMPARE(record->square(QDate(2024, 2, 23))->foreground().color(), sunday); // 天皇誕生日, a Friday
    QVERIFY(record->square(QDate(2024, 3, 2))->foreground().color() != sunday);
    QVERIFY(record->square(QDate(2024, 3, 4))->foreground().color() != sunday);
    QVERIFY(record->square(QDate(2024, 3, 4))->foreground().color()
            != record->square(QDate(2024, 3, 2))->foreground().color());
}

void TestDiaryRecord::numbersAndHealthLine()
{
    DiaryRecord *record = openRecord("2024");
    const QString numbers = control<QLabel>(record, "Numbers")->text();
    // 1 January, 29 February and 5 June; the empty journal of 10 March is not a written day. The
    // eve in 2023 makes 4.
    QVERIFY2(numbers.contains(QStringLiteral("2024年に書いた日 3日（すべての年で 4日）")), qPrintable(numbers));
    // 8 + 4 + 0 + 1,204 = 1,216, and 3 more for "Eve".
    QVERIFY2(numbers.contains(QStringLiteral("文字数 1,216字（すべての年で 1,219字）")), qPrintable(numbers));
    // The run crosses the new year, so it isn't cut at the shown year's edge.
    QVERIFY2(numbers.contains(QStringLiteral("最も長く続いた日々 2日（2023年12月31日(日)から2024年1月1日(月)まで）")),
             qPrintable(numbers));
    // Months are ranked by days, not characters: January, February and June tie at one day, and
    // the earliest wins.
    QVERIFY2(numbers.contains(QStringLiteral("最も多く書いた月 1月（1日）")), qPrintable(numbers));
    const QString health = control<QLabel>(record, "HealthLine")->text();
    // With a single record, the first and last weights are the same.
    QCOMPARE(health, QStringLiteral("健康状態の記録 1日　体重 62.5kg（6月6日） → 62.5kg（6月6日）"));
}

void TestDiaryRecord::followsTheFolder()
{
    DiaryRecord *record = openRecord("2024");
    // The spy must exist before the file is written, and after openRecord() has seen the first
    // count through.
    QSignalSpy shown(record, &DiaryRecord::countsShown);
    writeBytes(journal(2024, 7, 7), "Tanabata\r\n");
    QVERIFY(shown.wait(30000));
    QCOMPARE(record->square(QDate(2024, 7, 7))->data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("2024年7月7日(日)　8字　「Tanabata」"));
}

void TestDiaryRecord::clickSelectsDoubleClickOpens()
{
    DiaryRecord *record = openRecord("2024");
    auto *days = control<QTableWidget>(record, "Days");
    // x is the week's column and y the weekday's row, while item() takes the row first. 29
    // February 2024 is 1 + 59 = 60 squares in: column 8, row 4.
    const QPoint cell = YearGrid::cellOf(QDate(2024, 2, 29));
    // visualItemRect() is in viewport coordinates, so the clicks go to the viewport, not the
    // table.
    const QRect rect = days->visualItemRect(days->item(cell.y(), cell.x()));
    QTest::mouseClick(days->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(m->panel()->selectedDate(), QDate(2024, 2, 29));
    QTest::mouseDClick(days->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_COMPARE(m->children<fDocument>().size(), 1);
    QCOMPARE(m->children<fDocument>().first()->captionKey(), QStringLiteral("2024/2/29"));
}

void TestDiaryRecord::arrowsChangeTheYear()
{
    DiaryRecord *record = openRecord("2024");
    auto *days = control<QTableWidget>(record, "Days");
    // A Tuesday in the last column, 52, so Right has no further column to go to.
    const QPoint last = YearGrid::cellOf(QDate(2024, 12, 31));
    days->setCurrentCell(last.y(), last.x());
    days->setFocus();
    QTest::keyClick(days, Qt::Key_Right);
    QCOMPARE(record->year(), 2025);
    QCOMPARE(control<QLabel>(record, "Period")->text(), QStringLiteral("2025年"));
    // The same weekday in the first week of the new year: Tuesday 7 January
    // (the Tuesday of the first column is 2024's).
    QCOMPARE(days->currentItem(), record->square(QDate(2025, 1, 7)));
    // The square to the left belongs to 2024 and is no day of 2025, so Left goes back a year
    // instead of stopping there.
    QTest::keyClick(days, Qt::Key_Left);
    QCOMPARE(record->year(), 2024);
    QCOMPARE(days->currentItem(), record->square(QDate(2024, 12, 31)));
    control<QPushButton>(record, "Previous")->click();
    QCOMPARE(record->year(), 2023);
}

void TestDiaryRecord::savesAnImage()
{
    DiaryRecord *record = openRecord("2024");
    const QString path = m->dir.file(QStringLiteral("year.png"));
    QVERIFY(record->saveImage(path).ok());
    QImage image(path);
    QVERIFY(!image.isNull());
    // The image covers the whole view, one pixel for each unit of its size.
    QCOMPARE(image.size(), control<QWidget>(record, "YearView")->size());
}

QTEST_MAIN(TestDiaryRecord)
#include "tst_diaryrecord.moc"

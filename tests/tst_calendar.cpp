// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's calendar panel: start-up, the day list and every way of
// moving between days, months and years.
#include "TestSupport.h"
#include "app/CalendarPanel.h"
#include "app/CenteredLabel.h"
#include "app/DayListWidget.h"
#include "app/FormMain.h"

#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace quilmo;
using namespace testsupport;
using testsupport::writeBytes;

// Drives the calendar panel inside a real main window and checks what a user would see after each
// move. Before every test function and data row, init() opens a new window on a new, empty test
// folder, and cleanup() removes both. A test writes any diary files it needs first, because the
// day list takes its titles from them when it is built. It then calls goTo() to reach a starting
// day, acts on the widgets, and compares state(), entries() or the labels with the expected text.
// The _data functions supply rows to the test of the same name, which fetches the columns by their
// names.
class TestCalendar : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startup();
    void menus();
    void dayListEntries_data();
    void dayListEntries();
    void titlesFromFiles();
    void outcomes_data();
    void outcomes();
    void arrowKeys();
    void mouseClickOnNavigationEntry_data();
    void mouseClickOnNavigationEntry();
    void yearCaptionNotANumber();
    void holidaysMarked_data();
    void holidaysMarked();
    void eraTold();
    void centring();

private:
    // The month is an index in MonthList and the day is a row in DayList. Both equal the calendar
    // number, because index 0 and row 0 hold the entries that lead backwards. Passing 0 or the
    // last row would therefore start a move instead of selecting a day.
    void goTo(const QString &year, int month, int day = 1);
    // Gives "year/month/day" in the same form as the data rows, so an expected value can be
    // compared directly, as in "1998/6/5".
    QString state() const;
    // Includes the two navigation entries, so the text for day d is at index d.
    QStringList entries() const;

    // Owned by the test object: created in init() and deleted in cleanup().
    testsupport::TestFolder *m_dir = nullptr;
    formMain *m_window = nullptr;
    // Looked up inside m_window and not owned separately, so cleanup() does not delete it. The
    // next init() sets it again.
    CalendarPanel *m_panel = nullptr;
};

void TestCalendar::init()
{
    m_dir = new testsupport::TestFolder;
    // The window gets its folder at construction, so m_dir has to exist first.
    m_window = new formMain(m_dir->folder());
    // Runs the program's start-up on the window before the panel is looked up and used.
    Main(*m_window);
    m_panel = control<quilmo::CalendarPanel>(m_window, "Picture1");
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Qt gives a widget the keyboard focus only while its window is active, and arrowKeys() sets
    // the focus on the day list.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void TestCalendar::cleanup()
{
    // The window goes first, so that the folder it works on is still there while it closes.
    delete m_window;
    delete m_dir;
}

void TestCalendar::goTo(const QString &year, int month, int day)
{
    // The year comes first because the list built below is for the year in the caption.
    m_panel->setYearCaption(year);
    // A combo box sends no change signal when it is set to the index it already has. From June
    // 1998 to June 2024 the list would keep the old year, so it is loaded directly in that case.
    if (m_panel->monthIndex() == month)
        m_panel->DayListLoad(m_panel->yearNumber(), qint16(month));
    else
        control<QComboBox>(m_panel, "MonthList")->setCurrentIndex(month);
    // The day comes last, since building a list puts the selection back on day 1.
    control<quilmo::DayListWidget>(m_panel, "DayList")->setCurrentRow(day);
}

QString TestCalendar::state() const
{
    // Uses the caption's text and not yearNumber(), so the result shows exactly what stands in the
    // year field, even if that is no number.
    return QStringLiteral("%1/%2/%3").arg(m_panel->yearCaption()).arg(m_panel->monthIndex()).arg(m_panel->dayIndex());
}

QStringList TestCalendar::entries() const
{
    QStringList list;
    for (int i = 0; i < control<quilmo::DayListWidget>(m_panel, "DayList")->count(); ++i)
        list << control<quilmo::DayListWidget>(m_panel, "DayList")->item(i)->text();
    return list;
}

void TestCalendar::startup()
{
    const QDate today = QDate::currentDate();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Quilmo Ver8"));
    QCOMPARE(m_panel->yearCaption(), QString::number(today.year()));
    // Twelve months plus one entry at each end make 14. Index 0 leads to the previous year and 13
    // to the next, so an index from 1 to 12 is the month number, and index 10 is October.
    QCOMPARE(control<QComboBox>(m_panel, "MonthList")->count(), 14);
    QCOMPARE(control<QComboBox>(m_panel, "MonthList")->itemText(0), QStringLiteral("前の年へ"));
    QCOMPARE(control<QComboBox>(m_panel, "MonthList")->itemText(10), QStringLiteral("１０月"));
    QCOMPARE(control<QComboBox>(m_panel, "MonthList")->itemText(13), QStringLiteral("次の年へ"));
    // Day 1 of the current month is selected, not today.
    QCOMPARE(state(), QStringLiteral("%1/%2/1").arg(today.year()).arg(today.month()));
    QVERIFY(control<QLabel>(m_panel, "Selected")
                ->text()
                .startsWith(QStringLiteral("%1年%2月1日(").arg(today.year()).arg(today.month())));
    // Unlike the selected date, this label shows today. QDate counts weekdays from 1 for Monday to
    // 7 for Sunday, so the list starts with Monday and the index is one less: a Sunday gives 7 - 1
    // = 6.
    QCOMPARE(control<QLabel>(m_panel, "Datanow")->text(),
             QStringLiteral("%1年%2月%3日(%4)")
                 .arg(today.year())
                 .arg(today.month())
                 .arg(today.day())
                 .arg(QStringList{"月", "火", "水", "木", "金", "土", "日"}.at(today.dayOfWeek() - 1)));
    QVERIFY(control<QTimer>(m_panel, "Diarytimer")->isActive());
    QCOMPARE(control<QTimer>(m_panel, "Diarytimer")->interval(), 1000);
    QCOMPARE(control<QGroupBox>(m_panel, "frDatanow")->title(), QStringLiteral("今日の日付"));
    QCOMPARE(control<QGroupBox>(m_panel, "frSelected")->title(), QStringLiteral("指定している日付"));
    // Qt tries the families of a font in turn until it finds one that is installed. The test asks
    // for both names in the list and not for the one drawn, so the result does not depend on the
    // fonts of the machine.
    QVERIFY(control<QLabel>(m_panel, "Datanow")->font().families().contains(QStringLiteral("ＭＳ Ｐゴシック")));
    QVERIFY(control<QLabel>(m_panel, "Datanow")->font().families().contains(QStringLiteral("IPAPGothic")));
    // The panel runs along the whole left edge.
    QCOMPARE(m_panel->x(), 0);
    QCOMPARE(m_panel->height(), m_window->centralWidget()->height());
}

void TestCalendar::menus()
{
    const QList<QAction *> bar = m_window->menuBar()->actions();
    // The exact count makes an additional top-level menu fail the test too.
    QCOMPARE(bar.size(), 2);
    // The ampersand is part of the action's text and marks the access key, so these comparisons
    // also pin the keys: F and H here, then U, C, X and A for the entries.
    QCOMPARE(bar[0]->text(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    QCOMPARE(bar[1]->text(), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    QCOMPARE(control<QAction>(m_window, "mUserinfo")->text(), QStringLiteral("ユーザー情報(&U)"));
    QCOMPARE(control<QAction>(m_window, "mConvert")->text(), QStringLiteral("ファイル変換(&C)"));
    QCOMPARE(control<QAction>(m_window, "mExit")->text(), QStringLiteral("終了(&X)"));
    QCOMPARE(control<QAction>(m_window, "mVersion")->text(), QStringLiteral("バージョン情報(&A)"));
}

void TestCalendar::dayListEntries_data()
{
    // The Februaries cover the century rule: 1900 divides by 100 but not by 400 and has 28 days,
    // while 2000 divides by 400 and has 29. Year 32767 is the highest the calendar moves to.
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("days");
    QTest::newRow("february 1998") << "1998" << 2 << 28;
    QTest::newRow("february 2000") << "2000" << 2 << 29;
    QTest::newRow("february 1900") << "1900" << 2 << 28;
    QTest::newRow("june 1998") << "1998" << 6 << 30;
    QTest::newRow("december 32767") << "32767" << 12 << 31;
}

void TestCalendar::holidaysMarked_data()
{
    // Per month: the red days (Sundays and holidays), the blue days
    // (Saturdays), and each holiday's name as its entry tells it.
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<QList<int>>("red");
    QTest::addColumn<QList<int>>("blue");
    QTest::addColumn<QStringList>("named"); // "day:name"
    // The 11th is both a holiday and a Sunday, so Monday the 12th becomes a day off with the
    // general name 休日. Plain Sundays such as the 4th are red but have no name.
    QTest::newRow("substitute day, February 2024")
        << "2024" << 2 << QList<int>{4, 11, 12, 18, 23, 25} << QList<int>{3, 10, 17, 24}
        << QStringList{"11:建国記念の日", "12:休日", "23:天皇誕生日"};
    // Tuesday the 22nd lies between two holidays and becomes a day off itself, so three weekdays
    // in a row are red.
    QTest::newRow("rest day, September 2026")
        << "2026" << 9 << QList<int>{6, 13, 20, 21, 22, 23, 27} << QList<int>{5, 12, 19, 26}
        << QStringList{"21:敬老の日", "22:休日", "23:秋分の日"};
    QTest::newRow("moved Olympic days, July 2021")
        << "2021" << 7 << QList<int>{4, 11, 18, 22, 23, 25} << QList<int>{3, 10, 17, 24, 31}
        << QStringList{"22:海の日", "23:スポーツの日"};
    // The 29th is a Saturday and a holiday at once. It is listed as red and left out of the blue
    // days, so the holiday wins over the weekday.
    QTest::newRow("renamed day, April 2006")
        << "2006" << 4 << QList<int>{2, 9, 16, 23, 29, 30} << QList<int>{1, 8, 15, 22} << QStringList{"29:みどりの日"};
    // The same date has a different name one year later. It falls on a Sunday here, so Monday the
    // 30th is off as well.
    QTest::newRow("renamed day, April 2007") << "2007" << 4 << QList<int>{1, 8, 15, 22, 29, 30}
                                             << QList<int>{7, 14, 21, 28} << QStringList{"29:昭和の日", "30:休日"};
    QTest::newRow("no holiday, June 2024")
        << "2024" << 6 << QList<int>{2, 9, 16, 23, 30} << QList<int>{1, 8, 15, 22, 29} << QStringList{};
}

void TestCalendar::holidaysMarked()
{
    QFETCH(QString, year);
    QFETCH(int, month);
    QFETCH(QList<int>, red);
    QFETCH(QList<int>, blue);
    QFETCH(QStringList, named);
    // Gives the first red day a title, so that a coloured entry with a title is covered as well.
    // The name is year, month, "d" and day: for February 2024 it is 20242d4.dia. It must exist
    // before goTo() builds the list.
    writeBytes(QStringLiteral("%1%2d%3.dia").arg(year).arg(month).arg(red.first()), "Title\r\n");
    goTo(year, month);
    // A default QColor is invalid, which stands for "none seen yet" in the loop below.
    QColor redColour, blueColour;
    QStringList told;
    // Starts at 1 and stops before the last row to skip the navigation entries. February 2024 has
    // 31 rows, so d runs from 1 to 29.
    for (int d = 1; d < control<quilmo::DayListWidget>(m_panel, "DayList")->count() - 1; ++d) {
        QListWidgetItem *item = control<quilmo::DayListWidget>(m_panel, "DayList")->item(d);
        // The text is the day and title alone.
        QVERIFY(item->text() == QStringLiteral("%1:").arg(d) || item->text() == QStringLiteral("%1:Title").arg(d));
        const bool isRed = red.contains(d), isBlue = blue.contains(d);
        if (!isRed && !isBlue) {
            // An ordinary weekday must carry no colour at all, not merely one that looks like the
            // default. The message names the day that failed.
            QVERIFY2(item->data(Qt::ForegroundRole).isNull(), qPrintable(QString::number(d)));
            continue;
        }
        // A reference, so the first red or blue day stores its colour in the variable outside the
        // loop. Later days of that kind must match it, and the test needs no fixed colour values.
        QColor &expected = isRed ? redColour : blueColour;
        if (!expected.isValid())
            expected = item->foreground().color();
        QCOMPARE(item->foreground().color(), expected);
        if (!item->toolTip().isEmpty()) {
            // Days are visited in ascending order, so the collected names can be compared with the
            // row's list as a whole. A missing, additional or misplaced name fails.
            told << QStringLiteral("%1:%2").arg(d).arg(item->toolTip());
            // The holiday name must also reach screen readers, which do not depend on the tooltip
            // being shown.
            QCOMPARE(item->data(Qt::AccessibleDescriptionRole).toString(), item->toolTip());
        }
    }
    QCOMPARE(told, named);
    // Guards against a month in which one colour never turned up, or in which Sundays and
    // Saturdays look the same.
    QVERIFY(redColour.isValid() && blueColour.isValid() && redColour != blueColour);
    QVERIFY(redColour.red() > redColour.blue() && blueColour.blue() > blueColour.red());
}

void TestCalendar::eraTold()
{
    // The Showa era ended on 7 January 1989 and Heisei began the day after. The year therefore
    // names both eras, while the selected day names just the new one; 元年 is the first year of an
    // era.
    goTo("1989", 1, 8);
    QCOMPARE(control<QLabel>(m_panel, "YearText")->toolTip(), QStringLiteral("昭和64年・平成元年"));
    QCOMPARE(control<QLabel>(m_panel, "Selected")->toolTip(), QStringLiteral("平成元年1月8日"));
    // Only the end is compared, so other text may come before the era date in the description.
    QVERIFY(control<QLabel>(m_panel, "Selected")->accessibleDescription().endsWith(QStringLiteral("平成元年1月8日")));
    // The first day of Reiwa was also a holiday, so the tooltip holds the era date followed by the
    // holiday's name.
    goTo("2019", 5, 1);
    QCOMPARE(control<QLabel>(m_panel, "Selected")->toolTip(), QStringLiteral("令和元年5月1日　休日（祝日扱い）"));
    // No era is told for 1872. QString() equals any empty string, so the comparisons hold for an
    // empty tooltip.
    goTo("1872", 5, 1);
    QCOMPARE(control<QLabel>(m_panel, "YearText")->toolTip(), QString());
    QCOMPARE(control<QLabel>(m_panel, "Selected")->toolTip(), QString());
}

void TestCalendar::dayListEntries()
{
    QFETCH(QString, year);
    QFETCH(int, month);
    QFETCH(int, days);
    goTo(year, month);
    const QStringList list = entries();
    // The days plus the two navigation entries: June gives 30 + 2 = 32.
    QCOMPARE(list.size(), days + 2);
    QCOMPARE(list.first(), QStringLiteral("前の月へ"));
    QCOMPARE(list.last(), QStringLiteral("次の月へ"));
    // The test folder is new and holds no diary files, so each entry is the day and a colon with
    // no title.
    for (int d = 1; d <= days; ++d)
        QCOMPARE(list.at(d), QStringLiteral("%1:").arg(d));
    QCOMPARE(m_panel->dayIndex(), 1);
}

void TestCalendar::titlesFromFiles()
{
    // The title is the first line of the day's file, read as Shift_JIS, where this character takes
    // two bytes.
    writeBytes("19986d5.dia", "\x89\x4A\r\nbody\r\n"); // 雨
    // An empty first line means no title; the text further down is not used in its place.
    writeBytes("19986d6.dia", "\r\nbody without a title\r\n");
    // A colon in the title must survive, although the entry itself uses one after the day number.
    writeBytes("19986d7.dia", "a:b\r\n");
    writeBytes("19986d8.dia", "T\x81"); // lone lead byte
    // A first line of 3 MiB. Only the start of the entry is compared, so the test leaves open how
    // much of it is shown.
    writeBytes("19986d9.dia", QByteArray(3 * 1024 * 1024, 'x') + "\r\n");
    // A folder with a diary's name must count as a day without a title.
    makeFolder("19986d10.dia");
    writeBytes("19986d11.dia", "secret\r\n");
    // Takes away every permission, so an ordinary user cannot read the file. The list must still
    // be built around it, but no comparison depends on the text of entry 11.
    QFile::setPermissions(inFolder("19986d11.dia"), QFileDevice::Permissions());
    goTo("1998", 6);
    const QStringList list = entries();
    QCOMPARE(list.at(4), QStringLiteral("4:"));
    QCOMPARE(list.at(5), QStringLiteral("5:雨"));
    QCOMPARE(list.at(6), QStringLiteral("6:"));
    QCOMPARE(list.at(7), QStringLiteral("7:a:b"));
    QCOMPARE(list.at(8), QStringLiteral("8:T\uFFFD"));
    QVERIFY(list.at(9).startsWith(QStringLiteral("9:xxx")));
    QCOMPARE(list.at(10), QStringLiteral("10:"));
    // Showing a replacement character must not change the file: the lone byte is still there after
    // the list was built.
    QCOMPARE(testsupport::readBytes("19986d8.dia"), QByteArray("T\x81"));
}

void TestCalendar::outcomes_data()
{
    QTest::addColumn<QString>("start"); // year/month/day
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("final");
    // How many times dayListRebuilt is sent during the action, which catches needless or missing
    // rebuilds that the final state would hide.
    QTest::addColumn<int>("rebuilds");
    // A year button keeps the month but returns to day 1, since the list is built anew.
    QTest::newRow("past") << "1998/6/5"
                          << "past"
                          << "1997/6/1" << 1;
    QTest::newRow("past at year 2") << "2/6/5"
                                    << "past"
                                    << "1/6/1" << 1;
    // Year 1 is the lower limit. The button does nothing there, so even day 5 stays selected.
    QTest::newRow("past at year 1") << "1/6/5"
                                    << "past"
                                    << "1/6/5" << 0;
    QTest::newRow("future") << "1998/6/5"
                            << "future"
                            << "1999/6/1" << 1;
    QTest::newRow("future at 32767 stops") << "32767/6/5"
                                           << "future"
                                           << "32767/6/5" << 0;
    QTest::newRow("month entry") << "1998/6/5"
                                 << "month 3"
                                 << "1998/3/1" << 1;
    // Entry 0 ends in December of the year before, not in the same month. The single choice builds
    // the list twice.
    QTest::newRow("previous year") << "1998/6/5"
                                   << "month 0"
                                   << "1997/12/1" << 2;
    QTest::newRow("previous year at 1") << "1/6/5"
                                        << "month 0"
                                        << "1/1/1" << 3;
    QTest::newRow("next year") << "1998/6/5"
                               << "month 13"
                               << "1999/1/1" << 2;
    QTest::newRow("next year at 32767") << "32767/6/5"
                                        << "month 13"
                                        << "32767/12/1" << 2;
    QTest::newRow("day entry") << "1998/6/1"
                               << "day 17"
                               << "1998/6/17" << 0;
    // Row 0 goes to the last day of the month before, so moving up through the list continues
    // without a gap.
    QTest::newRow("previous month") << "1998/6/5"
                                    << "day 0"
                                    << "1998/5/31" << 1;
    QTest::newRow("previous month to leap february") << "2000/3/5"
                                                     << "day 0"
                                                     << "2000/2/29" << 1;
    QTest::newRow("previous month to february 1998") << "1998/3/5"
                                                     << "day 0"
                                                     << "1998/2/28" << 1;
    QTest::newRow("previous month in january") << "1998/1/5"
                                               << "day 0"
                                               << "1997/12/31" << 1;
    QTest::newRow("previous month in january of year 1") << "1/1/5"
                                                         << "day 0"
                                                         << "1/1/31" << 2;
    QTest::newRow("next month") << "1998/6/5"
                                << "day last"
                                << "1998/7/1" << 1;
    QTest::newRow("next month in december") << "1998/12/5"
                                            << "day last"
                                            << "1999/1/1" << 1;
    // At the upper limit no new list is built, yet the selection still goes from day 5 to day 1 of
    // the same month.
    QTest::newRow("next month in december 32767") << "32767/12/5"
                                                  << "day last"
                                                  << "32767/12/1" << 0;
}

void TestCalendar::outcomes()
{
    QFETCH(QString, start);
    QFETCH(QString, action);
    QFETCH(QString, final);
    QFETCH(int, rebuilds);
    const QStringList s = start.split(u'/');
    goTo(s[0], s[1].toInt(), s[2].toInt());
    // Makes sure the start was really reached, so that a failure below belongs to the action.
    QCOMPARE(state(), start);
    // Created after goTo(), whose own rebuilds must not be counted.
    QSignalSpy rebuilt(m_panel, &CalendarPanel::dayListRebuilt);
    // "past" and "future" are single words; a[1] exists and is read only for "month" and "day".
    const QStringList a = action.split(u' ');
    if (a[0] == "past")
        control<QPushButton>(m_panel, "bYear(0)")->click();
    else if (a[0] == "future")
        control<QPushButton>(m_panel, "bYear(1)")->click();
    else if (a[0] == "month")
        control<QComboBox>(m_panel, "MonthList")->setCurrentIndex(a[1].toInt());
    else
        control<quilmo::DayListWidget>(m_panel, "DayList")
            ->setCurrentRow(a[1] == "last" ? control<quilmo::DayListWidget>(m_panel, "DayList")->count() - 1
                                           : a[1].toInt());
    QCOMPARE(state(), final);
    QCOMPARE(rebuilt.count(), rebuilds);
    // The three controls name a valid day, shown with its weekday.
    const QStringList f = final.split(u'/');
    QVERIFY2(
        control<QLabel>(m_panel, "Selected")->text().startsWith(QStringLiteral("%1年%2月%3日(").arg(f[0], f[1], f[2])),
        qPrintable(control<QLabel>(m_panel, "Selected")->text()));
    QCOMPARE(control<quilmo::DayListWidget>(m_panel, "DayList")
                 ->item(control<quilmo::DayListWidget>(m_panel, "DayList")->count() - 1)
                 ->text(),
             QStringLiteral("次の月へ"));
}

void TestCalendar::arrowKeys()
{
    goTo("1998", 6, 30);
    control<quilmo::DayListWidget>(m_panel, "DayList")->setFocus();
    // In June, row 30 is the last day and row 31 the entry for the next month. Down lands on that
    // entry and so on 1 July; Up from row 1 reaches row 0 and returns to 30 June.
    QTest::keyClick(control<quilmo::DayListWidget>(m_panel, "DayList"), Qt::Key_Down);
    QCOMPARE(state(), QStringLiteral("1998/7/1"));
    QTest::keyClick(control<quilmo::DayListWidget>(m_panel, "DayList"), Qt::Key_Up);
    QCOMPARE(state(), QStringLiteral("1998/6/30"));
    QCOMPARE(control<QLabel>(m_panel, "Selected")->text(), QStringLiteral("1998年6月30日(火)"));
}

void TestCalendar::mouseClickOnNavigationEntry_data()
{
    QTest::addColumn<bool>("previous");
    QTest::addColumn<QString>("final");
    QTest::newRow("previous month") << true << "1998/5/31";
    QTest::newRow("next month") << false << "1998/7/1";
}

void TestCalendar::mouseClickOnNavigationEntry()
{
    QFETCH(bool, previous);
    QFETCH(QString, final);
    goTo("1998", 6, 5);
    DayListWidget *list = control<quilmo::DayListWidget>(m_panel, "DayList");
    const int row = previous ? 0 : list->count() - 1;
    // visualItemRect() gives viewport coordinates, so the row must be scrolled into view for its
    // centre to be a point that can be clicked.
    list->scrollToItem(list->item(row));
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // In a Qt item view the viewport receives the mouse events, not the list widget itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(state(), final);
    // The click lands on a list that is replaced while it is handled. Exactly one row may be
    // highlighted afterwards, and it must be the selected day, not the row under the mouse.
    const QList<QListWidgetItem *> highlighted = list->selectedItems();
    QCOMPARE(highlighted.size(), 1);
    QCOMPARE(list->row(highlighted.first()), m_panel->dayIndex());

    // A double click on a navigation entry moves once and opens nothing.
    goTo("1998", 6, 5);
    list->scrollToItem(list->item(row));
    // As the window system delivers it: press, release, press, double click, release.
    const QPoint again = list->visualItemRect(list->item(row)).center();
    // The first press already changes the month, so the remaining events hit whatever entry now
    // lies at that point. They must neither move again nor open a day.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, again);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, again);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, again);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, again);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, again);
    QCOMPARE(state(), final);
    QVERIFY(!m_window->dayWindow());
}

void TestCalendar::yearCaptionNotANumber()
{
    goTo("1998", 6, 5);
    // Set after goTo(), which needs a real year to build its list.
    m_panel->setYearCaption("abc");
    QSignalSpy rebuilt(m_panel, &CalendarPanel::dayListRebuilt);
    control<QPushButton>(m_panel, "bYear(0)")->click();
    control<QPushButton>(m_panel, "bYear(1)")->click();
    // Without a year number both buttons must leave everything alone: no rebuild, the text still
    // in the caption, and day 5 still selected.
    QCOMPARE(rebuilt.count(), 0);
    QCOMPARE(m_panel->yearCaption(), QStringLiteral("abc"));
    QCOMPARE(m_panel->dayIndex(), 5);
}

void TestCalendar::centring()
{
    // A long and a short caption, so the label has to change its width and be placed again. Its
    // left edge is half the free space, rounded down: a frame of 200 and a label of 91 would give
    // 109 / 2 = 54.
    for (const QString &text : {QStringLiteral("1998年6月5日(金)"), QStringLiteral("1年1月1日(月)")}) {
        control<CenteredLabel>(m_panel, "Selected")->setCaption(text);
        QCOMPARE(control<QLabel>(m_panel, "Selected")->x(),
                 (control<QGroupBox>(m_panel, "frSelected")->width() - control<QLabel>(m_panel, "Selected")->width())
                     / 2);
        QCOMPARE(control<QLabel>(m_panel, "Selected")->width(),
                 control<QLabel>(m_panel, "Selected")->sizeHint().width());
    }
    m_panel->SelectedSet("1998", 2, 30); // no such day: empty caption
    QCOMPARE(control<QLabel>(m_panel, "Selected")->text(), QString());
}

// Supplies a main() with a QApplication, which widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"

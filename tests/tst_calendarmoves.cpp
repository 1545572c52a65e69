// SPDX-License-Identifier: GPL-3.0-or-later
// The calendar's selection and its moves, without any window: each row starts
// from a selection, makes one move and says where it ends and which day lists
// the move built on the way.
#include "store/calendar/CalendarSelection.h"

#include <QTest>

using namespace quilmo;

namespace {

// "1998/6/5": year, month list entry, day list entry, with the day list of
// that year and month; "abc/6/5" has no year number.
CalendarSelection selectionOf(const QString &text)
{
    // The text must have three parts; they are read by position without a check.
    const QStringList parts = text.split(u'/');
    bool ok = false;
    // toInt() returns 0 for "abc", which could be taken for a year, so ok decides whether a year
    // is stored.
    const int year = parts[0].toInt(&ok);
    CalendarSelection s;
    s.year = ok ? std::optional<int>(year) : std::nullopt;
    s.month = parts[1].toInt();
    s.day = parts[2].toInt();
    // Goes through yearNumber() because the year may be absent while listYear is a plain number.
    // The year must be set before this call. With list and selection equal, the start looks like a
    // month already on display.
    s.listYear = s.yearNumber();
    s.listMonth = s.month;
    return s;
}

QString textOf(const CalendarSelection &s)
{
    // A missing year is written as "-", so a start of "abc/6/5" is expected to end as "-/6/5".
    return QStringLiteral("%1/%2/%3")
        .arg(s.year ? QString::number(*s.year) : QStringLiteral("-"))
        .arg(s.month)
        .arg(s.day);
}

QString buildsOf(const QList<ListBuild> &builds)
{
    // The order of the builds is kept, and no builds give an empty string, which is what rows
    // without a rebuild expect.
    QStringList list;
    for (const ListBuild &b : builds)
        list << QStringLiteral("%1/%2").arg(b.year).arg(b.month);
    return list.join(u' ');
}

} // namespace

// Tests the calendar's rules as plain values: a selection goes in, one move is made, and the new
// selection and the list of builds come out. The tests share no state, so there is no init() or
// cleanup(). Where tst_calendar.cpp counts the rebuilds of the same moves in the window, the rows
// here also name the year and month of each.
class TestCalendarMoves : public QObject {
    Q_OBJECT
private slots:
    void moves_data();
    void moves();
    void dayListEntries_data();
    void dayListEntries();
};

void TestCalendarMoves::moves_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("move");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("builds"); // the day lists built, in order
    // Whether the end is a real date. It is false just for the rows that have no year number.
    QTest::addColumn<bool>("isDay");
    QTest::newRow("past") << "1998/6/5"
                          << "past"
                          << "1997/6/1"
                          << "1997/6" << true;
    QTest::newRow("past at year 2") << "2/6/5"
                                    << "past"
                                    << "1/6/1"
                                    << "1/6" << true;
    // Nothing is built and the day is kept, unlike a successful step, which ends on day 1.
    QTest::newRow("past at year 1 stays") << "1/6/5"
                                          << "past"
                                          << "1/6/5"
                                          << "" << true;
    QTest::newRow("future") << "1998/6/5"
                            << "future"
                            << "1999/6/1"
                            << "1999/6" << true;
    QTest::newRow("future at 32767 stays") << "32767/6/5"
                                           << "future"
                                           << "32767/6/5"
                                           << "" << true;
    // A year button has nothing to count from here, so month and day stay as they were.
    QTest::newRow("no year number: past") << "abc/6/5"
                                          << "past"
                                          << "-/6/5"
                                          << "" << false;
    QTest::newRow("no year number: future") << "abc/6/5"
                                            << "future"
                                            << "-/6/5"
                                            << "" << false;
    QTest::newRow("month entry") << "1998/6/5"
                                 << "month 3"
                                 << "1998/3/1"
                                 << "1998/3" << true;
    // Choosing the month already shown builds nothing and keeps day 5, whereas another month would
    // return to day 1.
    QTest::newRow("same month entry is no move") << "1998/6/5"
                                                 << "month 6"
                                                 << "1998/6/5"
                                                 << "" << true;
    // December of the earlier year is built twice for one choice, and both builds belong to the
    // expected result.
    QTest::newRow("previous year") << "1998/6/5"
                                   << "month 0"
                                   << "1997/12/1"
                                   << "1997/12 1997/12" << true;
    // The move first builds December of year 0, a list with no days, and then comes back to
    // January of year 1, which is built twice.
    QTest::newRow("previous year at 1 comes back to January") << "1/6/5"
                                                              << "month 0"
                                                              << "1/1/1"
                                                              << "0/12 1/1 1/1" << true;
    // The first build uses the chosen entry itself as the month, 13 of 1998, before the year goes
    // up and January 1999 follows. Entry 0 differs: there the year is already lowered at the first
    // build.
    QTest::newRow("next year") << "1998/6/5"
                               << "month 13"
                               << "1999/1/1"
                               << "1998/13 1999/1" << true;
    // Year 32767 cannot go up, so after the empty list for entry 13 the selection falls back to
    // December.
    QTest::newRow("next year at 32767 stays in December") << "32767/6/5"
                                                          << "month 13"
                                                          << "32767/12/1"
                                                          << "32767/13 32767/12" << true;
    // Picking a day in the month shown needs no new list.
    QTest::newRow("day entry") << "1998/6/1"
                               << "day 17"
                               << "1998/6/17"
                               << "" << true;
    QTest::newRow("previous month") << "1998/6/5"
                                    << "day 0"
                                    << "1998/5/31"
                                    << "1998/5" << true;
    QTest::newRow("previous month to 29 February") << "2000/3/5"
                                                   << "day 0"
                                                   << "2000/2/29"
                                                   << "2000/2" << true;
    QTest::newRow("previous month to 28 February") << "1998/3/5"
                                                   << "day 0"
                                                   << "1998/2/28"
                                                   << "1998/2" << true;
    // 1900 is no leap year, so the last day before March is the 28th, not the 29th as in 2000.
    QTest::newRow("previous month to 28 February 1900") << "1900/3/5"
                                                        << "day 0"
                                                        << "1900/2/28"
                                                        << "1900/2" << true;
    QTest::newRow("previous month in January") << "1998/1/5"
                                               << "day 0"
                                               << "1997/12/31"
                                               << "1997/12" << true;
    // Year 0 is tried and given up for January of year 1. The day is still the last of the month
    // reached, hence the 31st.
    QTest::newRow("previous month in January of year 1") << "1/1/5"
                                                         << "day 0"
                                                         << "1/1/31"
                                                         << "0/12 1/1" << true;
    QTest::newRow("next month") << "1998/6/5"
                                << "day last"
                                << "1998/7/1"
                                << "1998/7" << true;
    QTest::newRow("next month in December") << "1998/12/5"
                                            << "day last"
                                            << "1999/1/1"
                                            << "1999/1" << true;
    // No list is built, but the selection leaves the navigation entry for day 1 instead of
    // returning to day 5.
    QTest::newRow("next month in December 32767 stays") << "32767/12/5"
                                                        << "day last"
                                                        << "32767/12/1"
                                                        << "" << true;
    QTest::newRow("show a day of another month") << "1998/6/5"
                                                 << "show 2024/2/29"
                                                 << "2024/2/29"
                                                 << "2024/2" << true;
    // The month number is 6 before and after, so comparing months alone would miss that the year,
    // and with it the list, has changed.
    QTest::newRow("show a day of the same month number rebuilds") << "1998/6/5"
                                                                  << "show 2024/6/30"
                                                                  << "2024/6/30"
                                                                  << "2024/6" << true;
    // Building the month on display again also gives up the selected day: 20 becomes 1.
    QTest::newRow("build the shown month again") << "1998/6/20"
                                                 << "build"
                                                 << "1998/6/1"
                                                 << "1998/6" << true;
}

void TestCalendarMoves::moves()
{
    QFETCH(QString, start);
    QFETCH(QString, move);
    QFETCH(QString, end);
    QFETCH(QString, builds);
    QFETCH(bool, isDay);
    // Kept unchanged beside the navigation, because "day last" and "build" below take their year
    // and month from the start.
    const CalendarSelection from = selectionOf(start);
    // Begins with an empty list of builds, so builds() later holds only those of the one move.
    CalendarNavigation navigation(from);
    // The first word picks the call and the second, if there is one, its argument. "day last"
    // becomes the final row, which for June 1998 is 32 - 1 = 31. Any word not listed ends in the
    // last branch and runs as "build".
    const QStringList words = move.split(u' ');
    if (words[0] == "past")
        navigation.yearButton(0);
    else if (words[0] == "future")
        navigation.yearButton(1);
    else if (words[0] == "month")
        navigation.chooseMonth(words[1].toInt());
    else if (words[0] == "day")
        navigation.chooseDay(words[1] == "last" ? quilmo::dayListEntries(from.listYear, from.listMonth) - 1
                                                : words[1].toInt());
    else if (words[0] == "show") {
        const QStringList d = words[1].split(u'/');
        // The order is year, month, day, the same as in the text.
        navigation.showDay(d[0].toInt(), d[1].toInt(), d[2].toInt());
    } else
        navigation.buildList(from.yearNumber(), from.month);
    QCOMPARE(textOf(navigation.selection()), end);
    QCOMPARE(buildsOf(navigation.builds()), builds);
    QCOMPARE(navigation.selection().isDay(), isDay);
    // The day list holds the month the selection names.
    if (isDay) {
        // The year is optional and may be read with * only when it is present, which the condition
        // ensures. A list that shows another month than the selection would turn a chosen row into
        // the wrong date.
        QCOMPARE(navigation.selection().listYear, *navigation.selection().year);
        QCOMPARE(navigation.selection().listMonth, navigation.selection().month);
    }
}

void TestCalendarMoves::dayListEntries_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("entries");
    // The count covers the days and the two navigation entries: 30 + 2 = 32.
    QTest::newRow("June") << 1998 << 6 << 32;
    QTest::newRow("February of a leap year") << 2000 << 2 << 31;
    QTest::newRow("February of 1900") << 1900 << 2 << 30;
    QTest::newRow("December 32767") << 32767 << 12 << 33;
    // Year 0 and month 13 turn up briefly during moves across a year's end. They have no days, but
    // the count must still be 2 and not fail.
    QTest::newRow("year 0: only the navigation entries") << 0 << 12 << 2;
    QTest::newRow("month entry 13") << 1998 << 13 << 2;
}

void TestCalendarMoves::dayListEntries()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, entries);
    // The namespace is needed: inside the class the plain name means the test function itself,
    // which takes no arguments.
    QCOMPARE(quilmo::dayListEntries(year, month), entries);
}

// Runs with a QCoreApplication and without a graphical one, so these tests need no display.
QTEST_GUILESS_MAIN(TestCalendarMoves)
#include "tst_calendarmoves.moc"

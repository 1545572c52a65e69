// SPDX-License-Identifier: GPL-3.0-or-later
// The Japanese calendar: national holidays against dates written by hand from
// the official lists, across every change of the law, and the era years and
// dates at each era's first day.
#include "store/calendar/JapaneseCalendar.h"

#include <QTest>

using namespace quilmo;

// Compares holidayName, eraYear and eraDate with tables of expected strings. Each slot ending in
// _data fills a table, and QtTest then runs the slot of the same name once for each row, which
// fetches its columns by name and makes one comparison. An empty string in the last column means
// that the date or year must get no name. Many rows stand in pairs on either side of a change of
// rule, so a boundary that is off by one year or one day fails one of the two. The rows share no
// state, so they can be added or moved freely.
class TestJapaneseCalendar : public QObject {
    Q_OBJECT
private slots:
    void holidays_data();
    void holidays();
    void eraYears_data();
    void eraYears();
    void eraDates_data();
    void eraDates();
};

void TestJapaneseCalendar::holidays_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("name");
    // The date doubles as the row's name, so a failure reads as, say, 2024-02-12. The name is
    // turned into a QString because QtTest requires the streamed type to match the column's.
    auto row = [](int y, int m, int d, const char16_t *name) {
        QTest::addRow("%04d-%02d-%02d", y, m, d) << y << m << d << QString::fromUtf16(name);
    };
    // Before and at the start of the law.
    row(1948, 4, 29, u"");
    // The law took effect on 20 July 1948, so this is the last day before it.
    row(1948, 7, 19, u"");
    row(1948, 9, 23, u"秋分の日");
    row(1948, 11, 3, u"文化の日");
    row(1948, 11, 23, u"勤労感謝の日");
    row(1949, 1, 1, u"元日");
    row(1949, 1, 15, u"成人の日");
    row(1949, 3, 21, u"春分の日");
    row(1949, 4, 29, u"天皇誕生日");
    row(1949, 5, 3, u"憲法記念日");
    row(1949, 5, 5, u"こどもの日");
    row(1960, 3, 20, u"春分の日");
    // One-off days of the imperial house.
    row(1959, 4, 10, u"結婚の儀");
    row(1989, 2, 24, u"大喪の礼");
    row(1990, 11, 12, u"即位礼正殿の儀");
    row(1993, 6, 9, u"結婚の儀");
    // Days added over the years.
    row(1966, 2, 11, u"");
    row(1967, 2, 11, u"建国記念の日");
    row(1965, 9, 15, u"");
    row(1966, 9, 15, u"敬老の日");
    row(1966, 10, 10, u"体育の日");
    row(1995, 7, 20, u"");
    row(1996, 7, 20, u"海の日");
    row(2015, 8, 11, u"");
    row(2016, 8, 11, u"山の日");
    // The substitute day: from 12 April 1973; the day after until 2006.
    row(1973, 2, 12, u"");
    // 29 April 1973 was a Sunday, so the Monday takes its place. 11 February 1973 was a Sunday
    // too, but came before the rule.
    row(1973, 4, 30, u"休日");
    row(1999, 10, 11, u"休日");
    row(2006, 1, 2, u"休日");
    // From 2007 the first day after that is no holiday.
    row(2007, 4, 30, u"休日");
    // 4 May 2008 was a Sunday and 5 May is itself a holiday, so the substitute moves on to Tuesday
    // 6 May.
    row(2008, 5, 6, u"休日");
    row(2024, 2, 12, u"休日");
    row(2024, 9, 23, u"休日");
    // The rest day between two holidays, from 1988.
    row(1988, 5, 4, u"休日");
    row(2006, 5, 4, u"休日");
    // The third Monday was 21 September and the equinox 23 September, which leaves the 22nd
    // enclosed.
    row(2009, 9, 22, u"休日");
    row(2015, 9, 22, u"休日");
    row(2026, 9, 22, u"休日");
    // 4/29 and 5/4 through the eras.
    row(1988, 4, 29, u"天皇誕生日");
    row(1989, 4, 29, u"みどりの日");
    row(2006, 4, 29, u"みどりの日");
    row(2007, 4, 29, u"昭和の日");
    row(2007, 5, 4, u"みどりの日");
    // The emperor's birthday.
    row(1988, 12, 23, u"");
    row(1989, 12, 23, u"天皇誕生日");
    row(2018, 12, 23, u"天皇誕生日");
    row(2018, 12, 24, u"休日");
    // The throne changed hands on 1 May 2019, after 23 February and before 23 December, so neither
    // birthday was kept that year.
    row(2019, 12, 23, u"");
    row(2019, 2, 23, u"");
    row(2020, 2, 23, u"天皇誕生日");
    row(2020, 2, 24, u"休日");
    // The Monday rules of 2000 and 2003.
    row(1999, 1, 15, u"成人の日");
    row(2000, 1, 15, u"");
    row(2000, 1, 10, u"成人の日");
    row(1999, 10, 10, u"体育の日");
    row(2000, 10, 9, u"体育の日");
    row(2000, 10, 10, u"");
    row(2002, 7, 20, u"海の日");
    row(2003, 7, 20, u"");
    row(2003, 7, 21, u"海の日");
    row(2002, 9, 15, u"敬老の日");
    // 15 September 2003 was also the third Monday, so this row fits the old rule and the new one;
    // the 2004 rows tell them apart.
    row(2003, 9, 15, u"敬老の日");
    row(2004, 9, 20, u"敬老の日");
    row(2004, 9, 15, u"");
    // 2019: the change of era.
    row(2019, 4, 29, u"昭和の日");
    // 1 May counts as a holiday in 2019, which encloses 30 April and 2 May between holidays.
    row(2019, 4, 30, u"休日");
    row(2019, 5, 1, u"休日（祝日扱い）");
    row(2019, 5, 2, u"休日");
    row(2019, 5, 6, u"休日");
    row(2019, 8, 12, u"休日");
    row(2019, 10, 14, u"体育の日（スポーツの日）");
    row(2019, 10, 22, u"休日（祝日扱い）");
    row(2019, 11, 4, u"休日");
    // The Olympic years' moved days.
    row(2020, 7, 20, u"");
    // The third Monday, 20 July, must lose the name when the day moves, hence the empty row before
    // this one.
    row(2020, 7, 23, u"海の日");
    row(2020, 7, 24, u"スポーツの日");
    row(2020, 8, 10, u"山の日");
    row(2020, 8, 11, u"");
    row(2020, 10, 12, u"");
    row(2021, 7, 19, u"");
    row(2021, 7, 22, u"海の日");
    row(2021, 7, 23, u"スポーツの日");
    row(2021, 8, 8, u"山の日");
    row(2021, 8, 9, u"休日");
    row(2021, 10, 11, u"");
    row(2022, 7, 18, u"海の日");
    row(2022, 10, 10, u"スポーツの日");
    // Equinoxes, and past the years the formula holds for.
    row(2023, 3, 21, u"春分の日");
    row(2023, 9, 23, u"秋分の日");
    row(2024, 3, 20, u"春分の日");
    row(2024, 9, 22, u"秋分の日");
    row(2150, 3, 21, u"春分の日");
    // Both likely dates are tried, so an equinox still worked out for 2151 fails on one of them.
    row(2151, 3, 21, u"");
    row(2151, 3, 20, u"");
    // Ordinary days, and the far future.
    row(2024, 6, 5, u"");
    // A Sunday that is no holiday gets no name.
    row(2024, 6, 9, u"");
    row(9999, 1, 1, u"元日");
    row(32767, 5, 3, u"憲法記念日");
}

void TestJapaneseCalendar::holidays()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, name);
    QCOMPARE(holidayName(year, month, day), name);
}

void TestJapaneseCalendar::eraYears_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("era");
    QTest::newRow("before the Gregorian calendar") << 1872 << QString();
    QTest::newRow("Meiji 6") << 1873 << QStringLiteral("明治6年");
    // A year in which the era changed names both, and an era's first year is written 元年, not 1年.
    QTest::newRow("Meiji and Taisho") << 1912 << QStringLiteral("明治45年・大正元年");
    QTest::newRow("Taisho 2") << 1913 << QStringLiteral("大正2年");
    QTest::newRow("Taisho and Showa") << 1926 << QStringLiteral("大正15年・昭和元年");
    QTest::newRow("Showa 2") << 1927 << QStringLiteral("昭和2年");
    QTest::newRow("Showa and Heisei") << 1989 << QStringLiteral("昭和64年・平成元年");
    QTest::newRow("Heisei 10") << 1998 << QStringLiteral("平成10年");
    QTest::newRow("Heisei and Reiwa") << 2019 << QStringLiteral("平成31年・令和元年");
    QTest::newRow("Reiwa 2") << 2020 << QStringLiteral("令和2年");
    QTest::newRow("year 1") << 1 << QString();
}

void TestJapaneseCalendar::eraYears()
{
    QFETCH(int, year);
    QFETCH(QString, era);
    QCOMPARE(eraYear(year), era);
}

void TestJapaneseCalendar::eraDates_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<QString>("era");
    QTest::newRow("1872-12-31") << 1872 << 12 << 31 << QString();
    QTest::newRow("1873-01-01") << 1873 << 1 << 1 << QStringLiteral("明治6年1月1日");
    QTest::newRow("1912-07-29") << 1912 << 7 << 29 << QStringLiteral("明治45年7月29日");
    // The day of the change belongs wholly to the new era.
    QTest::newRow("1912-07-30") << 1912 << 7 << 30 << QStringLiteral("大正元年7月30日");
    QTest::newRow("1926-12-24") << 1926 << 12 << 24 << QStringLiteral("大正15年12月24日");
    QTest::newRow("1926-12-25") << 1926 << 12 << 25 << QStringLiteral("昭和元年12月25日");
    QTest::newRow("1989-01-07") << 1989 << 1 << 7 << QStringLiteral("昭和64年1月7日");
    QTest::newRow("1989-01-08") << 1989 << 1 << 8 << QStringLiteral("平成元年1月8日");
    QTest::newRow("1998-06-05") << 1998 << 6 << 5 << QStringLiteral("平成10年6月5日");
    QTest::newRow("2019-04-30") << 2019 << 4 << 30 << QStringLiteral("平成31年4月30日");
    QTest::newRow("2019-05-01") << 2019 << 5 << 1 << QStringLiteral("令和元年5月1日");
    // 2019 has no 29 February, so the answer is empty rather than a date in March.
    QTest::newRow("not a day") << 2019 << 2 << 29 << QString();
}

void TestJapaneseCalendar::eraDates()
{
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(QString, era);
    QCOMPARE(eraDate(year, month, day), era);
}

QTEST_GUILESS_MAIN(TestJapaneseCalendar)
#include "tst_japanesecalendar.moc"

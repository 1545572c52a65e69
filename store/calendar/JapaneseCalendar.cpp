// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/calendar/JapaneseCalendar.h"

#include <QDate>
#include <QStringList>

#include <cmath>

namespace quilmo {
namespace {

// The day the law on national holidays came into force.
const QDate kLawStart(1948, 7, 20);
// The first day a holiday on a Sunday gave a substitute day.
const QDate kSubstituteStart(1973, 4, 12);
// From this day the substitute is the first day after the Sunday holiday that
// is no holiday, and a Sunday between two holidays is a rest day too.
const QDate kSubstituteRule2007(2007, 1, 1);
// The first day the rest day between two holidays applies (law of 27 December 1985).
const QDate kRestDayStart(1985, 12, 27);

int nthMonday(int year, int month, int n)
{
    const int firstWeekday = QDate(year, month, 1).dayOfWeek(); // 1 is Monday
    return 1 + (8 - firstWeekday) % 7 + 7 * (n - 1);
}

// The day of March (vernal) or September (autumnal) of the equinox, by the
// usual approximation; 0 outside the years it holds for. The year term uses
// integer division as the formula is defined.
int equinoxDay(int year, bool autumn)
{
    if (year < kEquinoxFirstYear || year > kEquinoxLastYear)
        return 0;
    double base;
    int leapFrom;
    if (year <= 1979) {
        base = autumn ? 23.2588 : 20.8357;
        leapFrom = 1983;
    } else if (year <= 2099) {
        base = autumn ? 23.2488 : 20.8431;
        leapFrom = 1980;
    } else {
        base = autumn ? 24.2488 : 21.8510;
        leapFrom = 1980;
    }
    // The leap days since leapFrom, counted in whole years (division toward zero).
    const int leapDays = (year - leapFrom) / 4;
    return int(std::floor(base + 0.242194 * (year - 1980) - leapDays));
}

// The holiday of the law (or of a special law) on the day, or nothing: the
// days that the substitute and rest-day rules look at.
const char16_t *festival(const QDate &date)
{
    if (!date.isValid() || date < kLawStart)
        return nullptr;
    const int y = date.year();
    const int d = date.day();
    switch (date.month()) {
    case 1:
        if (d == 1)
            return u"元日";
        if ((y <= 1999 && d == 15) || (y >= 2000 && d == nthMonday(y, 1, 2)))
            return u"成人の日";
        return nullptr;
    case 2:
        if (y >= 1967 && d == 11)
            return u"建国記念の日";
        if (y >= 2020 && d == 23)
            return u"天皇誕生日";
        if (y == 1989 && d == 24)
            return u"大喪の礼";
        return nullptr;
    case 3:
        return d == equinoxDay(y, false) ? u"春分の日" : nullptr;
    case 4:
        if (y == 1959 && d == 10)
            return u"結婚の儀";
        if (d == 29)
            return y <= 1988 ? u"天皇誕生日" : y <= 2006 ? u"みどりの日" : u"昭和の日";
        return nullptr;
    case 5:
        if (d == 3)
            return u"憲法記念日";
        if (d == 4 && y >= 2007)
            return u"みどりの日";
        if (d == 5)
            return u"こどもの日";
        if (y == 2019 && d == 1)
            return u"休日（祝日扱い）";
        return nullptr;
    case 6:
        return y == 1993 && d == 9 ? u"結婚の儀" : nullptr;
    case 7:
        if (y == 2020)
            return d == 23 ? u"海の日" : d == 24 ? u"スポーツの日" : nullptr;
        if (y == 2021)
            return d == 22 ? u"海の日" : d == 23 ? u"スポーツの日" : nullptr;
        if ((y >= 1996 && y <= 2002 && d == 20) || (y >= 2003 && d == nthMonday(y, 7, 3)))
            return u"海の日";
        return nullptr;
    case 8:
        if (y == 2020)
            return d == 10 ? u"山の日" : nullptr;
        if (y == 2021)
            return d == 8 ? u"山の日" : nullptr;
        return y >= 2016 && d == 11 ? u"山の日" : nullptr;
    case 9:
        if ((y >= 1966 && y <= 2002 && d == 15) || (y >= 2003 && d == nthMonday(y, 9, 3)))
            return u"敬老の日";
        return d == equinoxDay(y, true) ? u"秋分の日" : nullptr;
    case 10:
        if (y == 2019 && d == 22)
            return u"休日（祝日扱い）";
        if (y >= 1966 && y <= 1999)
            return d == 10 ? u"体育の日" : nullptr;
        if (y == 2020 || y == 2021 || d != nthMonday(y, 10, 2))
            return nullptr;
        if (y <= 2018)
            return u"体育の日";
        return y == 2019 ? u"体育の日（スポーツの日）" : u"スポーツの日";
    case 11:
        if (d == 3)
            return u"文化の日";
        if (d == 23)
            return u"勤労感謝の日";
        return y == 1990 && d == 12 ? u"即位礼正殿の儀" : nullptr;
    case 12:
        return y >= 1989 && y <= 2018 && d == 23 ? u"天皇誕生日" : nullptr;
    }
    return nullptr;
}

bool isSunday(const QDate &date) { return date.dayOfWeek() == 7; }

// A substitute day: the day after a holiday on a Sunday (until 2006), or the
// first day after it that is no holiday (from 2007).
bool isSubstitute(const QDate &date)
{
    QDate before = date.addDays(-1);
    if (before < kSubstituteStart)
        return false;
    if (before < kSubstituteRule2007)
        return isSunday(before) && festival(before);
    for (; festival(before); before = before.addDays(-1)) {
        if (isSunday(before))
            return before >= kSubstituteRule2007 || before.addDays(1) == date;
    }
    return false;
}

// A day between two holidays: until 2006 not on a Sunday.
bool isRestDay(const QDate &date)
{
    if (date < kRestDayStart)
        return false;
    if (date < kSubstituteRule2007 && isSunday(date))
        return false;
    return festival(date.addDays(-1)) && festival(date.addDays(1));
}

struct Era {
    const char16_t *name;
    QDate start;
};
// From 明治 on; the program shows era years from 1873.
const Era kEras[] = {
    {u"明治", QDate(1868, 1, 25)}, {u"大正", QDate(1912, 7, 30)}, {u"昭和", QDate(1926, 12, 25)},
    {u"平成", QDate(1989, 1, 8)},  {u"令和", QDate(2019, 5, 1)},
};
constexpr int kFirstEraYear = 1873;

QString eraYearText(const Era &era, int year)
{
    const int n = year - era.start.year() + 1;
    return QString::fromUtf16(era.name) + (n == 1 ? QStringLiteral("元") : QString::number(n)) + u'年';
}

} // namespace

QString holidayName(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid() || year < 1)
        return {};
    if (const char16_t *name = festival(date))
        return QString::fromUtf16(name);
    if (isSubstitute(date) || isRestDay(date))
        return QStringLiteral("休日");
    return {};
}

QString eraYear(int year)
{
    if (year < kFirstEraYear)
        return {};
    QStringList names;
    const int count = int(std::size(kEras));
    for (int i = 0; i < count; ++i) {
        const bool startedByYearEnd = kEras[i].start.year() <= year;
        const bool endedBeforeYear = i + 1 < count && kEras[i + 1].start <= QDate(year, 1, 1);
        if (startedByYearEnd && !endedBeforeYear)
            names << eraYearText(kEras[i], year);
    }
    return names.join(u'・');
}

QString eraDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid() || year < kFirstEraYear)
        return {};
    const Era *era = &kEras[0];
    for (const Era &e : kEras) {
        if (e.start <= date)
            era = &e;
    }
    return eraYearText(*era, year) + QStringLiteral("%1月%2日").arg(month).arg(day);
}

} // namespace quilmo

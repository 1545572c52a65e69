// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/calendar/DateKey.h"

#include <QStringList>

#include <limits>

namespace quilmo {

// Century years are leap only when 400 divides them: 2000 is, 1900 is not.
bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// An invalid year or month needs no test of its own: daysInMonth gives 0 for it, and no day of 1
// or more is within 0.
bool isValidDay(int year, int month, int day) { return day >= 1 && day <= daysInMonth(year, month); }

std::optional<QString> WeekName(int year, int month, int day)
{
    if (!isValidDay(year, month, day))
        return std::nullopt;
    // Sakamoto's method: 0 is Sunday.
    static constexpr int kOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day affects only the dates after
    // it. For 1998/6/5 the sum is 1998 + 499 - 19 + 4 + 3 + 5 = 2490, and 2490 % 7 is 5, Friday.
    const int y = month < 3 ? year - 1 : year;
    const int weekday = (y + y / 4 - y / 100 + y / 400 + kOffset[month - 1] + day) % 7;
    static const char16_t kNames[7] = {u'日', u'月', u'火', u'水', u'木', u'金', u'土'};
    return QString(QChar(kNames[weekday]));
}

QString dateCaption(int year, int month, int day)
{
    const auto weekday = WeekName(year, month, day);
    if (!weekday)
        return {};
    return QStringLiteral("%1年%2月%3日(%4)").arg(year).arg(month).arg(day).arg(*weekday);
}

// The numbers are written without a validity check; parseDateKey makes that check when reading.
QString dateKey(int year, int month, int day) { return QStringLiteral("%1/%2/%3").arg(year).arg(month).arg(day); }

std::optional<Day> parseDateKey(const QString &key)
{
    const QStringList parts = key.split(u'/');
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        const QString &p = parts.at(i);
        // Nine digits at most keep toInt within int. Leading zeros are accepted, so "1998/06/05"
        // reads as the same day as "1998/6/5".
        if (p.isEmpty() || p.size() > 9)
            return std::nullopt;
        // Testing each character also turns away signs and spaces, which toInt would accept.
        for (QChar c : p)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        numbers[i] = p.toInt();
    }
    if (!isValidDay(numbers[0], numbers[1], numbers[2]))
        return std::nullopt;
    return Day{numbers[0], numbers[1], numbers[2]};
}

QString fileStem(int year, int month, int day) { return QStringLiteral("%1%2d%3").arg(year).arg(month).arg(day); }

std::optional<QString> fileStem(const QString &key)
{
    // Going through the parsed numbers drops leading zeros, so "1998/06/05" gives "19986d5" too.
    const auto day = parseDateKey(key);
    if (!day)
        return std::nullopt;
    return fileStem(day->year, day->month, day->day);
}

namespace {

// A number written as fileStem writes it: digits, no leading zero, within
// int; none otherwise.
std::optional<int> canonicalNumber(QStringView digits)
{
    // The largest int has ten digits, so longer text is refused before the loop, and ten digits
    // cannot overflow the qint64. A lone "0" passes and is left to isValidDay to reject.
    if (digits.isEmpty() || digits.size() > 10 || (digits.size() > 1 && digits.front() == u'0'))
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(value);
}

bool fourDigits(int year) { return year >= 1000 && year <= 9999; }

} // namespace

std::optional<Day> dayOfStem(QStringView stem)
{
    const qsizetype d = stem.indexOf(u'd');
    // At least one digit each for year and month must come before the only d.
    if (d < 2 || d != stem.lastIndexOf(u'd'))
        return std::nullopt;
    const QStringView digits = stem.left(d);
    const std::optional<int> dayNumber = canonicalNumber(stem.mid(d + 1));
    if (!dayNumber)
        return std::nullopt;
    // The readings with a one-digit and a two-digit month; of two valid
    // ones, the four-digit year wins, else the longer year (the one-digit
    // month, tried first).
    std::optional<Day> found;
    for (int monthDigits : {1, 2}) {
        // At least one digit must be left for the year, so "11d5" is read only as 1/1/5.
        if (digits.size() <= monthDigits)
            continue;
        const std::optional<int> y = canonicalNumber(digits.left(digits.size() - monthDigits));
        const std::optional<int> m = canonicalNumber(digits.right(monthDigits));
        if (!y || !m || !isValidDay(*y, *m, *dayNumber))
            continue;
        // For "199812d5" the first reading is 19981/2/5, and 1998/12/5 replaces it for its
        // four-digit year. For "112d5" neither year has four digits, so 11/2/5 stays.
        if (!found || (fourDigits(*y) && !fourDigits(found->year)))
            found = Day{*y, *m, *dayNumber};
    }
    return found;
}

Day stemOwner(const Day &day)
{
    // An invalid day is returned unchanged, because its stem could read as some other, valid day.
    if (!isValidDay(day.year, day.month, day.day))
        return day;
    // Writing the stem and reading it back applies the choice made in dayOfStem: 202/12/5 writes
    // "20212d5" and comes back as 2021/2/5.
    return dayOfStem(fileStem(day.year, day.month, day.day)).value_or(day);
}

} // namespace quilmo

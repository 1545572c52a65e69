// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Days as the program names them: the date key "1998/6/5" in captions and the
// file stem "19986d5" of a day's files.
#include <QString>
#include <optional>

namespace quilmo {

struct Day {
    int year = 0;
    int month = 0;
    int day = 0;
};

bool isLeapYear(int year);
// Days in a month of a year of 1 or more; 0 for any other month or year.
int daysInMonth(int year, int month);
// Year 1 or more, month 1 to 12, day within the month.
bool isValidDay(int year, int month, int day);

// The weekday as one character, "日" for Sunday to "土" for Saturday, in the
// proleptic Gregorian calendar; nothing for a day that is not valid.
std::optional<QString> WeekName(int year, int month, int day);

// The date as the selected-date caption shows it, "1998年6月5日(金)"; empty
// text for a day that is not valid.
QString dateCaption(int year, int month, int day);

// "Y/M/D" in decimal without leading zeros.
QString dateKey(int year, int month, int day);
// Reads a date key back; nothing unless it is three decimal numbers joined by
// "/" that name a valid day.
std::optional<Day> parseDateKey(const QString &key);

// "YMdD": year, month, the letter d and the day, in decimal.
QString fileStem(int year, int month, int day);
// The stem of a date key; nothing when the key names no valid day.
std::optional<QString> fileStem(const QString &key);

// The day a file stem belongs to, or nothing when it is not a stem as
// fileStem writes it (digits without leading zeros, one "d"). Two days can
// share a stem: a year of fewer digits with a two-digit month writes the
// same digits as a longer year with a one-digit month ("20212d5" is 2021/2/5
// and 202/12/5, "112d5" is 11/2/5 and 1/12/5). Such a stem belongs to the day
// with a four-digit year, else to the day with the longer year; the other
// day's files would be those of the owner.
std::optional<Day> dayOfStem(QStringView stem);
// The day whose files the stem of day names: day itself, or the other day
// that owns the stem it shares.
Day stemOwner(const Day &day);
inline bool ownsStem(const Day &day)
{
    const Day owner = stemOwner(day);
    return owner.year == day.year && owner.month == day.month && owner.day == day.day;
}

} // namespace quilmo

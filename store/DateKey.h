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

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Japanese calendar as a diary shows it: the national holidays of Japan
// under the law on national holidays (in force from 20 July 1948), with their
// names as the government's official list writes them, and the era years and
// dates from 明治 6 (1873, when Japan adopted the Gregorian calendar) on.
// No windows.
#include <QString>

namespace quilmo {

// The name of the national holiday on the day, or empty text for an ordinary
// day: a holiday of the law ("元日", "春分の日"...), a one-off day of the
// imperial house ("大喪の礼"...), or 「休日」 for a substitute day and for a
// day between two holidays. Nothing before 20 July 1948.
//
// The equinox days (春分の日, 秋分の日) are computed with the astronomical
// approximation that is valid for the years 1900 to 2150; for a later year
// the date cannot be known reliably, and no equinox day is marked (nor any
// holiday that would follow from one).
QString holidayName(int year, int month, int day);

// The years the equinox formula holds for.
inline constexpr int kEquinoxFirstYear = 1900;
inline constexpr int kEquinoxLastYear = 2150;

// The era year or years of a Western year: 「平成10年」, 「平成元年」 for a
// first year, 「昭和64年・平成元年」 for a year that holds two eras. Empty
// text before 1873.
QString eraYear(int year);

// The era date of a day: 「平成10年6月5日」, 「令和元年5月1日」. Empty text
// for a day that is not valid or lies before 1873.
QString eraDate(int year, int month, int day);

} // namespace quilmo

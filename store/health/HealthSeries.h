// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The health record over time: numbers read leniently from the free-text
// fields of a month's or a year's health files, for the health chart. No
// windows.
#include "store/diary/Health.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace quilmo {

// The first decimal number of a free-text field, or nothing. The text is NFKC
// normalised first (６２．５ = 62.5, full-width minus), then the first run of
// digits is taken with an optional sign right before it and an optional
// fraction after a point: "62.5kg" 62.5, "118/76" 118, "約36.5度" 36.5,
// "1,234" 1234 (commas between groups of three digits), "1e5" 1. Text without
// a digit ("未測定", "--", empty) has no number.
std::optional<double> readNumber(const QString &text);

// What the chart shows: one field, or the two blood pressures together.
enum class Measure { Weight, BloodPressure, HeartRate, Temperature, Sleep, Height };
inline constexpr Measure kMeasures[] = {Measure::Weight,      Measure::BloodPressure, Measure::HeartRate,
                                        Measure::Temperature, Measure::Sleep,         Measure::Height};
// "体重(kg)", "血圧(上・下)", "心拍数", "体温(゜C)", "睡眠時間(h)", "身長(cm)".
QString measureCaption(Measure measure);
// The unit for the value axis: "kg", "mmHg", "回/分", "゜C", "h", "cm".
QString measureUnit(Measure measure);

// How many characters of a field the chart's table shows as written.
inline constexpr qsizetype kShownFieldChars = 40;

// The numbers of one day: fields 0 to 6 of its health file, and the
// beginning of each field as written.
struct DayNumbers {
    QDate date;
    std::array<std::optional<double>, kHealthFields - 1> fields;
    std::array<QString, kHealthFields - 1> texts;
    bool unreadable = false; // the file exists but could not be read
    bool tooLarge = false; // unreadable because it is larger than a record can be
};

// Every day of a month (month 1 to 12) or of the year (month 0), in order,
// read from the health files of the folder; a day without a file has no
// numbers.
QList<DayNumbers> loadPeriod(const DataFolder &folder, int year, int month);

// The values a measure can have; a number outside them (a typing slip, 1e308)
// is not a value of that measure: it is not plotted and not summed.
struct MeasureRange {
    double least;
    double most;
};
MeasureRange measureRange(Measure measure);
// The field of the health record a measure is read from (the lower blood
// pressure with second).
int measureField(Measure measure, bool second = false);

// The value or values of a day for a measure, each only within the measure's
// range: one, or upper and lower blood pressure.
struct Values {
    std::optional<double> first;
    std::optional<double> second; // the lower blood pressure
    bool any() const { return first || second; }
};
Values valuesOf(const DayNumbers &day, Measure measure);

// A point of the chart: a date and the value or values plotted there.
struct ChartPoint {
    QDate date;
    Values values;
};
// The points of a month: each day with its values as they are.
QList<ChartPoint> dailyPoints(const QList<DayNumbers> &days, Measure measure);
// The points of a year: the mean of each week of seven days counted from the
// first day given (the year's last week has one day, or two in a leap year),
// at the week's middle day (its last for a shorter week). A week has a mean
// for each value that at least one of its days has; a week where no day has
// one has no value there, which the chart shows as a gap.
QList<ChartPoint> weeklyMeans(const QList<DayNumbers> &days, Measure measure);

// Least, greatest and mean of the numbers of a period, and how many days had
// none; for the blood pressure, of the upper (second = false) or the lower
// values.
struct PeriodSummary {
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> mean;
    int daysWithout = 0;
};
PeriodSummary summarize(const QList<DayNumbers> &days, Measure measure, bool second = false);

} // namespace quilmo

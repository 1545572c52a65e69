// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/health/HealthSeries.h"

#include "store/calendar/DateKey.h"
#include "store/diary/Cp932.h"
#include "store/diary/StoredFile.h"
#include "store/diary/TextFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <string>

namespace quilmo {

// Turns the health files of a month or a year into numbers, and these into chart points and a
// summary. loadPeriod makes one DayNumbers for each calendar day and passes the lines of its file
// through readNumber. valuesOf then picks the fields of a measure with measureField and, through
// fieldValue, drops what lies outside measureRange. dailyPoints, weeklyMeans and summarize all
// take their numbers from valuesOf, so the chart and the summary agree on which ones count. The
// list from loadPeriod is not tied to a measure: one load can serve them all.
std::optional<double> readNumber(const QString &text)
{
    // ASCII needs no normalising (most fields are "62.5" or "118").
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const QString s = ascii ? text : text.normalized(QString::NormalizationForm_KC);
    // False for a position before the start or past the end, so the tests below can look back to i
    // - 2 and ahead to j + 4 without checks of their own.
    auto digit = [&s](qsizetype k) { return k >= 0 && k < s.size() && s.at(k) >= u'0' && s.at(k) <= u'9'; };
    qsizetype i = 0;
    while (i < s.size() && !digit(i))
        ++i;
    if (i == s.size())
        return std::nullopt;
    // A point right before the digits makes them a fraction (".5"); a minus
    // right before the number makes it negative.
    const bool fractionOnly = i > 0 && s.at(i - 1) == u'.' && !digit(i - 2);
    // In "-.5" the first digit is at 2 and the point at 1, so the sign is looked for at 0; in "-5"
    // the digit is at 1 and the sign again at 0. At -1 there is no sign.
    const qsizetype signAt = fractionOnly ? i - 2 : i - 1;
    // NFKC turns the full-width hyphen-minus into '-' but leaves U+2212 as it is, so both are
    // tested.
    const bool negative = signAt >= 0 && (s.at(signAt) == u'-' || s.at(signAt) == u'\u2212');
    std::string number = fractionOnly ? "0." : "";
    qsizetype j = i;
    while (digit(j))
        number += char(s.at(j++).unicode());
    if (!fractionOnly) {
        // Commas between groups of three digits ("1,234").
        while (j < s.size() && s.at(j) == u',' && digit(j + 1) && digit(j + 2) && digit(j + 3) && !digit(j + 4)) {
            // Only the digits are copied, without the comma: "1,234,567" goes round twice and
            // gives 1234567. "1,2345" never gets here because a fourth digit follows, and the
            // comma test further down rejects it.
            for (qsizetype k = j + 1; k <= j + 3; ++k)
                number += char(s.at(k).unicode());
            j += 4;
        }
        // A point counts only with a digit after it: "62." reads as 62, and in "1.2.3" the number
        // ends at 1.2.
        if (j < s.size() && s.at(j) == u'.' && digit(j + 1)) {
            number += '.';
            ++j;
            while (digit(j))
                number += char(s.at(j++).unicode());
        }
    }
    // A comma before a digit that is no thousands separator ("70,5", a
    // decimal comma) leaves the text unread rather than misread.
    if (j < s.size() && s.at(j) == u',' && digit(j + 1))
        return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so the point is the decimal sign everywhere. The string holds
    // digits and at most one point; a run of digits too long for a double comes back as an error
    // and gives no number.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

QString measureCaption(Measure measure)
{
    switch (measure) {
    case Measure::Weight:
        return QStringLiteral("体重(kg)");
    case Measure::BloodPressure:
        return QStringLiteral("血圧(上・下)");
    case Measure::HeartRate:
        return QStringLiteral("心拍数");
    case Measure::Temperature:
        return QStringLiteral("体温(゜C)");
    case Measure::Sleep:
        return QStringLiteral("睡眠時間(h)");
    case Measure::Height:
        return QStringLiteral("身長(cm)");
    }
    // Reached only by a value that is none of the enumerators, as each case returns.
    return {};
}

QString measureUnit(Measure measure)
{
    switch (measure) {
    case Measure::Weight:
        return QStringLiteral("kg");
    case Measure::BloodPressure:
        return QStringLiteral("mmHg");
    case Measure::HeartRate:
        return QStringLiteral("回/分");
    case Measure::Temperature:
        return QStringLiteral("゜C");
    case Measure::Sleep:
        return QStringLiteral("h");
    case Measure::Height:
        return QStringLiteral("cm");
    }
    return {};
}

QList<DayNumbers> loadPeriod(const DataFolder &folder, int year, int month)
{
    QList<DayNumbers> days;
    const int dir = folder.fd();
    QByteArray bytes;
    const int firstMonth = month == 0 ? 1 : month;
    const int lastMonth = month == 0 ? 12 : month;
    for (int m = firstMonth; m <= lastMonth; ++m) {
        // Nothing is padded: 5 March 2024 gives "20243d5.hlt". Nor does anything part year and
        // month, so November 2024 and January 20241 both begin "202411d"; hence the ownsStem test
        // below.
        const QByteArray monthStem = QByteArray::number(year) + QByteArray::number(m) + 'd';
        for (int d = 1; d <= daysInMonth(year, m); ++d) {
            DayNumbers day;
            day.date = QDate(year, m, d);
            // The name fileStem and healthFileName give, built from bytes.
            const QByteArray name = monthStem + QByteArray::number(d) + ".hlt";
            // No more than a record can hold is read: a larger file counts
            // as unreadable. The file of another day of the same name is not
            // this day's.
            if (!ownsStem({year, m, d})) {
                // The file under this name belongs to another date, so the day stays without
                // numbers, yet is not reported as unreadable.
                day.unreadable = false;
            } else if (!readFileAt(dir, name, bytes, kRecordBound.maxBytes)) {
                // errno has to be read before any other call can change it. ENOENT is just a day
                // without a record; other errors mark the day unreadable, and EFBIG marks it too
                // large as well.
                day.unreadable = errno != ENOENT;
                day.tooLarge = errno == EFBIG;
            } else {
                // The first seven lines, as ReadLine reads them; the notes are
                // not needed.
                TextReader reader(bytes, TextReader::FromMemory{});
                QByteArray line;
                // The count is tested before a line is read, so the notes are never touched. A
                // file with fewer lines leaves the remaining fields without number or text.
                for (int f = 0; f < kHealthFields - 1 && reader.readLineBytes(line); ++f) {
                    const bool ascii = std::all_of(line.cbegin(), line.cend(), [](char c) { return uchar(c) < 0x80; });
                    const QString text = ascii ? QString::fromLatin1(line) : decodeCp932(line);
                    // The number is sought in the whole line, so it is found even beyond the part
                    // kept in texts.
                    day.fields[f] = readNumber(text);
                    day.texts[f] = text.left(kShownFieldChars);
                }
            }
            // Days without a file are appended too: weeklyMeans takes every seven elements for a
            // week, and a missing day would shift all later weeks.
            days.append(day);
        }
    }
    return days;
}

MeasureRange measureRange(Measure measure)
{
    switch (measure) {
    case Measure::Weight:
        return {0, 1000};
    case Measure::BloodPressure:
        return {0, 500};
    case Measure::HeartRate:
        return {0, 1000};
    case Measure::Temperature:
        return {-100, 200}; // Fahrenheit as well
    case Measure::Sleep:
        return {0, 24};
    case Measure::Height:
        return {0, 1000};
    }
    // Not an empty range: both bounds are inclusive in fieldValue, so zero would still pass.
    return {0, 0};
}

std::optional<double> fieldValue(const DayNumbers &day, int field, Measure measure)
{
    // The array has kHealthFields - 1 elements, so kHealthFields - 2 is its last index; a field
    // outside is clamped to the nearest one.
    const std::optional<double> &value = day.fields[qBound(0, field, kHealthFields - 2)];
    const MeasureRange range = measureRange(measure);
    // NaN compares false with both bounds and would slip through without the isfinite test.
    if (!value || !std::isfinite(*value) || *value < range.least || *value > range.most)
        return std::nullopt;
    return value;
}

int measureField(Measure measure, bool second)
{
    switch (measure) {
    case Measure::Weight:
        return 1;
    case Measure::BloodPressure:
        return second ? 5 : 4;
    case Measure::HeartRate:
        return 6;
    case Measure::Temperature:
        return 3;
    case Measure::Sleep:
        return 2;
    case Measure::Height:
        return 0;
    }
    return 0;
}

Values valuesOf(const DayNumbers &day, Measure measure)
{
    // second stays empty for measures with a single value.
    Values values{fieldValue(day, measureField(measure, false), measure), {}};
    if (measure == Measure::BloodPressure)
        values.second = fieldValue(day, measureField(measure, true), measure);
    return values;
}

QList<ChartPoint> dailyPoints(const QList<DayNumbers> &days, Measure measure)
{
    QList<ChartPoint> points;
    points.reserve(days.size());
    for (const DayNumbers &day : days)
        points.append({day.date, valuesOf(day, measure)});
    return points;
}

QList<ChartPoint> weeklyMeans(const QList<DayNumbers> &days, Measure measure)
{
    constexpr qsizetype kWeek = 7;
    QList<ChartPoint> points;
    // 365 / 7 + 1 is 53, the number of weeks of a year; for a multiple of seven this is one more
    // than needed.
    points.reserve(days.size() / kWeek + 1);
    for (qsizetype start = 0; start < days.size(); start += kWeek) {
        const qsizetype end = qMin(start + kWeek, days.size());
        // Upper and lower values have sums and counts of their own, so a day with only one of them
        // does not distort the mean of the other.
        double sums[2] = {0, 0};
        int counts[2] = {0, 0};
        for (qsizetype i = start; i < end; ++i) {
            const Values v = valuesOf(days.at(i), measure);
            if (v.first) {
                sums[0] += *v.first;
                ++counts[0];
            }
            if (v.second) {
                sums[1] += *v.second;
                ++counts[1];
            }
        }
        // A full week is dated by its fourth day, start + 3. A last week of one day has start 364
        // and end 365, and the smaller of 367 and 364 gives that day.
        ChartPoint point{days.at(qMin(start + kWeek / 2, end - 1)).date, {}};
        // Without this test a week with no value would divide by zero; the optional stays empty
        // instead.
        if (counts[0] > 0)
            point.values.first = sums[0] / counts[0];
        if (counts[1] > 0)
            point.values.second = sums[1] / counts[1];
        points.append(point);
    }
    return points;
}

PeriodSummary summarize(const QList<DayNumbers> &days, Measure measure, bool second)
{
    PeriodSummary summary;
    double sum = 0;
    int count = 0;
    for (const DayNumbers &day : days) {
        const Values v = valuesOf(day, measure);
        // Looks at both values whatever second says: a day with only an upper blood pressure is
        // not counted here even when the lower values are summarised, though it adds nothing to
        // their mean.
        if (!v.any())
            ++summary.daysWithout;
        const std::optional<double> &x = second ? v.second : v.first;
        if (!x)
            continue;
        // Values are within their measure's range, so the sum cannot overflow.
        summary.minimum = summary.minimum ? qMin(*summary.minimum, *x) : *x;
        summary.maximum = summary.maximum ? qMax(*summary.maximum, *x) : *x;
        sum += *x;
        ++count;
    }
    if (count > 0)
        summary.mean = sum / count;
    return summary;
}

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers read leniently from the health record's free-text fields, and a
// period's values and summary as the health chart shows them.
#include "TestSupport.h"
#include "store/health/HealthSeries.h"

#include <QTest>

#include <cmath>

using namespace quilmo;
using testsupport::writeBytes;

// Checks the path from free text to chart figures: readNumber() on single strings, loadPeriod(),
// valuesOf() and summarize() on health files written to a temporary folder, and weeklyMeans() and
// dailyPoints() on days built in memory. An absent number is an empty optional throughout, so a
// missing value is never confused with zero. The two table-driven tests carry optionals or encoded
// text in their rows, and the declaration here lets Qt Test store an optional in a column and
// fetch it again.
Q_DECLARE_METATYPE(std::optional<double>)

class TestHealthSeries : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a test with its rows by name: numbers() runs once for each row that
    // numbers_data() adds, so the two must be renamed together.
    void numbers_data();
    void numbers();
    void periodAndSummary();
    void weeklyMeans_data();
    void weeklyMeans();
};

void TestHealthSeries::numbers_data()
{
    QTest::addColumn<QString>("text");
    // An empty optional, N(), means that the text must give no number at all.
    QTest::addColumn<std::optional<double>>("number");
    using N = std::optional<double>;
    QTest::newRow("unit after") << "62.5kg" << N(62.5);
    QTest::newRow("full-width digits and point") << QStringLiteral("６２．５") << N(62.5);
    QTest::newRow("two numbers, the first") << "118/76" << N(118);
    QTest::newRow("words around") << QStringLiteral("約36.5度") << N(36.5);
    QTest::newRow("no number") << QStringLiteral("未測定") << N();
    QTest::newRow("empty") << "" << N();
    QTest::newRow("dashes") << "--" << N();
    // A comma followed by a group of three digits is taken as grouping, so the digits on both
    // sides join into 1234.
    QTest::newRow("grouped thousands") << "1,234" << N(1234);
    // With one digit after the comma the whole text is refused. Reading it as 70 or 705 would put
    // a wrong weight in the chart.
    QTest::newRow("decimal comma") << "70,5" << N();
    QTest::newRow("decimal comma with unit") << "70,5kg" << N();
    QTest::newRow("comma of two digits") << "7,50" << N();
    QTest::newRow("comma after a fraction") << "62.5,3" << N();
    // A comma with no digit right after it just ends the number, so 62 stands.
    QTest::newRow("comma then space") << "62, 63" << N(62);
    QTest::newRow("three-digit group") << "70,500" << N(70500);
    // Reading stops at the letter; an exponent would have given 100000.
    QTest::newRow("exponent-looking") << "1e5" << N(1);
    QTest::newRow("several numbers") << QStringLiteral("朝 36.2 夜 36.8") << N(36.2);
    QTest::newRow("negative") << "-3.5" << N(-3.5);
    QTest::newRow("full-width minus") << QStringLiteral("－２") << N(-2);
    // A hyphen counts as a minus only ahead of the first number; here it follows digits and ends
    // the 120.
    QTest::newRow("hyphen between numbers") << "120-80" << N(120);
    QTest::newRow("fraction only") << ".5h" << N(0.5);
    QTest::newRow("two points") << "36.5.2" << N(36.5);
    QTest::newRow("plus sign") << "+1" << N(1);
}

void TestHealthSeries::numbers()
{
    QFETCH(QString, text);
    QFETCH(std::optional<double>, number);
    const std::optional<double> read = readNumber(text);
    // This comes first because a failed QCOMPARE leaves the function, so both optionals are known
    // to be filled when they are dereferenced below.
    QCOMPARE(read.has_value(), number.has_value());
    if (number)
        QVERIFY2(std::abs(*read - *number) < 1e-9, qPrintable(QString::number(*read)));
}

void TestHealthSeries::periodAndSummary()
{
    testsupport::TestFolder wd;
    // June 1998: weight on the 1st (62.5), 2nd (full-width ６３ = 82 55 82 52), 4th
    // (未測定 96 A2 91 AA 92 E8), blood pressure 118 / 76 on the 1st.
    writeBytes("19986d1.hlt", "170\r\n62.5\r\n7\r\n36.5\r\n118\r\n76\r\n64\r\n\r\n");
    // The empty first line keeps the weight in its place, the second line of the record.
    writeBytes("19986d2.hlt", "\r\n\x82\x55\x82\x52\r\n\r\n\r\n\r\n\r\n\r\n");
    writeBytes("19986d4.hlt", "\r\n\x96\xA2\x91\xAA\x92\xE8\r\n");
    const QList<DayNumbers> june = loadPeriod(quilmo::DataFolder(wd.path()), 1998, 6);
    // Days without a file are in the list too, so index 0 is the 1st and index 3 the 4th.
    QCOMPARE(june.size(), 30);
    QCOMPARE(june[0].date, QDate(1998, 6, 1));
    QCOMPARE(*valuesOf(june[0], Measure::Weight).first, 62.5);
    QCOMPARE(*valuesOf(june[1], Measure::Weight).first, 63.0);
    QVERIFY(!valuesOf(june[3], Measure::Weight).any());
    const Values pressure = valuesOf(june[0], Measure::BloodPressure);
    QCOMPARE(*pressure.first, 118.0);
    QCOMPARE(*pressure.second, 76.0);
    const PeriodSummary weight = summarize(june, Measure::Weight);
    QCOMPARE(*weight.minimum, 62.5);
    QCOMPARE(*weight.maximum, 63.0);
    QCOMPARE(*weight.mean, 62.75);
    // Only the 1st and 2nd have a weight: 30 - 2 = 28. The 4th has a file but its text holds no
    // number, so it counts as a day without.
    QCOMPARE(weight.daysWithout, 28);
    // Month 0 asks for the whole year.
    QCOMPARE(loadPeriod(quilmo::DataFolder(wd.path()), 1998, 0).size(), 365);
    QCOMPARE(loadPeriod(quilmo::DataFolder(wd.path()), 2000, 2).size(), 29);
}

void TestHealthSeries::weeklyMeans_data()
{
    // numbers: "date=upper/lower;…" (weight: the upper only); weeks: the
    // points to check, "index@date=upper/lower;…", an empty side for no mean.
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("pressure");
    QTest::addColumn<QString>("numbers");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("weeks");
    // Weeks are counted from 1 January, whatever the weekday, and a full week's point lies on its
    // fourth day: 1 to 7 January gives 4 January, with (60 + 62) / 2 = 61. 365 days make 52 weeks
    // and one day, hence 53 points.
    QTest::newRow("mean over the days with a number")
        << 1999 << false << "1999-01-01=60;1999-01-03=62" << 53 << "0@1999-01-04=61/;1@1999-01-11=/";
    QTest::newRow("a week without a number is a gap")
        << 1999 << false << "1999-01-08=70" << 53 << "0@1999-01-04=/;1@1999-01-11=70/;2@1999-01-18=/";
    QTest::newRow("a common year ends with a week of one day")
        << 1999 << false << "1999-12-30=10;1999-12-31=80" << 53 << "51@1999-12-27=10/;52@1999-12-31=80/";
    // 366 = 52 * 7 + 2, so 30 and 31 December form the last point: (70 + 72) / 2 = 71, dated on
    // the second of the two days.
    QTest::newRow("a leap year ends with a week of two days")
        << 2000 << false << "2000-12-29=68;2000-12-30=70;2000-12-31=72" << 53 << "51@2000-12-26=68/;52@2000-12-31=71/";
    QTest::newRow("29 February in its week")
        << 2000 << false << "2000-02-29=50;2000-03-01=52" << 53 << "8@2000-02-29=51/";
    QTest::newRow("a value out of range is not summed")
        << 1999 << false << "1999-01-01=60;1999-01-02=5000" << 53 << "0@1999-01-04=60/";
    QTest::newRow("blood pressures each on their own")
        << 1999 << true << "1999-01-01=120/;1999-01-02=/80;1999-01-03=130/90" << 53 << "0@1999-01-04=125/85";
    QTest::newRow("the upper without the lower") << 1999 << true << "1999-01-05=118/" << 53 << "0@1999-01-04=118/";
}

void TestHealthSeries::weeklyMeans()
{
    QFETCH(int, year);
    QFETCH(bool, pressure);
    QFETCH(QString, numbers);
    QFETCH(int, count);
    QFETCH(QString, weeks);
    const Measure measure = pressure ? Measure::BloodPressure : Measure::Weight;
    QList<DayNumbers> days;
    // Every day of the year goes in, in order and without gaps, as the lookup by day of year below
    // relies on it.
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
        days.append(DayNumbers{d, {}, {}});
    auto number = [](const QString &text) {
        return text.isEmpty() ? std::optional<double>() : std::optional<double>(text.toDouble());
    };
    for (const QString &entry : numbers.split(u';')) {
        const QStringList dateAndValues = entry.split(u'=');
        const QStringList values = dateAndValues[1].split(u'/');
        DayNumbers &day = days[QDate::fromString(dateAndValues[0], Qt::ISODate).dayOfYear() - 1];
        day.fields[measureField(measure)] = number(values[0]);
        // value(1) gives an empty string if the entry has no slash, where [1] would be out of
        // bounds.
        if (pressure)
            day.fields[measureField(measure, true)] = number(values.value(1));
    }
    const QList<ChartPoint> points = quilmo::weeklyMeans(days, measure);
    QCOMPARE(points.size(), count);
    for (const QString &check : weeks.split(u';')) {
        const QStringList at = check.split(u'@');
        const QStringList dateAndMeans = at[1].split(u'=');
        // Both sides are indexed below, so each expected point needs its slash, even for weight:
        // "61/" splits into "61" and an empty text.
        const QStringList means = dateAndMeans[1].split(u'/');
        const ChartPoint &point = points.at(at[0].toInt());
        QCOMPARE(point.date, QDate::fromString(dateAndMeans[0], Qt::ISODate));
        QCOMPARE(point.values.first, number(means[0]));
        QCOMPARE(point.values.second, number(means[1]));
    }
    // A month's points are its days as they are.
    const QList<ChartPoint> daily = dailyPoints(days.mid(0, 31), measure);
    QCOMPARE(daily.size(), 31);
    QCOMPARE(daily[0].values.first, valuesOf(days[0], measure).first);
}

QTEST_GUILESS_MAIN(TestHealthSeries)
#include "tst_healthseries.moc"

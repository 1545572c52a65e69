// Numbers read leniently from the health record's free-text fields, and a
// period's values and summary as the health chart shows them.
#include "TestSupport.h"
#include "store/HealthSeries.h"

#include <QTest>

#include <cmath>

using namespace quilmo;
using testsupport::writeBytes;

Q_DECLARE_METATYPE(std::optional<double>)

class TestHealthSeries : public QObject {
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void periodAndSummary();
};

void TestHealthSeries::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("number");
    using N = std::optional<double>;
    QTest::newRow("unit after") << "62.5kg" << N(62.5);
    QTest::newRow("full-width digits and point") << QStringLiteral("６２．５") << N(62.5);
    QTest::newRow("two numbers, the first") << "118/76" << N(118);
    QTest::newRow("words around") << QStringLiteral("約36.5度") << N(36.5);
    QTest::newRow("no number") << QStringLiteral("未測定") << N();
    QTest::newRow("empty") << "" << N();
    QTest::newRow("dashes") << "--" << N();
    QTest::newRow("grouped thousands") << "1,234" << N(1234);
    QTest::newRow("decimal comma") << "70,5" << N();
    QTest::newRow("decimal comma with unit") << "70,5kg" << N();
    QTest::newRow("comma of two digits") << "7,50" << N();
    QTest::newRow("comma after a fraction") << "62.5,3" << N();
    QTest::newRow("comma then space") << "62, 63" << N(62);
    QTest::newRow("three-digit group") << "70,500" << N(70500);
    QTest::newRow("exponent-looking") << "1e5" << N(1);
    QTest::newRow("several numbers") << QStringLiteral("朝 36.2 夜 36.8") << N(36.2);
    QTest::newRow("negative") << "-3.5" << N(-3.5);
    QTest::newRow("full-width minus") << QStringLiteral("－２") << N(-2);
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
    QCOMPARE(read.has_value(), number.has_value());
    if (number)
        QVERIFY2(std::abs(*read - *number) < 1e-9, qPrintable(QString::number(*read)));
}

void TestHealthSeries::periodAndSummary()
{
    testsupport::WorkingDir wd;
    // June 1998: weight on the 1st (62.5), 2nd (full-width ６３ = 82 55 82 52), 4th
    // (未測定 96 A2 91 AA 92 E8), blood pressure 118 / 76 on the 1st.
    writeBytes("19986d1.hlt", "170\r\n62.5\r\n7\r\n36.5\r\n118\r\n76\r\n64\r\n\r\n");
    writeBytes("19986d2.hlt", "\r\n\x82\x55\x82\x52\r\n\r\n\r\n\r\n\r\n\r\n");
    writeBytes("19986d4.hlt", "\r\n\x96\xA2\x91\xAA\x92\xE8\r\n");
    const QList<DayNumbers> june = loadPeriod(wd.path(), 1998, 6);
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
    QCOMPARE(weight.daysWithout, 28);
    QCOMPARE(loadPeriod(wd.path(), 1998, 0).size(), 365);
    QCOMPARE(loadPeriod(wd.path(), 2000, 2).size(), 29);
}

QTEST_GUILESS_MAIN(TestHealthSeries)
#include "tst_healthseries.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The health chart window: opened from the menu on the panel's month, its
// table and summary for a month of known values, the measures and periods,
// a day opened from the table, and the image it saves.
#include "UiSupport.h"
#include "windows/FHealth.h"
#include "windows/ChartPlot.h"
#include "windows/HealthChart.h"

#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QValueAxis>

#include <cmath>
#include <QTemporaryDir>
#include <QTest>

using namespace quilmo;
using namespace testsupport;

// Drives the health chart through the main window's menu and reads back its labels, table and
// chart series, then tests the plot alone with and without its plug-in. Most tests start from
// openChart, which writes the health files before the window reads them. The table has one row for
// each day of the period, so row 0 is the first day. Values pass from the files' text lines to the
// table as text, and to the plot and summary only as usable numbers.
class TestHealthChart : public QObject {
    Q_OBJECT
private slots:
    void monthTableAndSummary();
    void measuresAndPeriods();
    void openDayAndSaveImage();
    void hostileNumbersAndFiles();
    void plotPlugin_data();
    void plotPlugin();
};

// Writes the sample files, shows their month and opens the chart from the menu, in that order
// because the chart takes its month from the panel. Each line of a health file is one field:
// weight is the second, the two blood pressures the fifth and sixth. Returns null when the action
// is missing from the file menu, so callers should check it before use.
static HealthChart *openChart(MainFixture &m)
{
    // June 1998: weight 62.5 on the 1st, ６３ (82 55 82 52) on the 2nd, nothing
    // on the 3rd, 61.9 on the 4th; blood pressure 118/76 on the 1st.
    writeBytes("19986d1.hlt", "170\r\n62.5kg\r\n7\r\n36.5\r\n118\r\n76\r\n64\r\n\r\n");
    writeBytes("19986d2.hlt", "\r\n\x82\x55\x82\x52\r\n\r\n\r\n\r\n\r\n\r\n");
    // The empty first line is needed to keep the weight on the second line.
    writeBytes("19986d4.hlt", "\r\n61.9\r\n");
    m.goTo("1998", 6);
    if (!control<QMenu>(&m.window, "mFile")->actions().contains(control<QAction>(&m.window, "mChart")))
        return nullptr; // not in the file menu
    control<QAction>(&m.window, "mChart")->trigger();
    return m.window.healthChart();
}

void TestHealthChart::monthTableAndSummary()
{
    MainFixture m;
    HealthChart *chart = openChart(m);
    QVERIFY(chart);
    QCOMPARE(chart->windowTitle(), QStringLiteral("健康グラフ"));
    QCOMPARE(control<QLabel>(chart, "Label1")->buddy(), control<QComboBox>(chart, "Item"));
    QCOMPARE(control<QComboBox>(chart, "Item")->currentText(), QStringLiteral("体重(kg)"));
    QCOMPARE(control<QLabel>(chart, "Period")->text(), QStringLiteral("1998年6月"));
    QCOMPARE(control<QTableWidget>(chart, "Table")->rowCount(), 30);
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(0, 0)->text(), QStringLiteral("1998年6月1日(月)"));
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(0, 1)->text(), QStringLiteral("62.5"));
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(1, 1)->text(), QStringLiteral("63"));
    // A day without a file still has its row and cell, with empty text.
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(2, 1)->text(), QString());
    // The mean is (62.5 + 63 + 61.9) / 3 = 62.47, shown as 62.5; three of the 30 days have a
    // number, which leaves 27.
    QCOMPARE(control<QLabel>(chart, "Summary")->text(),
             QStringLiteral("最小 61.9　最大 63　平均 62.5　数値のない日 27日"));
    // Two runs of days with a number: the gap on the 3rd is not bridged.
    int lines = 0;
    // Only line series are counted, as the points are scatter series in the same chart. The 1st
    // and 2nd make one line and the 4th, alone, makes another.
    for (QAbstractSeries *s : control<QChartView>(chart, "ChartView")->chart()->series())
        lines += qobject_cast<QLineSeries *>(s) && !qobject_cast<QScatterSeries *>(s);
    QCOMPARE(lines, 2);
    QVERIFY(control<QChartView>(chart, "ChartView")
                ->accessibleDescription()
                .contains(control<QLabel>(chart, "Summary")->text()));
    // Opening it again brings the one window to the front.
    control<QAction>(&m.window, "mChart")->trigger();
    QCOMPARE(m.children<HealthChart>().size(), 1);
}

void TestHealthChart::measuresAndPeriods()
{
    MainFixture m;
    HealthChart *chart = openChart(m);
    control<QComboBox>(chart, "Item")->setCurrentText(QStringLiteral("血圧(上・下)"));
    QCOMPARE(control<QTableWidget>(chart, "Table")->columnCount(), 3);
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(0, 1)->text(), QStringLiteral("118"));
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(0, 2)->text(), QStringLiteral("76"));
    // Only the 1st has pressures, so minimum, maximum and mean agree for each, and the count of 29
    // days without a number is given once for both.
    QCOMPARE(control<QLabel>(chart, "Summary")->text(),
             QStringLiteral("上: 最小 118　最大 118　平均 118.0\n下: 最小 76　最大 76　平均 76.0　数値のない日 29日"));
    control<QPushButton>(chart, "Next")->click();
    QCOMPARE(control<QLabel>(chart, "Period")->text(), QStringLiteral("1998年7月"));
    QCOMPARE(control<QTableWidget>(chart, "Table")->rowCount(), 31);
    // Two steps back from July pass June and reach May.
    control<QPushButton>(chart, "Previous")->click();
    control<QPushButton>(chart, "Previous")->click();
    QCOMPARE(control<QLabel>(chart, "Period")->text(), QStringLiteral("1998年5月"));
    // The year is taken from the month on show, and from here Next moves by a whole year.
    control<QRadioButton>(chart, "YearView")->setChecked(true);
    QCOMPARE(control<QLabel>(chart, "Period")->text(), QStringLiteral("1998年"));
    QCOMPARE(control<QTableWidget>(chart, "Table")->rowCount(), 365);
    control<QPushButton>(chart, "Next")->click();
    QCOMPARE(control<QLabel>(chart, "Period")->text(), QStringLiteral("1999年"));
}

void TestHealthChart::openDayAndSaveImage()
{
    MainFixture m;
    HealthChart *chart = openChart(m);
    // Signals are public in Qt, so the test can emit the double click itself; row 3 is the 4th.
    emit control<QTableWidget>(chart, "Table")->cellDoubleClicked(3, 0);
    // value(0) gives null when no window opened, so the next check fails instead of the test
    // crashing.
    fHealth *health = m.children<fHealth>().value(0);
    QVERIFY(health);
    QCOMPARE(health->captionKey(), QStringLiteral("1998/6/4"));

    QVERIFY(chart->saveImage(inFolder("chart.png")).ok());
    QImageReader reader(inFolder("chart.png"));
    QCOMPARE(reader.format(), QByteArray("png"));
    QVERIFY(reader.size().width() > 100);
    // The folder does not exist, so the save must fail and report both the path and the system's
    // reason.
    const Result failed = chart->saveImage(m.dir.file("no such folder/chart.png"));
    QVERIFY(!failed.ok());
    QVERIFY(failed.path.endsWith("no such folder/chart.png"));
    QVERIFY(!failed.systemText.isEmpty());
}

void TestHealthChart::hostileNumbersAndFiles()
{
    // Weights of 1 followed by 308 zeros on two days, a decimal comma, and a
    // 2 GB health file (sparse): none of it is plotted or summed, the table
    // shows the text as written, and the large file is named as unreadable.
    MainFixture m;
    // One such number, 1e308, still fits in a double, but the sum of two exceeds the largest
    // double (about 1.8e308) and would become infinity.
    const QByteArray huge = "1" + QByteArray(308, '0');
    writeBytes("19986d1.hlt", "\r\n" + huge + "\r\n");
    writeBytes("19986d2.hlt", "\r\n" + huge + "\r\n");
    writeBytes("19986d3.hlt", "\r\n70,5\r\n");
    writeBytes("19986d4.hlt", "\r\n61.9\r\n");
    {
        QFile f(inFolder("19986d5.hlt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\r\n60\r\n");
        // Growing the file leaves its readable start in place, so a partial read would bring 60
        // into the summary. The block closes the file before the chart opens.
        QVERIFY(f.resize(2LL * 1024 * 1024 * 1024));
    }
    m.goTo("1998", 6);
    control<QAction>(&m.window, "mChart")->trigger();
    HealthChart *chart = m.window.healthChart();
    QVERIFY(chart);
    // The 29 days without a number include the unreadable one: of 30 days, only the 4th counts.
    QCOMPARE(control<QLabel>(chart, "Summary")->text(),
             QStringLiteral("最小 61.9　最大 61.9　平均 61.9　数値のない日 29日　読めなかった日 1日"));
    QVERIFY(control<QLabel>(chart, "Summary")
                ->toolTip()
                .contains(QStringLiteral("1998年6月5日(金)（ファイルが大きすぎます）")));
    QVERIFY(control<QChartView>(chart, "ChartView")
                ->accessibleDescription()
                .contains(control<QLabel>(chart, "Summary")->toolTip()));
    // The table cuts the 309-character text to its first 40 characters.
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(0, 1)->text(), QString::fromLatin1(huge.left(40)));
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(2, 1)->text(), QStringLiteral("70,5"));
    QCOMPARE(control<QTableWidget>(chart, "Table")->item(3, 1)->text(), QStringLiteral("61.9"));
    // One point is plotted, and the axis has finite, short labels.
    int points = 0;
    for (QAbstractSeries *s : control<QChartView>(chart, "ChartView")->chart()->series())
        if (auto *scatter = qobject_cast<QScatterSeries *>(s))
            points += int(scatter->count());
    QCOMPARE(points, 1);
    for (QAbstractAxis *axis : control<QChartView>(chart, "ChartView")->chart()->axes(Qt::Vertical)) {
        auto *values = qobject_cast<QValueAxis *>(axis);
        QVERIFY(values && std::isfinite(values->min()) && std::isfinite(values->max()));
        // A huge weight let through would stretch the axis far beyond this limit.
        QVERIFY(values->max() < 1000);
    }
}

void TestHealthChart::plotPlugin_data()
{
    QTest::addColumn<QByteArray>("pluginBytes"); // empty: no plug-in in the folder
    QTest::addColumn<bool>("charted");
    QTest::addColumn<QString>("said");
    // "built" is a marker, not file content: it makes the test use the program's own plug-in
    // folders.
    QTest::newRow("the built plug-in") << QByteArray("built") << true << QString();
    QTest::newRow("no plug-in") << QByteArray() << false << QStringLiteral("libquilmo_chart_plot.so がありません");
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    QTest::newRow("a damaged plug-in") << QByteArray("\x7f"
                                                     "ELF not a library")
                                       << false << QStringLiteral("libquilmo_chart_plot.so");
}

void TestHealthChart::plotPlugin()
{
    // Without its plug-in the chart window still opens: the plot's place
    // says why, and the table and summary show every value.
    QFETCH(QByteArray, pluginBytes);
    QFETCH(bool, charted);
    QFETCH(QString, said);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QStringList folders = {folder.path()};
    if (pluginBytes == "built")
        folders = chartPlotFolders();
    else if (!pluginBytes.isEmpty()) {
        QFile damaged(folder.filePath(QString::fromLatin1(kChartPlotLibrary)));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        QCOMPARE(damaged.write(pluginBytes), pluginBytes.size());
    }
    QWidget window;
    int chosen = 0;
    const std::unique_ptr<ChartPlot> plot = newChartPlot(folders, &window, [&chosen](const QDate &) { ++chosen; });
    QVERIFY(plot && plot->view() && plot->view()->parent() == &window);
    QCOMPARE(qobject_cast<QChartView *>(plot->view()) != nullptr, charted);
    if (!charted) {
        auto *label = qobject_cast<QLabel *>(plot->view());
        QVERIFY(label);
        QVERIFY2(label->text().contains(said), qPrintable(label->text()));
    }
    PlotData data;
    data.from = QDateTime(QDate(1998, 6, 1), QTime(0, 0));
    data.to = QDateTime(QDate(1998, 6, 30), QTime(23, 59));
    data.lines.append({QStringLiteral("体重"), Qt::blue, {QPointF(double(data.from.toMSecsSinceEpoch()), 62.5), {}}});
    plot->plot(data);
    plot->describe(QStringLiteral("グラフ"), QStringLiteral("体重(kg)"));
    if (charted) {
        QCOMPARE(plot->view()->accessibleName(), QStringLiteral("グラフ"));
        QCOMPARE(plot->view()->accessibleDescription(), QStringLiteral("体重(kg)"));
    } else {
        // The place of the chart is heard as what it says, with what the
        // chart would have shown.
        QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(plot->view());
        QCOMPARE(heard->text(QAccessible::Name), qobject_cast<QLabel *>(plot->view())->text());
        QCOMPARE(heard->text(QAccessible::Description), QStringLiteral("グラフ\u3000体重(kg)"));
    }
}

QTEST_MAIN(TestHealthChart)
#include "tst_healthchart.moc"

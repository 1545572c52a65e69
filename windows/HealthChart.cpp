// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/HealthChart.h"

#include "windows/ChartPlot.h"
#include "windows/Messages.h"
#include "windows/ValueLabel.h"
#include "platform/Twips.h"

#include "store/diary/AtomicFile.h"
#include "store/calendar/DateKey.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace quilmo {
namespace {

// Shows one health measure over a month or a year as a plot, a table and a summary. The state is
// m_year, m_month and the loaded m_days; the measure and the view are read from the controls when
// needed. A change of period or view goes through reload(), which loads m_days and then calls
// redraw(), while a change of measure calls redraw() alone and reads no files. redraw() fills all
// three displays from the same m_days, so they agree with one another.
QString shownNumber(const std::optional<double> &value)
{
    // One decimal at most, with a closing ".0" removed: 62.5 stays "62.5", 62.0 becomes "62". No
    // value gives an empty text.
    return value ? QString::number(*value, 'f', 1).remove(QRegularExpression(QStringLiteral("\\.0$"))) : QString();
}

// Noon puts a point in the middle of its day. The axis runs from 0:00 of the first day to 23:59 of
// the last, so points of the first and last day stay clear of the edges.
qint64 msecsOf(const QDate &date) { return QDateTime(date, QTime(12, 0)).toMSecsSinceEpoch(); }

} // namespace

// Defined here because the header merely declares ChartPlot, and the unique_ptr needs the complete
// type to delete it.
HealthChart::~HealthChart() = default;

// The year is held to 1 to 32767 and the month to 1 to 12 before anything is loaded, so a month of
// 0 opens January. The order of the body matters: the controls, the plot, the table and the
// summary must all exist before the first reload().
HealthChart::HealthChart(const DataFolder &folder, int year, int month, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder),
      m_year(qBound(1, year, 32767)), m_month(qBound(1, month, 12))
{
    setObjectName("HealthChart");
    setWindowTitle(QStringLiteral("健康グラフ"));

    buildChoices();

    // A double-clicked point opens that day's health window, as a table row does.
    m_plot = newChartPlot(chartPlotFolders(), this,
                          [this](const QDate &date) { emit dayChosen(date.year(), date.month(), date.day()); });
    m_plot->view()->setObjectName("ChartView");
    m_plot->view()->setGeometry(twipsRect(0, 420, 5400, 4860));

    Table = new QTableWidget(this);
    Table->setObjectName("Table");
    Table->setAccessibleName(QStringLiteral("値の一覧"));
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->verticalHeader()->setVisible(false);
    // The plot ends at 5400 twips and the table fills the rest of the designed width: 5460 + 2940
    // = 8400.
    Table->setGeometry(twipsRect(5460, 420, 2940, 4860));

    Summary = new QLabel(this);
    Summary->setObjectName("Summary");
    setValueLabel(Summary, QStringLiteral("期間のまとめ"));
    Summary->setWordWrap(true); // the blood pressure takes two lines
    Summary->setGeometry(twipsRect(60, 5310, 5880, 450));
    SaveImage = new QPushButton(QStringLiteral("画像として保存(&E)"), this);
    SaveImage->setObjectName("SaveImage");
    SaveImage->setGeometry(twipsRect(6000, 5370, 2400, 345));
    SaveImage->setAutoDefault(false);

    setTabOrder(Item, MonthView);
    setTabOrder(MonthView, YearView);
    setTabOrder(YearView, Previous);
    setTabOrder(Previous, Next);
    setTabOrder(Next, Table);
    setTabOrder(Table, SaveImage);
    releaseButtonShortcuts();
    setFocusProxy(Item);
    // Connected only now because filling the combo box already changes its current index, which
    // would call redraw() before the plot and the table exist. The first drawing is the explicit
    // reload() below.
    connectControls();
    reload();
}

void HealthChart::buildChoices()
{
    Label1 = new QLabel(QStringLiteral("項目(&I)"), this);
    Label1->setObjectName("Label1");
    Label1->move(twipsPoint(60, 90));
    Label1->adjustSize();
    Item = new QComboBox(this);
    Item->setObjectName("Item");
    Item->setGeometry(twipsRect(780, 30, 1860, 315));
    // The measure travels as item data, so measure() depends neither on the row number nor on the
    // caption.
    for (Measure m : kMeasures)
        Item->addItem(measureCaption(m), int(m));
    Label1->setBuddy(Item);

    MonthView = new QRadioButton(QStringLiteral("月(&M)"), this);
    MonthView->setObjectName("MonthView");
    MonthView->setGeometry(twipsRect(2680, 45, 860, 285));
    // Radio buttons with the same parent exclude one another, so this one gives way when YearView
    // is checked.
    MonthView->setChecked(true);
    YearView = new QRadioButton(QStringLiteral("年(&Y)"), this);
    YearView->setObjectName("YearView");
    YearView->setGeometry(twipsRect(3540, 45, 840, 285));

    Previous = new QPushButton(QStringLiteral("前へ(&B)"), this);
    Previous->setObjectName("Previous");
    Previous->setGeometry(twipsRect(4380, 30, 1020, 330));
    Previous->setAutoDefault(false);
    Period = new QLabel(this);
    Period->setObjectName("Period");
    setValueLabel(Period, QStringLiteral("期間"));
    Period->setAlignment(Qt::AlignCenter);
    Period->setGeometry(twipsRect(5400, 60, 1560, 285));
    Next = new QPushButton(QStringLiteral("次へ(&N)"), this);
    Next->setObjectName("Next");
    Next->setGeometry(twipsRect(6960, 30, 1020, 330));
    Next->setAutoDefault(false);
}

void HealthChart::connectControls()
{
    connect(Item, &QComboBox::currentIndexChanged, this, &HealthChart::redraw);
    // Switching either way toggles YearView once. Connecting MonthView as well would load the
    // period twice for one change.
    connect(YearView, &QRadioButton::toggled, this, &HealthChart::reload);
    connect(Previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(Next, &QPushButton::clicked, this, [this] { step(1); });
    connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        // The row is used as an index into m_days, which holds because fillTable() makes row n
        // from day n.
        if (row >= 0 && row < m_days.size()) {
            const QDate date = m_days.at(row).date;
            emit dayChosen(date.year(), date.month(), date.day());
        }
    });
    connect(SaveImage, &QPushButton::clicked, this, &HealthChart::chooseSaveFile);
}

Measure HealthChart::measure() const { return Measure(Item->currentData().toInt()); }

bool HealthChart::showsYear() const { return YearView->isChecked(); }

QString HealthChart::periodName() const
{
    return showsYear() ? QStringLiteral("%1年").arg(m_year) : QStringLiteral("%1年%2月").arg(m_year).arg(m_month);
}

void HealthChart::step(int direction)
{
    // A step in the year view leaves m_month alone, so going back to the month view shows the same
    // month in the new year.
    if (showsYear()) {
        m_year = qBound(1, m_year + direction, 32767);
    } else {
        // Months are counted in one number so that the year carries over by itself. December 1998
        // is 1998 * 12 + 11 = 23987; one step on is 23988, which divides into year 1999 with
        // remainder 0, so January.
        int index = m_year * 12 + (m_month - 1) + direction;
        // The limits are January of year 1 (12) and December of year 32767. A step past either end
        // stays on that month.
        index = qBound(12, index, 32767 * 12 + 11);
        m_year = index / 12;
        m_month = index % 12 + 1;
    }
    reload();
}

void HealthChart::reload()
{
    // Month 0 asks for the whole year.
    m_days = loadPeriod(m_folder, m_year, showsYear() ? 0 : m_month);
    Period->setText(periodName());
    redraw();
}

void HealthChart::redraw()
{
    const Measure shown = measure();
    // A month plots each day; a year the mean of each week.
    const QList<ChartPoint> points = showsYear() ? weeklyMeans(m_days, shown) : dailyPoints(m_days, shown);
    drawSeries(points);
    fillTable();
    showSummary();
}

void HealthChart::drawSeries(const QList<ChartPoint> &plotted)
{
    const Measure shown = measure();
    // Blood pressure is the one measure drawn as two lines, upper and lower; the others use the
    // first value alone and need no legend.
    const bool two = shown == Measure::BloodPressure;
    PlotData data;
    data.xFormat = showsYear() ? QStringLiteral("M月") : QStringLiteral("d");
    data.xTitle = showsYear() ? QStringLiteral("月（週ごとの平均）") : QStringLiteral("日");
    // The range comes from the loaded days and not from the plotted points, so days without
    // numbers at either end keep their place on the axis. m_days must hold at least one day here.
    data.from = QDateTime(m_days.first().date, QTime(0, 0));
    data.to = QDateTime(m_days.last().date, QTime(23, 59));
    data.yTitle = measureUnit(shown);
    data.markerSize = showsYear() ? 5 : 7;
    data.legend = two;
    const QColor colours[2] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28)};
    const QString names[2] = {two ? QStringLiteral("上") : measureCaption(shown), QStringLiteral("下")};
    for (int role = 0; role < (two ? 2 : 1); ++role) {
        PlotData::Line line{names[role], colours[role], {}};
        line.points.reserve(plotted.size());
        for (const ChartPoint &point : plotted) {
            const std::optional<double> &value = role == 0 ? point.values.first : point.values.second;
            // A missing value is added as an empty point instead of being left out. Without it the
            // line would join its neighbours straight across the gap.
            line.points.append(value ? std::optional<QPointF>(QPointF(double(msecsOf(point.date)), *value))
                                     : std::nullopt);
        }
        data.lines.append(std::move(line));
    }
    m_plot->plot(data);
}

void HealthChart::fillTable()
{
    // The same numbers as text, a row a day.
    const Measure shown = measure();
    const bool two = shown == Measure::BloodPressure;
    // clear() removes the header texts as well as the cells but keeps the table's dimensions, so
    // the columns, headers and rows are all set again after it. Going from blood pressure to
    // another measure drops from three columns to two.
    Table->clear();
    const QStringList headers = two ? QStringList{QStringLiteral("日付"), QStringLiteral("上"), QStringLiteral("下")}
                                    : QStringList{QStringLiteral("日付"), measureCaption(shown)};
    Table->setColumnCount(int(headers.size()));
    Table->setHorizontalHeaderLabels(headers);
    Table->setRowCount(int(m_days.size()));
    // Row n has to stand for m_days[n], since a double click looks up its date by row number.
    for (int row = 0; row < m_days.size(); ++row) {
        const DayNumbers &day = m_days.at(row);
        const Values v = valuesOf(day, shown);
        Table->setItem(row, 0, new QTableWidgetItem(dateCaption(day.date.year(), day.date.month(), day.date.day())));
        // A field without a value of the measure is shown as written, so
        // nothing is silently misread.
        auto cell = [&](const std::optional<double> &value, bool second) {
            // The table takes ownership of the new item. The second flag picks the field of the
            // lower pressure when the measure has two.
            return new QTableWidgetItem(value ? shownNumber(value) : day.texts[measureField(shown, second)]);
        };
        Table->setItem(row, 1, cell(v.first, false));
        if (two)
            Table->setItem(row, 2, cell(v.second, true));
    }
    Table->resizeColumnsToContents();
}

void HealthChart::showSummary()
{
    const Measure shown = measure();
    const bool two = shown == Measure::BloodPressure;
    auto line = [&](bool second) {
        // The summary is worked out from the single days in both views, so in the year view its
        // extremes can lie outside the plotted weekly means.
        const PeriodSummary summary = summarize(m_days, shown, second);
        const QString none = QStringLiteral("－");
        return QStringLiteral("最小 %1　最大 %2　平均 %3")
            .arg(summary.minimum ? shownNumber(summary.minimum) : none,
                 summary.maximum ? shownNumber(summary.maximum) : none,
                 summary.mean ? QString::number(*summary.mean, 'f', 1) : none);
    };
    // Two labelled lines for blood pressure, one plain line otherwise; the count of days without
    // numbers follows once at the end.
    const QString text =
        (two ? QStringLiteral("上: ") + line(false) + QStringLiteral("\n下: ") + line(true) : line(false))
        + QStringLiteral("　数値のない日 %1日").arg(summarize(m_days, shown).daysWithout);
    Summary->setText(text);
    // The days whose file could not be read are named where the summary is.
    QStringList unreadable;
    for (const DayNumbers &day : m_days) {
        if (day.unreadable)
            unreadable << dateCaption(day.date.year(), day.date.month(), day.date.day())
                    + (day.tooLarge ? QStringLiteral("（ファイルが大きすぎます）") : QStringLiteral("（読めません）"));
    }
    const QString unreadableText =
        unreadable.isEmpty() ? QString() : QStringLiteral("読めなかった日: ") + unreadable.join(QStringLiteral("、"));
    // Set even when it is empty, so that the list of an earlier period does not stay behind.
    Summary->setToolTip(unreadableText);
    if (!unreadable.isEmpty())
        Summary->setText(text + QStringLiteral("　読めなかった日 %1日").arg(unreadable.size()));
    // A screen reader hears the chart as the measure, the period and the summary.
    const QString described = measureCaption(shown) + u'　' + periodName() + u'　' + Summary->text()
        + (unreadableText.isEmpty() ? QString() : u'　' + unreadableText);
    // The description contains Summary->text(), so it has to be built after the count of
    // unreadable days has been added to the label.
    m_plot->describe(QStringLiteral("グラフ"), described);
}

// The image is a grab of the chart widget as it stands, so its size in pixels follows the current
// size of the window.
Result HealthChart::saveImage(const QString &path) const
{
    // The image is made in memory and the file replaced in one step, like
    // every file the program writes: a failed save leaves an older image whole.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // If encoding fails, the target file has not been touched yet. The path is filled in by hand
    // because the writer worked on a buffer and knows nothing of it.
    if (!writer.write(m_plot->view()->grab().toImage())) {
        Result failed = failure(writer.errorString());
        failed.path = path;
        return failed;
    }
    return replaceFile(path, png);
}

void HealthChart::chooseSaveFile()
{
    // Builds a name such as "健康グラフ-1998年6月-" followed by the measure's caption and ".png".
    const QString suggested = QStringLiteral("健康グラフ-%1-%2.png").arg(periodName(), measureCaption(measure()));
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("画像として保存"), suggested,
                                                      QStringLiteral("PNG 画像 (*.png)"));
    // The dialog returns an empty path when it is cancelled.
    if (path.isEmpty())
        return;
    const Result saved = saveImage(path);
    if (!saved.ok())
        showImageSaveFailure(this, saved);
}

} // namespace quilmo

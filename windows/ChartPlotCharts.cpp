// SPDX-License-Identifier: GPL-3.0-or-later
// The chart plug-in: the health chart's plot drawn with Qt Charts. Built as
// a library of its own that the program loads when the first chart window
// opens (see ChartPlot.h); it uses nothing of the program but that header.
#include "windows/ChartPlot.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QValueAxis>

#include <utility>

namespace quilmo {
namespace {

class ChartsPlot : public ChartPlot {
public:
    ChartsPlot(QWidget *parent, PointChosen chosen) : m_chosen(std::move(chosen))
    {
        auto *chart = new QChart;
        chart->legend()->setAlignment(Qt::AlignBottom);
        chart->setMargins(QMargins(4, 4, 4, 4));
        m_view = new QChartView(chart, parent);
        m_view->setRenderHint(QPainter::Antialiasing);
    }

    QWidget *view() override { return m_view; }

    void describe(const QString &name, const QString &description) override
    {
        m_view->setAccessibleName(name);
        m_view->viewport()->setAccessibleName(name);
        m_view->setAccessibleDescription(description);
        m_view->viewport()->setAccessibleDescription(description);
    }

    void plot(const PlotData &data) override
    {
        QChart *chart = m_view->chart();
        chart->removeAllSeries(); // deletes them
        for (QAbstractAxis *axis : chart->axes()) {
            chart->removeAxis(axis); // hands it back
            delete axis;
        }
        auto *x = new QDateTimeAxis;
        x->setFormat(data.xFormat);
        x->setTitleText(data.xTitle);
        x->setRange(data.from, data.to);
        x->setTickCount(7);
        auto *y = new QValueAxis;
        y->setTitleText(data.yTitle);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);

        // One line for each run of points with a number: a day without one
        // leaves a gap. Each number is also a point, so a lone day still shows.
        std::optional<double> low, high;
        for (const PlotData::Line &line : data.lines) {
            auto *points = new QScatterSeries;
            points->setName(line.name);
            points->setColor(line.colour);
            points->setBorderColor(line.colour);
            points->setMarkerSize(data.markerSize);
            QLineSeries *run = nullptr;
            QList<QLineSeries *> runs;
            for (const std::optional<QPointF> &point : line.points) {
                if (!point) {
                    run = nullptr;
                    continue;
                }
                if (!run) {
                    run = new QLineSeries;
                    run->setColor(line.colour);
                    runs << run;
                }
                run->append(*point);
                points->append(*point);
                low = low ? qMin(*low, point->y()) : point->y();
                high = high ? qMax(*high, point->y()) : point->y();
            }
            for (QLineSeries *shown : runs) {
                chart->addSeries(shown);
                shown->attachAxis(x);
                shown->attachAxis(y);
                for (QLegendMarker *marker : chart->legend()->markers(shown))
                    marker->setVisible(false);
            }
            chart->addSeries(points);
            points->attachAxis(x);
            points->attachAxis(y);
            QObject::connect(points, &QScatterSeries::doubleClicked, m_view, [this](const QPointF &at) {
                if (m_chosen)
                    m_chosen(QDateTime::fromMSecsSinceEpoch(qint64(at.x())).date());
            });
        }
        if (low && high) {
            const double margin = qMax(1.0, (*high - *low) * 0.1);
            y->setRange(*low - margin, *high + margin);
        } else {
            y->setRange(0, 1);
        }
        y->applyNiceNumbers();
        chart->legend()->setVisible(data.legend);
    }

private:
    QChartView *m_view;
    PointChosen m_chosen;
};

} // namespace
} // namespace quilmo

extern "C" Q_DECL_EXPORT quilmo::ChartPlot *quilmoNewChartPlot(QWidget *parent, quilmo::PointChosen chosen)
{
    return new quilmo::ChartsPlot(parent, std::move(chosen));
}

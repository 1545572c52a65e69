// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot of the health chart window. It is drawn with Qt Charts by a
// plug-in of the program's own (kChartPlotLibrary), loaded when the first
// chart window opens, so that Qt Charts and the OpenGL libraries it brings
// are not loaded when the program starts. The window passes the plug-in
// plain values and gets back a widget; no class of the program crosses.
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace quilmo {

// What the plot shows.
struct PlotData {
    QString xFormat; // of the dates under the x axis
    QString xTitle;
    QDateTime from;
    QDateTime to;
    QString yTitle;
    qreal markerSize = 7;
    bool legend = false;
    struct Line {
        QString name;
        QColor colour;
        // x in milliseconds since the epoch; nothing where a day has no number
        // (the line leaves a gap there).
        QList<std::optional<QPointF>> points;
    };
    QList<Line> lines;
};

class ChartPlot {
public:
    virtual ~ChartPlot() = default;
    // The plot's widget, a child of the parent it was made with (which owns it).
    virtual QWidget *view() = 0;
    virtual void plot(const PlotData &data) = 0;
    // What a screen reader hears the plot as.
    virtual void describe(const QString &name, const QString &description) = 0;
};

// Called with the day of a point the user double-clicked.
using PointChosen = std::function<void(const QDate &)>;

// The folders the plug-in is looked for in, in turn.
QStringList chartPlotFolders();
// The plot of a chart window, made by the plug-in in the first of the folders
// that has it; when none has it or it cannot be loaded, a plot that says why
// in place of the chart (the window's table still shows every value).
std::unique_ptr<ChartPlot> newChartPlot(const QStringList &folders, QWidget *parent, PointChosen chosen);

// The plug-in: its file and its one function, which makes a plot.
inline constexpr char kChartPlotLibrary[] = "libquilmo_chart_plot.so";
inline constexpr char kNewChartPlotFunction[] = "quilmoNewChartPlot";
using NewChartPlot = ChartPlot *(*)(QWidget *parent, PointChosen chosen);

} // namespace quilmo

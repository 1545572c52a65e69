// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The health chart window "健康グラフ": one measure of the health record over
// a month or a year, as a line chart (days without a number leave a gap) and,
// beside it, as a table of the period's values with a summary line that a
// screen reader reads. Nothing is saved but an image the user asks for.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"

#include "store/health/HealthSeries.h"
#include "store/diary/Result.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace quilmo {

class ChartPlot;

class HealthChart : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{8400, 5760};

    // Shows the month of the year in the health files of the folder.
    HealthChart(const DataFolder &folder, int year, int month, QWidget *parent = nullptr);
    ~HealthChart() override;

    Measure measure() const;
    bool showsYear() const;
    // "1998年6月" or "1998年".
    QString periodName() const;

    // Writes the chart as a PNG file, replacing the file in one step.
    Result saveImage(const QString &path) const;

signals:
    // A table row or a point was double-clicked: open that day's health window.
    void dayChosen(int year, int month, int day);

private:
    // The measure, the view and the period's buttons (the constructor's parts).
    void buildChoices();
    void connectControls();
    QLabel *Label1;
    QComboBox *Item;
    QRadioButton *MonthView;
    QRadioButton *YearView;
    QPushButton *Previous;
    QLabel *Period;
    QPushButton *Next;
    QTableWidget *Table;
    QLabel *Summary;
    QPushButton *SaveImage;

    void step(int direction);
    void reload();
    void redraw();
    void drawSeries(const QList<ChartPoint> &points);
    void fillTable();
    void showSummary();
    void chooseSaveFile();

    DataFolder m_folder;
    int m_year;
    int m_month;
    QList<DayNumbers> m_days;
    std::unique_ptr<ChartPlot> m_plot; // its widget is "ChartView"
};

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「日記の記録」: the diary at a glance. A year of days, a square a
// day in columns of weeks (Sunday on top), shaded by the characters written
// that day; the numbers of the year and of all years in words a screen
// reader reads whole; a health line. The journals are counted in the
// background and counted again, from the files that changed only, whenever
// the folder changes. Nothing is saved but an image the user asks for.
#include "windows/ChildWindow.h"
#include "windows/LongWork.h"

#include "store/counts/DiaryCounts.h"
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"

#include <QDate>
#include <QFutureWatcher>
#include <QTableWidget>

class QFileSystemWatcher;
class QLabel;
class QPushButton;
class QTimer;

namespace quilmo {

// The squares of a year: 7 rows, Sunday to Saturday, and as many columns of
// weeks as the year touches (53 or 54). Enter opens the current day; ← on the
// first column and → on the last move to the year before or after.
class YearGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit YearGrid(QWidget *parent = nullptr);
    // The columns a year needs, and the cell of a day of it.
    static int weeksOf(int year);
    static QPoint cellOf(const QDate &date); // x: week column, y: weekday row
signals:
    void openRequested(int row, int column);
    void yearStepRequested(int direction);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class DiaryRecord : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{10200, 4560};
    DiaryRecord(const DataFolder &folder, int year, QWidget *parent = nullptr);
    ~DiaryRecord() override;

    int year() const { return m_year; }
    // Shows another year (what has been counted at once, the health line
    // when it has been read).
    void showYear(int year);
    // Whether the counts shown are those of the folder as last looked at.
    bool counted() const { return m_countedOnce && !m_work.isRunning() && !m_again; }
    // The square of a day of the shown year, or nothing.
    QTableWidgetItem *square(const QDate &date) const;
    // Writes the year as a PNG file, replacing the file in one step.
    Result saveImage(const QString &path) const;

signals:
    // A square was clicked: the day is to be selected in the calendar.
    void daySelected(int year, int month, int day);
    // A square was double-clicked or Enter pressed on it: open the day.
    void dayOpened(int year, int month, int day);
    // The counts of the folder were brought up to date and shown.
    void countsShown();

private:
    QPushButton *Previous;
    QLabel *Period;
    QPushButton *Next;
    YearGrid *Days;
    QLabel *Numbers;
    QLabel *HealthLine;
    QLabel *State;
    QPushButton *SaveImage;
    QWidget *YearView; // what the image shows

    void buildControls();
    void fillGrid();
    void showNumbers();
    void showHealthLine();
    void startCounting();
    void countingDone();
    void chooseSaveFile();
    QDate dateAt(int row, int column) const;

    struct Outcome {
        DiaryCounts counts;
        bool updated = false;
        int year = 0;
        YearWeights weights;
    };
    DataFolder m_folder;
    int m_year;
    DiaryCounts m_counts;
    bool m_countedOnce = false;
    int m_weightsYear = 0; // the year the weights are of; 0 while none are read
    YearWeights m_weights;
    QFutureWatcher<Outcome> m_work;
    StopFlag m_stop;
    bool m_again = false; // the folder changed while it was being counted
    QFileSystemWatcher *m_watcher;
    QTimer *m_changes;
};

} // namespace quilmo

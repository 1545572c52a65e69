// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「同じ日の日記」: the selected month and day in every year that
// holds a journal or a health record of that day, newest first, each with
// its date, era year, title and first lines, as a ten-year diary shows them.
// It follows the selected date; Enter or a double click opens a day as a
// search result does. Only that day's files are read. A year whose day has
// pictures shows the first of their thumbnails in its row, made off the GUI
// thread.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"

#include "store/search/SameDay.h"

#include <QFutureWatcher>
#include <QImage>

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace quilmo {

class SameDayWindow : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{6480, 4560};

    // Lists the folder once for the span of years it holds.
    explicit SameDayWindow(const DataFolder &folder, QWidget *parent = nullptr);
    ~SameDayWindow() override;

    // Shows the month and day of the date; the year is kept within the span,
    // so that a day of a year without files so far is found too.
    void showDay(int year, int month, int day);

    // The text of a row as it is shown and heard.
    static QString rowText(const SameDayEntry &entry, int month, int day);

signals:
    // A row was chosen: its day, and whether it has a journal.
    void resultChosen(int year, int month, int day, bool journal);

public:
    // Whether the rows' thumbnails have all arrived.
    bool thumbnailsDone() const { return m_strips.isFinished() && m_stripsShown >= m_stripsWanted; }

    // One row's strip of thumbnails, as the work makes it.
    struct Strip {
        int row = 0;
        int year = 0;
        int count = 0; // the day's pictures
        QImage image;
    };

private:
    void chooseRow(QListWidgetItem *item);
    void showStrip(int index);

    QLabel *m_heading;
    QListWidget *m_entries;
    QLabel *m_summary;
    DataFolder m_folder;
    QList<int> m_years; // the years looked in: those with files, and those the calendar went to
    int m_month = 0;
    int m_day = 0;
    QFutureWatcher<Strip> m_strips;
    int m_stripsWanted = 0;
    int m_stripsShown = 0;
};

} // namespace quilmo

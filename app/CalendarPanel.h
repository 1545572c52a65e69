// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calendar panel docked along the main window's left edge: today's date,
// the selected date, the year with its two buttons, the month list and the
// day list. The selection is a value (CalendarSelection); a choice in a list or
// a button moves it as CalendarNavigation says, and the panel then shows each
// day list the move built and the value it ended with.
#include "store/calendar/CalendarSelection.h"
#include "store/diary/DataFolder.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QComboBox;
class QDate;
class QFileSystemWatcher;
class QGroupBox;
class QLabel;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace quilmo {

class CenteredLabel;
class DayListWidget;
class DraftStore;

class CalendarPanel : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPanel(const DataFolder &folder, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Rebuilds the day list for a year and month and selects its entry 1.
    void DayListLoad(qint16 year, qint16 month);
    // Sets the selected-date caption; empty when the values form no valid day.
    void SelectedSet(const QString &year, int month, int day);
    // Shows today's date and keeps it current.
    void startClock();
    // The start: the year of the day, the month list filled and the day's
    // month chosen, as a user's choice is handled.
    void startAt(const QDate &day);
    // The selected date, or nothing while a navigation entry or no valid day
    // is selected.
    std::optional<QDate> selectedDate() const;

    // The selection: year, month list entry, day list entry.
    const CalendarSelection &selection() const { return m_selection; }
    QString yearCaption() const;
    void setYearCaption(const QString &year);
    // Shows the day as navigation does: the year, the month's day list, the
    // day selected (and with it the selected-date caption).
    void showDay(int year, int month, int day);
    int monthIndex() const;
    int dayIndex() const;
    // The year caption as the 16-bit number DayListLoad takes (0 if no number).
    qint16 yearNumber() const;

    static const QStringList &monthEntries();

    // The conflict copies a sync tool left of the day's files, as the last
    // rebuild of the day list found them.
    QStringList otherVersionsOf(int year, int month, int day) const;

signals:
    // The user asked to open the selected entry of the day list.
    void dayOpenRequested();
    // The day list was rebuilt (before its entry 1 is selected).
    void dayListRebuilt();
    // A day of the shown month became the selected date.
    void selectedDayChanged(int year, int month, int day);
    // The shown month's entries were brought up to date with the folder
    // after a change there (another window, program or sync tool).
    void dayListRefreshed();
    // Picture files were dropped on a day's entry.
    void picturesDropped(int year, int month, int day, const QStringList &paths);

private:
    QGroupBox *frDatanow;
    CenteredLabel *Datanow;
    QTimer *Diarytimer;
    QGroupBox *frSelected;
    CenteredLabel *Selected;
    QLabel *YearText;
    QLabel *Label2;
    std::array<QPushButton *, 2> bYear;
    QComboBox *MonthList;
    DayListWidget *DayList;

    // One tick of today's date.
    void showToday();
    void yearButtonClick(int index);
    void monthListClick(int entry);
    void dayListClick(int entry);
    // Shows what a move did: each day list it built, in order, then the
    // selection it ended with.
    void show(const CalendarNavigation &move);
    void buildDayList(int year, int month);
    void showSelection();
    void showYear();

    DataFolder m_folder;
    CalendarSelection m_selection;
    QString m_yearCaption; // the caption as set, when it is no number
    quint64 m_moves = 0; // moves shown; a move made while another is shown takes over
    // Shows a day's entry: its text, colour, holiday and other versions.
    void showEntry(QListWidgetItem *item, int year, int month, int day) const;

    QHash<QString, QStringList> m_otherVersions; // by day file name
    // The days that have drafts, by date key, as the drafts folder was last
    // listed; listed again whenever a draft is made or removed.
    std::shared_ptr<DraftStore> m_drafts;
    QSet<QString> m_draftDays;
    void readDraftDays();
    void draftsChanged();

    // Following the folder: a change there is looked at once the changes of
    // the moment are over (one look per quarter second at most); the entries
    // are updated in place, keeping selection, scroll position and focus,
    // only when a file of the shown month is another than before.
    void folderChanged();
    void refreshShownMonth();
    void watchShownMonth(const QStringList &existing);
    QString monthSignature(const QHash<QString, QStringList> &copies, QStringList &existing) const;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_refreshTimer = nullptr;
    QString m_signature;
    int m_shownYear = 0;
    int m_shownMonth = 0;
};

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's tool windows: each opened from the file or help menu
// once, brought to the front when it is open already.
#include "app/ChildPlaces.h"
#include "app/CalendarPanel.h"
#include "app/FormMain.h"
#include "platform/Twips.h"
#include "store/calendar/DateKey.h"
#include "windows/FVersion.h"

#include <QDate>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace quilmo {

using namespace places;

// Builds a tool window on first request, keeps it in a member and hands it to addChild with its
// starting place; while the member is set, later requests reuse that window. Signals are connected
// at creation only, so a reused window does not answer twice. The calendar, Picture1, supplies the
// day, month or year where one is needed. Picture windows and viewers have no member: the first
// are looked up in the child area, the second made anew on each call.
void formMain::showConverter()
{
    if (!m_convert) {
        m_convert = new Convert(m_folder);
        addChild(m_convert, kConvertPlace.at);
        return;
    }
    bringToFront(m_convert);
}

SearchWindow *formMain::searchWindow() const { return m_search; }

void formMain::showSearch()
{
    if (!m_search) {
        m_search = new SearchWindow(m_folder);
        connect(m_search, &SearchWindow::resultChosen, this, &formMain::showSearchResult);
        // openOtherVersion gets only the name, so the calendar is moved to the result's day first.
        connect(m_search, &SearchWindow::otherVersionChosen, this,
                [this](int year, int month, int day, const QString &name) {
                    Picture1->showDay(year, month, day);
                    openOtherVersion(name);
                });
        addChild(m_search, kSearchPlace.at);
    } else {
        bringToFront(m_search);
    }
    // Runs for a new and a reused window alike, so the query can be typed at once.
    m_search->focusQuery();
}

HealthChart *formMain::healthChart() const { return m_chart; }

void formMain::showHealthChart()
{
    if (!m_chart) {
        // The calendar's year and month count only here: a chart already open is not given them
        // again.
        m_chart = new HealthChart(m_folder, Picture1->yearNumber(), Picture1->monthIndex());
        connect(m_chart, &HealthChart::dayChosen, this, [this](int year, int month, int day) {
            openHealth({year, month, day});
        });
        addChild(m_chart, kChartPlace.at);
    } else {
        bringToFront(m_chart);
    }
}

SameDayWindow *formMain::sameDayWindow() const { return m_sameDay; }

DiaryRecord *formMain::diaryRecord() const { return m_record; }

void formMain::showDiaryRecord()
{
    if (!m_record) {
        // Without a positive year in the calendar the record starts at the current one: a
        // yearNumber() of 0 gives this year.
        const int year = Picture1->yearNumber() > 0 ? Picture1->yearNumber() : QDate::currentDate().year();
        m_record = new DiaryRecord(m_folder, year);
        connect(m_record, &DiaryRecord::daySelected, this, &formMain::selectDay);
        // The signal carries only the date; the lambda adds the fourth argument that
        // showSearchResult takes.
        connect(m_record, &DiaryRecord::dayOpened, this,
                [this](int y, int m, int d) { showSearchResult(y, m, d, true); });
        addChild(m_record, kRecordPlace.at);
    } else {
        bringToFront(m_record);
    }
    m_record->setFocus();
}

TemplateWindow *formMain::templateWindow() const { return m_template; }

void formMain::showTemplate()
{
    if (!m_template) {
        m_template = new TemplateWindow;
        addChild(m_template, kTemplatePlace.at);
    } else {
        bringToFront(m_template);
    }
    m_template->setFocus();
}

ExportWindow *formMain::exportWindow() const { return m_export; }

BackupWindow *formMain::backupWindow() const { return m_backup; }

RestoreWindow *formMain::restoreWindow() const { return m_restore; }

void formMain::showRestore()
{
    if (!m_restore) {
        m_restore = new RestoreWindow(m_folder);
        // Days brought back show in the day list.
        connect(m_restore, &RestoreWindow::finished, this, &formMain::rebuildShownMonth);
        addChild(m_restore, kRestorePlace.at);
    } else {
        bringToFront(m_restore);
    }
    m_restore->setFocus();
}

void formMain::showExport()
{
    // Read before the branch because both need it: a new window takes the date in its constructor,
    // an open one through setSelectedDate.
    const QDate selected = Picture1->selectedDate().value_or(QDate::currentDate());
    if (!m_export) {
        m_export = new ExportWindow(m_folder, selected);
        addChild(m_export, kExportPlace.at);
    } else {
        m_export->setSelectedDate(selected);
        bringToFront(m_export);
    }
    m_export->setFocus();
}

ImportWindow *formMain::importWindow() const { return m_import; }

void formMain::showImport()
{
    if (!m_import) {
        m_import = new ImportWindow(m_folder);
        // Days brought in show in the day list.
        connect(m_import, &ImportWindow::finished, this, &formMain::rebuildShownMonth);
        addChild(m_import, kImportPlace.at);
    } else {
        bringToFront(m_import);
    }
    m_import->setFocus();
}

// The hand-over of a running daily backup stands after the branch, so a window that was open
// before that backup began learns of it too.
void formMain::showBackup()
{
    if (!m_backup) {
        m_backup = new BackupWindow(m_folder);
        addChild(m_backup, kBackupPlace.at);
    } else {
        bringToFront(m_backup);
    }
    // The daily backup, while it runs, is shown there and stopped from there.
    if (m_dailyBackup)
        m_backup->followDailyBackup(m_dailyBackup);
    m_backup->setFocus();
}

DraftsWindow *formMain::draftsWindow() const { return m_draftsWindow; }

void formMain::showDrafts()
{
    if (!m_draftsWindow) {
        m_draftsWindow = new DraftsWindow(m_folder);
        connect(m_draftsWindow, &DraftsWindow::draftChosen, this, &formMain::openDraft);
        addChild(m_draftsWindow, kDraftsPlace.at);
    } else {
        // An open list may be older than the drafts on disk, so it is read again before it comes
        // to the front.
        m_draftsWindow->refresh();
        bringToFront(m_draftsWindow);
    }
    m_draftsWindow->setFocus();
}

void formMain::showPictures()
{
    const QDate day = Picture1->selectedDate().value_or(QDate::currentDate());
    openPictures(Day{day.year(), day.month(), day.day()});
}

// Returns the window already open for the day's owner, or a new one. Two days with the same owner
// therefore share a window.
PictureWindow *formMain::openPictures(const Day &day)
{
    // One window for each day's pictures: the day's stem owner names it.
    const Day owner = stemOwner(day);
    for (QMdiSubWindow *sub : childArea->subWindowList()) {
        // The child area holds other kinds of window too; the cast gives null for those and they
        // are passed over.
        auto *open = qobject_cast<PictureWindow *>(sub->widget());
        if (open && open->day().year == owner.year && open->day().month == owner.month
            && open->day().day == owner.day) {
            bringToFront(open);
            open->setFocus();
            return open;
        }
    }
    // Made with the owner, not the day asked for, since the search above compares owners.
    auto *window = new PictureWindow(m_folder, owner);
    connect(window, &PictureWindow::viewRequested, this, &formMain::viewPicture);
    connect(window, &PictureWindow::picturesChanged, this, &formMain::rebuildShownMonth);
    addChild(window, kPicturesPlace.at);
    window->setFocus();
    return window;
}

// Nothing is looked up or remembered here, so several viewers can be open side by side.
PictureViewer *formMain::viewPicture(const QList<Picture> &pictures, int index)
{
    auto *viewer = new PictureViewer(pictures, index);
    addChild(viewer, kViewerPlace.at);
    viewer->setFocus();
    return viewer;
}

void formMain::showSameDay()
{
    if (!m_sameDay) {
        m_sameDay = new SameDayWindow(m_folder);
        connect(m_sameDay, &SameDayWindow::resultChosen, this, &formMain::showSearchResult);
        // The signal tells only of later changes, so the present day is passed by hand below. With
        // m_sameDay as receiver, Qt drops the connection when that window is destroyed.
        connect(Picture1, &CalendarPanel::selectedDayChanged, m_sameDay, &SameDayWindow::showDay);
        const QDate day = Picture1->selectedDate().value_or(QDate::currentDate());
        m_sameDay->showDay(day.year(), day.month(), day.day());
        addChild(m_sameDay, kSameDayPlace.at);
    } else {
        bringToFront(m_sameDay);
    }
    m_sameDay->setFocus();
}

void formMain::showAbout()
{
    // This window does not go through addChild, so it is placed here, once; shown again, it stays
    // where the user moved it.
    if (!m_version) {
        m_version = new fVersion(m_folder);
        m_version->move(twipsPoint(60, 345));
    }
    m_version->show();
    m_version->raise();
    m_version->activateWindow();
}

void formMain::showGuide()
{
    // The built-in guide window is the fallback, opened only when the browser call returns false.
    if (!openGuideInBrowser())
        showGuideWindow();
}

void formMain::showGuideWindow()
{
    if (!m_guide) {
        m_guide = new GuideWindow;
        addChild(m_guide, kGuidePlace.at);
    } else {
        bringToFront(m_guide);
    }
    m_guide->setFocus();
}
} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the calendar panel along the left edge, the area where the
// child windows open, and the menus. It owns the single day, user information,
// converter and About windows and opens the journal and health windows.
#include "store/diary/DataFolder.h"
#include "store/diary/DraftFile.h"
#include "windows/LongWork.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QAction;
class QDate;
class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace quilmo {

class BackupWindow;
class RestoreWindow;
class CalendarPanel;
class DailyBackup;
class ExportWindow;
class ImportWindow;
class ChildWindow;
class Convert;
class DayData;
class DiaryRecord;
class TemplateWindow;
class DraftStore;
class DraftsWindow;
class PictureWindow;
class PictureViewer;
struct Picture;
class HealthChart;
class OtherVersionWindow;
class SameDayWindow;
class SearchWindow;
class UserInfo;
class fDocument;
class fHealth;
class fVersion;
class GuideWindow;

class formMain : public QMainWindow {
    Q_OBJECT
public:
    // The main window of the diary in folder.
    explicit formMain(const DataFolder &folder);
    ~formMain() override;

    // Shows the day's year and month in the calendar panel, as at start.
    void startCalendar(const QDate &day);

    // Places a child window at its designed position (twips, in the child
    // area) with its designed client size and shows it.
    QMdiSubWindow *addChild(ChildWindow *child, QPoint position);

    // The windows that exist at most once, or nothing while they are closed.
    DayData *dayWindow() const;
    UserInfo *userInfoWindow() const;
    Convert *convertWindow() const;
    fVersion *versionWindow() const;
    SearchWindow *searchWindow() const;
    HealthChart *healthChart() const;
    SameDayWindow *sameDayWindow() const;
    ExportWindow *exportWindow() const;
    ImportWindow *importWindow() const;
    BackupWindow *backupWindow() const;
    RestoreWindow *restoreWindow() const;
    DraftsWindow *draftsWindow() const;
    DiaryRecord *diaryRecord() const;
    TemplateWindow *templateWindow() const;

    // Opens the day selected in the day list (nothing for the two navigation
    // entries).
    void openSelectedDay();
    fDocument *openJournal(const Day &day, const QString &title);
    fHealth *openHealth(const Day &day);
    // Opens a conflict copy of a day's file read-only.
    OtherVersionWindow *openOtherVersion(const QString &name);
    void showConverter();
    // Opens the search window, or brings it to the front with its query selected.
    void showSearch();
    // Selects the day in the calendar panel as navigation does and opens its
    // journal or health window, as the day window's buttons would.
    void showSearchResult(int year, int month, int day, bool journal);
    // Opens the health chart on the month the calendar panel shows, or brings
    // it to the front.
    void showHealthChart();
    // Opens 「同じ日の日記」 on the selected date, or brings it to the front.
    void showSameDay();
    // Opens 「日記の書き出し」 on the selected date, or brings it to the front.
    void showExport();
    void showImport();
    // Opens 「バックアップ」, or brings it to the front.
    void showBackup();
    // Opens 「バックアップから戻す」, or brings it to the front.
    void showRestore();
    // Opens 「保存していない下書き」, or brings it to the front.
    void showDrafts();
    // Opens 「日記の記録」 on the year the calendar shows, or brings it to the
    // front.
    void showDiaryRecord();
    // Opens 「定型文」, or brings it to the front.
    void showTemplate();
    // Selects the day in the calendar panel as navigation does.
    void selectDay(int year, int month, int day);
    // Opens the picture window of the selected date (ﾌｧｲﾙ → 写真), or of a
    // day, or brings the day's window to the front.
    void showPictures();
    PictureWindow *openPictures(const Day &day);
    // Shows one of a day's pictures large.
    PictureViewer *viewPicture(const QList<Picture> &pictures, int index);
    // Brings the open window that holds the draft to the front, or opens the
    // draft's day in a journal (with the draft's title) or health window,
    // which offers it back.
    void openDraft(const DraftSummary &draft);
    // Writes the drafts of every journal and health window whose texts
    // changed since they were last kept, and waits until they are on disk:
    // before the program ends, however it ends.
    void keepDrafts();
    // Starts the daily backup when it is chosen and due today, on a thread of
    // its own; a failure opens 「バックアップ」 with what failed.
    void startDailyBackup();
    // In the background once the window is up: removes the temporary files
    // of saves a crash interrupted long ago, and builds or brings up to date
    // the search index when the user wants one. Start-up and typing never
    // wait for it (in a folder of fifty years, each listing of the folder
    // costs tens of milliseconds).
    void startUpkeep();
    void showAbout();
    // ﾍﾙﾌﾟ → 「使い方」 and F1: the installed guide in the desktop's browser,
    // or, where none opens it, the guide in a window of the program.
    void showGuide();
    // The guide in a window of the program, opened or brought to the front.
    void showGuideWindow();
    void UserDatLoad();
    // Rebuilds the day list of the month shown, as after a journal save.
    void rebuildShownMonth();
    // The data folder: the working directory the program started in, so
    // that messages can name it even after it was removed.
    const DataFolder &dataFolder() const { return m_folder; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    CalendarPanel *Picture1;
    QMdiArea *childArea;
    QMenu *mFile;
    QAction *mUserinfo;
    QAction *mSearch;
    QAction *mChart;
    QAction *mSameDay;
    QAction *mExport;
    QAction *mImport;
    QAction *mBackup;
    QAction *mRestore;
    QAction *mDrafts;
    QAction *mRecord;
    QAction *mTemplate;
    QAction *mPictures;
    QAction *mConvert;
    QAction *mExit;
    QMenu *mHelp;
    QAction *mManual;
    QAction *mVersion;

    void createMenus();
    // The child area that holds every child window whole at its designed place.
    QSize childAreaNeeded() const;
    // The size and place the window starts with.
    void startSize();
    void updateMenuBar();
    UserInfo *ensureUserInfo();
    // Shows an open child window again (restored if minimised) and activates it.
    void bringToFront(ChildWindow *child);

    DataFolder m_folder;
    QList<QAction *> m_mainMenus;
    QPointer<DayData> m_dayData;
    QPointer<UserInfo> m_userInfo;
    QPointer<Convert> m_convert;
    QPointer<SearchWindow> m_search;
    QPointer<HealthChart> m_chart;
    QPointer<SameDayWindow> m_sameDay;
    QPointer<ExportWindow> m_export;
    QPointer<ImportWindow> m_import;
    QPointer<BackupWindow> m_backup;
    QPointer<RestoreWindow> m_restore;
    QPointer<DraftsWindow> m_draftsWindow;
    QPointer<DiaryRecord> m_record;
    QPointer<TemplateWindow> m_template;
    QPointer<GuideWindow> m_guide;
    // The data folder's drafts, kept until every window of the folder is gone.
    std::shared_ptr<DraftStore> m_drafts;
    DailyBackup *m_dailyBackup = nullptr;
    QFutureWatcher<bool> m_upkeep;
    StopFlag m_stopUpkeep;
    QPointer<fVersion> m_version;
};

// The startup routine: loads the main window, writes the current year, fills
// the month list, selects the current month and shows the window.
void Main(formMain &window);

// Another program holds the data folder and does not answer: says so before
// this start ends.
void showFolderHeldElsewhere();

} // namespace quilmo

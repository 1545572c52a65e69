// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FormMain.h"

#include "app/CalendarPanel.h"
#include "app/ChildPlaces.h"
#include "app/DayListWidget.h"
#include "app/MnemonicRouter.h"
#include "platform/AppIcon.h"
#include "platform/Twips.h"
#include "windows/DayData.h"
#include "windows/DraftKeeper.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/FVersion.h"
#include "windows/Messages.h"
#include "windows/OtherVersionWindow.h"
#include "windows/UserInfo.h"

#include "store/diary/AtomicFile.h"
#include "store/diary/Drafts.h"
#include "store/calendar/DateKey.h"
#include "store/search/SearchIndex.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QTimer>

// The icon is compiled into this static library; its resources must be
// registered by name, or the linker may leave them out.
static void initResources() { Q_INIT_RESOURCE(quilmo); }

namespace quilmo {
namespace {

// The frame of a child window. A window without title-bar buttons cannot be
// closed from its frame or window menu; it closes itself.
class ChildFrame : public QMdiSubWindow {
public:
    explicit ChildFrame(ChildWindow *child)
    {
        // CustomizeWindowHint switches off the default title-bar hints, so a frame has just the
        // buttons added in the switch below.
        Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        switch (child->frame()) {
        case ChildWindow::Frame::Sizable:
            flags |= Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
            break;
        case ChildWindow::Frame::FixedMinimizable:
            flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
            break;
        case ChildWindow::Frame::Fixed:
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            break;
        case ChildWindow::Frame::NoControls:
            break;
        }
        setWindowFlags(flags);
        // This makes the frame the child's parent. bringToFront() finds the frame through that
        // parent, and UserDatLoad() takes a missing parent to mean that the window was never
        // placed.
        setWidget(child);
        setWindowIcon(child->windowIcon());
        // Closing destroys the frame and the child in it. The QPointers in formMain become null
        // that way, so the next request makes a new window.
        setAttribute(Qt::WA_DeleteOnClose);
        if (child->frame() == ChildWindow::Frame::NoControls)
            setSystemMenu(nullptr);
    }

protected:
    // The child is asked before the base class handles the event; ignoring the event leaves the
    // frame open and undeleted.
    void closeEvent(QCloseEvent *event) override
    {
        auto *child = qobject_cast<ChildWindow *>(widget());
        if (child && !child->mayCloseFromFrame()) {
            event->ignore();
            return;
        }
        QMdiSubWindow::closeEvent(event);
    }
};

// A maximised child fills the area, which then needs no scroll bars. Left
// as needed beside a maximised child, they take turns without end: shown,
// they shrink the child until the other windows fit and they are hidden;
// hidden, the child grows past the others again; each turn posts more
// layout work, and the GUI thread does nothing else.
void steadyScrollBars(QMdiArea *childArea)
{
    bool maximised = false;
    for (QMdiSubWindow *frame : childArea->subWindowList())
        maximised = maximised || frame->isMaximized();
    const Qt::ScrollBarPolicy policy = maximised ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    childArea->setHorizontalScrollBarPolicy(policy);
    childArea->setVerticalScrollBarPolicy(policy);
}

} // namespace

using namespace places;

QSize formMain::childAreaNeeded() const
{
    // A frame adds its borders and title bar to the client size.
    QStyleOptionTitleBar titleBar;
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, &titleBar);
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    QSize needed;
    for (const ChildPlace &place : {kDayPlace, kJournalPlace, kHealthPlace, kConvertPlace, kUserInfoPlace, kSearchPlace,
                                    kChartPlace, kSameDayPlace, kOtherVersionPlace, kExportPlace, kImportPlace,
                                    kBackupPlace, kRestorePlace, kDraftsPlace, kTemplatePlace, kGuidePlace}) {
        const QPoint at = twipsPoint(place.at.x(), place.at.y());
        const QSize size = twipsSize(place.size.width(), place.size.height());
        needed = needed.expandedTo({at.x() + size.width() + 2 * border, at.y() + size.height() + title + 2 * border});
    }
    return needed;
}

void formMain::startSize()
{
    // The designed size is the least; larger where the child windows need it,
    // as far as the screen allows (the child area scrolls beyond that).
    const QSize designed = twipsSize(9435, 6195).grownBy({0, menuBar()->sizeHint().height(), 0, 0});
    const int areaFrame = 2 * childArea->frameWidth();
    const QSize area = childAreaNeeded();
    // Across, the calendar panel stands beside the child area; down, the menu bar stands above it.
    // The area's own frame counts on both sides in each direction.
    QSize wanted = designed.expandedTo({Picture1->sizeHint().width() + area.width() + areaFrame,
                                        menuBar()->sizeHint().height() + area.height() + areaFrame});
    QPoint at = twipsPoint(60, 645);
    if (QScreen *shown = screen()) {
        const QRect room = shown->availableGeometry();
        wanted = wanted.boundedTo(room.size()).expandedTo(designed.boundedTo(room.size()));
        // QRect::right() is left + width - 1, hence the + 1. In a room from 0 with width 1000, a
        // window 900 wide may start at 999 + 1 - 900 = 100 at most. The qMax keeps the upper bound
        // from falling below the lower one when the window is as large as the room or larger; it
        // then starts at the room's edge.
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() + 1 - wanted.width())));
        at.setY(qBound(room.top(), at.y(), qMax(room.top(), room.bottom() + 1 - wanted.height())));
    }
    setMinimumSize(designed);
    resize(wanted);
    move(at);
}

formMain::formMain(const DataFolder &folder) : m_folder(folder), m_drafts(DraftStore::of(folder))
{
    initResources();
    setObjectName("formMain");
    setWindowTitle(QStringLiteral("Quilmo Ver8"));
    setWindowIcon(appIcon());

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Picture1 = new CalendarPanel(m_folder, central);
    childArea = new QMdiArea(central);
    childArea->setObjectName("childArea");
    childArea->setBackground(palette().brush(QPalette::Dark)); // the application workspace
    childArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    childArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(Picture1);
    layout->addWidget(childArea, 1);
    setCentralWidget(central);

    createMenus();
    connect(childArea, &QMdiArea::subWindowActivated, this, &formMain::updateMenuBar);
    connect(Picture1, &CalendarPanel::dayOpenRequested, this, &formMain::openSelectedDay);
    // Pictures dropped on a day's entry are that day's: its picture window
    // opens with them.
    connect(Picture1, &CalendarPanel::picturesDropped, this,
            [this](int year, int month, int day, const QStringList &paths) {
                openPictures(Day{year, month, day})->addFiles(paths);
            });
    qApp->installEventFilter(new MnemonicRouter(this, childArea));

    startSize();

    // Loading the window shows today's date; the timer keeps it current.
    Picture1->startClock();
    // A desktop session that ends asks first: the drafts are kept then too.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &formMain::keepDrafts);
}

formMain::~formMain()
{
    // However the program ends, no text typed is lost.
    keepDrafts();
    // The child area reports activation changes while its windows are torn
    // down; this window is no longer whole by then.
    disconnect(childArea, nullptr, this, nullptr);
    delete m_version; // a top-level window of its own
    if (m_stopUpkeep) {
        // It ends at its next file and leaves the index as it was; the program
        // ends after it, so no index is written once the window is gone.
        *m_stopUpkeep = true;
        m_upkeep.waitForFinished();
    }
}

// These return what the QPointers hold at the moment of the call. A caller should not keep the
// result across a return to the event loop, where the window may be closed and deleted.
DayData *formMain::dayWindow() const { return m_dayData; }
UserInfo *formMain::userInfoWindow() const { return m_userInfo; }
Convert *formMain::convertWindow() const { return m_convert; }
fVersion *formMain::versionWindow() const { return m_version; }

void formMain::createMenus()
{
    mFile = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mFile->setObjectName("mFile");
    mUserinfo = mFile->addAction(QStringLiteral("ユーザー情報(&U)"), this, &formMain::UserDatLoad);
    mUserinfo->setObjectName("mUserinfo");
    mChart = mFile->addAction(QStringLiteral("健康グラフ(&G)"), this, &formMain::showHealthChart);
    mChart->setObjectName("mChart");
    mSameDay = mFile->addAction(QStringLiteral("同じ日の日記(&O)"), this, &formMain::showSameDay);
    mSameDay->setObjectName("mSameDay");
    mSameDay->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    addAction(mSameDay);
    mDrafts = mFile->addAction(QStringLiteral("保存していない下書き(&D)"), this, &formMain::showDrafts);
    mDrafts->setObjectName("mDrafts");
    mRecord = mFile->addAction(QStringLiteral("日記の記録(&T)"), this, &formMain::showDiaryRecord);
    mRecord->setObjectName("mRecord");
    mTemplate = mFile->addAction(QStringLiteral("定型文(&N)"), this, &formMain::showTemplate);
    mTemplate->setObjectName("mTemplate");
    mPictures = mFile->addAction(QStringLiteral("写真(&P)"), this, &formMain::showPictures);
    mPictures->setObjectName("mPictures");
    mSearch = mFile->addAction(QStringLiteral("日記の検索(&S)"), this, &formMain::showSearch);
    mSearch->setObjectName("mSearch");
    mSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    addAction(mSearch); // Ctrl+F also while a child window's commands fill the menu bar
    mConvert = mFile->addAction(QStringLiteral("ファイル変換(&C)"), this, &formMain::showConverter);
    mConvert->setObjectName("mConvert");
    mExport = mFile->addAction(QStringLiteral("書き出し(&E)"), this, &formMain::showExport);
    mExport->setObjectName("mExport");
    mImport = mFile->addAction(QStringLiteral("日記の取り込み(&I)"), this, &formMain::showImport);
    mImport->setObjectName("mImport");
    mBackup = mFile->addAction(QStringLiteral("バックアップ(&B)"), this, &formMain::showBackup);
    mBackup->setObjectName("mBackup");
    mRestore = mFile->addAction(QStringLiteral("バックアップから戻す(&R)"), this, &formMain::showRestore);
    mRestore->setObjectName("mRestore");
    mExit = mFile->addAction(QStringLiteral("終了(&X)"), this, [this] {
        keepDrafts();
        QApplication::exit(0);
    });
    mExit->setObjectName("mExit");
    mHelp = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    mHelp->setObjectName("mHelp");
    mManual = mHelp->addAction(QStringLiteral("使い方(&M)"), this, &formMain::showGuide);
    mManual->setObjectName("mManual");
    mManual->setShortcut(QKeySequence(Qt::Key_F1));
    addAction(mManual); // F1 also while a child window's commands fill the menu bar
    mVersion = mHelp->addAction(QStringLiteral("バージョン情報(&A)"), this, &formMain::showAbout);
    mVersion->setObjectName("mVersion");
    m_mainMenus = {mFile->menuAction(), mHelp->menuAction()};
}

// Runs on each activation change in the child area. The bar shows the active child's own commands
// if it has some, and the main menus if it has none or no child is active.
void formMain::updateMenuBar()
{
    // While a message box or another top-level window has the focus, the child
    // area reports no active child; the menu bar then stays as it is.
    if (!childArea->activeSubWindow() && !isActiveWindow() && childArea->currentSubWindow())
        return;
    QList<QAction *> wanted = m_mainMenus;
    if (QMdiSubWindow *active = childArea->activeSubWindow()) {
        if (auto *child = qobject_cast<ChildWindow *>(active->widget()); child && !child->menuCommands().isEmpty())
            wanted = child->menuCommands();
    }
    // An unchanged list leaves the bar alone, which spares a rebuild when the focus moves between
    // windows with the same menus.
    if (menuBar()->actions() == wanted)
        return;
    menuBar()->clear();
    menuBar()->addActions(wanted);
}

QMdiSubWindow *formMain::addChild(ChildWindow *child, QPoint position)
{
    auto *frame = new ChildFrame(child);
    childArea->addSubWindow(frame);
    // Queued, with the area as the context: the frames also go while the area
    // and the main window are taken apart, when neither may be called.
    const auto steady = [area = childArea] { QTimer::singleShot(0, area, [area] { steadyScrollBars(area); }); };
    connect(frame, &QMdiSubWindow::windowStateChanged, childArea, steady);
    connect(frame, &QObject::destroyed, childArea, steady);
    frame->show();
    // Shown while the active window is maximised, the frame opens maximised
    // too; its size and place below are those it takes when shown normal.
    const bool maximised = frame->isMaximized();
    if (maximised)
        frame->showNormal();
    frame->adjustSize();
    if (child->frame() != ChildWindow::Frame::Sizable)
        frame->setFixedSize(frame->size());
    // The designed place, moved up or left as far as needed (not past the
    // corner) for the window to stand whole in the area when the area is small.
    const QPoint designed = twipsPoint(position.x(), position.y());
    const QSize area = childArea->viewport()->size();
    frame->move(qMax(0, qMin(designed.x(), area.width() - frame->width())),
                qMax(0, qMin(designed.y(), area.height() - frame->height())));
    if (maximised)
        frame->showMaximized();
    childArea->setActiveSubWindow(frame);
    return frame;
}

void formMain::bringToFront(ChildWindow *child)
{
    // A child that was not yet passed to addChild() has no frame, and nothing happens.
    // showNormal() brings back a minimised frame, and also takes a maximised one to its normal
    // size.
    auto *frame = qobject_cast<QMdiSubWindow *>(child->parentWidget());
    if (!frame)
        return;
    frame->showNormal();
    frame->raise();
    childArea->setActiveSubWindow(frame);
}

// One day window serves all days: an open one is given the new day instead of a second window
// being made. Both paths call setDay() before the window is shown or raised, so it does not appear
// with another day's contents.
void formMain::openSelectedDay()
{
    const std::optional<QDate> day = Picture1->selectedDate();
    if (!day)
        return; // a navigation entry
    const Day selected{day->year(), day->month(), day->day()};
    const QStringList others = Picture1->otherVersionsOf(day->year(), day->month(), day->day());
    if (!m_dayData) {
        m_dayData = new DayData(m_folder);
        connect(m_dayData, &DayData::journalRequested, this, &formMain::openJournal);
        connect(m_dayData, &DayData::healthRequested, this, &formMain::openHealth);
        connect(m_dayData, &DayData::otherVersionsRequested, this, [this](const QStringList &names) {
            for (const QString &name : names)
                openOtherVersion(name);
        });
        m_dayData->setDay(selected, others);
        addChild(m_dayData, kDayPlace.at);
    } else {
        m_dayData->setDay(selected, others);
        bringToFront(m_dayData);
    }
}

// Each call makes a new window and does not look for an open one of the same day;
// showSearchResult() asks the day window's journalMayOpen() first. A save rebuilds the day list of
// the month shown then, which may differ from the journal's month.
fDocument *formMain::openJournal(const Day &day, const QString &title)
{
    auto *window = new fDocument(m_folder, day, title);
    connect(window, &fDocument::saved, this, &formMain::rebuildShownMonth);
    addChild(window, kJournalPlace.at);
    // Comes after addChild(), because activating the frame there can move the focus.
    window->focusText();
    return window;
}

OtherVersionWindow *formMain::openOtherVersion(const QString &name)
{
    auto *window = new OtherVersionWindow(m_folder, name);
    addChild(window, kOtherVersionPlace.at);
    return window;
}

fHealth *formMain::openHealth(const Day &day)
{
    auto *window = new fHealth(m_folder, day);
    addChild(window, kHealthPlace.at);
    return window;
}

void formMain::startCalendar(const QDate &day) { Picture1->startAt(day); }

void formMain::rebuildShownMonth() { Picture1->DayListLoad(Picture1->yearNumber(), qint16(Picture1->monthIndex())); }

void formMain::selectDay(int year, int month, int day) { Picture1->showDay(year, month, day); }

void formMain::openDraft(const DraftSummary &draft)
{
    for (QMdiSubWindow *frame : childArea->subWindowList()) {
        DraftKeeper *keeper = nullptr;
        if (auto *journal = qobject_cast<fDocument *>(frame->widget()))
            keeper = journal->drafts();
        else if (auto *health = qobject_cast<fHealth *>(frame->widget()))
            keeper = health->drafts();
        if (keeper && keeper->holds(draft.name.owner)) {
            bringToFront(qobject_cast<ChildWindow *>(frame->widget()));
            return;
        }
    }
    const Day &day = draft.name.day;
    Picture1->showDay(day.year, day.month, day.day);
    openSelectedDay();
    if (draft.name.kind == DraftKind::Health)
        openHealth(day);
    else
        openJournal(day, draft.damaged() && m_dayData ? m_dayData->title() : draft.title);
}

void formMain::keepDrafts()
{
    for (QMdiSubWindow *frame : childArea->subWindowList()) {
        if (auto *journal = qobject_cast<fDocument *>(frame->widget()))
            journal->keepDraftNow();
        else if (auto *health = qobject_cast<fHealth *>(frame->widget()))
            health->keepDraftNow();
    }
    m_drafts->waitUntilDone();
}

void formMain::closeEvent(QCloseEvent *event)
{
    // Closing asks nothing; what the windows hold is kept as drafts.
    keepDrafts();
    QMainWindow::closeEvent(event);
}

void formMain::startUpkeep()
{
    if (m_upkeep.isRunning())
        return;
    m_stopUpkeep = startLongWork(m_upkeep, [folder = m_folder](const std::atomic<bool> &stop, const WorkProgress &) {
        // Only files older than an hour: never one a save is writing now.
        removeStaleTemporaries(folder);
        return updateSearchIndex(folder, stop);
    });
}

void formMain::startDailyBackup()
{
    if (!m_dailyBackup) {
        // A child of the window: closing the program stops it.
        m_dailyBackup = new DailyBackup(m_folder, this);
        // A failure, or files left out, opens 「バックアップ」 and says so there.
        const auto tell = [this](const QString &text) {
            showBackup();
            m_backup->tellDailyBackup(text);
        };
        connect(m_dailyBackup, &DailyBackup::failed, this, tell);
        connect(m_dailyBackup, &DailyBackup::leftOutFiles, this, tell);
    }
    if (m_dailyBackup->startIfDue() && m_backup)
        m_backup->followDailyBackup(m_dailyBackup);
}

// The order matters: showDay() moves the selection, openSelectedDay() reads that selection into
// the day window, and the journal then takes its title from the day window. Without a day window
// nothing more is opened. The journalMayOpen() question applies to journals alone.
void formMain::showSearchResult(int year, int month, int day, bool journal)
{
    Picture1->showDay(year, month, day);
    openSelectedDay();
    if (!m_dayData)
        return;
    const Day chosen{year, month, day};
    if (!journal)
        openHealth(chosen);
    else if (m_dayData->journalMayOpen())
        openJournal(chosen, m_dayData->title());
}

// The window is made without a parent and is not shown. The connection is made before
// UserDatLoad() loads anything, so a request for the converter sent during the load is heard.
UserInfo *formMain::ensureUserInfo()
{
    if (!m_userInfo) {
        m_userInfo = new UserInfo(m_folder);
        connect(m_userInfo, &UserInfo::converterRequested, this, &formMain::showConverter);
    }
    return m_userInfo;
}

void formMain::UserDatLoad()
{
    UserInfo *window = ensureUserInfo();
    // Read before the load, this tells a window just made here from one already in the child area.
    // If the load fails, a new window is deleted, which clears m_userInfo for the next try, while
    // an open one stays.
    const bool wasOpen = window->parentWidget() != nullptr;
    if (!window->UserDatLoad()) {
        if (!wasOpen)
            delete window; // the older format: the window is not shown
        return;
    }
    if (!wasOpen) {
        addChild(window, kUserInfoPlace.at);
    } else {
        bringToFront(window);
    }
    window->focusFirstField();
}

void Main(formMain &window)
{
    // The window is loaded by its construction, which showed today's date.
    window.startCalendar(QDate::currentDate());
    window.show();
    // The daily backup, once the window is up: start-up does not wait for it.
    QTimer::singleShot(1000, &window, &formMain::startDailyBackup);
    QTimer::singleShot(1500, &window, &formMain::startUpkeep);
}

void showFolderHeldElsewhere() { showFolderHeldElsewhere(nullptr); }

} // namespace quilmo

#include "app/FormMain.h"

#include "app/CalendarPanel.h"
#include "app/DayListWidget.h"
#include "app/MnemonicRouter.h"
#include "convert/ConvertWindow.h"
#include "platform/Twips.h"
#include "windows/DayData.h"
#include "windows/FDocument.h"
#include "windows/FHealth.h"
#include "windows/FVersion.h"
#include "windows/UserInfo.h"

#include "store/AtomicFile.h"
#include "store/DateKey.h"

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
#include <QTimer>

// The icon is compiled into this static library; its resources must be
// registered by name, or the linker may leave them out.
static void initResources()
{
    Q_INIT_RESOURCE(quilmo);
}

namespace quilmo {
namespace {

// The frame of a child window. A window without title-bar buttons cannot be
// closed from its frame or window menu; it closes itself.
class ChildFrame : public QMdiSubWindow {
public:
    explicit ChildFrame(ChildWindow *child)
    {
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
        setWidget(child);
        setWindowIcon(child->windowIcon());
        setAttribute(Qt::WA_DeleteOnClose);
        if (child->frame() == ChildWindow::Frame::NoControls)
            setSystemMenu(nullptr);
    }

protected:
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

} // namespace

formMain::formMain()
{
    initResources();
    setObjectName("formMain");
    setWindowTitle(QStringLiteral("Quilmo Ver8"));
    setWindowIcon(QIcon(QStringLiteral(":/quilmo.svg")));

    auto *central = new QWidget(this);
    auto *layout = new QHBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Picture1 = new CalendarPanel(central);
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
    qApp->installEventFilter(new MnemonicRouter(this, childArea));

    resize(twipsSize(9435, 6195).grownBy({0, menuBar()->sizeHint().height(), 0, 0}));
    move(twipsPoint(60, 645));

    // Loading the window shows today's date; the timer keeps it current.
    Picture1->showToday();
    Picture1->Diarytimer->start();
}

formMain::~formMain()
{
    // The child area reports activation changes while its windows are torn
    // down; this window is no longer whole by then.
    disconnect(childArea, nullptr, this, nullptr);
    delete m_version; // a top-level window of its own
}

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
    mConvert = mFile->addAction(QStringLiteral("ファイル変換(&C)"), this, &formMain::showConverter);
    mConvert->setObjectName("mConvert");
    mExit = mFile->addAction(QStringLiteral("終了(&X)"), qApp, [] { QApplication::exit(0); });
    mExit->setObjectName("mExit");
    mHelp = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    mHelp->setObjectName("mHelp");
    mVersion = mHelp->addAction(QStringLiteral("バージョン情報(&A)"), this, &formMain::showAbout);
    mVersion->setObjectName("mVersion");
    m_mainMenus = {mFile->menuAction(), mHelp->menuAction()};
}

void formMain::updateMenuBar()
{
    // While a message box or another top-level window has the focus, the child
    // area reports no active child; the menu bar then stays as it is.
    if (!childArea->activeSubWindow() && !isActiveWindow() && childArea->currentSubWindow())
        return;
    QList<QAction *> wanted = m_mainMenus;
    if (QMdiSubWindow *active = childArea->activeSubWindow()) {
        if (auto *child = qobject_cast<ChildWindow *>(active->widget());
            child && !child->menuCommands().isEmpty())
            wanted = child->menuCommands();
    }
    if (menuBar()->actions() == wanted)
        return;
    menuBar()->clear();
    menuBar()->addActions(wanted);
}

QMdiSubWindow *formMain::addChild(ChildWindow *child, QPoint position)
{
    auto *frame = new ChildFrame(child);
    childArea->addSubWindow(frame);
    frame->show();
    frame->adjustSize();
    if (child->frame() != ChildWindow::Frame::Sizable)
        frame->setFixedSize(frame->size());
    // The designed place, moved up or left as far as needed (not past the
    // corner) for the window to stand whole in the area when the area is small.
    const QPoint designed = twipsPoint(position.x(), position.y());
    const QSize area = childArea->viewport()->size();
    frame->move(qMax(0, qMin(designed.x(), area.width() - frame->width())),
                qMax(0, qMin(designed.y(), area.height() - frame->height())));
    childArea->setActiveSubWindow(frame);
    return frame;
}

void formMain::bringToFront(ChildWindow *child)
{
    auto *frame = qobject_cast<QMdiSubWindow *>(child->parentWidget());
    if (!frame)
        return;
    frame->showNormal();
    frame->raise();
    childArea->setActiveSubWindow(frame);
}

void formMain::openSelectedDay()
{
    DayListWidget *list = Picture1->DayList;
    const int row = list->currentRow();
    if (row <= 0 || row >= list->count() - 1)
        return;
    const QString key = dateKey(Picture1->yearNumber(), Picture1->monthIndex(), row);
    if (!m_dayData) {
        m_dayData = new DayData;
        connect(m_dayData, &DayData::journalRequested, this, &formMain::openJournal);
        connect(m_dayData, &DayData::healthRequested, this, &formMain::openHealth);
        m_dayData->setDay(key);
        addChild(m_dayData, {2985, 4125});
    } else {
        m_dayData->setDay(key);
        bringToFront(m_dayData);
    }
}

fDocument *formMain::openJournal(const QString &key, const QString &title)
{
    auto *window = new fDocument(key, title);
    connect(window, &fDocument::saved, this, &formMain::rebuildShownMonth);
    addChild(window, {2340, 2625});
    window->Document->setFocus();
    return window;
}

fHealth *formMain::openHealth(const QString &key)
{
    auto *window = new fHealth(key);
    addChild(window, {1140, 1800});
    return window;
}

void formMain::rebuildShownMonth()
{
    Picture1->DayListLoad(Picture1->yearNumber(), qint16(Picture1->monthIndex()));
}

void formMain::showConverter()
{
    if (!m_convert) {
        m_convert = new Convert;
        addChild(m_convert, {1155, 1515});
        return;
    }
    bringToFront(m_convert);
}

void formMain::showAbout()
{
    if (!m_version) {
        m_version = new fVersion;
        m_version->move(twipsPoint(60, 345));
    }
    m_version->show();
    m_version->raise();
    m_version->activateWindow();
}

UserInfo *formMain::ensureUserInfo()
{
    if (!m_userInfo) {
        m_userInfo = new UserInfo;
        connect(m_userInfo, &UserInfo::converterRequested, this, &formMain::showConverter);
    }
    return m_userInfo;
}

void formMain::UserDatLoad()
{
    UserInfo *window = ensureUserInfo();
    const bool wasOpen = window->parentWidget() != nullptr;
    if (!window->UserDatLoad()) {
        if (!wasOpen)
            delete window; // the older format: the window is not shown
        return;
    }
    if (!wasOpen) {
        addChild(window, {2145, 1635});
    } else {
        bringToFront(window);
    }
    window->Data[0]->setFocus();
}

void Main(formMain &window)
{
    // Temporary files of saves that a crash interrupted long ago.
    removeStaleTemporaries(QDir::currentPath());
    // The window is loaded by its construction, which showed today's date.
    CalendarPanel *panel = window.Picture1;
    const QDate today = QDate::currentDate();
    panel->setYearCaption(QString::number(today.year()));
    {
        const QSignalBlocker block(panel->MonthList);
        panel->MonthList->addItems(CalendarPanel::monthEntries());
        panel->MonthList->setCurrentIndex(-1); // nothing chosen yet
    }
    panel->MonthList->setCurrentIndex(today.month());
    window.show();
}

} // namespace quilmo

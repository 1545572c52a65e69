// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CalendarPanel.h"

#include "app/CenteredLabel.h"
#include "app/DayListWidget.h"
#include "platform/Fonts.h"
#include "platform/Twips.h"
#include "windows/DayColours.h"
#include "windows/ValueLabel.h"

#include "store/calendar/DateKey.h"
#include "store/calendar/JapaneseCalendar.h"
#include "store/diary/Drafts.h"
#include "store/diary/Health.h"
#include "store/diary/Journal.h"
#include "store/diary/OtherVersions.h"
#include "store/diary/StoredFile.h"
#include "store/pictures/Pictures.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace quilmo {
namespace {

constexpr int kPanelWidth = 3975;
constexpr int kPanelHeight = 6195;
// A day list entry shows at most this much of a title (kShownTitleChars);
// the file keeps it whole. A character takes at most two bytes, so the title
// is read no further than that many characters can take, and two bytes more.
constexpr qsizetype kShownTitleBytes = 2 * kShownTitleChars + 2;

// Whether a regular file of the name stands in the folder, looked at
// without opening it.
bool regularFileThere(const DataFolder &folder, const QString &name)
{
    struct stat st {};
    return ::fstatat(folder.fd(), QFile::encodeName(name).constData(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

QString dayEntry(int day, const DayTitle &title)
{
    QString entry = QString::number(day) + u':';
    if (title.tooLong || title.text.size() > kShownTitleChars)
        entry += QStringView(title.text).left(kShownTitleChars).toString() + u'…';
    else
        entry += title.text;
    return entry;
}

} // namespace

const QStringList &CalendarPanel::monthEntries()
{
    static const QStringList entries = {QStringLiteral("前の年へ"), QStringLiteral("１月"),    QStringLiteral("２月"),
                                        QStringLiteral("３月"),     QStringLiteral("４月"),    QStringLiteral("５月"),
                                        QStringLiteral("６月"),     QStringLiteral("７月"),    QStringLiteral("８月"),
                                        QStringLiteral("９月"),     QStringLiteral("１０月"),  QStringLiteral("１１月"),
                                        QStringLiteral("１２月"),   QStringLiteral("次の年へ")};
    return entries;
}

CalendarPanel::CalendarPanel(const DataFolder &folder, QWidget *parent)
    : QWidget(parent), m_folder(folder), m_drafts(DraftStore::of(folder))
{
    setObjectName("Picture1");
    setFixedWidth(twips(kPanelWidth));

    frDatanow = new QGroupBox(QStringLiteral("今日の日付"), this);
    frDatanow->setObjectName("frDatanow");
    frDatanow->setGeometry(twipsRect(0, 0, kPanelWidth, 555));
    Datanow = new CenteredLabel(QStringLiteral("Data"), frDatanow);
    Datanow->setObjectName("Datanow");
    Datanow->setFont(japaneseGothicFont(11.25));
    setValueLabel(Datanow, QStringLiteral("今日の日付"));
    Datanow->move(twipsPoint(120, 240));
    Datanow->adjustSize();
    Diarytimer = new QTimer(frDatanow);
    Diarytimer->setObjectName("Diarytimer");
    Diarytimer->setInterval(1000);
    connect(Diarytimer, &QTimer::timeout, this, &CalendarPanel::showToday);

    frSelected = new QGroupBox(QStringLiteral("指定している日付"), this);
    frSelected->setObjectName("frSelected");
    frSelected->setGeometry(twipsRect(0, 600, kPanelWidth, 555));
    Selected = new CenteredLabel(QStringLiteral("Selected"), frSelected);
    Selected->setObjectName("Selected");
    Selected->setFont(japaneseGothicFont(11.25));
    setValueLabel(Selected, QStringLiteral("指定している日付"));
    Selected->move(twipsPoint(120, 240));
    Selected->adjustSize();

    YearText = new QLabel(this);
    YearText->setObjectName("YearText");
    YearText->setFrameStyle(QFrame::Box | QFrame::Plain);
    YearText->setGeometry(twipsRect(0, 1260, 1755, 255));
    setValueLabel(YearText, QStringLiteral("年"));
    Label2 = new QLabel(QStringLiteral("年"), this);
    Label2->setObjectName("Label2");
    Label2->move(twipsPoint(1740, 1380));
    Label2->adjustSize();

    const char *yearCaptions[2] = {"<<Past", "Future>>"};
    const int yearLefts[2] = {1980, 2940};
    for (int i = 0; i < 2; ++i) {
        bYear[i] = new QPushButton(QString::fromLatin1(yearCaptions[i]), this);
        bYear[i]->setObjectName(QStringLiteral("bYear(%1)").arg(i));
        bYear[i]->setGeometry(twipsRect(yearLefts[i], 1200, 975, 315));
        bYear[i]->setAccessibleName(i == 0 ? QStringLiteral("前の年") : QStringLiteral("次の年"));
        connect(bYear[i], &QPushButton::clicked, this, [this, i] { yearButtonClick(i); });
    }

    MonthList = new QComboBox(this);
    MonthList->setObjectName("MonthList");
    MonthList->setEditable(false);
    MonthList->setGeometry(twipsRect(0, 1680, kPanelWidth, 300));
    MonthList->setAccessibleName(QStringLiteral("月"));
    MonthList->setMaxVisibleItems(14);
    connect(MonthList, &QComboBox::currentIndexChanged, this, &CalendarPanel::monthListClick);

    DayList = new DayListWidget(this);
    DayList->setObjectName("DayList");
    DayList->setSelectionMode(QAbstractItemView::SingleSelection);
    DayList->setUniformItemSizes(true);
    DayList->setGeometry(twipsRect(0, 2160, kPanelWidth, 3480));
    DayList->setAccessibleName(QStringLiteral("日の一覧"));
    connect(DayList, &QListWidget::currentRowChanged, this, &CalendarPanel::dayListClick);
    connect(DayList, &DayListWidget::openRequested, this, &CalendarPanel::dayOpenRequested);
    connect(DayList, &DayListWidget::filesDropped, this, [this](int row, const QStringList &paths) {
        if (m_shownMonth > 0 && isValidDay(m_shownYear, m_shownMonth, row))
            emit picturesDropped(m_shownYear, m_shownMonth, row, paths);
    });

    setTabOrder(bYear[0], bYear[1]);
    setTabOrder(bYear[1], MonthList);
    setTabOrder(MonthList, DayList);

    // The folder is followed: files saved by another window or program, or
    // brought by a sync tool, show in the day list without moving away.
    m_watcher = new QFileSystemWatcher(this);
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(250);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &CalendarPanel::folderChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &CalendarPanel::folderChanged);
    connect(m_refreshTimer, &QTimer::timeout, this, &CalendarPanel::refreshShownMonth);
    // A draft made or removed (by a window, on the drafts' own thread).
    connect(m_drafts.get(), &DraftStore::changed, this, &CalendarPanel::draftsChanged, Qt::QueuedConnection);
}

void CalendarPanel::readDraftDays()
{
    m_draftDays.clear();
    for (const DraftName &name : m_drafts->names())
        m_draftDays.insert(dateKey(name.day.year, name.day.month, name.day.day));
}

void CalendarPanel::draftsChanged()
{
    const QSet<QString> before = m_draftDays;
    readDraftDays();
    if (before == m_draftDays || m_shownMonth < 1)
        return;
    for (int d = 1; d <= daysInMonth(m_shownYear, m_shownMonth) && d < DayList->count() - 1; ++d) {
        const QString key = dateKey(m_shownYear, m_shownMonth, d);
        if (before.contains(key) != m_draftDays.contains(key))
            showEntry(DayList->item(d), m_shownYear, m_shownMonth, d);
    }
}

void CalendarPanel::folderChanged()
{
    // Not restarted by further changes: a storm of them (a sync of thousands
    // of files) is looked at a few times, not once per file nor only at its end.
    if (!m_refreshTimer->isActive())
        m_refreshTimer->start();
}

QString CalendarPanel::monthSignature(const QHash<QString, QStringList> &copies, QStringList &existing) const
{
    // Each day file of the shown month by its identity, and the month's
    // conflict copies by name: a file replaced, written, created or removed
    // changes it; files of other months do not. existing receives the day
    // files that are there, for watching.
    QString signature;
    existing.clear();
    for (int d = 1; d <= daysInMonth(m_shownYear, m_shownMonth); ++d) {
        const QString stem = fileStem(m_shownYear, m_shownMonth, d);
        for (const QString &name : {journalFileName(stem), healthFileName(stem)}) {
            signature += copies.value(name).join(u'|');
            const FileIdentity id = identityOf(m_folder, name);
            if (id.size < 0)
                continue;
            existing << name;
            signature +=
                QStringLiteral("%1:%2:%3:%4:%5;").arg(name).arg(id.inode).arg(id.size).arg(id.modified).arg(id.changed);
        }
    }
    // The day's pictures by their number; their folders are watched for
    // pictures a sync tool brings.
    if (QFileInfo(picturesFolder(m_folder)).isDir()) {
        existing << QString::fromUtf8(kPicturesFolderName);
        for (int d = 1; d <= daysInMonth(m_shownYear, m_shownMonth); ++d) {
            const Day day{m_shownYear, m_shownMonth, d};
            if (!ownsStem(day))
                continue;
            const int count = pictureCount(m_folder, day);
            signature += QStringLiteral("p%1:%2;").arg(d).arg(count);
            if (QFileInfo(dayPicturesFolder(m_folder, day)).isDir())
                existing << QString::fromUtf8(kPicturesFolderName) + u'/' + fileStem(day.year, day.month, day.day);
        }
    }
    return signature;
}

void CalendarPanel::watchShownMonth(const QStringList &existing)
{
    // The folder for files created, replaced and removed; the month's files
    // for writes in place.
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    const QString folder = m_folder.watchPath();
    QStringList paths{folder};
    for (const QString &name : existing)
        paths << folder + u'/' + name;
    m_watcher->addPaths(paths);
}

void CalendarPanel::refreshShownMonth()
{
    if (m_shownMonth < 1 || DayList->count() < 3)
        return;
    QHash<QString, QStringList> copies = conflictCopies(m_folder);
    QStringList existing;
    const QString signature = monthSignature(copies, existing);
    if (signature == m_signature)
        return; // nothing of the shown month changed
    m_signature = signature;
    m_otherVersions = std::move(copies);
    for (int d = 1; d <= daysInMonth(m_shownYear, m_shownMonth) && d < DayList->count() - 1; ++d)
        showEntry(DayList->item(d), m_shownYear, m_shownMonth, d);
    watchShownMonth(existing);
    emit dayListRefreshed();
}

QSize CalendarPanel::sizeHint() const { return twipsSize(kPanelWidth, kPanelHeight); }

void CalendarPanel::showToday()
{
    // One reading of the clock for the whole caption.
    const QDate today = QDate::currentDate();
    Datanow->setCaption(QStringLiteral("%1年%2月%3日(%4)")
                            .arg(today.year())
                            .arg(today.month())
                            .arg(today.day())
                            .arg(WeekName(today.year(), today.month(), today.day()).value_or(QString())));
}

void CalendarPanel::startClock()
{
    showToday();
    Diarytimer->start();
}

void CalendarPanel::startAt(const QDate &day)
{
    setYearCaption(QString::number(day.year()));
    {
        const QSignalBlocker block(MonthList);
        MonthList->clear();
        MonthList->addItems(monthEntries());
        MonthList->setCurrentIndex(-1); // nothing chosen yet
    }
    m_selection.month = -1;
    monthListClick(day.month());
}

std::optional<QDate> CalendarPanel::selectedDate() const
{
    if (!m_selection.isDay())
        return std::nullopt;
    return QDate(*m_selection.year, m_selection.month, m_selection.day);
}

QString CalendarPanel::yearCaption() const { return YearText->text(); }

void CalendarPanel::setYearCaption(const QString &year)
{
    m_selection.year = captionYear(year);
    m_yearCaption = m_selection.year ? QString() : year;
    showYear();
}

int CalendarPanel::monthIndex() const { return m_selection.month; }

int CalendarPanel::dayIndex() const { return m_selection.day; }

qint16 CalendarPanel::yearNumber() const { return qint16(m_selection.yearNumber()); }

void CalendarPanel::yearButtonClick(int index)
{
    CalendarNavigation move(m_selection);
    move.yearButton(index);
    show(move);
}

void CalendarPanel::monthListClick(int entry)
{
    CalendarNavigation move(m_selection);
    move.chooseMonth(entry);
    show(move);
}

void CalendarPanel::dayListClick(int entry)
{
    CalendarNavigation move(m_selection);
    move.chooseDay(entry);
    show(move);
}

void CalendarPanel::DayListLoad(qint16 year, qint16 month)
{
    CalendarNavigation move(m_selection);
    move.buildList(year, month);
    show(move);
}

void CalendarPanel::showDay(int year, int month, int day)
{
    CalendarNavigation move(m_selection);
    move.showDay(year, month, day);
    show(move);
}

void CalendarPanel::show(const CalendarNavigation &move)
{
    const CalendarSelection before = m_selection;
    m_selection = move.selection();
    const quint64 thisMove = ++m_moves;
    for (const ListBuild &build : move.builds()) {
        // Waiting events (repaints, clicks, timer ticks) run first; one of
        // them may itself move the selection, and then shows its own move.
        QCoreApplication::processEvents();
        if (m_moves != thisMove)
            return;
        buildDayList(build.year, build.month);
    }
    showSelection();
    // Told once, for the day the move ended on.
    if (m_selection.isDay() && (before != m_selection || !move.builds().isEmpty()))
        emit selectedDayChanged(*m_selection.year, m_selection.month, m_selection.day);
}

void CalendarPanel::showYear()
{
    const QString year = m_selection.year ? QString::number(*m_selection.year) : m_yearCaption;
    if (YearText->text() == year)
        return;
    YearText->setText(year);
    // The era year (「平成10年」) is told on demand and heard with the year.
    const QString era = m_selection.year ? eraYear(*m_selection.year) : QString();
    YearText->setToolTip(era);
    YearText->setAccessibleDescription(era.isEmpty() ? QStringLiteral("年") : QStringLiteral("年　") + era);
}

void CalendarPanel::showSelection()
{
    showYear();
    {
        const QSignalBlocker block(MonthList);
        MonthList->setCurrentIndex(m_selection.month);
    }
    {
        const QSignalBlocker block(DayList);
        if (DayList->currentRow() != m_selection.day)
            DayList->setCurrentRow(m_selection.day);
    }
    // The selected day is in sight, also the last of a month reached from the next.
    if (QListWidgetItem *current = DayList->currentItem())
        DayList->scrollToItem(current);
    if (m_selection.day >= 0)
        SelectedSet(YearText->text(), m_selection.month, m_selection.day);
}

void CalendarPanel::buildDayList(int year, int month)
{
    // The other versions sync tools left, in one listing of the folder, and
    // the days with drafts, in one listing of theirs.
    m_otherVersions = conflictCopies(m_folder);
    readDraftDays();
    {
        const QSignalBlocker block(DayList);
        DayList->clear();
        DayList->addItem(QStringLiteral("前の月へ"));
        for (int d = 1; d <= 31; ++d) {
            if (!isValidDay(year, month, d))
                continue;
            showEntry(new QListWidgetItem(DayList), year, month, d);
        }
        DayList->addItem(QStringLiteral("次の月へ"));
    }
    DayList->noteRebuilt();
    m_shownYear = year;
    m_shownMonth = isValidDay(year, month, 1) ? month : 0;
    if (m_shownMonth > 0) {
        QStringList existing;
        m_signature = monthSignature(m_otherVersions, existing);
        watchShownMonth(existing);
    }
    emit dayListRebuilt();
}

void CalendarPanel::showEntry(QListWidgetItem *item, int year, int month, int day) const
{
    // The day number and the title; the colour, the holiday's name and the
    // mark of other versions beside the text: the name is heard as the
    // entry's description.
    const QString text = dayEntry(day, TitleLoad(m_folder, {year, month, day}, kShownTitleBytes));
    if (item->text() != text)
        item->setText(text);
    for (int role : {int(Qt::DecorationRole), int(Qt::ToolTipRole), int(Qt::AccessibleDescriptionRole)})
        item->setData(role, QVariant()); // no mark left from before
    const QString holiday = holidayName(year, month, day);
    const int weekday = QDate(year, month, day).dayOfWeek();
    if (!holiday.isEmpty() || weekday == 7 || weekday == 6)
        item->setForeground(dayColour(DayList->palette(), !holiday.isEmpty() || weekday == 7));
    QStringList told;
    if (!holiday.isEmpty())
        told << holiday;
    // A day with another version of its files, or with a draft, has a mark
    // for each, and says so.
    QList<DayMark> marks;
    if (!otherVersionsOf(year, month, day).isEmpty())
        marks << DayMark::OtherVersion;
    if (m_draftDays.contains(dateKey(year, month, day)))
        marks << DayMark::Draft;
    // A health record alone: its file is there, and nothing of it is read.
    if (regularFileThere(m_folder, healthFileName(Day{year, month, day}))
        && !regularFileThere(m_folder, journalFileName(Day{year, month, day})))
        marks << DayMark::HealthOnly;
    // Pictures of a stem another day owns are that day's.
    const int pictures = ownsStem({year, month, day}) ? pictureCount(m_folder, {year, month, day}) : 0;
    if (pictures > 0)
        marks << DayMark::Pictures;
    DayList->setMarks(item, marks, told, pictures);
}

QStringList CalendarPanel::otherVersionsOf(int year, int month, int day) const
{
    // The copies of a name another day owns are that day's.
    if (m_otherVersions.isEmpty() || !ownsStem({year, month, day}))
        return {};
    const QString stem = fileStem(year, month, day);
    return m_otherVersions.value(journalFileName(stem)) + m_otherVersions.value(healthFileName(stem));
}

void CalendarPanel::SelectedSet(const QString &year, int month, int day)
{
    bool ok = false;
    const int y = year.toInt(&ok);
    // The caption shows the year as written in the year box.
    QString text = ok ? dateCaption(y, month, day) : QString();
    if (!text.isEmpty())
        text.replace(0, text.indexOf(u'年'), year);
    Selected->setCaption(text);
    const QString era = ok ? eraDate(y, month, day) : QString();
    const QString holiday = ok && isValidDay(y, month, day) ? holidayName(y, month, day) : QString();
    const QString told = QStringList{era, holiday}.join(u'　').trimmed();
    Selected->setToolTip(told);
    Selected->setAccessibleDescription(told.isEmpty() ? QStringLiteral("指定している日付")
                                                      : QStringLiteral("指定している日付　") + told);
}

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/SameDayWindow.h"

#include "windows/LongWork.h"
#include "windows/ValueLabel.h"

#include "platform/Twips.h"

#include "store/calendar/DateKey.h"
#include "store/calendar/JapaneseCalendar.h"

#include "store/pictures/Pictures.h"
#include "store/pictures/Thumbnails.h"

#include <QDate>
#include <QPainter>
#include <QLabel>
#include <QListWidget>

#include <algorithm>

namespace quilmo {
namespace {

// What a row remembers of its entry: chooseRow reads both values, and showStrip compares YearRole
// with a strip's year before it touches the row. Month and day are the same for every row, so they
// stay in m_month and m_day.
enum Role { YearRole = Qt::UserRole, JournalRole };

// The thumbnails a row shows, side by side, each in a square of kStripSide.
constexpr int kStripPictures = 4;
constexpr int kStripSide = 64;
constexpr int kStripGap = 4;

// The first pictures of a day in a row, from the shared thumbnails (made
// where missing); null when the day has none that can be shown.
QImage stripOf(const QList<Picture> &pictures)
{
    // Four squares of 64 with a gap of 4 after each give 272 by 64, the same sum the constructor
    // uses for the icon size.
    QImage strip(kStripPictures * (kStripSide + kStripGap), kStripSide, QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    int x = 0;
    for (const Picture &picture : pictures) {
        // x goes 0, 68, 136, 204 and is 272 after the fourth drawn picture, so no fifth thumbnail
        // is asked for.
        if (x >= strip.width())
            break;
        const QImage thumbnail = thumbnailOf(picture.path, ThumbnailSize::Normal).image;
        // x stays where it is, so the next picture takes this square and the strip has no hole.
        if (thumbnail.isNull())
            continue;
        // The longer side becomes 64 and the picture is centred in its square: 128 by 96 turns
        // into 64 by 48 and is drawn 8 pixels down.
        const QImage small = thumbnail.scaled(kStripSide, kStripSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(x + (kStripSide - small.width()) / 2, (kStripSide - small.height()) / 2, small);
        x += kStripSide + kStripGap;
    }
    // The return copies the strip while the painter still exists as a local, so painting has to be
    // over before that.
    painter.end();
    return x == 0 ? QImage() : strip;
}

} // namespace

SameDayWindow::SameDayWindow(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder),
      m_years(yearsOfFiles(folder))
{
    // This year too, where today's entry is written while the window is open.
    const int thisYear = QDate::currentDate().year();
    // The binary search here and in showDay needs m_years in ascending order without duplicates;
    // inserting at the found place keeps it so.
    if (const auto at = std::lower_bound(m_years.begin(), m_years.end(), thisYear);
        at == m_years.end() || *at != thisYear)
        m_years.insert(at, thisYear);
    setObjectName("SameDayWindow");
    setWindowTitle(QStringLiteral("同じ日の日記"));

    m_heading = new QLabel(this);
    m_heading->setObjectName("Label1");
    m_heading->move(twipsPoint(120, 90));

    m_entries = new QListWidget(this);
    m_entries->setObjectName("Entries");
    m_entries->setAccessibleName(QStringLiteral("同じ日の日記の一覧"));
    m_entries->setAlternatingRowColors(true);
    m_entries->setWordWrap(true);
    m_entries->setTextElideMode(Qt::ElideRight);
    m_entries->setGeometry(twipsRect(0, 360, 6480, 3900));
    m_heading->setBuddy(m_entries);

    m_summary = new QLabel(this);
    m_summary->setObjectName("Summary");
    setValueLabel(m_summary, QStringLiteral("見つかった年の数"));
    m_summary->setGeometry(twipsRect(120, 4290, 6240, 255));

    // Set once for the whole list, before any strip arrives.
    m_entries->setIconSize(QSize(kStripPictures * (kStripSide + kStripGap), kStripSide));

    setFocusProxy(m_entries);
    connect(m_entries, &QListWidget::itemActivated, this, &SameDayWindow::chooseRow);
    connect(&m_strips, &QFutureWatcher<Strip>::resultReadyAt, this, &SameDayWindow::showStrip);
}

// Cancelling does not wait for a strip being made. That is fine for the work, as its function
// holds copies of the folder, month and day and uses nothing of the window.
SameDayWindow::~SameDayWindow() { m_strips.cancel(); }

// Runs in the window's thread for each finished strip. The index is that of the result, not of the
// row; the row travels inside the strip.
void SameDayWindow::showStrip(int index)
{
    const Strip strip = m_strips.resultAt(index);
    // Counted before the checks below, so that a strip that changes no row still counts; otherwise
    // thumbnailsDone() would stay false.
    ++m_stripsShown;
    QListWidgetItem *item = m_entries->item(strip.row);
    // The count is 0 when the pictures went away between showDay's check and the listing in the
    // work; the row then stays plain.
    if (!item || item->data(YearRole).toInt() != strip.year || strip.count == 0)
        return;
    // The work delivers a QImage because a QPixmap belongs to the GUI thread. Without a usable
    // thumbnail the row still gets the number of pictures below.
    if (!strip.image.isNull())
        item->setIcon(QIcon(QPixmap::fromImage(strip.image)));
    const QString pictures = QStringLiteral("写真 %1枚").arg(strip.count);
    item->setData(Qt::AccessibleDescriptionRole, pictures);
    item->setToolTip(pictures);
}

QString SameDayWindow::rowText(const SameDayEntry &entry, int month, int day)
{
    // Only the part up to 年 is kept, since the caption already gives month and day: 令和6年5月3日 would
    // leave 令和6年.
    const QString era = eraDate(entry.year, month, day);
    QString head = dateCaption(entry.year, month, day);
    if (!era.isEmpty())
        head += u'\u3000' + era.left(era.indexOf(u'年') + 1);
    if (const QString holiday = holidayName(entry.year, month, day); !holiday.isEmpty())
        head += u'\u3000' + holiday;
    if (entry.journal)
        head += u'\u3000' + (entry.title.isEmpty() ? QStringLiteral("（題なし）") : entry.title);
    QStringList rows{head};
    for (const QString &line : entry.lines)
        rows << u'\u3000' + line;
    // The summary wins over the plain note, and the note is left out for an unreadable day, which
    // gets its own line below.
    if (!entry.healthSummary.isEmpty())
        rows << QStringLiteral("\u3000健康状態: ") + entry.healthSummary;
    else if (entry.health && !entry.unreadable)
        rows << QStringLiteral("\u3000健康状態の記録があります");
    if (entry.unreadable)
        rows << QStringLiteral("\u3000（この日のファイルを読めませんでした）");
    return rows.join(u'\n');
}

void SameDayWindow::showDay(int year, int month, int day)
{
    // 2000 is a leap year, so 29 February passes.
    if (!isValidDay(2000, month, day)) // any month and day of some year
        return;
    // A year the calendar goes to is looked in from now on: its day may get
    // files while the window is open. The years between are never walked.
    const auto at = std::lower_bound(m_years.begin(), m_years.end(), year);
    // With 2021 and 2024 in the list, 2022 finds the place of 2024 and goes in before it. The end
    // is tested first because it must not be dereferenced.
    const bool newYear = at == m_years.end() || *at != year;
    if (newYear && year >= 1)
        m_years.insert(at, year);
    if (month == m_month && day == m_day && !newYear)
        return; // the same day of the year: nothing to read again
    m_month = month;
    m_day = day;
    m_heading->setText(QStringLiteral("%1月%2日の日記(&L)").arg(month).arg(day));
    m_heading->adjustSize();
    m_entries->clear();
    const QList<SameDayEntry> entries = sameDayEntries(m_folder, month, day, m_years);
    for (const SameDayEntry &entry : entries) {
        auto *item = new QListWidgetItem(rowText(entry, month, day), m_entries);
        item->setData(YearRole, entry.year);
        item->setData(JournalRole, entry.journal);
    }
    if (!entries.isEmpty())
        m_entries->setCurrentRow(0);
    // The years' pictures: only their folders are listed here, the
    // thumbnails made off the GUI thread.
    m_strips.cancel();
    QList<Strip> wanted;
    for (int row = 0; row < entries.size(); ++row) {
        const Day date{entries[row].year, month, day};
        if (ownsStem(date) && pictureCount(m_folder, date) > 0)
            wanted.append({row, date.year, 0, {}});
    }
    m_stripsWanted = int(wanted.size());
    // Both counters start afresh with the new work, since thumbnailsDone() compares them.
    m_stripsShown = 0;
    m_strips.setFuture(mapAsLongWork(wanted, [folder = m_folder, month, day](Strip strip) {
        const QList<Picture> pictures = listPictures(folder, Day{strip.year, month, day});
        strip.count = int(pictures.size());
        strip.image = stripOf(pictures);
        return strip;
    }));
    m_summary->setText(entries.isEmpty() ? QStringLiteral("この日の日記はまだありません")
                                         : QStringLiteral("%1年分").arg(entries.size()));
}

void SameDayWindow::chooseRow(QListWidgetItem *item)
{
    if (!item)
        return;
    emit resultChosen(item->data(YearRole).toInt(), m_month, m_day, item->data(JournalRole).toBool());
}

} // namespace quilmo

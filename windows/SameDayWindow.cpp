// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/SameDayWindow.h"

#include "windows/ValueLabel.h"

#include "platform/Twips.h"

#include "store/calendar/DateKey.h"
#include "store/calendar/JapaneseCalendar.h"

#include <QDate>
#include <QLabel>
#include <QListWidget>

#include <algorithm>

namespace quilmo {
namespace {

enum Role { YearRole = Qt::UserRole, JournalRole };

} // namespace

SameDayWindow::SameDayWindow(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Sizable, parent), m_folder(folder),
      m_years(yearsOfFiles(folder))
{
    // This year too, where today's entry is written while the window is open.
    const int thisYear = QDate::currentDate().year();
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

    setFocusProxy(m_entries);
    connect(m_entries, &QListWidget::itemActivated, this, &SameDayWindow::chooseRow);
}

QString SameDayWindow::rowText(const SameDayEntry &entry, int month, int day)
{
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
    if (!isValidDay(2000, month, day)) // any month and day of some year
        return;
    // A year the calendar goes to is looked in from now on: its day may get
    // files while the window is open. The years between are never walked.
    const auto at = std::lower_bound(m_years.begin(), m_years.end(), year);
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

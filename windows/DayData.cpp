// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DayData.h"

#include "platform/Twips.h"

#include "store/diary/Journal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quilmo {

DayData::DayData(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Fixed, parent), m_folder(folder)
{
    setObjectName("DayData");
    Label1 = new QLabel(QStringLiteral("タイトル"), this);
    Label1->setObjectName("Label1");
    Label1->move(twipsPoint(0, 60));
    Label1->adjustSize();
    Title = new QLineEdit(this);
    Title->setObjectName("Title");
    // QLineEdit otherwise stops at 32767 characters and would cut a longer title.
    Title->setMaxLength(std::numeric_limits<int>::max());
    Title->setGeometry(twipsRect(600, 0, 4635, 270));
    Label1->setBuddy(Title);
    connect(Title, &QLineEdit::textChanged, this, &DayData::titleChanged);

    const char16_t *captions[2] = {u"日記の表示(&D)", u"健康状態の表示(&H)"};
    const QRect places[2] = {twipsRect(2040, 360, 1335, 315), twipsRect(3420, 360, 1815, 315)};
    for (int i = 0; i < 2; ++i) {
        bMenu[i] = new QPushButton(QString::fromUtf16(captions[i]), this);
        bMenu[i]->setObjectName(QStringLiteral("bMenu(%1)").arg(i));
        bMenu[i]->setGeometry(places[i]);
        bMenu[i]->setEnabled(false);
        bMenu[i]->setAutoDefault(false);
        connect(bMenu[i], &QPushButton::clicked, this, [this, i] { bMenuClick(i); });
    }
    // The other versions a sync tool left of the day's files; usable when
    // there are any.
    bOther = new QPushButton(QStringLiteral("別の版を表示(&V)"), this);
    bOther->setObjectName("bOther");
    bOther->setGeometry(twipsRect(0, 360, 1995, 315));
    bOther->setEnabled(false);
    bOther->setAutoDefault(false);
    // The list is read at the click, so it belongs to the day set last.
    connect(bOther, &QPushButton::clicked, this, [this] { emit otherVersionsRequested(m_otherVersions); });

    setTabOrder(Title, bMenu[0]);
    setTabOrder(bMenu[0], bMenu[1]);
    setTabOrder(bMenu[1], bOther);
    // Has to follow the creation of the buttons, since it only reaches those that already exist.
    releaseButtonShortcuts();
}

void DayData::setDay(const Day &day, const QStringList &otherVersions)
{
    m_day = day;
    m_otherVersions = otherVersions;
    bOther->setEnabled(!otherVersions.isEmpty());
    bOther->setToolTip(otherVersions.isEmpty() ? QString() : otherVersions.join(u'\n'));
    setWindowTitle(dateKey(day.year, day.month, day.day));
    const DayTitle title = TitleLoad(m_folder, day);
    // A title too long to hold is shown by its beginning and cannot be edited,
    // nor can the journal be opened with it: saving would cut the title. A
    // day whose file name belongs to another day (202/12/5 and 2021/2/5)
    // shows nothing and opens nothing: its files are the other day's.
    m_titleTooLong = title.tooLong;
    const Day owner = stemOwner(day);
    m_othersName = !ownsStem(day);
    Title->setReadOnly(title.tooLong || m_othersName);
    QString note;
    if (m_othersName)
        note = QStringLiteral(
                   "この日付のファイル名「%1」は %2 のファイルと同じ名前のため、この日の日記と健康状態は開けません。")
                   .arg(journalFileName(day), dateCaption(owner.year, owner.month, owner.day));
    else if (title.tooLong)
        note = QStringLiteral("タイトルが長すぎるため、ここでは編集できません。この日の日記も開けません。");
    Title->setToolTip(note);
    Title->setAccessibleDescription(note);
    Title->setPlaceholderText(m_othersName ? QStringLiteral("（%1 のファイルと同じ名前のため開けません）")
                                                 .arg(dateCaption(owner.year, owner.month, owner.day))
                                           : QString());
    Title->setText(title.tooLong ? title.text + u'…' : title.text);
    titleChanged(Title->text()); // also when the text did not change
    Title->setCursorPosition(0);
}

QString DayData::title() const { return Title->text(); }

bool DayData::journalMayOpen() const { return !m_titleTooLong && !m_othersName; }

void DayData::titleChanged(const QString &text)
{
    bMenu[0]->setEnabled(!text.isEmpty() && !m_titleTooLong && !m_othersName);
    bMenu[1]->setEnabled(!text.isEmpty() && !m_othersName);
}

// The journal request carries the title as it stands in the box, with unsaved edits; the health
// request needs only the day.
void DayData::bMenuClick(int index)
{
    if (index == 0)
        emit journalRequested(m_day, Title->text());
    else
        emit healthRequested(m_day);
}

} // namespace quilmo

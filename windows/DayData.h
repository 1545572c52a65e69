// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The day window: one calendar day, its title, and the buttons that open the
// day's journal and health windows. There is one at a time; its caption, the
// date key, is its only record of the day.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quilmo {

class DayData : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{5250, 750};

    explicit DayData(const DataFolder &folder, QWidget *parent = nullptr);

    // Points the window at the day: its date key as the caption, the title
    // from its file. otherVersions names the conflict copies of the day's
    // files, if any.
    void setDay(const Day &day, const QStringList &otherVersions = {});
    const Day &day() const { return m_day; }

    // The title as the box holds it.
    QString title() const;
    // Whether the day's journal may be opened with the title: not when the
    // file's title was too long to hold, so that it is never saved cut, nor
    // when the day's file name belongs to another day.
    bool journalMayOpen() const;

signals:
    void journalRequested(const quilmo::Day &day, const QString &title);
    void healthRequested(const quilmo::Day &day);
    // 別の版を表示: the conflict copies of the day's files.
    void otherVersionsRequested(const QStringList &names);

private:
    QLabel *Label1;
    QLineEdit *Title;
    std::array<QPushButton *, 2> bMenu;
    QPushButton *bOther;

    void titleChanged(const QString &text);
    void bMenuClick(int index);
    DataFolder m_folder;
    Day m_day;
    bool m_titleTooLong = false;
    bool m_othersName = false; // the day's file name belongs to another day
    QStringList m_otherVersions;
};

} // namespace quilmo

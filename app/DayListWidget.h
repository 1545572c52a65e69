// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QElapsedTimer>
#include <QListWidget>

namespace quilmo {

// The small marks a day's entry can carry, in the order they stand in its
// one row of marks.
enum class DayMark {
    OtherVersion, // a sync tool's other version of the day's files
    Draft, // a draft of the day not yet saved
    HealthOnly, // a health record and no journal (the files are there; none is read)
    Pictures, // pictures of the day in the data folder's 写真
};

// The day list. A press on "前の月へ" or "次の月へ" rebuilds the list from inside
// the press handling; the list view would then select again whatever row now
// lies under the pointer. This list keeps the entry the handling selected, and
// treats the second press of a double click on a navigation entry as part of
// that one click, so it neither navigates twice nor opens a day.
class DayListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit DayListWidget(QWidget *parent = nullptr);

    // Called by every rebuild of the list.
    void noteRebuilt();

    // Gives the entry its marks, one row of small icons in the order of
    // DayMark, and what each says (「別の版があります」, 「保存していない下書きあり」,
    // 「健康状態あり」, 「写真 3枚」)
    // after what the entry tells already (told: a holiday's name) in its
    // tooltip and its accessible description; the pictures' mark says how
    // many (「写真 3枚」).
    void setMarks(QListWidgetItem *item, const QList<DayMark> &marks, QStringList told, int pictures = 0) const;
    static QString markDescription(DayMark mark, int pictures = 0);

signals:
    // A double click or Enter on the selected entry.
    void openRequested();
    // Picture files were dropped on the entry in row.
    void filesDropped(int row, const QStringList &paths);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void keepCurrentSelected();
    QIcon marksIcon(const QList<DayMark> &marks) const;

    quint64 m_rebuilds = 0;
    bool m_pressRebuilt = false; // the last press rebuilt the list
    bool m_inPress = false;
    QElapsedTimer m_sincePress; // time since that press
    QPoint m_pressPos;
};

} // namespace quilmo

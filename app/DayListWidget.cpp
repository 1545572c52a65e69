// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DayListWidget.h"

#include "windows/PictureWindow.h"

#include <QApplication>
#include <QHash>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QMimeData>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>

namespace quilmo {

namespace {

constexpr int kMark = 16; // the side of one mark
constexpr int kMarkGap = 2;
constexpr int kMarkKinds = 4; // DayMark's values: the row has room for each

const QIcon &markIcon(DayMark mark)
{
    static const QIcon other(QStringLiteral(":/othercopy.svg"));
    static const QIcon draft(QStringLiteral(":/draft.svg"));
    static const QIcon health(QStringLiteral(":/health.svg"));
    static const QIcon pictures(QStringLiteral(":/picture.svg"));
    switch (mark) {
    case DayMark::OtherVersion:
        return other;
    case DayMark::Draft:
        return draft;
    case DayMark::HealthOnly:
        return health;
    case DayMark::Pictures:
        break;
    }
    return pictures;
}

} // namespace

DayListWidget::DayListWidget(QWidget *parent) : QListWidget(parent)
{
    // Picture files dropped on a day's entry become that day's pictures.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setIconSize(QSize(kMarkKinds * kMark + (kMarkKinds - 1) * kMarkGap, kMark));
    connect(this, &QListWidget::itemDoubleClicked, this, &DayListWidget::openRequested);
}

QString DayListWidget::markDescription(DayMark mark, int pictures)
{
    switch (mark) {
    case DayMark::OtherVersion:
        return QStringLiteral("別の版があります");
    case DayMark::Draft:
        return QStringLiteral("保存していない下書きあり");
    case DayMark::HealthOnly:
        return QStringLiteral("健康状態あり");
    case DayMark::Pictures:
        break;
    }
    return pictures > 0 ? QStringLiteral("写真 %1枚").arg(pictures) : QStringLiteral("写真あり");
}

QIcon DayListWidget::marksIcon(const QList<DayMark> &marks) const
{
    // One picture of the row, as wide as every kind of mark side by side,
    // the marks from its left edge: the entries' texts stay in line.
    static QHash<QString, QIcon> made;
    const qreal ratio = devicePixelRatioF();
    QString key = QString::number(ratio);
    for (DayMark mark : marks)
        key += u':' + QString::number(int(mark));
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    const QSize size(kMarkKinds * kMark + (kMarkKinds - 1) * kMarkGap, kMark);
    QPixmap row(size * ratio);
    row.setDevicePixelRatio(ratio);
    row.fill(Qt::transparent);
    QPainter painter(&row);
    int x = 0;
    for (DayMark mark : marks) {
        markIcon(mark).paint(&painter, QRect(x, 0, kMark, kMark));
        x += kMark + kMarkGap;
    }
    painter.end();
    return made.insert(key, QIcon(row)).value();
}

void DayListWidget::setMarks(QListWidgetItem *item, const QList<DayMark> &marks, QStringList told, int pictures) const
{
    if (!marks.isEmpty())
        item->setIcon(marksIcon(marks));
    for (DayMark mark : marks)
        told << markDescription(mark, pictures);
    if (told.isEmpty())
        return;
    item->setToolTip(told.join(u'\u3000'));
    item->setData(Qt::AccessibleDescriptionRole, item->toolTip());
}

void DayListWidget::noteRebuilt()
{
    ++m_rebuilds;
    // A rebuild from elsewhere ends what the last press started.
    if (!m_inPress)
        m_pressRebuilt = false;
}

void DayListWidget::keepCurrentSelected()
{
    if (currentRow() >= 0)
        setCurrentRow(currentRow(), QItemSelectionModel::ClearAndSelect);
}

void DayListWidget::mousePressEvent(QMouseEvent *event)
{
    const bool secondPressOfDoubleClick = m_pressRebuilt && m_sincePress.isValid()
        && m_sincePress.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && (event->position().toPoint() - m_pressPos).manhattanLength()
            <= QGuiApplication::styleHints()->startDragDistance();
    if (secondPressOfDoubleClick) {
        event->accept();
        return;
    }
    const quint64 before = m_rebuilds;
    m_inPress = true;
    QListWidget::mousePressEvent(event);
    m_inPress = false;
    m_pressRebuilt = m_rebuilds != before;
    m_sincePress.start();
    m_pressPos = event->position().toPoint();
    if (m_pressRebuilt)
        keepCurrentSelected();
}

void DayListWidget::mouseMoveEvent(QMouseEvent *event)
{
    // Dragging after a press that rebuilt the list must not pick another day.
    if (m_pressRebuilt && event->buttons() != Qt::NoButton) {
        event->accept();
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void DayListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    if (m_pressRebuilt)
        keepCurrentSelected();
}

void DayListWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_pressRebuilt) {
        event->accept();
        return;
    }
    // A genuine double click on one entry emits itemDoubleClicked, which
    // opens it; anything else is handled as a press.
    QListWidget::mouseDoubleClickEvent(event);
}

void DayListWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit openRequested();
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DayListWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedLocalFiles(event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
}

void DayListWidget::dragMoveEvent(QDragMoveEvent *event)
{
    // Only a day's entry takes them, not the navigation entries.
    const int row = indexAt(event->position().toPoint()).row();
    if (row > 0 && row < count() - 1 && !droppedLocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void DayListWidget::dropEvent(QDropEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    const QStringList files = droppedLocalFiles(event->mimeData());
    if (row <= 0 || row >= count() - 1 || files.isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    // The drag's own loop ends before the pictures are added (and any
    // message about them shown).
    QTimer::singleShot(0, this, [this, row, files] { emit filesDropped(row, files); });
}

} // namespace quilmo

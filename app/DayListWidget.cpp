// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DayListWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

namespace quilmo {

DayListWidget::DayListWidget(QWidget *parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this, &DayListWidget::openRequested);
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

} // namespace quilmo

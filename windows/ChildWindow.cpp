#include "windows/ChildWindow.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace quilmo {

ChildWindow::ChildWindow(QSize designSize, Frame frame, QWidget *parent)
    : QWidget(parent), m_designSize(designSize), m_frame(frame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(designSize);
    setWindowIcon(QIcon(QStringLiteral(":/quilmo.svg")));
}

void ChildWindow::keyPressEvent(QKeyEvent *event)
{
    if (m_escapeButton && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_escapeButton->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChildWindow::releaseButtonShortcuts()
{
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setShortcut(QKeySequence());
}

} // namespace quilmo

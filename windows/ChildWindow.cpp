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

CaptionParts splitCaption(const QString &caption)
{
    const qsizetype dash = caption.indexOf(u'-');
    if (dash < 0)
        return {caption, QString()};
    return {caption.left(dash), caption.mid(dash + 1)};
}

void ChildWindow::closeFrame()
{
    if (parentWidget())
        parentWidget()->close();
    else
        close();
}

void ChildWindow::releaseButtonShortcuts()
{
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setShortcut(QKeySequence());
}

} // namespace quilmo

#include "ChildWindow.h"

#include <QAbstractButton>

namespace quilmo {

ChildWindow::ChildWindow(QSize designSize, Frame frame, QWidget *parent)
    : QWidget(parent), m_designSize(designSize), m_frame(frame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(designSize);
    setWindowIcon(QIcon(QStringLiteral(":/quilmo.svg")));
}

void ChildWindow::releaseButtonShortcuts()
{
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setShortcut(QKeySequence());
}

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/ChildWindow.h"

#include "windows/Messages.h"

#include "platform/AppIcon.h"

#include <QTimer>
#include <utility>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>

#include <limits>

namespace quilmo {

// Gives child windows their designed size, fits their labels on first show, and handles Esc,
// closing and the notice about a file. A notice left by tellNotOpened waits in the members until
// the next show event, which takes it and shows it once. Closing a window deletes it, so nothing
// may use it afterwards.
ChildWindow::ChildWindow(QSize designSize, Frame frame, QWidget *parent)
    : QWidget(parent), m_designSize(designSize), m_frame(frame)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(designSize);
    setWindowIcon(appIcon());
}

void fitLabels(QWidget *window)
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || label->isHidden())
            continue;
        const QRect at = label->geometry();
        // No limit until a neighbour sets one: a label with nothing to its right or below keeps
        // its font.
        int width = std::numeric_limits<int>::max();
        int height = std::numeric_limits<int>::max();
        for (QWidget *other : label->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (other == label || other->isHidden() || qobject_cast<QLabel *>(other))
                continue;
            const QRect box = other->geometry();
            // Beside means the vertical spans overlap. With a label at left 10, top 20, height 15,
            // a box at left 80 spanning 18 to 38 leaves a width of 70.
            const bool beside = box.top() < at.top() + at.height() && box.bottom() >= at.top();
            if (beside && box.left() >= at.left())
                width = qMin(width, box.left() - at.left());
            else if (box.top() > at.top() && box.left() < at.left() + at.width() && box.right() >= at.left())
                height = qMin(height, box.top() - at.top());
        }
        QFont font = label->font();
        // The text's ink must end before the box below; the empty room under
        // the glyphs may lie behind it.
        auto fits = [&] {
            const QFontMetrics metrics(font);
            // The tight rectangle is measured from the baseline, so the ascent turns its bottom
            // into a distance from the top of the line.
            const int inkBottom = metrics.ascent() + metrics.tightBoundingRect(label->text()).bottom();
            return metrics.horizontalAdvance(label->text()) <= width && inkBottom <= height;
        };
        // A font sized in pixels reports -1 points, so it is never shrunk here.
        while (!fits() && font.pointSizeF() > 6)
            font.setPointSizeF(font.pointSizeF() - 0.25);
        if (font != label->font()) {
            label->setFont(font);
            label->adjustSize();
        }
    }
}

void ChildWindow::showEvent(QShowEvent *event)
{
    if (!m_labelsFitted) {
        fitLabels(this);
        m_labelsFitted = true;
    }
    QWidget::showEvent(event);
    // Emptying the text at once keeps a later show from repeating the message; the window as
    // context drops the timer if it is deleted first.
    if (!m_noticeWhat.isEmpty()) {
        // After the window is drawn, so the message stands before it.
        QTimer::singleShot(
            0, this, [this, what = std::exchange(m_noticeWhat, QString())] { showNotOpened(this, m_notice, what); });
    }
}

void ChildWindow::tellNotOpened(const QString &what, const Result &result)
{
    m_noticeWhat = what;
    m_notice = result;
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
    // Only the first dash splits: "a-b-c" gives "a" and "b-c".
    const qsizetype dash = caption.indexOf(u'-');
    if (dash < 0)
        return {caption, QString()};
    return {caption.left(dash), caption.mid(dash + 1)};
}

QString literalTitle(const QString &text)
{
    QString title = text;
    title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return title;
}

void ChildWindow::closeFrame()
{
    // The parent is taken to be the frame, whatever widget it is.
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MnemonicRouter.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace quilmo {

MnemonicRouter::MnemonicRouter(QMainWindow *window, QMdiArea *area) : QObject(window), m_window(window), m_area(area) {}

QWidget *MnemonicRouter::targetFor(int key) const
{
    QMdiSubWindow *active = m_area->activeSubWindow();
    if (!active || !active->widget())
        return nullptr;
    const QKeySequence wanted(QKeyCombination(Qt::AltModifier, Qt::Key(key)));
    for (QAbstractButton *button : active->widget()->findChildren<QAbstractButton *>()) {
        if (button->isEnabled() && button->isVisibleTo(active->widget())
            && QKeySequence::mnemonic(button->text()) == wanted)
            return button;
    }
    // A label's access key moves to the box it names.
    for (QLabel *label : active->widget()->findChildren<QLabel *>()) {
        QWidget *buddy = label->buddy();
        if (buddy && buddy->isEnabled() && buddy->isVisibleTo(active->widget())
            && QKeySequence::mnemonic(label->text()) == wanted)
            return buddy;
    }
    return nullptr;
}

bool MnemonicRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() != Qt::AltModifier || key->isAutoRepeat())
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        m_pending = targetFor(key->key());
        if (!m_pending)
            return false;
        // Claiming the key keeps it from the shortcut map; the key press that
        // follows presses the button.
        event->accept();
        return true;
    }
    QWidget *target = m_pending ? m_pending.data() : targetFor(key->key());
    m_pending = nullptr;
    if (!target)
        return false;
    if (auto *button = qobject_cast<QAbstractButton *>(target)) {
        // A check box or a choice takes the focus too, as its access key would.
        if (button->isCheckable())
            button->setFocus(Qt::ShortcutFocusReason);
        button->click();
    } else {
        target->setFocus(Qt::ShortcutFocusReason);
    }
    return true;
}

} // namespace quilmo

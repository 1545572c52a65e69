#include "app/MnemonicRouter.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace quilmo {

MnemonicRouter::MnemonicRouter(QMainWindow *window, QMdiArea *area)
    : QObject(window), m_window(window), m_area(area)
{
}

QAbstractButton *MnemonicRouter::buttonFor(int key) const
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
        m_pending = buttonFor(key->key());
        if (!m_pending)
            return false;
        // Claiming the key keeps it from the shortcut map; the key press that
        // follows presses the button.
        event->accept();
        return true;
    }
    QAbstractButton *button = m_pending ? m_pending.data() : buttonFor(key->key());
    m_pending = nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

} // namespace quilmo

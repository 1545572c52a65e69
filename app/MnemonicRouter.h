// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QMainWindow;
class QMdiArea;

namespace quilmo {

// Routes Alt+letter inside the main window: a button of the active child
// window with that access key wins over everything else and is pressed once;
// otherwise the key goes on to the menu bar as usual. So "保存(&S)" and the
// menu command "日記の保存(&S)" of the same window save once per press, and a
// child's "健康状態の表示(&H)" wins over the main menu "ﾍﾙﾌﾟ(&H)". A label's
// access key in the active child puts the focus into the box it names.
class MnemonicRouter : public QObject {
    Q_OBJECT
public:
    MnemonicRouter(QMainWindow *window, QMdiArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *targetFor(int key) const;

    QMainWindow *m_window;
    QMdiArea *m_area;
    QPointer<QWidget> m_pending; // claimed by ShortcutOverride, pressed or focused on KeyPress
};

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The common ground of the windows that open inside the main window: their
// designed client size, the buttons of their title bar, the commands they put
// into the main window's menu bar while they are active, and whether they may
// be closed from outside.
#include "store/diary/Result.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QAction;

namespace quilmo {

// A caption of the form "head-tail" split at its first "-": the journal
// window's "key-title", the health window's "今日の健康状態-key". Without a
// "-", the whole caption is the head and the tail is empty.
struct CaptionParts {
    QString head;
    QString tail;
};
CaptionParts splitCaption(const QString &caption);

// Makes every label of the window fit the room its designed place leaves
// before the next control to its right (and above the control below it): a
// fallback font wider than the designed one gets a smaller size instead of
// running under the box.
void fitLabels(QWidget *window);

// A window title that shows the text as it is: Qt takes "[*]" in a title for
// the place of the modified mark, and shows a doubled "[*][*]" as "[*]".
QString literalTitle(const QString &text);

class ChildWindow : public QWidget {
    Q_OBJECT
public:
    enum class Frame {
        Sizable, // resizable, minimise, maximise and close buttons
        FixedMinimizable, // fixed size, minimise and close buttons
        Fixed, // fixed size, close button only
        NoControls, // fixed size, no title-bar buttons and no window menu
    };

    ChildWindow(QSize designSize, Frame frame, QWidget *parent = nullptr);

    QSize sizeHint() const override { return m_designSize; }
    Frame frame() const { return m_frame; }

    // The commands that stand in the main window's menu bar while this window
    // is the active child; none by default.
    virtual QList<QAction *> menuCommands() const { return {}; }

    // Whether a close from outside (title bar, window menu, shortcut) may go on.
    virtual bool mayCloseFromFrame() const { return true; }

protected:
    // The cancel button: Esc anywhere in the window presses it.
    void setEscapeButton(QAbstractButton *button) { m_escapeButton = button; }
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Access keys of the buttons of a child window are routed by the main
    // window to the active child only; the buttons' own Alt shortcuts, which
    // would also fire from inactive windows and clash with the menu bar, are
    // released.
    void releaseButtonShortcuts();

    // Closes the frame the window stands in (which deletes it with itself),
    // or the window itself when it has none.
    void closeFrame();

    // Tells the user, once the window is on screen, why its file is shown
    // read-only or not at all (what names the kind of file): too large to
    // hold (only its beginning is shown), a link out of the data folder, a
    // file name of another day.
    void tellNotOpened(const QString &what, const Result &result);

private:
    QAbstractButton *m_escapeButton = nullptr;
    bool m_labelsFitted = false;
    QString m_noticeWhat;
    Result m_notice;
    QSize m_designSize;
    Frame m_frame;
};

} // namespace quilmo

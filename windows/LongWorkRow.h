// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The row of a window that runs long work (the export, the backup): the
// button that starts it, 「中止」, a progress bar and a summary label that
// says how the work goes and how it ended. Every such window makes its row
// here, so that each looks, is heard and ends alike: stopped (the bar empty),
// failed (the bar empty, the failure told in a message box) or done (the bar
// full; the window tells what was made). The work itself runs through
// startLongWork (windows/LongWork.h); the row only shows it.
#include "store/diary/Result.h"

#include <QObject>
#include <QString>

class QFutureWatcherBase;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace quilmo {

// What the row is called in its window.
struct LongWorkNames {
    QString action; // the button's caption with its access key: 「書き出す(&W)」
    const char *actionName; // the button's object name: "Write"
    QString work; // the work, as the row and a failure name it: 「書き出し」
    const char *summaryName; // the summary label's object name: "Summary"
};

// How a work ended, as its summary says, in the words of its window.
struct WorkEnding {
    bool stopped = false; // by 中止, or by the window closing
    Result result; // failed when not ok
    QString stoppedText; // the summary after a stop
    QString failedText; // the summary after a failure
};

class LongWorkRow : public QObject {
public:
    // Makes the controls in the window, in this order (the order of the
    // window's focus chain): the button (the window's default), 中止 ("Stop",
    // disabled until work runs), the bar ("Progress") and the summary, a value
    // label. The window makes 中止 its Esc button and lays the row out; the
    // row and its controls are the window's children, gone with it.
    LongWorkRow(QWidget *window, const LongWorkNames &names);

    QPushButton *action() const { return m_action; }
    QPushButton *stopButton() const { return m_stop; }
    QLabel *summary() const { return m_summary; }
    // The button, 中止 and the bar side by side, for the window's layout.
    QHBoxLayout *makeButtonRow() const;

    // The bar follows the progress of the work the watcher follows.
    void follow(const QFutureWatcherBase &watcher);
    // While work runs only 中止 may be clicked; otherwise the button, when
    // the window's choices allow the work.
    void setRunning(bool running, bool mayStart);
    // Work starts: the summary says so, the bar is empty.
    void start(const QString &text);
    void setProgress(int value);
    void tell(const QString &text);
    // The summary says the work failed, and a message box says what failed
    // and why (the bar as it is).
    void tellFailure(const QString &text, const Result &result);
    // Shows a stop or a failure, the bar empty; true when the work was done
    // instead, the bar full, and the window then tells what was made.
    bool showEnd(const WorkEnding &ending);

private:
    QWidget *m_window;
    QString m_work;
    QPushButton *m_action;
    QPushButton *m_stop;
    QProgressBar *m_progress;
    QLabel *m_summary;
};

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window program ended by a signal: SIGTERM (a shutdown, kill), SIGHUP (a
// closed terminal) or SIGINT (Ctrl+C). The signal ends the event loop as
// 終了 does, so that the main window goes as it always goes and the windows'
// unsaved texts are kept as drafts; the program then ends as the signal ends
// a program. A second signal ends it at once.
#include <QObject>

class QSocketNotifier;

namespace quilmo {

class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject *parent = nullptr);
    ~EndSignals() override;
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    // Once the windows are gone: ends the program as the signal that came
    // would have ended it; returns when none came.
    void endAsSignalled() const;

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quilmo

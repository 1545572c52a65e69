// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The converter window: pick a folder of version 6 data with the drive and
// folder pickers, then convert it in place, with a log of what was done.
#include "windows/ChildWindow.h"
#include "windows/LongWork.h"

#include "convert/engine/Converter.h"
#include "store/diary/DataFolder.h"

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace quilmo {

class FolderList;

// What a running conversion tells its window after each file: the progress
// line and what the log gains; the last one after the whole folder.
struct ConvertStep {
    QString progress;
    QString log;
    bool last = false;
};

class Convert : public ChildWindow {
    Q_OBJECT
public:
    // The designed client size, in twips.
    static constexpr QSize kDesignTwips{6330, 3075};

    // The pickers start at folder.
    explicit Convert(const DataFolder &folder, QWidget *parent = nullptr);
    ~Convert() override;

    static QString explanation();
    // The log line for a file a run left as it was: its name and why.
    static QString unconvertedLine(const Unconverted &file);

    // The log with CR LF between lines, as the run wrote it.
    QString informationText() const;

    // A close from the frame, fClose or Esc during a run hides the window; the
    // run goes on with its folder to the end, and the window closes then.
    bool mayCloseFromFrame() const override;

    void driveChange();
    void folderCheck();
    // Asks, then converts the folder shown as long work off the GUI thread;
    // the log and the progress line follow it file by file.
    void conversionRun();

signals:
    // A run has ended (for tests).
    void finished();

private:
    QComboBox *Drive1;
    FolderList *Dir1;
    QPushButton *Start;
    QPushButton *fClose;
    QPlainTextEdit *Information;
    QFrame *Frame1;
    QLabel *Progress;

    void appendLog(const QString &text);
    void setProgress(const QString &text);
    void selectDriveOf(const QString &path);
    void takeSteps(int begin, int end);

    QFutureWatcher<ConvertStep> m_work;
    StopFlag m_stop;
    bool m_running = false;
    mutable bool m_closeAfterRun = false;
};

} // namespace quilmo

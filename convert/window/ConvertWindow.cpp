// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/window/ConvertWindow.h"

#include "convert/engine/Converter.h"
#include "convert/window/FolderList.h"
#include "platform/Drives.h"
#include "platform/Twips.h"
#include "windows/Messages.h"
#include "windows/ValueLabel.h"

#include "store/diary/LineBreaks.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>

namespace quilmo {

// Lets the user pick a folder and converts it on a worker thread while the window shows the
// progress. A drive change moves the folder list, whose pathChanged signal leads to folderCheck,
// and that alone enables Start. conversionRun then hands the folder's path to a worker, which owns
// the ConversionRun and touches no widget. Its ConvertStep results come back through m_work to
// takeSteps, which fills the progress line and the log. m_running is set from the start of a run
// until its step marked last, and a close asked for in between is put off until then.
QString Convert::explanation()
{
    return QStringLiteral("これは、「QuilmoVer6」の日記データを\r\n"
                          "Ver8専用に変換するものです。..誤った使い方\r\n"
                          "をすると、日記データの消失に繋がります。\r\n"
                          "また、文章中にダブルクォーテーション(半角)を使\r\n"
                          "用している場合、正しく変換が行われません。\r\n");
}

Convert::Convert(const DataFolder &folder, QWidget *parent)
    : ChildWindow(twipsSize(kDesignTwips.width(), kDesignTwips.height()), Frame::Fixed, parent)
{
    setObjectName("Convert");
    setWindowTitle(QStringLiteral("ファイル変換"));

    Drive1 = new QComboBox(this);
    Drive1->setObjectName("Drive1");
    Drive1->setAccessibleName(QStringLiteral("ドライブ"));
    // On Linux a combo box is heard by the item it shows; what it is, beside it.
    Drive1->setAccessibleDescription(QStringLiteral("ドライブ"));
    Drive1->setGeometry(twipsRect(0, 0, 2175, 300));
    Dir1 = new FolderList(this);
    Dir1->setObjectName("Dir1");
    Dir1->setAccessibleName(QStringLiteral("フォルダー"));
    Dir1->setGeometry(twipsRect(0, 300, 2175, 1920));

    Start = new QPushButton(QStringLiteral("開始(&S)"), this);
    Start->setObjectName("Start");
    // Start ends at 1095 twips and fClose begins at 1080, so the two share a 15 twip edge. Start
    // is disabled here because no folder has been checked yet.
    Start->setGeometry(twipsRect(0, 2220, 1095, 375));
    Start->setEnabled(false);
    Start->setAutoDefault(false);
    fClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    fClose->setObjectName("fClose");
    fClose->setGeometry(twipsRect(1080, 2220, 1095, 375));
    fClose->setAutoDefault(false);

    Information = new QPlainTextEdit(this);
    Information->setObjectName("Information");
    Information->setAccessibleName(QStringLiteral("変換の説明と記録"));
    Information->setReadOnly(true);
    Information->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Information->setGeometry(twipsRect(2220, 0, 4095, 2595));
    Information->setPlainText(crLfToEditor(explanation()));

    Frame1 = new QFrame(this);
    Frame1->setObjectName("Frame1");
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The frame closes the designed size: 2580 + 495 gives the height of 3075, and its width of
    // 6315 is where Information ends (2220 + 4095).
    Frame1->setGeometry(twipsRect(0, 2580, 6315, 495));
    Progress = new QLabel(Frame1);
    Progress->setObjectName("Progress");
    setValueLabel(Progress, QStringLiteral("進み具合")); // file names are shown as they are
    Progress->move(twipsPoint(60, 180));
    Progress->resize(twipsSize(60, 180));

    setTabOrder(Drive1, Dir1);
    setTabOrder(Dir1, Start);
    setTabOrder(Start, fClose);
    setTabOrder(fClose, Information);
    releaseButtonShortcuts();

    // The current drive and the current directory, without a folder check.
    const QStringList volumes = mountedVolumes();
    Drive1->addItems(volumes);
    // The pickers start at the diary's own folder.
    Drive1->setCurrentText(volumeOf(folder.path(), volumes));
    Dir1->setPath(folder.path());

    // Connected only after the pickers were filled, so the selections above reach neither
    // driveChange nor folderCheck. Connecting earlier would check the diary's own folder at once
    // and could enable Start for it.
    connect(Drive1, &QComboBox::currentIndexChanged, this, &Convert::driveChange);
    connect(Dir1, &FolderList::pathChanged, this, &Convert::folderCheck);
    connect(Start, &QPushButton::clicked, this, &Convert::conversionRun);
    // The watcher belongs to this window, so takeSteps runs on the window's thread and may change
    // widgets, which the worker must not do.
    connect(&m_work, &QFutureWatcher<ConvertStep>::resultsReadyAt, this, &Convert::takeSteps);
    connect(fClose, &QPushButton::clicked, this, &Convert::closeFrame);
    setEscapeButton(fClose);
}

QString Convert::informationText() const { return editorToCrLf(Information->toPlainText()); }

// m_stop is empty until a first run begins, hence the test. The worker reads the flag only between
// files, so a file already being rewritten is still finished.
Convert::~Convert()
{
    // A run still going when the program ends stops before its next file.
    if (m_stop)
        *m_stop = true;
}

void Convert::selectDriveOf(const QString &path)
{
    // The volumes are read back from the box instead of being listed again, so the answer is
    // matched against entries it really holds. setCurrentText changes nothing when no entry of
    // this box has the text.
    QStringList volumes;
    for (int i = 0; i < Drive1->count(); ++i)
        volumes << Drive1->itemText(i);
    Drive1->setCurrentText(volumeOf(path, volumes));
}

void Convert::driveChange()
{
    // An entry's text is itself the path to open. When the folder changes, pathChanged has already
    // updated Start by the time this returns.
    if (Dir1->setPath(Drive1->currentText()))
        return;
    // The volume cannot be opened: back to the drive of the folder shown.
    selectDriveOf(Dir1->path());
}

// The user file decides: journals alone, without a user file of the older format, leave Start
// disabled.
void Convert::folderCheck() { Start->setEnabled(needsConversion(Dir1->path())); }

void Convert::appendLog(const QString &text)
{
    // A cursor of its own appends at the end without replacing text the reader has selected. The
    // editor's read-only state stops typing, not this insertion.
    QTextCursor end(Information->document());
    end.movePosition(QTextCursor::End);
    end.insertText(crLfToEditor(text));
}

void Convert::setProgress(const QString &text)
{
    Progress->setText(text);
    // No layout manages the label, so it keeps its old size, at first only 60 twips wide, and
    // would cut the text off.
    Progress->adjustSize();
}

// Static, and free of any widget, because the worker calls it while the window goes on running.
QString Convert::unconvertedLine(const Unconverted &file)
{
    using Why = Unconverted::Why;
    QString why;
    // There is no default, so a compiler can warn when a new reason has no case here; its line
    // would otherwise end without an explanation.
    switch (file.why) {
    case Why::Link:
        why = QStringLiteral(
            "シンボリックリンクです。リンク先はこのフォルダーの外にあるかもしれないため、変換しません。");
        break;
    case Why::NotRegular:
        why = QStringLiteral("普通のファイルではありません。");
        break;
    case Why::Unreadable:
        why = QStringLiteral("読み込めませんでした（%1）。").arg(file.systemText);
        break;
    case Why::ReadOnly:
        why = QStringLiteral("書き込みが許されていないファイルです。");
        break;
    case Why::NoBackup:
        why = QStringLiteral("バックアップのコピーを作れませんでした。ディスクの空きを確かめてください。");
        break;
    case Why::WriteFailed:
        why = QStringLiteral("書き換えられませんでした（%1）。").arg(file.systemText);
        break;
    case Why::ConvertedBefore:
        why = QStringLiteral("前の変換で変換済みです（元のファイルはバックアップのフォルダーにあります）。");
        break;
    case Why::ConflictCopy:
        why = QStringLiteral("同期ソフトが残した別の版です。元の日記を確かめられるよう、そのまま残します。");
        break;
    case Why::NotOlderFormat:
        why = QStringLiteral("以前の形式（ダブルクォーテーションで囲まれた文章と、同じ行に続く日付などの欄）とは"
                             "認められないため、変更していません。");
        break;
    }
    // Both values go in with one arg call. With two chained calls, a file name containing %2 would
    // have that part replaced by the reason.
    return QStringLiteral("　%1 は変換せず、そのままにしました: %2\r\n").arg(file.name, why);
}

void Convert::conversionRun()
{
    // This test, not the button, keeps a second run out: opening another folder during a run can
    // enable Start again through folderCheck.
    if (m_running)
        return;
    // The window can be destroyed while the question is open. self is then null, and no member may
    // be used after the question returns.
    QPointer<Convert> self(this);
    if (!askToStartConversion(this) || !self)
        return;

    m_running = true;
    Start->setEnabled(false);
    Information->clear();
    // The run keeps the folder it started with, whatever the pickers show later.
    m_stop = startLongWork(
        m_work,
        [folder = Dir1->path()](const std::atomic<bool> &stop, const WorkProgress &,
                                const WorkReport<ConvertStep> &report) {
            ConversionRun run(folder); // lists every file before the first rewrite
            // After each file's line, a line for a file left as it was.
            auto unconverted = [&run](bool converted) {
                // last() needs a list that is not empty, so that is tested first. Files are
                // handled one at a time, so the newest entry is the one for the file just left.
                return !converted && !run.unconverted().isEmpty() ? unconvertedLine(run.unconverted().last())
                                                                  : QString();
            };
            int count = 0;
            for (const QString &name : run.journalFiles()) {
                if (stop)
                    return ConvertStep{{}, {}, true}; // the window is gone: each file is whole, the rest untouched
                ++count;
                const bool converted = run.convertJournal(name);
                report({name + QStringLiteral("を変換中.."),
                        name + QStringLiteral("を変換中..\r\n") + unconverted(converted)});
            }
            // The user file comes after the journals because needsConversion looks at it: a run
            // stopped among the journals leaves the folder one that can still be converted.
            // Converted first, it would keep Start disabled for the remaining journals.
            if (!run.userFile().isEmpty() && !stop) {
                const bool converted = run.convertUserFile();
                report({QStringLiteral("ユーザーファイルを変換中...."),
                        QStringLiteral("ユーザーファイルを変換..\r\n") + unconverted(converted)});
            }
            const QString done = QStringLiteral("変換が完了しました。%1個のファイルを変換しました。").arg(count);
            QString log = done;
            // The path is empty when no backup folder was made, and the log then doesn't mention
            // one.
            if (!run.backupFolder().isEmpty())
                log += QStringLiteral("\r\n元のファイルは「%1」に残してあります。").arg(run.backupFolder());
            return ConvertStep{done, log, true};
        });
}

void Convert::takeSteps(int begin, int end)
{
    // Several results can arrive in one signal. end is not included: begin 3 and end 5 mean
    // results 3 and 4.
    for (int i = begin; i < end; ++i) {
        const ConvertStep step = m_work.resultAt(i);
        setProgress(step.progress);
        appendLog(step.log);
        if (!step.last)
            continue;
        // Cleared before the signal and the close below, since mayCloseFromFrame answers false
        // while it is set.
        m_running = false;
        emit finished();
        if (m_closeAfterRun)
            closeFrame();
    }
}

bool Convert::mayCloseFromFrame() const
{
    if (!m_running)
        return true;
    // The wish to close is kept for takeSteps, which closes the window at the last step. The flag
    // is mutable because this method is const.
    m_closeAfterRun = true;
    if (parentWidget())
        parentWidget()->hide();
    return false;
}

} // namespace quilmo

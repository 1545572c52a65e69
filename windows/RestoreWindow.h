// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「バックアップから戻す」: the archives of the backup folder
// (when made, size, days, locked or not) and any archive the user picks,
// the period the chosen one holds and its days by month, what to bring back
// (everything, a period, or the days ticked), the password of a locked one
// (the keyring's, when it has this diary's, else typed; a wrong one is said
// so and may be typed again), and 「戻す(&S)」. Files that differ are asked
// about one by one, or for all the rest at once. The work itself is
// storage's (store/exchange/Restore.h); the window only asks and shows.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"
#include "store/exchange/Restore.h"
#include "windows/LongWork.h"

class QButtonGroup;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace quilmo {

class LongWorkRow;

class RestoreWindow : public ChildWindow {
    Q_OBJECT
public:
    static constexpr QSize kDesignTwips{7800, 6600};

    explicit RestoreWindow(const DataFolder &folder, QWidget *parent = nullptr);
    ~RestoreWindow() override;

    // Lists the archives of the backup folder again.
    void reloadArchives();
    // Adds the archive at path to the list and chooses it (as 「ほかのファイル」 does).
    void chooseArchive(const QString &path);
    // The archive chosen, as the list shows it; nothing while none is.
    const ArchiveInfo *chosenArchive() const;
    // What the choices ask for.
    RestoreChoice choice() const;
    // Starts the restore of the chosen archive (as 「戻す」 does).
    void restore();
    bool isRestoring() const { return m_stop != nullptr || m_askingKeyring; }
    void stop();

signals:
    // A restore ended, whatever its end.
    void finished();

private:
    void makeControls();
    // The parts makeControls lays out: the archives and what one holds, and
    // which of it is restored.
    QGridLayout *makeArchiveLists();
    QGridLayout *makeScope();
    void chooseOther();
    void showChosen();
    void updateControls();
    void plan(const QByteArray &password);
    void endListing();
    void endPlan();
    void endApply();
    // Asks about each file that differs; false when the user stopped.
    bool askAnswers(RestorePlan &plan);
    void tellPassword(const QString &text);

    DataFolder m_folder;
    QList<ArchiveInfo> m_archives;
    QTreeWidget *m_list;
    QLabel *m_period; // what the chosen archive holds
    QTreeWidget *m_contents; // its days by month, ticked to be chosen
    QButtonGroup *m_scope;
    QDateEdit *m_from;
    QDateEdit *m_to;
    QLineEdit *m_password;
    QLabel *m_passwordState;
    LongWorkRow *m_row; // 戻す, 中止, the progress and the summary
    QFutureWatcher<QList<ArchiveInfo>> m_listing;
    QFutureWatcher<RestorePlan> m_planning;
    QFutureWatcher<RestoreSummary> m_applying;
    StopFlag m_stop;
    StopFlag m_stopListing;
    bool m_askingKeyring = false;
    QByteArray m_passwordUsed;
};

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window 「バックアップ」: where backups of this diary go, how many of
// them to keep there, whether to make one daily at start, whether to lock it
// with a password (「暗号化する(&L)」: typed twice, with a hint of its
// strength, and kept in the desktop's keyring, never in the settings),
// 「バックアップする(&B)」 and what the last backup made, left out and
// removed. The archive itself is storage's (store/exchange/Backup.h); the
// daily backup at start is DailyBackup's, which the window shows and stops
// while it runs.
#include "windows/ChildWindow.h"

#include "store/diary/DataFolder.h"
#include "windows/LongWork.h"

#include "store/exchange/Backup.h"

#include <QPointer>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace quilmo {

class DailyBackup;
class LongWorkRow;

class BackupWindow : public ChildWindow {
    Q_OBJECT
public:
    static constexpr QSize kDesignTwips{7800, 4300};

    explicit BackupWindow(const DataFolder &folder, QWidget *parent = nullptr);
    ~BackupWindow() override;

    // Makes a backup into the destination shown.
    void backUp();
    // Whether a backup runs: the window's own, or the daily one it shows.
    bool isBackingUp() const;
    // Stops the backup that runs (中止): it ends within moments and leaves
    // nothing behind. Closing the window does the same.
    void stop();
    // Shows the settings and the last backup as they are kept now (after a
    // daily backup, for one).
    void reload();
    // Tells what the daily backup at start did, when it failed or left
    // files out, in the window's summary.
    void tellDailyBackup(const QString &text);
    // Shows the daily backup while it runs: its progress, 中止 to stop it.
    void followDailyBackup(DailyBackup *daily);
    // Sets the destination as 「参照」 would.
    void setDestination(const QString &folder);
    // What the window knows of the keyring's password for this diary.
    enum class Kept { Asking, Kept, NotKept, NoKeyring };
    Kept keptPassword() const { return m_kept; }

private:
    // The constructor's parts: the lock's controls (暗号化する, the password
    // twice, its strength, where it is kept) and the controls' signals.
    void addLockControls(QGridLayout *grid);
    void connectControls();
    void browse();
    void saveSettings();
    void updateControls();
    void showLast();
    void endBackup();
    void endDailyBackup(const QString &text, bool made);
    void askKeyring();
    void showPasswordState();
    // The password the next backup locks with: the one typed twice, else the
    // keyring's; empty when there is none yet (or the two differ).
    QByteArray lockPassword() const;

    DataFolder m_folder;
    BackupSettings m_settings;
    QLineEdit *m_destination;
    QSpinBox *m_keep;
    QCheckBox *m_daily;
    QCheckBox *m_encrypt;
    QLineEdit *m_password;
    QLineEdit *m_again;
    QLabel *m_strength; // how strong the password typed is, or why it cannot be used
    QLabel *m_passwordState; // where the password is kept
    Kept m_kept = Kept::NotKept;
    QString m_keyringWhy;
    QByteArray m_keptPassword;
    LongWorkRow *m_row; // バックアップする, 中止, the progress and the last backup
    QFutureWatcher<BackupSummary> m_work;
    StopFlag m_stop;
    QPointer<DailyBackup> m_dailyRun; // the daily backup shown while it runs
};

// The daily backup at start: at most once a calendar day, when chosen, on a
// thread of its own. Its end is told by signals; nothing is shown here. It
// stops when stop() is called or when it is destroyed (the program closing),
// within moments, and leaves nothing behind.
class DailyBackup : public QObject {
    Q_OBJECT
public:
    explicit DailyBackup(const DataFolder &folder, QObject *parent = nullptr);
    ~DailyBackup() override;
    // Starts the backup when it is due today; false when it is not.
    bool startIfDue(const QDate &today = QDate::currentDate());
    bool isRunning() const { return m_stop != nullptr || m_asking; }
    void stop();

signals:
    void progressChanged(int value); // 0 to kProgressSteps
    // Its end, in a text for the window: what it made, or why not; made
    // when it made an archive.
    void ended(const QString &text, bool made);
    void succeeded(const QString &text);
    void failed(const QString &text);
    // Files it left out, told once: not again while the same files are left
    // out at every start.
    void leftOutFiles(const QString &text);

private:
    void start(const BackupSettings &settings, const QByteArray &password);
    void end();
    // A locked backup without a password in the keyring: not made (never a
    // plain one in its place), and told once.
    void endWithoutPassword(const QString &why);

    DataFolder m_folder;
    bool m_asking = false; // the keyring is being asked for the password
    bool m_stopped = false; // stopped while the keyring was asked
    QFutureWatcher<BackupSummary> m_work;
    StopFlag m_stop;
};

// What the summary line of the window says of the last backup.
QString lastBackupText(const BackupSettings &settings);
// A hint of how hard the password is to guess: empty for none typed.
QString passwordStrengthText(const QString &password);

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Backups of the diary folder: one zip archive holding every data file under
// its own name, read back and compared byte for byte with the files before it
// gets its name, the rotation of this folder's older archives, and the
// settings of the backups of each data folder.
//
// What an archive holds and leaves out is store/BackupMembers.h's; how it is
// written and read back, store/BackupArchive.h's; its name, its half and the
// rotation, store/BackupRotation.h's.
#include "store/exchange/BackupArchive.h"
#include "store/exchange/BackupMembers.h"
#include "store/exchange/BackupRotation.h"
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace quilmo {

// Writes the members into a zip archive at path (replacing what is there),
// without a comment, locked with the password when one is given. On failure
// nothing is left at path; a member that cannot be read as listed fails it.
// Stops (ECANCELED) when stop is set.
Result writeArchive(const QString &path, const DataFolder &folder, const QList<BackupMember> &members,
                    const std::atomic<bool> &stop, const BackupProgress &progress = {},
                    const QByteArray &password = {});
// Reads the archive at path back (verifyArchiveAt), without a comment.
Result verifyArchive(const QString &path, const DataFolder &folder, const QList<BackupMember> &members,
                     const std::atomic<bool> &stop, const BackupProgress &progress = {},
                     const QByteArray &password = {});

struct BackupSummary {
    Result result;
    bool stopped = false; // stopped before the archive got its name: none is left
    QString archive; // the archive made
    bool locked = false; // every member locked with the password
    int files = 0;
    QList<LeftOutFile> leftOut; // not in the archive, with why
    QList<QByteArray> unzipRenames; // in the archive, under names unzip does not give back whole
    QStringList removed; // this folder's older archives removed
    QStringList notRemoved; // those that could not be, with why
    bool rotationStopped = false; // stopped after the archive was made, before the rotation ended
    int halvesRemoved = 0; // halves of earlier backups that were stopped by a crash
    QDateTime when;

    // Every file written and verified, and the rotation done.
    bool complete() const { return result.ok() && leftOut.isEmpty() && notRemoved.isEmpty() && !rotationStopped; }
};

// Makes a verified backup of folder in destination (a path as the system has
// it, or as Qt names it): under a name claimed for it alone, written as a
// hidden half, verified, then given its name; then the older archives of
// this folder beyond keep are removed. Stops within moments of stop being set
// at any point; a stop or a failure before the archive has its name leaves
// nothing in the destination. Halves a crash left there are removed first.
// With a password every member is locked with it (BackupArchive.h), and
// read back with it.
BackupSummary makeBackup(const DataFolder &folder, const QByteArray &destination, int keep,
                         const std::atomic<bool> &stop, const BackupProgress &progress = {},
                         const QDateTime &when = QDateTime::currentDateTime(), const QByteArray &password = {});
BackupSummary makeBackup(const DataFolder &folder, const QString &destination, int keep, const std::atomic<bool> &stop,
                         const BackupProgress &progress = {}, const QDateTime &when = QDateTime::currentDateTime(),
                         const QByteArray &password = {});

// What a backup made, what it left out and why, and what the rotation
// removed; at most limit names of each (0: all).
QString backupSummaryText(const BackupSummary &summary, int limit = 20);
// The lines that tell what was not as asked: the files left out, the names
// unzip changes, the archives not removed, a rotation stopped.
QStringList backupProblemLines(const BackupSummary &summary, int limit = 0);

// The backup settings of one data folder, kept in the user's configuration.
struct BackupSettings {
    QString destination;
    int keep = 10;
    bool daily = false;
    // Every member locked with the password, which is kept in the desktop's
    // keyring (never here) or typed for each backup.
    bool encrypt = false;
    QDate lastDaily; // the day of the last daily backup tried
    QDateTime lastWhen; // the last backup made
    QString lastArchive;
    int lastFiles = 0;
    int lastLeftOut = 0; // how many files the last backup left out
    QString toldLeftOut; // what the daily backup last told was left out (a digest)
    // The daily backup told that it cannot lock an archive unattended (no
    // password in the keyring): told once, until a locked backup is made.
    bool toldNoPassword = false;
};
inline constexpr int kMaxKeptBackups = 9999;
BackupSettings loadBackupSettings(const DataFolder &folder);
void saveBackupSettings(const DataFolder &folder, const BackupSettings &settings);
// Records a backup made as the folder's last one.
void recordBackup(const DataFolder &folder, const BackupSummary &summary);
// Whether the daily backup is due today: chosen, with a destination, and not
// yet tried today.
bool dailyBackupDue(const BackupSettings &settings, const QDate &today);
// A digest of what a backup left out, to tell the same news only once.
QString leftOutDigest(const BackupSummary &summary);

} // namespace quilmo

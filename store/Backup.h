#pragma once
// Backups of the diary folder: one zip archive holding every data file under
// its own name, read back and compared byte for byte with the files before it
// counts as made, and the settings of the backups of each data folder.
#include "store/DataFolder.h"
#include "store/Result.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace quilmo {

// A file of the data folder by its name in the folder, which is its name in
// the archive too ("2024d5.dia", "ver6-backup-20240605-101500/1999d1.dia").
struct BackupMember {
    QByteArray name;
};

// What a backup holds: the journals, health records and user file of the
// folder, the conflict copies sync tools left of them, and the files of the
// converter's backup folders; never a temporary file of a save, nor anything
// else, nor a link out of the folder (nor a converter's backup folder that is
// a link). readable tells whether the folder could be listed.
QList<BackupMember> backupMembers(const DataFolder &folder, bool *readable = nullptr);

// "quilmo-backup-20240605-101500.zip", and whether a name is one of ours
// (only those are ever removed).
QString backupArchiveName(const QDateTime &when);
bool isBackupArchiveName(const QString &name);

using BackupProgress = std::function<void(double share)>; // 0 to 1

// Writes the members into a zip archive at path (replacing what is there).
// On failure nothing is left at path. Stops (ECANCELED) when stop is set.
Result writeArchive(const QString &path, const DataFolder &folder, const QList<BackupMember> &members,
                    const std::atomic<bool> &stop, const BackupProgress &progress = {});
// Reads the archive back: exactly the members under their names, each with
// the bytes of its file now. Failed, naming the member, on any difference.
Result verifyArchive(const QString &path, const DataFolder &folder, const QList<BackupMember> &members,
                     const std::atomic<bool> &stop, const BackupProgress &progress = {});
// Removes the oldest of our archives in the folder beyond keep; returns the
// names removed. Other files are never touched.
QStringList removeOldBackups(const QString &destination, int keep);

struct BackupSummary {
    Result result;
    bool stopped = false;
    QString archive; // the archive made
    int files = 0;
    QStringList removed; // older archives removed
    QDateTime when;
};

// Makes a verified backup of folder in destination: written under a hidden
// temporary name, verified, then renamed to its own name; only then are the
// older archives beyond keep removed. On any failure no archive is left.
BackupSummary makeBackup(const DataFolder &folder, const QString &destination, int keep, const std::atomic<bool> &stop,
                         const BackupProgress &progress = {}, const QDateTime &when = QDateTime::currentDateTime());

// What a successful backup made, in a sentence.
QString backupSummaryText(const BackupSummary &summary);

// The backup settings of one data folder, kept in the user's configuration.
struct BackupSettings {
    QString destination;
    int keep = 10;
    bool daily = false;
    QDate lastDaily; // the day of the last daily backup tried
    QDateTime lastWhen; // the last backup made
    QString lastArchive;
    int lastFiles = 0;
};
inline constexpr int kMaxKeptBackups = 9999;
BackupSettings loadBackupSettings(const DataFolder &folder);
void saveBackupSettings(const DataFolder &folder, const BackupSettings &settings);
// Records a backup made as the folder's last one.
void recordBackup(const DataFolder &folder, const BackupSummary &summary);
// Whether the daily backup is due today: chosen, with a destination, and not
// yet tried today.
bool dailyBackupDue(const BackupSettings &settings, const QDate &today);

} // namespace quilmo

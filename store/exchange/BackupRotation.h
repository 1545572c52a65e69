// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The folder backups go to: the archives' names, each claimed by one backup
// alone; the hidden half an archive is written under; the halves a crash or
// a power loss left; and the rotation that keeps the newest archives of one
// data folder. Everything is reached from the folder held open, by name.
//
// An archive is "quilmo-backup-YYYYMMDD-HHMMSS.zip", or with a counter
// ("…-HHMMSS-2.zip", up to 9999) for a second one in the same second; its
// comment names the data folder it backs up (BackupStamp). Only archives
// whose name parses and whose comment names this data folder are ever
// counted or removed: a foreign name, another folder's archive and an
// archive of an older version of the program (it has no such comment) are
// left as they are.
#include "store/diary/Result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <atomic>
#include <optional>
#include <sys/types.h>

namespace quilmo {

// When an archive was made, as its name says: the time, and the counter as a
// number (1 for a name without one), so that "…-101500-10.zip" is newer than
// "…-101500-2.zip", which is newer than "…-101500.zip".
struct ArchiveTime {
    QDate date;
    QTime time;
    int counter = 1;
    auto operator<=>(const ArchiveTime &other) const
    {
        if (date != other.date)
            return date.toJulianDay() <=> other.date.toJulianDay();
        if (time != other.time)
            return time.msecsSinceStartOfDay() <=> other.time.msecsSinceStartOfDay();
        return counter <=> other.counter;
    }
    bool operator==(const ArchiveTime &) const = default;
};
inline constexpr int kMaxArchiveCounter = 9999;

QString backupArchiveName(const QDateTime &when, int counter = 1);
// The time of a name of exactly that form (a real date and time, a counter
// from 2 to 9999 written without leading zeros); nothing for any other.
std::optional<ArchiveTime> parseBackupArchiveName(const QString &name);
bool isBackupArchiveName(const QString &name);
// The hidden name an archive is written under, which names the data folder
// too: ".quilmo-backup-20240605-101500-2.zip.<folder key>.part".
QString backupHalfName(const QString &archiveName, const QString &folderKey);

// A name claimed for one archive: a placeholder under the archive's own name
// (made with O_EXCL, so no other backup can take it, on any file system),
// and the half beside it, 0600 from its first byte and locked while it is
// written. complete() renames the half over the placeholder; until then the
// destructor removes both. After complete() the archive stays locked until
// the claim is destroyed, so that no other backup's rotation removes it.
class ClaimedArchive {
public:
    ClaimedArchive() = default;
    ~ClaimedArchive();
    ClaimedArchive(const ClaimedArchive &) = delete;
    ClaimedArchive &operator=(const ClaimedArchive &) = delete;

    // Claims the first free name for an archive made at when in the folder
    // open at dirFd (shown names it in a failure).
    Result claim(int dirFd, const QString &shown, const QDateTime &when, const QString &folderKey);
    int fd() const { return m_half; }
    const QString &name() const { return m_name; }
    int counter() const { return m_counter; }
    // Gives the half the archive's name and flushes the folder.
    Result complete();

private:
    bool stillNames(const QByteArray &name, int fd) const;
    void release();

    int m_dir = -1;
    int m_placeholder = -1;
    int m_half = -1;
    QString m_shown;
    QString m_name;
    QString m_halfName;
    int m_counter = 1;
    bool m_completed = false;
};

// Removes the halves of this data folder's backups that no running backup
// holds (a crash, a kill or a power loss left them), each with its empty
// placeholder; returns how many halves.
int removeLeftHalves(int dirFd, const QString &folderKey, const std::atomic<bool> &stop);

struct Rotation {
    QStringList removed; // names of the archives removed
    QStringList notRemoved; // "name（why）"
    bool stopped = false;
};
// Removes this data folder's oldest archives beyond keep from the folder
// open at dirFd, by their names' times. The archive just made counts as the
// newest whatever its name says (a clock once wrong left a later name), and
// is never removed; neither is an archive another backup still holds.
Rotation rotateBackups(int dirFd, const QString &folderKey, int keep, const QString &justMade,
                       const std::atomic<bool> &stop);

} // namespace quilmo

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The zip archive of a backup, written into a file the backup holds open and
// read back from it. libzip opens no path of its own: the archive goes
// through a source over that open file, and each member comes through a
// source that opens its file only while libzip reads it (never all at once:
// a diary may hold tens of thousands of files), as it was listed
// (openBackupMember), so no link out of the data folder is ever followed.
#include "store/exchange/BackupMembers.h"
#include "store/diary/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace quilmo {

using BackupProgress = std::function<void(double share)>; // 0 to 1

// What an archive's comment records: the data folder it backs up (its key,
// as the settings name it) and when it was made, with the counter of its
// name: "quilmo-backup folder=<40 hex digits> time=2024-06-05T10:15:00+09:00 counter=1".
struct BackupStamp {
    QString folderKey;
    QDateTime when;
    int counter = 1;
};
QByteArray backupComment(const BackupStamp &stamp);
// The stamp of a comment of that form; nothing for any other comment.
std::optional<BackupStamp> parseBackupComment(const QByteArray &comment);

// Writes the listing's members with the comment into the empty file open at
// fd for reading and writing, and flushes it to the disk. Each name is
// stored as its bytes, marked as UTF-8 only when it is UTF-8 (libzip marks
// some that are not; the mark is set right afterwards). A member that
// cannot be read as it was listed (gone, swapped for a link, not a regular
// file now, unreadable) is moved to listing.leftOut and the archive written
// again without it. Stops (ECANCELED) within moments of stop being set.
// shown names the archive in a failure. With a password (lockArchive) every
// member is locked with it.
Result writeArchiveAt(int fd, const QString &shown, const DataFolder &folder, BackupListing &listing,
                      const QByteArray &comment, const QByteArray &password, const std::atomic<bool> &stop,
                      const BackupProgress &progress = {});
// Reads the archive at fd back from the disk: the comment, exactly the
// members in their order under their names compared as bytes (marked as
// UTF-8 exactly when they are UTF-8 beyond ASCII), each member locked with
// the password when one is given and plain otherwise, each member the bytes
// of its file now, read with the password. Failed, naming the member, on any
// difference.
Result verifyArchiveAt(int fd, const QString &shown, const DataFolder &folder, const QList<BackupMember> &members,
                       const QByteArray &comment, const QByteArray &password, const std::atomic<bool> &stop,
                       const BackupProgress &progress = {});

// A locked archive: every member is encrypted with AES-256 in WinZip's form
// (libzip's ZIP_EM_AES_256), which 7-Zip and most archivers open with the
// password. The password is the UTF-8 of what the user typed; empty for a
// plain archive. The archive's names, sizes, times and comment stay readable
// without it: zip encrypts the members' contents only.
inline constexpr quint16 kArchiveLock = 0x0103; // ZIP_EM_AES_256
// Nothing when this libzip locks and opens members so, otherwise why not.
QString archiveLockProblem();

} // namespace quilmo

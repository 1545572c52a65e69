// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A backup archive read to bring it back: the archives of a backup folder as
// a list (when each was made, its size, how many days it holds, locked or
// not), read from their central directories alone, without libzip and
// without the password (zip keeps names, sizes, times and the comment
// readable); what one archive holds, by month; and its members read through
// libzip with the password, each checked (its CRC, or a locked member's
// authentication code) to its end.
//
// Only names a backup gives are ever restored: a data file or another
// version of a day's file in the data folder itself, or a file of a
// converter's "ver6-backup-…" folder. Any other name (a path with "..", an
// absolute path, a hidden name, a folder deeper down) is listed and never
// written.
#include "store/diary/Result.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quilmo {

// One member of an archive as its directory lists it.
struct ArchiveMember {
    qsizetype index = -1; // its place in the archive
    QByteArray name; // as its bytes
    qint64 size = 0; // unpacked
    bool locked = false;
    bool restorable = false; // a name a backup gives (above)
    std::optional<QDate> day; // the day of a day's file or of its other version
};

// An archive as the restore lists it.
struct ArchiveInfo {
    QByteArray path; // as the system has it
    QString shown; // as the user reads it
    Result result; // failed when the file is no zip archive that can be read
    QDateTime when; // from its comment; else its name; else the file's time
    qint64 size = 0;
    bool ofThisFolder = false; // its comment names this data folder
    bool locked = false; // any member locked
    int files = 0;
    int days = 0; // days with a file in it
    QDate first, last; // the first and last of those days
    QList<ArchiveMember> members;
};

// What a day a name of the archive stands for, and whether a backup gives it.
ArchiveMember archiveMember(const QByteArray &name);
// The archive at path (a file the user picked, or one of a backup folder),
// read from its directory; folderKey tells whether it is this folder's.
ArchiveInfo readArchiveInfo(const QByteArray &path, const QString &folderKey);
// The backup archives of a folder (named as backups name them), newest first.
QList<ArchiveInfo> listBackupArchives(const QByteArray &folder, const QString &folderKey,
                                      const std::atomic<bool> &stop);

// The months an archive holds, in order, with how many days and files each.
struct ArchiveMonth {
    int year = 0;
    int month = 0;
    int days = 0;
    int files = 0;
};
QList<ArchiveMonth> archiveMonths(const ArchiveInfo &info);

// Whether a password opens an archive's locked members.
enum class PasswordFit {
    NotNeeded, // no member is locked
    Fits,
    Needed, // locked, and no password was given
    Wrong,
};

// An archive open for reading its members, through libzip over the open file.
class ArchiveReader {
public:
    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;

    Result open(const QByteArray &path, const QString &shown);
    // Tries the password on the first locked member of the indexes.
    PasswordFit tryPassword(const QList<qsizetype> &indexes, const QByteArray &password);
    // Reads the member at index to its end, a piece at a time, each piece
    // handed to each (which returns 0 or an errno to stop). Its bytes are
    // checked as they come and at the end: a member that is damaged (its
    // check fails, it is shorter or longer than its directory says, it
    // cannot be unpacked) fails with damaged set. Nothing read is good
    // until the call returns ok.
    Result read(qsizetype index, qint64 size, const std::function<int(const char *data, qsizetype size)> &each,
                const std::atomic<bool> &stop, bool *damaged = nullptr);

    struct Open;

private:
    std::unique_ptr<Open> m_open;
    QByteArray m_password;
};

} // namespace quilmo

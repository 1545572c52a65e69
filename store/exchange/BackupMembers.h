// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a backup of the diary folder holds, and what it passes over and why.
// A backup holds the journals, health records and user file of the folder,
// the conflict copies sync tools left of them, the files of the converter's
// backup folders ("ver6-backup-…") and the pictures of the days ("写真/
// 20246d5/a.jpg"), each under its own name as bytes. It never holds a link out of the folder, anything under a folder
// that is a link, anything that is not a regular file (a FIFO, a socket, a
// device) or a file over the bound; each of those is named with its reason.
// A link inside the folder to a file inside it is held as the file it names,
// under the link's name: that is the file the program reads for that name,
// so a folder restored from the archive reads as the folder does now.
#include "store/diary/DataFolder.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <sys/types.h>

namespace quilmo {

// A file of the data folder by its name in the folder, which is its name in
// the archive too ("2024d5.dia", "ver6-backup-20240605-101500/1999d1.dia"),
// as it was when the folder was listed.
struct BackupMember {
    QByteArray name;
    qint64 size = 0;
    qint64 modified = 0; // seconds since the epoch
    mode_t mode = 0644; // the permission bits unzip gives the restored file
    bool throughLink = false; // a link inside the folder, held as the file it names
};

// Why a name of the folder is not in the archive.
enum class LeftOutReason {
    TooLarge, // over kMaxBackupMemberBytes
    NotAFile, // a FIFO, socket, device or folder under a data file's name
    LinkOutOfFolder, // a symbolic link whose file lies outside the folder
    LinkedFolder, // a converter's backup folder that is a link: nothing under it is read
    BrokenLink, // a symbolic link that leads nowhere
    ChangedToLink, // a file when listed, a link when it was to be read: not read
    Unreadable, // could not be opened or read (error)
    NameTooLong, // longer than a zip archive can name
};

struct LeftOutFile {
    QByteArray name;
    LeftOutReason reason = LeftOutReason::Unreadable;
    qint64 size = 0; // for TooLarge
    mode_t kind = 0; // S_IFIFO, S_IFSOCK..., for NotAFile
    int error = 0; // errno, for Unreadable
};

// The largest file a backup holds: the journal's bound, the largest data
// file the program reads whole. Pictures have a bound of their own
// (kMaxPictureBytes); other kinds of file share this one.
inline constexpr qint64 kMaxBackupMemberBytes = kJournalBound.maxBytes;

struct BackupListing {
    QList<BackupMember> members; // in name order, as bytes
    QList<LeftOutFile> leftOut;
    bool readable = false; // whether the folder could be listed
    int error = 0; // errno when it could not
    bool stopped = false;
};

// Lists what a backup of the folder holds and leaves out; ends early (stopped)
// when stop is set.
BackupListing listBackup(const DataFolder &folder, const std::atomic<bool> &stop);
// The members alone; readable tells whether the folder could be listed.
QList<BackupMember> backupMembers(const DataFolder &folder, bool *readable = nullptr);

// Opens a member for reading as it was listed: a file without following any
// link (a file swapped for a link since is refused with ELOOP), a link only
// to a file inside the folder (else kLinkOutOfFolder), a converter's backup
// folder only when it is no link. -1 with errno.
int openBackupMember(const DataFolder &folder, const BackupMember &member);

// Opens the folder at path ("写真/20246d5") under the folder open at base,
// one name at a time and never through a link; made (0700, then 0755 for
// the pictures' folders) where missing when create says so. -1 with errno.
int openSubfolder(int base, const QByteArray &path, bool create);

// Whether a name is UTF-8, and so stored with the zip's UTF-8 flag.
bool isUtf8Name(const QByteArray &name);
// Whether unzip on Linux gives the name back byte for byte: it drops control
// bytes and the byte FF from the names it writes.
bool unzipKeepsName(const QByteArray &name);

// The name as the user reads it (a byte that is not UTF-8 shows as U+FFFD).
QString shownName(const QByteArray &name);
// One line per file: why and which, e.g.
// "大きすぎるためバックアップしなかったファイル: 20241d3.dia（40 GB）".
// At most limit lines (0: all), then how many more.
QStringList leftOutLines(const QList<LeftOutFile> &leftOut, int limit = 0);

} // namespace quilmo

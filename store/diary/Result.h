// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outcome of every operation that can fail: saving a data file, printing,
// painting the printout. Storage and the platform layer never show anything
// to the user; the window that asked turns a failure into a message
// (windows/Messages.h).
#include <QList>
#include <QString>

namespace quilmo {

// A character that cannot be written, located by the value it stands in (the
// index of the WriteLine call that wrote it, from 0) and the line of that value.
struct BadCharacter {
    char32_t character = 0;
    int value = 0;
    int line = 1;
};

struct Result {
    enum class Status {
        Ok,
        Unmappable, // the text holds characters CP932 cannot represent; nothing written
        ReadOnly, // the user may not write the existing file; left as it is
        SystemError, // the system refused a step; errorNumber and systemText tell why
        NotReadWhole, // the file could not be read to its end when it was opened; left as it is
        TooLarge, // the file was larger than the program holds; only its beginning was read; left as it is
        ChangedOnDisk, // the file changed since it was read (another window, program or computer); left as it is
        InvalidDay, // the date key names no day; path holds the key
        FolderMoved, // the data folder's path no longer names the folder opened (moved, or removed and put back); path names it
        OutsideLink, // the file is a symbolic link out of the data folder, which is never read or written; left as it is
        OtherDaysName, // the day shares its file name with another day, which owns it (owner); left as it is
        Failed, // another step failed (a printer, a page); systemText tells which
        DiaryFile, // the output would replace one of the diary's own files (or is its folder); nothing written
    };
    // For DiaryFile: which of the diary's files the output is.
    enum class DiaryFileKind {
        None,
        Folder, // the data folder itself
        Journal, // a day's journal ("20246d5.dia", any letter case)
        Health, // a day's health record ("20246d5.hlt")
        UserFile, // "User.usr"
        ConflictCopy, // a sync tool's other version of a day file
        BackupArchive, // "quilmo-backup-20240605-101500.zip"
        HalfWritten, // a save's or an export's file that is still being written
    };
    Status status = Status::Ok;
    QString path; // the file the operation was about
    int errorNumber = 0; // errno, for SystemError and NotReadWhole
    QString systemText; // the system's (or the service's) words for what failed
    QList<BadCharacter> badCharacters;
    int id = 0; // what a successful operation made: a print job's number
    qint64 size = 0; // the file's size, for TooLarge
    qint64 limit = 0; // the largest file of its kind the program holds, for TooLarge
    QString owner; // the day that owns the file name, as a date caption, for OtherDaysName
    DiaryFileKind diaryFile = DiaryFileKind::None; // for DiaryFile
    QString diaryPath; // for DiaryFile: the diary's file or folder the output reaches, links followed

    bool ok() const { return status == Status::Ok; }
};

// A failure of a system call: errno and the system's text.
Result systemFailure(const QString &path, int errorNumber);
// A file larger than its bound (maxBytes) whose beginning alone was read.
Result tooLargeFile(const QString &path, qint64 size, qint64 maxBytes);
// A date key that names no day.
Result invalidDay(const QString &key);
// A file of the day that is a symbolic link out of the data folder.
Result outsideLink(const QString &path);
// A day whose file name belongs to another day (owner, a date caption).
Result otherDaysName(const QString &path, const QString &owner);
// Any other failed step, in the words of what failed.
Result failure(const QString &what);
// An output that is one of the diary's own files: path as the user named it,
// reached the file or folder it names once links are followed.
Result diaryFileRefused(const QString &path, Result::DiaryFileKind kind, const QString &reached);

// A file's size as messages tell it: "1.5 GB", "120 KB", "800 バイト".
QString sizeText(qint64 bytes);

} // namespace quilmo

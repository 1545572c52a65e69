// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bringing a backup back into the data folder, in two steps the restore
// window and the command line share. planRestore compares each chosen member
// of the archive with the file of that name in the folder: the same (nothing
// to do), missing (to be written) or different (the user answers: the
// archive's version replaces it, the current one stays, or both stay, the
// archive's beside it as a copy named restoredCopyName, which the recogniser
// of other versions knows). Reading a member checks it to its end; a damaged
// one is named and skipped. applyRestore then writes, each file by atomic
// replace, after the member is checked and only if the file is still as it
// was compared: a failure (a full disk) leaves the old file whole and no
// half behind. Nothing that is not in the archive is ever removed, nothing is
// written through a link out of the folder, and only names a backup gives
// are written (RestoreArchive.h).
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"
#include "store/exchange/RestoreArchive.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace quilmo {

// What to bring back.
struct RestoreChoice {
    enum class Scope {
        Everything, // every member a backup gives, the user file and the converter's backups too
        Period, // the day files (and their other versions) from from to to
        Days, // the day files of the days listed
    };
    Scope scope = Scope::Everything;
    QDate from, to;
    QList<QDate> days;
};
// Whether the choice takes the member.
bool restoreChooses(const RestoreChoice &choice, const ArchiveMember &member);

// A member compared with its file in the folder.
enum class RestoreState {
    Same, // the file holds exactly the archive's bytes
    Missing, // no file of that name: to be written
    Different, // a file of that name with other bytes: the user answers
    Damaged, // the member fails its check, or cannot be unpacked
    Blocked, // it cannot be written here: a link out of the folder, no regular file, too large, a foreign name
};

// What the user answers for a file that differs.
enum class RestoreAnswer {
    Ask, // not answered yet (the command line without --replace or --keep-both leaves it)
    Replace, // 「バックアップの版で置き換える」
    Keep, // 「今の版を残す」
    KeepBoth, // 「両方残す」
};

struct PlannedFile {
    ArchiveMember member;
    RestoreState state = RestoreState::Missing;
    QString why; // for Damaged and Blocked
    RestoreAnswer answer = RestoreAnswer::Ask;
    bool mayKeepBoth = false; // a day's file, whose copy the recogniser knows
    // The file as it was compared: it is written over only while it is so.
    qint64 device = 0, inode = 0, size = 0, modifiedNs = 0;
};

struct RestorePlan {
    Result result; // failed when the archive cannot be read at all
    PasswordFit password = PasswordFit::NotNeeded;
    bool stopped = false;
    QByteArray archive;
    QString shown;
    QDateTime when; // the archive's time, which the copies' names carry
    QList<PlannedFile> files; // the chosen members, in the archive's order

    int count(RestoreState state) const;
    // Whether every file that differs has an answer.
    bool answered() const;
    // Sets the answer of every file that differs and has none.
    void answerAll(RestoreAnswer answer);
};

using RestoreProgress = std::function<void(double share)>; // 0 to 1

// Compares the chosen members of the archive with the folder's files,
// reading each member with the password (when it is locked). A wrong or
// missing password is told in password, with nothing compared.
RestorePlan planRestore(const DataFolder &folder, const QByteArray &archive, const RestoreChoice &choice,
                        const QByteArray &password, const std::atomic<bool> &stop,
                        const RestoreProgress &progress = {});

struct RestoredFile {
    QByteArray name;
    QString why; // for left, damaged and failed files
    QByteArray copy; // for a copy written beside the file
};

struct RestoreSummary {
    Result result; // failed when nothing could be done (the archive, the folder)
    bool stopped = false;
    QList<RestoredFile> written; // missing or replaced: the archive's version written
    QList<RestoredFile> copies; // both kept: the archive's version written as copy
    QList<RestoredFile> same; // nothing to do
    QList<RestoredFile> left; // the current version stays: kept, unanswered, or could not be written here
    QList<RestoredFile> damaged;
    QList<RestoredFile> failed; // could not be written (a full disk): the old file whole

    // Everything chosen is as in the archive or was kept as asked.
    bool complete() const;
};

// Writes what the plan and its answers ask for. The plan's password must
// have fitted.
RestoreSummary applyRestore(const DataFolder &folder, const RestorePlan &plan, const QByteArray &password,
                            const std::atomic<bool> &stop, const RestoreProgress &progress = {});

} // namespace quilmo

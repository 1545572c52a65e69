// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files of a day in the data folder, named as the program names them, and
// the one listing of them: "19986d5.dia" and "19986d5.hlt" (the day's stem,
// DateKey.h) and the conflict copies sync tools leave beside them. Every part
// of the program that looks for day files by name (the search, its index,
// the export, the backup, the same day across the years, the day list's
// marks, the sweep of temporary files, the converter) reads names here.
#include "store/diary/DataFolder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace quilmo {

enum class DayFileKind { Journal, Health };

// Which kinds of day file a listing asks for.
struct DayFileKinds {
    bool journals = true; // "*.dia"
    bool health = true; // "*.hlt"
};

// A data file's name by its shape: "YMdD.dia", "YMdD.hlt" (digits, "d", a
// day of one or two digits) or "User.usr", in any letter case (a Windows
// copy's "19986D5.DIA" is the same file to the converter and the backup).
bool isDataFileName(QByteArrayView name);

// The day file ("19986d5.dia", "19986d5.hlt") a name is another version of,
// or empty text when it is none: the conflict copies of sync tools,
// Syncthing's "19986d5.sync-conflict-20240605-101010-ABCDEFG.dia",
// Nextcloud's (and ownCloud's) "19986d5 (conflicted copy 2024-06-05
// 101010).dia" and Dropbox's "19986d5 (NAME's conflicted copy
// 2024-06-05).dia", and the copy a restore keeps beside the day's file
// (restoredCopyName), "19986d5 (バックアップ 2026-12-15 103000).dia".
QString conflictCopyOriginal(const QString &name);
// Whether a name, as its bytes, holds the mark every other version's name
// holds ("conflict", or "バックアップ" in UTF-8): a quick look before
// conflictCopyOriginal for listings of many names.
bool mayBeOtherVersion(QByteArrayView name);
// The name of the copy a restore writes beside a day's file when the user
// keeps both: the archive's time, "19986d5 (バックアップ 2026-12-15
// 103000).dia", and for number 2 on "19986d5 (バックアップ 2026-12-15 103000
// (2)).dia" when that name is taken.
QString restoredCopyName(const QString &dayFileName, const QDateTime &when, int number = 1);

// A file of the folder named exactly as the program names a day's journal or
// health file, with its day: the day that owns the stem (stemOwner), or for
// a conflict copy the day of the file it copies.
struct DayFile {
    QString name;
    QByteArray encodedName; // the name as the file system has it
    int year = 0;
    int month = 0;
    int day = 0;
    DayFileKind kind = DayFileKind::Journal;
    bool otherVersion = false; // a sync tool's conflict copy of the day's file
};

// Whether a directory entry's name is a day file of the kinds asked for (its
// type not looked at), and if so that file (which shares the name's bytes).
bool dayFileNamed(const QByteArray &entryName, const DayFileKinds &kinds, DayFile &file);
// The order listDayFiles gives: newest day first, the journal before the
// health record of the same day, each file before its conflict copies.
bool dayFileBefore(const DayFile &a, const DayFile &b);

// The day files of a folder in that order, conflict copies listed too,
// marked. Only regular files; a symbolic link out of the folder is not
// listed but told in outsideLinks (in name order). readable, when given,
// says whether the folder could be listed at all.
QList<DayFile> listDayFiles(const DataFolder &folder, const DayFileKinds &kinds, bool *readable = nullptr,
                            QStringList *outsideLinks = nullptr);

} // namespace quilmo

// Moved in memory as its bytes when a list of them grows.
Q_DECLARE_TYPEINFO(quilmo::DayFile, Q_RELOCATABLE_TYPE);

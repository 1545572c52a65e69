// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal entry file of a day: "<stem>.dia" in the data folder, the
// title on the first line and the journal text on the lines after it.
#include "store/diary/DataFolder.h"
#include "store/diary/Result.h"
#include "store/diary/StoredFile.h"

#include <QString>

namespace quilmo {

QString journalFileName(const QString &stem);

// The result of a day whose file name another day owns (stemOwner): the
// name, and the owner's date.
Result notTheDaysFile(const DataFolder &folder, const Day &day, const QString &name);
// Why a day's file (name), as read into stored, is shown read-only: its name
// belongs to another day, it is too large, or it is a link out of the folder;
// Ok when it may be edited and saved. The file is named by its name.
Result readOnlyReason(const DataFolder &folder, const Day &day, const QString &name, const StoredFile &stored);

// The title of a day's journal as the day window edits it and the day list
// shows it: the file's first line, empty when the file is missing, empty or
// unreadable. No more than maxBytes bytes of the line are read: a longer title
// gives its beginning (kShownTitleChars characters) with tooLong set. The day
// window reads up to kMaxEditableTitleBytes; the day list only what it shows.
inline constexpr qsizetype kMaxEditableTitleBytes = qsizetype(32) * 1024 * 1024;
inline constexpr qsizetype kShownTitleChars = 1000;
struct DayTitle {
    QString text;
    bool tooLong = false;
};
DayTitle TitleLoad(const DataFolder &folder, const Day &day, qsizetype maxBytes = kMaxEditableTitleBytes);

// Every line after the first, joined with CR LF; empty text when the file is
// missing or unreadable or holds only a title line.
QString DocLoad(const DataFolder &folder, const Day &day);

// The whole entry of a day as the journal window opens it: title, text, and
// the file as read, to be handed back to DocSave.
struct JournalEntry {
    QString title;
    QString text;
    StoredFile stored;
};
JournalEntry loadJournal(const DataFolder &folder, const Day &day);

// Replaces the day's journal file with the title line and then the text as one
// value (its inner CR LF kept) followed by CR LF. The old file stays whole when
// anything fails. Characters that cannot be written are located as value 0
// (the title) or 1 (the text), with the line of that value. With the file as it
// was read (stored), unchanged lines keep their bytes, a file that was not read
// whole is not replaced, a file that changed on disk since is left
// (ChangedOnDisk) unless overwrite is set, and stored is updated to what was
// written. A failure names the file by its name in the folder. A day whose
// file name another day owns is never written (OtherDaysName), nor is a link
// out of the folder; loading such a day gives nothing.
Result DocSave(const QString &text, const QString &title, const DataFolder &folder, const Day &day,
               StoredFile *stored = nullptr, bool overwrite = false);

} // namespace quilmo

#pragma once
// The journal entry file of a day: "<stem>.dia" in the working directory, the
// title on the first line and the journal text on the lines after it.
#include "store/Result.h"
#include "store/StoredFile.h"

#include <QString>

namespace quilmo {

QString journalFileName(const QString &stem);

// The first line of the journal file named by the key, or empty text when the
// key is no date or the file is missing, empty or unreadable. Reads no more of
// the file than that line.
QString TitleLoad(const QString &key);

// The beginning of the title of the day's file, as the day list shows it: at
// most maxChars + 1 characters (one more than shown tells that the title goes
// on). Reads and decodes no more than those characters need, whatever the
// length of the line.
QString titleLoadFromStem(const QString &stem, qsizetype maxChars);

// The title as the day window edits it. A title longer than
// kMaxEditableTitleBytes is not read whole: text then holds its beginning
// (kShownTitleChars characters) and tooLong is set.
inline constexpr qsizetype kMaxEditableTitleBytes = qsizetype(32) * 1024 * 1024;
inline constexpr qsizetype kShownTitleChars = 1000;
struct DayTitle {
    QString text;
    bool tooLong = false;
};
DayTitle loadDayTitle(const QString &key);

// Every line after the first, joined with CR LF; empty text when the file is
// missing or unreadable or holds only a title line.
QString DocLoad(const QString &key);

// The whole entry of a day as the journal window opens it: title, text, and
// the file as read, to be handed back to DocSave.
struct JournalEntry {
    QString title;
    QString text;
    StoredFile stored;
};
JournalEntry loadJournal(const QString &key);

// Replaces the day's journal file with the title line and then the text as one
// value (its inner CR LF kept) followed by CR LF. The old file stays whole when
// anything fails. Characters that cannot be written are located as value 0
// (the title) or 1 (the text), with the line of that value. With the file as it
// was read (stored), unchanged lines keep their bytes, a file that was not read
// whole is not replaced, a file that changed on disk since is left
// (ChangedOnDisk) unless overwrite is set, and stored is updated to what was
// written.
Result DocSave(const QString &text, const QString &title, const QString &key, StoredFile *stored = nullptr,
               bool overwrite = false);

} // namespace quilmo

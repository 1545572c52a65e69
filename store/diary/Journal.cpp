// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/diary/Journal.h"

#include "store/diary/RecordFile.h"
#include "store/diary/AtomicFile.h"
#include "store/diary/Cp932.h"
#include "store/calendar/DateKey.h"
#include "store/diary/TextFile.h"

#include <cerrno>

namespace quilmo {

// Loads and saves a day's title and text as a two-value record file, and tells why a day cannot be
// edited. TitleLoad reads just the first line, up to a byte limit, while loadJournal reads the
// file within its bound and keeps what it read for DocSave. Loads give empty results for an
// invalid day or one that does not own its file name; DocSave returns a failure instead.
QString journalFileName(const QString &stem) { return stem + QStringLiteral(".dia"); }

Result notTheDaysFile(const DataFolder &folder, const Day &day, const QString &name)
{
    const Day owner = stemOwner(day);
    return folder.named(otherDaysName(folder.file(name), dateCaption(owner.year, owner.month, owner.day)));
}

Result readOnlyReason(const DataFolder &folder, const Day &day, const QString &name, const StoredFile &stored)
{
    // Ownership comes first: loadJournal reads nothing for such a day, so its StoredFile holds no
    // reason that notSavable could report.
    if (isValidDay(day.year, day.month, day.day) && !ownsStem(day))
        return notTheDaysFile(folder, day, name);
    return folder.named(notSavable(stored));
}

DayTitle TitleLoad(const DataFolder &folder, const Day &day, qsizetype maxBytes)
{
    DayTitle title;
    // A name another day owns is not this day's file.
    if (!isValidDay(day.year, day.month, day.day) || !ownsStem(day))
        return title;
    TextReader file(folder, journalFileName(day));
    QByteArray bytes;
    if (!file.readLineBytes(bytes, maxBytes, &title.tooLong))
        return title;
    // A character takes at most two bytes: two bytes more keep a character
    // cut at the end of what is shown out of it.
    title.text = decodeCp932(title.tooLong ? bytes.left(2 * kShownTitleChars + 2) : bytes);
    // The 2002 bytes kept above decode to about 1001 characters when each takes two bytes but to
    // 2002 when each takes one, so the text still has to be cut to 1000.
    if (title.tooLong)
        title.text.truncate(kShownTitleChars);
    return title;
}

JournalEntry loadJournal(const DataFolder &folder, const Day &day)
{
    JournalEntry entry;
    if (!isValidDay(day.year, day.month, day.day) || !ownsStem(day))
        return entry;
    entry.stored = readStoredFile(folder, journalFileName(day), kJournalBound);
    const QStringList values = recordValues(entry.stored.bytes, 2);
    entry.title = values.at(0);
    entry.text = values.at(1);
    return entry;
}

QString DocLoad(const DataFolder &folder, const Day &day) { return loadJournal(folder, day).text; }

Result DocSave(const QString &text, const QString &title, const DataFolder &folder, const Day &day, StoredFile *stored,
               bool overwrite)
{
    if (!isValidDay(day.year, day.month, day.day))
        return invalidDay(dateKey(day.year, day.month, day.day));
    if (!ownsStem(day))
        return notTheDaysFile(folder, day, journalFileName(day));
    TextWriter file;
    // The title must go first, as loadJournal takes value 0 for it, and the text last, as the last
    // value alone may span several lines.
    file.WriteLine(title);
    file.WriteLine(text);
    return file.commit(folder, journalFileName(day), stored, overwrite);
}

} // namespace quilmo

/*
 * Reads and writes the file holding a day's title and text. The title readers take only the first
 * line, within a byte limit where one is given, while loadJournal reads the whole entry and keeps
 * the StoredFile that DocSave passes to commit. Both sides keep the same order of values, title
 * then text.
 */
#include "store/Journal.h"

#include "store/AtomicFile.h"
#include "store/Cp932.h"
#include "store/DateKey.h"
#include "store/TextFile.h"

#include <cerrno>

namespace quilmo {

QString journalFileName(const QString &stem) { return stem + QStringLiteral(".dia"); }

QString titleLoadFromStem(const QString &stem, qsizetype maxChars)
{
    // A character takes at most two bytes; two bytes more keep a character
    // cut at the limit out of what is returned.
    TextReader file(journalFileName(stem));
    QByteArray bytes;
    bool truncated = false;
    // For maxChars 20 the limit is 2 * 21 + 2 = 44 bytes, of which at most 21 characters are
    // returned.
    if (!file.readLineBytes(bytes, 2 * (maxChars + 1) + 2, &truncated))
        return {};
    return decodeCp932(bytes).left(maxChars + 1);
}

QString TitleLoad(const QString &key)
{
    const auto stem = fileStem(key);
    if (!stem)
        return {};
    TextReader file(journalFileName(*stem));
    QString title;
    file.ReadLine(title);
    return title;
}

DayTitle loadDayTitle(const QString &key)
{
    DayTitle title;
    const auto stem = fileStem(key);
    if (!stem)
        return title;
    TextReader file(journalFileName(*stem));
    QByteArray bytes;
    if (!file.readLineBytes(bytes, kMaxEditableTitleBytes, &title.tooLong))
        return title;
    // A long title is cut to 2002 bytes before decoding. At two bytes a character at most, a
    // character split by the cut comes after at least 1000 whole ones, so the truncation below
    // drops it.
    title.text = decodeCp932(title.tooLong ? bytes.left(2 * kShownTitleChars + 2) : bytes);
    if (title.tooLong)
        title.text.truncate(kShownTitleChars);
    return title;
}

JournalEntry loadJournal(const QString &key)
{
    JournalEntry entry;
    const auto stem = fileStem(key);
    if (!stem)
        return entry;
    entry.stored = readStoredFile(journalFileName(*stem), kJournalBound);
    const QStringList values = recordValues(entry.stored.bytes, 2);
    entry.title = values.at(0);
    entry.text = values.at(1);
    return entry;
}

QString DocLoad(const QString &key) { return loadJournal(key).text; }

Result DocSave(const QString &text, const QString &title, const QString &key, StoredFile *stored, bool overwrite)
{
    const auto stem = fileStem(key);
    if (!stem)
        return invalidDay(key);
    TextWriter file;
    file.WriteLine(title);
    file.WriteLine(text);
    return file.commit(journalFileName(*stem), stored, overwrite);
}

} // namespace quilmo

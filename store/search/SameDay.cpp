// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/search/SameDay.h"

#include "store/diary/Cp932.h"
#include "store/calendar/DateKey.h"
#include "store/diary/FolderFile.h"
#include "store/diary/Health.h"
#include "store/diary/Journal.h"
#include "store/diary/DayFiles.h"
#include "store/diary/TextFile.h"

#include <QFile>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quilmo {
namespace {

enum class Presence { Missing, Readable, Unreadable };

// Whether the file of the folder exists, and whether it is a regular file
// (one that cannot be opened is found out when it is read).
Presence presence(int dirFd, const QByteArray &name)
{
    struct stat st;
    if (fstatat(dirFd, name.constData(), &st, 0) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Presence::Missing : Presence::Unreadable;
    if (leadsOutOfFolder(dirFd, name.constData()))
        return Presence::Missing; // not the diary's
    return S_ISREG(st.st_mode) ? Presence::Readable : Presence::Unreadable;
}

// How much of a long line is passed over to reach the next one: the window
// reads every year's file at each move, so a line of gigabytes ends the entry.
constexpr qsizetype kMostSkipped = qsizetype(1024) * 1024;

// The beginning of the next line: at most maxChars characters, with "…"
// when the line goes on. False at the end of the file, and after a line too
// long to pass over.
bool shownLine(TextReader &reader, qsizetype maxChars, QString &line, bool &more)
{
    QByteArray bytes;
    bool truncated = false;
    // Two bytes a character at most; the rest of a long line is passed over
    // a bounded piece at a time.
    if (!more || !reader.readLineBytes(bytes, 2 * maxChars + 2, &truncated))
        return false;
    line = decodeCp932(bytes);
    const bool longer = truncated || line.size() > maxChars;
    line.truncate(maxChars);
    if (longer)
        line += u'…';
    QByteArray rest;
    for (qsizetype skipped = 0; truncated; skipped += rest.size()) {
        if (skipped >= kMostSkipped) {
            more = false;
            break;
        }
        reader.readLineBytes(rest, qsizetype(64) * 1024, &truncated);
    }
    return true;
}

void readJournal(const DataFolder &folder, const QString &name, SameDayEntry &entry)
{
    TextReader reader(folder, name);
    if (!reader.isOpen()) {
        entry.unreadable = true;
        return;
    }
    bool more = true;
    shownLine(reader, kShownTitleChars, entry.title, more);
    QString line;
    while (entry.lines.size() < kSameDayLines && shownLine(reader, kSameDayLineChars, line, more)) {
        if (!line.trimmed().isEmpty())
            entry.lines << line;
    }
    if (reader.error() != 0)
        entry.unreadable = true;
}

void readHealth(const DataFolder &folder, const QString &name, SameDayEntry &entry)
{
    TextReader reader(folder, name);
    if (!reader.isOpen()) {
        entry.unreadable = true;
        return;
    }
    QStringList filled;
    QString value;
    bool more = true;
    for (int f = 0; f < kHealthFields - 1 && shownLine(reader, 40, value, more); ++f) {
        if (!value.trimmed().isEmpty())
            filled << QString::fromUtf16(kHealthCaptions[f]) + u' ' + value.trimmed();
    }
    entry.healthSummary = filled.join(u'　');
}

} // namespace

YearSpan YearSpan::including(int year) const
{
    if (isEmpty())
        return {year, year};
    return {qMin(first, year), qMax(last, year)};
}

YearSpan yearsWithFiles(const DataFolder &folder)
{
    YearSpan span;
    for (const DayFile &file : listDayFiles(folder, DayFileKinds{}))
        span = span.including(file.year);
    return span;
}

QList<int> yearsOfFiles(const DataFolder &folder)
{
    // Every entry named as a day file, whatever it is: a folder where a
    // journal should be is a day that cannot be read, shown as such.
    QList<int> years;
    DayFile file;
    forEachEntry(folder.fd(), [&years, &file](const FolderEntry &entry) {
        if (dayFileNamed(QByteArray(entry.name), DayFileKinds{}, file))
            years << file.year;
    });
    std::sort(years.begin(), years.end());
    years.erase(std::unique(years.begin(), years.end()), years.end());
    return years;
}

namespace {

// The entry of one year, or nothing when neither file of the day is there.
std::optional<SameDayEntry> entryOf(const DataFolder &folder, int year, int month, int day)
{
    if (!isValidDay(year, month, day))
        return std::nullopt; // 29 February of a common year
    if (!ownsStem({year, month, day}))
        return std::nullopt; // the files of another day of the same name
    const QString journalName = journalFileName(Day{year, month, day});
    const QString healthName = healthFileName(Day{year, month, day});
    const Presence journal = presence(folder.fd(), QFile::encodeName(journalName));
    const Presence health = presence(folder.fd(), QFile::encodeName(healthName));
    if (journal == Presence::Missing && health == Presence::Missing)
        return std::nullopt;
    SameDayEntry entry;
    entry.year = year;
    entry.journal = journal != Presence::Missing;
    entry.health = health != Presence::Missing;
    entry.unreadable = journal == Presence::Unreadable || health == Presence::Unreadable;
    if (journal == Presence::Readable)
        readJournal(folder, journalName, entry);
    if (health == Presence::Readable)
        readHealth(folder, healthName, entry);
    return entry;
}

} // namespace

QList<SameDayEntry> sameDayEntries(const DataFolder &folder, int month, int day, YearSpan span)
{
    QList<SameDayEntry> entries;
    if (span.isEmpty() || folder.fd() < 0)
        return entries;
    for (int year = span.last; year >= qMax(1, span.first); --year)
        if (std::optional<SameDayEntry> entry = entryOf(folder, year, month, day))
            entries.append(*entry);
    return entries;
}

QList<SameDayEntry> sameDayEntries(const DataFolder &folder, int month, int day, const QList<int> &years)
{
    QList<SameDayEntry> entries;
    if (folder.fd() < 0)
        return entries;
    for (auto year = years.crbegin(); year != years.crend(); ++year)
        if (*year >= 1)
            if (std::optional<SameDayEntry> entry = entryOf(folder, *year, month, day))
                entries.append(*entry);
    return entries;
}

} // namespace quilmo

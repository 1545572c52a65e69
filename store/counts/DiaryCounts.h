// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The diary at a glance: how many characters each day's journal holds, the
// days written, their runs and months, counted from the folder's journals
// and kept up to date from the files that changed since. No windows.
#include "store/diary/DataFolder.h"
#include "store/diary/StoredFile.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quilmo {

// The characters of a journal as its user sees it: the title line and the
// text, decoded from CP932, with the line ends (CR and LF) not counted. A
// byte that is no CP932 character is decoded as one U+FFFD and so counts as
// one character.
qint64 shownCharacters(QStringView decoded);

// A journal file as counted: its characters and the beginning of its title
// (kShownTitleChars at most).
struct JournalCount {
    qint64 characters = 0;
    QString title;
    bool unreadable = false; // it could not be opened or read to its end, or is no regular file
    bool beginningOnly = false; // over the journal bound: its beginning is counted, as it is shown
};
// Counts the journal name of the folder open at dirFd, reading it a piece at
// a time, so that a journal of any size is counted in bounded memory. A
// journal over the journal bound is counted as the beginning the program
// shows of it. buffer and decoded are room used again from file to file.
JournalCount countJournalAt(int dirFd, const QByteArray &name, QByteArray &buffer, QString &decoded);

// A day of the diary as counted.
struct CountedDay {
    QDate date;
    qint64 characters = 0; // 0 for a day without a journal
    QString title;
    bool journal = false; // a journal file stands there (perhaps empty)
    bool health = false; // a health file stands there (not read)
    bool unreadable = false;
    // A written day: its journal holds at least one character.
    bool written() const { return characters > 0; }
};

// The shade of a day in a year of days: 0 for a day not written, then four
// steps by its characters (1 to 99, 100 to 399, 400 to 999, 1000 and more).
inline constexpr int kShadeSteps = 4;
int shadeStep(qint64 characters);

// Consecutive written days, first to last; empty when there is none.
struct DayRun {
    QDate first;
    QDate last;
    int days() const { return first.isValid() ? int(first.daysTo(last)) + 1 : 0; }
};

// The numbers of one year and of all years.
struct YearNumbers {
    int year = 0;
    int daysWritten = 0;
    int daysWrittenAll = 0;
    qint64 characters = 0;
    qint64 charactersAll = 0;
    // Characters per written day of the year; 0 with no written day.
    double mean() const { return daysWritten > 0 ? double(characters) / daysWritten : 0.0; }
    // The longest run that has a day in the year, counted whole (a run
    // across the year's end counts its days of both years); the earliest
    // of equal runs.
    DayRun longest;
    // The run that ends on the last written day on or before today (today
    // itself while today is written), or, when every written day lies after
    // today, on the last written day.
    DayRun current;
    bool currentEndsToday = false;
    // The month (1 to 12) with most written days, the earliest of equal
    // ones; 0 when no day of the year was written.
    int bestMonth = 0;
    int bestMonthDays = 0;
    // Days of the year with a health file.
    int healthDays = 0;
};

// The counts of a folder's journals, as a value: copied to a background
// thread, updated there, and handed back.
class DiaryCounts {
public:
    // Brings the counts up to date with the folder in one listing: a journal
    // whose identity (inode, size, times) is that of its last count is not
    // read again, one that is gone is forgotten. False when stop was set or
    // the folder could not be listed (the counts are then those of before).
    // progress receives files read so far and files to read.
    bool update(const DataFolder &folder, const std::atomic<bool> &stop,
                const std::function<void(qint64, qint64)> &progress = {});
    // How many journals the last update read.
    qsizetype lastRead() const { return m_lastRead; }
    // Every day of the year, 1 January to 31 December.
    QList<CountedDay> year(int year) const;
    // A day as counted (no journal, no health file when none was found).
    CountedDay day(const QDate &date) const;
    YearNumbers numbers(int year, const QDate &today) const;

private:
    struct Journal {
        FileIdentity identity;
        QDate date;
        JournalCount count;
    };
    QHash<QByteArray, Journal> m_journals; // by file name as the file system has it
    std::map<qint64, CountedDay> m_days; // by Julian day: each day with a file
    qsizetype m_lastRead = 0;
    void rebuildDays(const QList<QDate> &healthDays);
    static bool readJournals(const DataFolder &folder, const std::vector<std::pair<QByteArray, qint64>> &toRead,
                             QHash<QByteArray, Journal> &journals, const std::atomic<bool> &stop,
                             const std::function<void(qint64, qint64)> &progress);
    DayRun runThrough(qint64 julianDay) const;
};

// The weight's first and last values of a year, read from its health files
// as the health chart reads them; nothing when no day of the year has one.
struct DatedValue {
    QDate date;
    double value = 0;
};
struct YearWeights {
    std::optional<DatedValue> first;
    std::optional<DatedValue> last;
};
YearWeights yearWeights(const DataFolder &folder, int year);

} // namespace quilmo
